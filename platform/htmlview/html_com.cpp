/*
 * Wraps a parsed page in counted COM objects that its owner can query. Element, event and document
 * objects share one PageTree, and the first two point straight at nodes inside it. For a click, an
 * HtmlEventObj is made for the source node and HtmlDocument::FireClick passes it to the advised
 * sinks; a sink can fetch srcElement, climb by parentElement, read attributes and set returnValue,
 * which the event keeps for its creator to test. Each Create hands out an object whose first
 * reference belongs to the caller.
 */
#include "html_com.h"

#include "html_dom.h"
#include "html_style.h"
#include "html_url.h"

// The uuid library of this tool chain has the interfaces' ids but not these two dispinterfaces.
extern "C" const GUID DIID_HTMLElementEvents2 = {0x3050f60f, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
extern "C" const GUID DIID_HTMLDocumentEvents2 = {0x3050f613, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};

namespace htmlview {

namespace {

// A private interface id by which an element of this view is told from anyone else's.
const IID kIidHtmlViewElement = {0x6b1e2f4a, 0x2c1d, 0x4f0e, {0x9a, 0x51, 0x3d, 0x7e, 0x10, 0x42, 0x8b, 0x66}};

// The length is passed along, so embedded nulls survive and an empty string becomes a real
// zero-length BSTR, not a null one. The receiver frees the result with SysFreeString.
BSTR ToBstr(const std::wstring& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

}  // namespace

PageTree::PageTree() = default;
PageTree::~PageTree() = default;

// --- Elements -------------------------------------------------------------------------------

IHTMLElement* HtmlElement::Create(std::shared_ptr<PageTree> tree, Node* node) {
  if (!node) return nullptr;
  return new HtmlElement(std::move(tree), node);
}

Node* HtmlElement::NodeOf(IHTMLElement* element) {
  if (!element) return nullptr;
  HtmlElement* mine = nullptr;
  // A foreign element refuses the private id, and that is the whole test. The cast relies on
  // QueryInterface handing out the IHTMLElement pointer, which is this class's sole base.
  if (FAILED(element->QueryInterface(kIidHtmlViewElement, reinterpret_cast<void**>(&mine))) || !mine) return nullptr;
  Node* n = mine->node_;
  // QueryInterface added a reference. The node outlives this Release because the caller's own
  // reference still holds the element and, through it, the tree.
  mine->Release();
  return n;
}

STDMETHODIMP HtmlElement::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IHTMLElement) ||
      IsEqualIID(iid, kIidHtmlViewElement)) {
    *ppv = static_cast<IHTMLElement*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) HtmlElement::AddRef() { return InterlockedIncrement(&ref_); }

STDMETHODIMP_(ULONG) HtmlElement::Release() {
  // The count goes into a local because ref_ may not be read once the object has deleted itself.
  LONG n = InterlockedDecrement(&ref_);
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP HtmlElement::get_tagName(BSTR* p) {
  if (!p) return E_POINTER;
  // Works on a copy, since the tree keeps tags in lower case and look-ups depend on that. Only a
  // to z are changed: "h1" becomes "H1".
  std::wstring upper = node_->tag;
  for (wchar_t& c : upper)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - 32);
  *p = ToBstr(upper);
  return S_OK;
}

STDMETHODIMP HtmlElement::get_parentElement(IHTMLElement** p) {
  if (!p) return E_POINTER;
  // The #document node is the tree's root and no element, so a top-level element reports a null
  // parent with S_OK. A loop climbing through parents ends there.
  Node* parent = node_->parent;
  *p = (parent && parent->tag != L"#document") ? Create(tree_, parent) : nullptr;
  return S_OK;
}

STDMETHODIMP HtmlElement::getAttribute(BSTR name, LONG flags, VARIANT* value) {
  if (!value) return E_POINTER;
  // Treats the caller's variant as uninitialised: what it held is overwritten, not freed. After
  // this, each early return leaves it in a valid state.
  VariantInit(value);
  if (!name) return E_INVALIDARG;
  std::wstring lower(name, SysStringLen(name));
  for (wchar_t& c : lower)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c + 32);
  const std::wstring* v = node_->Attr(lower);
  // A missing attribute gives VT_NULL with S_OK, while one written without a value gives an empty
  // BSTR. Callers must look at vt to tell them apart.
  if (!v) {
    value->vt = VT_NULL;
    return S_OK;
  }
  // Links and pictures give their address resolved unless asked for the text as written (2).
  bool address = (lower == L"href" && node_->tag == L"a") || (lower == L"src" && node_->tag == L"img");
  value->vt = VT_BSTR;
  // For example, href="b.htm" on a link is resolved against the page's address with flags 0 and
  // stays "b.htm" with flags 2. Other flag bits have no effect.
  value->bstrVal = ToBstr(address && !(flags & 2) ? ResolveUrl(tree_->url, *v) : *v);
  return S_OK;
}

// --- Events ---------------------------------------------------------------------------------

HtmlEventObj* HtmlEventObj::Create(std::shared_ptr<PageTree> tree, Node* source, const wchar_t* type, POINT client) {
  return new HtmlEventObj(std::move(tree), source, type, client);
}

HtmlEventObj::HtmlEventObj(std::shared_ptr<PageTree> tree, Node* source, const wchar_t* type, POINT client)
    : tree_(std::move(tree)), source_(source), type_(type), client_(client) {
  // Starts as VT_EMPTY, so an event that no sink answers does not count as cancelled.
  VariantInit(&returnValue_);
}

HtmlEventObj::~HtmlEventObj() { VariantClear(&returnValue_); }

STDMETHODIMP HtmlEventObj::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, IID_IHTMLEventObj)) {
    *ppv = static_cast<IHTMLEventObj*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) HtmlEventObj::AddRef() { return InterlockedIncrement(&ref_); }

STDMETHODIMP_(ULONG) HtmlEventObj::Release() {
  LONG n = InterlockedDecrement(&ref_);
  if (n == 0) delete this;
  return n;
}

STDMETHODIMP HtmlEventObj::get_srcElement(IHTMLElement** p) {
  if (!p) return E_POINTER;
  *p = HtmlElement::Create(tree_, source_);
  return S_OK;
}

// VariantCopy clears the former value before it copies, so repeated settings by several sinks leak
// nothing.
STDMETHODIMP HtmlEventObj::put_returnValue(VARIANT v) { return VariantCopy(&returnValue_, &v); }

STDMETHODIMP HtmlEventObj::get_returnValue(VARIANT* p) {
  if (!p) return E_POINTER;
  // Needed before VariantCopy, which clears its destination first and would otherwise try to free
  // whatever garbage the caller's variant holds.
  VariantInit(p);
  return VariantCopy(p, &returnValue_);
}

STDMETHODIMP HtmlEventObj::get_type(BSTR* p) {
  if (!p) return E_POINTER;
  *p = ToBstr(type_);
  return S_OK;
}

STDMETHODIMP HtmlEventObj::get_clientX(LONG* p) {
  if (!p) return E_POINTER;
  *p = client_.x;
  return S_OK;
}

STDMETHODIMP HtmlEventObj::get_clientY(LONG* p) {
  if (!p) return E_POINTER;
  *p = client_.y;
  return S_OK;
}

// --- Document -------------------------------------------------------------------------------

HtmlDocument* HtmlDocument::Create(std::shared_ptr<PageTree> tree) { return new HtmlDocument(std::move(tree)); }

HtmlDocument::HtmlDocument(std::shared_ptr<PageTree> tree)
    : tree_(std::move(tree)), events_(static_cast<IConnectionPointContainer*>(this), DIID_HTMLDocumentEvents2) {
  events_.AcceptDispatchSinks();
  AddConnectionPoint(&events_);
}

void HtmlDocument::FireClick(IHTMLEventObj* event) {
  // Held for the length of the event: a sink may drop the last other reference meanwhile.
  AddRef();
  VARIANT arg;
  VariantInit(&arg);
  arg.vt = VT_DISPATCH;
  // The event is lent, not given: no reference is added here and the variant is not cleared
  // afterwards. The caller must keep its own reference until this method returns.
  arg.pdispVal = event;
  // A sink's failure is its own: the click still takes its course.
  events_.FireInvoke(DISPID_HTMLDOCUMENTEVENTS2_ONCLICK, &arg, 1);
  // May destroy this object, so no member can be touched after it.
  Release();
}

STDMETHODIMP HtmlDocument::QueryInterface(REFIID iid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Both base classes bring an IUnknown of their own. IUnknown is answered from the IDispatch side
  // each time, because COM compares objects by that pointer.
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
    *ppv = static_cast<IDispatch*>(this);
  } else if (IsEqualIID(iid, IID_IConnectionPointContainer)) {
    *ppv = static_cast<IConnectionPointContainer*>(this);
  } else {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

STDMETHODIMP_(ULONG) HtmlDocument::AddRef() { return InterlockedIncrement(&ref_); }

STDMETHODIMP_(ULONG) HtmlDocument::Release() {
  LONG n = InterlockedDecrement(&ref_);
  if (n == 0) delete this;
  return n;
}

}  // namespace htmlview
