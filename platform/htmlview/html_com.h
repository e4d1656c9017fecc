// The page's COM objects, as the owner of an HTML view sees them: the document (IDispatch
// without names, and the connection point of DIID_HTMLDocumentEvents2), its elements
// (IHTMLElement: tagName, parentElement, getAttribute) and the event object of a click
// (IHTMLEventObj: srcElement, returnValue, type, clientX, clientY). Every other member answers
// E_NOTIMPL. The objects keep the page's tree alive, so an element or event held after the view
// moved on to another page stays safe to use.
//
// This library defines DIID_HTMLElementEvents2 and DIID_HTMLDocumentEvents2, which the tool
// chain's uuid library lacks: programs linking htmlview take them from here.
#pragma once

#include <windows.h>
#include <mshtml.h>
#include <mshtmdid.h>
#include <ocidl.h>

#include <memory>
#include <string>

#include "com_connection.h"

namespace htmlview {

struct Node;

// The parsed page with its address, held through shared_ptr by each object handed out. The last
// holder to let go frees all the nodes.
struct PageTree {
  // Elements and events keep bare Node pointers into this tree. Resetting or replacing the root
  // while one of them is alive would leave it with a dangling pointer.
  std::unique_ptr<Node> root;
  std::wstring url;  // the address references are resolved against
  // Constructor and destructor are only declared, because Node is incomplete in this header and
  // unique_ptr needs the whole type to delete it. The source file defines them after including the
  // node's header.
  PageTree();
  ~PageTree();
};

// An object whose IDispatch knows no names and no members.
#define HTMLVIEW_NAMELESS_DISPATCH                                                                    \
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {                                               \
    if (count) *count = 0;                                                                            \
    return count ? S_OK : E_POINTER;                                                                  \
  }                                                                                                   \
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }                    \
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; } \
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { \
    return DISP_E_MEMBERNOTFOUND;                                                                     \
  }

// A thin wrapper for one node. Wrappers are made on request and not remembered, so asking twice
// for the same element gives two COM objects; compare them by NodeOf, not by pointer. The many
// stubs are there because a class that leaves a pure virtual method open cannot be created.
class HtmlElement : public IHTMLElement {
 public:
  // A new element object with one reference, or null for a null node.
  static IHTMLElement* Create(std::shared_ptr<PageTree> tree, Node* node);
  // The pointer carries no reference. It is good for as long as this element, or another holder,
  // keeps the tree.
  Node* GetNode() const { return node_; }
  // The node behind an element of this view, or null for anyone else's.
  static Node* NodeOf(IHTMLElement* element);

  // Knows IUnknown, IDispatch, IHTMLElement and the private id that NodeOf asks for. Newer element
  // interfaces are refused with E_NOINTERFACE.
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  // Deletes the object at zero and with that lets go of its share in the tree.
  STDMETHODIMP_(ULONG) Release() override;
  // Supplies the four IDispatch methods. Late-bound callers get nowhere with them, so members must
  // be called through the IHTMLElement vtable.
  HTMLVIEW_NAMELESS_DISPATCH

  STDMETHODIMP getAttribute(BSTR name, LONG flags, VARIANT* value) override;
  // Gives the name in upper case, as "A" for a link, although the tree stores "a".
  STDMETHODIMP get_tagName(BSTR* p) override;
  // The parent comes with a reference of its own that the caller releases. Null with S_OK means
  // the top was reached.
  STDMETHODIMP get_parentElement(IHTMLElement** p) override;

  // IHTMLElement members the layer leaves out.
  STDMETHODIMP setAttribute(BSTR, VARIANT, LONG) override { return E_NOTIMPL; }
  // This and the stubs below leave their out parameters untouched, so a caller must test the
  // HRESULT before it reads a result.
  STDMETHODIMP removeAttribute(BSTR, LONG, VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP put_className(BSTR) override { return E_NOTIMPL; }
  // The class can still be read with getAttribute(L"class"), because attributes are looked up
  // under the name the page uses. The same goes for id.
  STDMETHODIMP get_className(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP put_id(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_id(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP get_style(IHTMLStyle **) override { return E_NOTIMPL; }
  STDMETHODIMP put_onhelp(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onhelp(VARIANT *) override { return E_NOTIMPL; }
  // No handler is kept per element. A click reaches the owner through the document's connection
  // point, with the element as the event's srcElement.
  STDMETHODIMP put_onclick(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onclick(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondblclick(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_ondblclick(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onkeydown(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onkeydown(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onkeyup(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onkeyup(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onkeypress(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onkeypress(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmouseout(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmouseout(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmouseover(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmouseover(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmousemove(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmousemove(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmousedown(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmousedown(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onmouseup(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onmouseup(VARIANT *) override { return E_NOTIMPL; }
  // An element holds the tree but no pointer to the document object, so there is no way from here
  // back to it.
  STDMETHODIMP get_document(IDispatch **) override { return E_NOTIMPL; }
  STDMETHODIMP put_title(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_title(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP put_language(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_language(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onselectstart(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onselectstart(VARIANT *) override { return E_NOTIMPL; }
  // Scrolling and the offset members below would need the view and its layout, and an element has
  // neither.
  STDMETHODIMP scrollIntoView(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP contains(IHTMLElement *, VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP get_sourceIndex(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_recordNumber(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_lang(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_lang(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetLeft(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetTop(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetWidth(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetHeight(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetParent(IHTMLElement **) override { return E_NOTIMPL; }
  // The tree cannot be changed through this interface: the setters are stubs.
  STDMETHODIMP put_innerHTML(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_innerHTML(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP put_innerText(BSTR) override { return E_NOTIMPL; }
  // Code inside the program can get the text with NodeOf and TextContent instead.
  STDMETHODIMP get_innerText(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP put_outerHTML(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_outerHTML(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP put_outerText(BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_outerText(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP insertAdjacentHTML(BSTR, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP insertAdjacentText(BSTR, BSTR) override { return E_NOTIMPL; }
  STDMETHODIMP get_parentTextEdit(IHTMLElement **) override { return E_NOTIMPL; }
  STDMETHODIMP get_isTextEdit(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP click() override { return E_NOTIMPL; }
  STDMETHODIMP get_filters(IHTMLFiltersCollection **) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondragstart(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_ondragstart(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP toString(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onbeforeupdate(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onbeforeupdate(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onafterupdate(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onafterupdate(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onerrorupdate(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onerrorupdate(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onrowexit(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onrowexit(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onrowenter(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onrowenter(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondatasetchanged(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_ondatasetchanged(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondataavailable(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_ondataavailable(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_ondatasetcomplete(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_ondatasetcomplete(VARIANT *) override { return E_NOTIMPL; }
  STDMETHODIMP put_onfilterchange(VARIANT) override { return E_NOTIMPL; }
  STDMETHODIMP get_onfilterchange(VARIANT *) override { return E_NOTIMPL; }
  // Elements can be walked upwards by get_parentElement but not downwards.
  STDMETHODIMP get_children(IDispatch **) override { return E_NOTIMPL; }
  STDMETHODIMP get_all(IDispatch **) override { return E_NOTIMPL; }
 private:
  // Private, so that elements come from Create, which turns a null node away first.
  HtmlElement(std::shared_ptr<PageTree> tree, Node* node) : tree_(std::move(tree)), node_(node) {}
  // Private as well: an element on the stack, or a delete from outside, does not compile. Release
  // is the way to end one.
  virtual ~HtmlElement() = default;
  // The one is the creator's reference, so the caller of Create must not add another for itself.
  LONG ref_ = 1;
  std::shared_ptr<PageTree> tree_;
  // Not owned and not null; tree_ keeps it alive. The methods use it without a check.
  Node* node_;
};

// Carries one click to the sinks and their answer back. Sinks may hold on to it, since it shares
// the tree.
class HtmlEventObj : public IHTMLEventObj {
 public:
  // Returns the class and not the interface, so that the creator can ask Cancelled, which has to
  // happen before it gives up its reference. A null source is allowed and makes srcElement null.
  static HtmlEventObj* Create(std::shared_ptr<PageTree> tree, Node* source, const wchar_t* type, POINT client);
  // The page's default action is cancelled: returnValue was set to VARIANT_FALSE.
  bool Cancelled() const { return returnValue_.vt == VT_BOOL && returnValue_.boolVal == VARIANT_FALSE; }

  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  HTMLVIEW_NAMELESS_DISPATCH

  STDMETHODIMP get_srcElement(IHTMLElement** p) override;
  // Takes a variant of any type, but only VT_BOOL with VARIANT_FALSE cancels; VT_I4 with 0 does
  // not. The last setting counts, so a later sink's VARIANT_TRUE undoes an earlier cancel.
  STDMETHODIMP put_returnValue(VARIANT v) override;
  // Gives the caller a copy that it must clear, VT_EMPTY if nothing was set.
  STDMETHODIMP get_returnValue(VARIANT* p) override;
  STDMETHODIMP get_type(BSTR* p) override;
  // The point as it was when the event was created; scrolling afterwards does not change it.
  STDMETHODIMP get_clientX(LONG* p) override;
  STDMETHODIMP get_clientY(LONG* p) override;

  // IHTMLEventObj members the layer leaves out.
  STDMETHODIMP get_altKey(VARIANT_BOOL *) override { return E_NOTIMPL; }
  // Only the click's type, source and point are recorded, so there is no key or button state to
  // answer with.
  STDMETHODIMP get_ctrlKey(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP get_shiftKey(VARIANT_BOOL *) override { return E_NOTIMPL; }
  // The event is fired at the document alone, so there is no bubbling to stop.
  STDMETHODIMP put_cancelBubble(VARIANT_BOOL) override { return E_NOTIMPL; }
  STDMETHODIMP get_cancelBubble(VARIANT_BOOL *) override { return E_NOTIMPL; }
  STDMETHODIMP get_fromElement(IHTMLElement **) override { return E_NOTIMPL; }
  STDMETHODIMP get_toElement(IHTMLElement **) override { return E_NOTIMPL; }
  STDMETHODIMP put_keyCode(LONG) override { return E_NOTIMPL; }
  STDMETHODIMP get_keyCode(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_button(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_qualifier(BSTR *) override { return E_NOTIMPL; }
  STDMETHODIMP get_reason(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_x(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_y(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetX(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_offsetY(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_screenX(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_screenY(LONG *) override { return E_NOTIMPL; }
  STDMETHODIMP get_srcFilter(IDispatch **) override { return E_NOTIMPL; }
 private:
  HtmlEventObj(std::shared_ptr<PageTree> tree, Node* source, const wchar_t* type, POINT client);
  virtual ~HtmlEventObj();
  LONG ref_ = 1;
  std::shared_ptr<PageTree> tree_;
  // Not owned: tree_ keeps the node alive for as long as the event is.
  Node* source_;
  // A copy, so the text passed to Create need not outlive the call.
  std::wstring type_;
  POINT client_;
  // May own a string or an object that a sink put there, which is why the destructor clears it.
  VARIANT returnValue_;
};

// Threads: the view's thread only.
class HtmlDocument : public IDispatch, public CComConnectionPointContainer {
 public:
  // The new document has one reference, which belongs to the caller.
  static HtmlDocument* Create(std::shared_ptr<PageTree> tree);
  // Refers to the member itself. Copy the shared_ptr if the tree must outlast the document.
  const std::shared_ptr<PageTree>& Tree() const { return tree_; }

  // Calls every sink of the document's events with DISPID_HTMLDOCUMENTEVENTS2_ONCLICK and the
  // event object; sinks may unadvise or navigate while they run.
  void FireClick(IHTMLEventObj* event);

  // The two bases sit at different addresses, so the container must be got from here or by
  // static_cast, not by reinterpreting the IDispatch pointer.
  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
  // One override serves both bases, so references taken through either interface share a single
  // count.
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  HTMLVIEW_NAMELESS_DISPATCH

 private:
  explicit HtmlDocument(std::shared_ptr<PageTree> tree);
  virtual ~HtmlDocument() = default;
  LONG ref_ = 1;
  std::shared_ptr<PageTree> tree_;
  // Part of the document, not an object apart. Being the last member it is destroyed first, while
  // the container base that lists it still exists.
  CComConnectionPoint events_;
};

}  // namespace htmlview
