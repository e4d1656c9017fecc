/*
 * Ties documents, views and frames together and takes a document through new, open, save and
 * close. CSingleDocTemplate::OpenDocumentFile drives the path: it reuses or creates the document,
 * creates a frame if none is found, loads the contents, then runs the initial update. A
 * CCreateContext carries the document through frame creation to CView::OnCreate, which joins the
 * two. Lifetime hangs on the view list: a view deletes itself with its window, and a document with
 * m_bAutoDelete set closes and deletes itself when its last view leaves.
 */
#include "docview.h"

#include <algorithm>

#include "afxcore.h"
#include "appcore.h"
#include "frame.h"

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)
IMPLEMENT_DYNAMIC(CView, CWnd)
IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CSingleDocTemplate, CDocTemplate)

// ---- document ----

CDocument::~CDocument() {
  // A view can outlive its document; with this pointer cleared, ~CView does not call RemoveView on
  // freed memory.
  for (CView* v : m_viewList) v->m_pDocument = nullptr;
  // Makes a single-document template forget this object, so that its next open creates a new one.
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCWSTR lpszTitle) {
  m_strTitle = lpszTitle;
  for (CView* v : m_viewList) {
    if (!v->m_hWnd) continue;
    CFrameWnd* f = v->GetParentFrame();
    if (f) f->OnUpdateFrameTitle(TRUE);
  }
}

void CDocument::SetPathName(LPCWSTR lpszPathName, BOOL bAddToMRU) {
  WCHAR full[MAX_PATH];
  m_strPathName = GetFullPathNameW(lpszPathName, MAX_PATH, full, nullptr) ? CString(full) : CString(lpszPathName);
  // The title is what follows the last backslash: in C:\docs\a.txt that is at index 7, so Mid(8)
  // gives a.txt. Without a backslash ReverseFind gives -1 and the whole name is used.
  CString title = m_strPathName.Mid(m_strPathName.ReverseFind(L'\\') + 1);
  SetTitle(title);
  if (bAddToMRU && AfxGetApp()) AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* pView) {
  // Adding a view twice changes nothing, so one RemoveView is enough to take it out.
  if (std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end()) return;
  m_viewList.push_back(pView);
  pView->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* pView) {
  auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
  if (it == m_viewList.end()) return;
  m_viewList.erase(it);
  // Cleared before the call below, which may delete this document; no member may be touched after
  // it.
  pView->m_pDocument = nullptr;
  OnChangedViewList();
}

void CDocument::OnChangedViewList() {
  // A document that loses its last view goes with it (the frame closing).
  if (m_viewList.empty() && m_bAutoDelete) OnCloseDocument();
}

POSITION CDocument::GetFirstViewPosition() const {
  // A position is the view's index plus one, which leaves null free to mean the end. With two
  // views, 1 yields view 0 and becomes 2; 2 yields view 1 and becomes null.
  return m_viewList.empty() ? nullptr : reinterpret_cast<POSITION>(static_cast<INT_PTR>(1));
}

CView* CDocument::GetNextView(POSITION& rPosition) const {
  // A null position wraps round to a huge index here and is caught by the next test.
  size_t i = static_cast<size_t>(reinterpret_cast<INT_PTR>(rPosition)) - 1;
  if (!rPosition || i >= m_viewList.size()) {
    rPosition = nullptr;
    return nullptr;
  }
  CView* v = m_viewList[i];
  rPosition = i + 1 < m_viewList.size() ? reinterpret_cast<POSITION>(static_cast<INT_PTR>(i + 2)) : nullptr;
  return v;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
  // Walks a copy, because an OnUpdate that adds or removes a view would invalidate iterators of
  // m_viewList.
  std::vector<CView*> views = m_viewList;
  for (CView* v : views)
    if (v != pSender) v->OnUpdate(pSender, lHint, pHint);
}

BOOL CDocument::OnNewDocument() {
  DeleteContents();
  // With the path empty, the next DoFileSave passes null and DoSave asks for a file name.
  m_strPathName.Empty();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCWSTR) {
  DeleteContents();
  SetModifiedFlag(FALSE);
  return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCWSTR) {
  SetModifiedFlag(FALSE);
  return TRUE;
}

// Destroying a frame destroys its view windows, and each view's destructor takes it off the list.
// With auto-delete on, the last removal would call this method again, hence the flag is off during
// the loop. The document may be gone on return, so callers must not use it afterwards.
void CDocument::OnCloseDocument() {
  BOOL bAutoDelete = m_bAutoDelete;
  m_bAutoDelete = FALSE;  // the frames going must not delete us while we walk them
  std::vector<CView*> views = m_viewList;
  for (CView* v : views) {
    if (!v->m_hWnd) continue;
    CFrameWnd* f = v->GetParentFrame();
    if (f && f->m_hWnd) {
      PreCloseFrame(f);
      f->DestroyWindow();
    }
  }
  m_bAutoDelete = bAutoDelete;
  DeleteContents();
  if (m_bAutoDelete) delete this;
}

// TRUE means the caller may discard the contents: nothing was modified, the user declined to save,
// or the save succeeded. Cancelling, or a save that fails or is itself cancelled, gives FALSE.
BOOL CDocument::SaveModified() {
  if (!IsModified()) return TRUE;
  CString name = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
  CString prompt;
  prompt.Format(L"Save changes to %s?", name.GetString());
  switch (AfxMessageBox(prompt, MB_YESNOCANCEL)) {
    case IDCANCEL: return FALSE;
    case IDYES: return DoFileSave();
    default: return TRUE;
  }
}

BOOL CDocument::CanCloseFrame(CFrameWnd*) { return SaveModified(); }

BOOL CDocument::DoSave(LPCWSTR lpszPathName, BOOL bReplace) {
  CString path(lpszPathName);
  if (path.IsEmpty()) {
    // The current path or title goes into the prompt as its suggestion, and the same string is
    // then used as the file to write.
    path = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
    CWinApp* app = AfxGetApp();
    if (!app || !app->DoPromptFileName(path, 0, 0, FALSE, m_pDocTemplate)) return FALSE;
  }
  if (!OnSaveDocument(path)) return FALSE;
  // With bReplace FALSE the file is written but the document keeps its old path and title.
  if (bReplace) SetPathName(path);
  return TRUE;
}

BOOL CDocument::DoFileSave() { return DoSave(m_strPathName.IsEmpty() ? nullptr : m_strPathName.GetString()); }

BOOL CDocument::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CCmdTarget::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- view ----

BEGIN_MESSAGE_MAP(CView, CWnd)
  ON_WM_CREATE()
  ON_WM_PAINT()
  ON_WM_MOUSEACTIVATE()
  ON_MESSAGE(WM_INITIALUPDATE, &CView::OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::~CView() {
  // If this was the last view, the call can delete the document too.
  if (m_pDocument) m_pDocument->RemoveView(this);
}

BOOL CView::PreCreateWindow(CREATESTRUCT& cs) {
  // A class chosen by a derived view is kept. The brush is a system colour index plus one, the
  // form Windows expects in a window class.
  if (!cs.lpszClass) cs.lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                                        reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
  cs.style |= WS_CLIPSIBLINGS;
  return CWnd::PreCreateWindow(cs);
}

int CView::OnCreate(LPCREATESTRUCT lpcs) {
  if (CWnd::OnCreate(lpcs) == -1) return -1;
  auto* pContext = static_cast<CCreateContext*>(lpcs->lpCreateParams);
  // Joining here sets m_pDocument before the initial update, so OnUpdate and OnDraw can rely on
  // it. A view created without a context stays without a document.
  if (pContext && pContext->m_pCurrentDoc) pContext->m_pCurrentDoc->AddView(this);
  return 0;
}

void CView::OnPaint() {
  CPaintDC dc(this);
  OnPrepareDC(&dc);
  OnDraw(&dc);
}

int CView::OnMouseActivate(CWnd* pDesktopWnd, UINT nHitTest, UINT message) {
  int r = CWnd::OnMouseActivate(pDesktopWnd, nHitTest, message);
  if (r == MA_NOACTIVATE || r == MA_NOACTIVATEANDEAT) return r;
  CFrameWnd* f = GetParentFrame();
  if (f && f->GetActiveView() != this) f->SetActiveView(this);
  return r;
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
  OnInitialUpdate();
  return 0;
}

void CView::OnInitialUpdate() { OnUpdate(nullptr, 0, nullptr); }

void CView::OnUpdate(CView*, LPARAM, CObject*) { Invalidate(TRUE); }

void CView::OnActivateView(BOOL bActivate, CView* pActivateView, CView*) {
  // Focus already inside the view is left alone, so a child control does not lose it when the view
  // is activated.
  if (bActivate && pActivateView == this && m_hWnd && ::GetFocus() != m_hWnd && !::IsChild(m_hWnd, ::GetFocus()))
    SetFocus();
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
  return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// ---- templates ----

CDocTemplate::CDocTemplate(UINT nIDResource, CRuntimeClass* pDocClass, CRuntimeClass* pFrameClass,
                           CRuntimeClass* pViewClass)
    : m_nIDResource(nIDResource), m_pDocClass(pDocClass), m_pFrameClass(pFrameClass), m_pViewClass(pViewClass) {
  m_strDocStrings.LoadString(nIDResource);
}

CDocTemplate::~CDocTemplate() = default;

// Skips index line breaks, then takes the text up to the next one. For "App\nDoc\nNew" and docName
// (1), start becomes 4 and end 7, giving "Doc". Too few parts give FALSE; a part that is present
// but empty gives TRUE with an empty string.
BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const {
  rString.Empty();
  int start = 0;
  for (int i = 0; i < index; ++i) {
    int nl = m_strDocStrings.Find(L'\n', start);
    if (nl < 0) return FALSE;
    start = nl + 1;
  }
  int end = m_strDocStrings.Find(L'\n', start);
  rString = end < 0 ? m_strDocStrings.Mid(start) : m_strDocStrings.Mid(start, end - start);
  return TRUE;
}

CDocument* CDocTemplate::CreateNewDocument() {
  CObject* p = m_pDocClass ? m_pDocClass->CreateObject() : nullptr;
  auto* doc = DYNAMIC_DOWNCAST(CDocument, p);
  if (!doc) {
    // The object exists but is not a CDocument, or p is null, for which delete does nothing.
    delete p;
    return nullptr;
  }
  AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDoc, CFrameWnd* pOther) {
  // Lives on the stack, so views may read it during creation but must not keep its address.
  CCreateContext context;
  context.m_pCurrentFrame = pOther;
  context.m_pCurrentDoc = pDoc;
  context.m_pNewViewClass = m_pViewClass;
  context.m_pNewDocTemplate = this;
  CObject* p = m_pFrameClass ? m_pFrameClass->CreateObject() : nullptr;
  auto* frame = DYNAMIC_DOWNCAST(CFrameWnd, p);
  if (!frame) {
    delete p;
    return nullptr;
  }
  // LoadFrame that fails has already deleted the frame (PostNcDestroy).
  if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) return nullptr;
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDoc, BOOL bMakeVisible) {
  pFrame->InitialUpdateFrame(pDoc, bMakeVisible);
}

void CDocTemplate::AddDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = this; }

void CDocTemplate::RemoveDocument(CDocument* pDoc) { pDoc->m_pDocTemplate = nullptr; }

void CDocTemplate::SetDefaultTitle(CDocument* pDocument) {
  CString title;
  if (!GetDocString(title, docName) || title.IsEmpty()) title = L"Untitled";
  pDocument->SetTitle(title);
}

CSingleDocTemplate::~CSingleDocTemplate() {
  // The template does not own the document; it clears the link so that ~CDocument will not call a
  // destroyed template.
  if (m_pOnlyDoc) CDocTemplate::RemoveDocument(m_pOnlyDoc);
}

void CSingleDocTemplate::AddDocument(CDocument* pDoc) {
  CDocTemplate::AddDocument(pDoc);
  m_pOnlyDoc = pDoc;
}

void CSingleDocTemplate::RemoveDocument(CDocument* pDoc) {
  CDocTemplate::RemoveDocument(pDoc);
  if (m_pOnlyDoc == pDoc) m_pOnlyDoc = nullptr;
}

POSITION CSingleDocTemplate::GetFirstDocPosition() const {
  return m_pOnlyDoc ? reinterpret_cast<POSITION>(static_cast<INT_PTR>(1)) : nullptr;
}

CDocument* CSingleDocTemplate::GetNextDoc(POSITION& rPos) const {
  CDocument* d = rPos ? m_pOnlyDoc : nullptr;
  rPos = nullptr;
  return d;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCWSTR lpszPathName, BOOL bMakeVisible) {
  CDocument* pDocument = m_pOnlyDoc;
  CFrameWnd* pFrame = nullptr;
  BOOL bCreated = FALSE;
  if (pDocument) {
    // Must come first: the new or open step below throws away the current contents.
    if (!pDocument->SaveModified()) return nullptr;
    POSITION pos = pDocument->GetFirstViewPosition();
    CView* v = pDocument->GetNextView(pos);
    if (v) pFrame = v->GetParentFrame();
  } else {
    pDocument = CreateNewDocument();
    if (!pDocument) {
      AfxMessageBox(L"Failed to create empty document.", MB_ICONERROR);
      return nullptr;
    }
    bCreated = TRUE;
  }
  if (!pFrame) {
    // The frame must not take the document with it if its creation fails half way.
    BOOL bAutoDelete = pDocument->m_bAutoDelete;
    pDocument->m_bAutoDelete = FALSE;
    pFrame = CreateNewFrame(pDocument, nullptr);
    pDocument->m_bAutoDelete = bAutoDelete;
    if (!pFrame) {
      AfxMessageBox(L"Failed to create empty document.", MB_ICONERROR);
      // Auto-delete was off while the frame failed, so a document made here is still alive and
      // must be deleted by hand. A reused one is kept.
      if (bCreated) delete pDocument;
      return nullptr;
    }
  }
  if (!lpszPathName) {
    SetDefaultTitle(pDocument);
    if (!pDocument->OnNewDocument()) {
      // No delete of the document here: the frame takes its view along, and losing that last view
      // deletes the document.
      if (bCreated) pFrame->DestroyWindow();
      return nullptr;
    }
  } else {
    CWaitCursor wait;
    BOOL bWasModified = pDocument->IsModified();
    // Cleared so that a set flag after a failed open shows that the document was touched. If it is
    // still clear, the old value is put back: a document with unsaved edits counts as modified
    // again.
    pDocument->SetModifiedFlag(FALSE);
    if (!pDocument->OnOpenDocument(lpszPathName)) {
      if (bCreated) {
        pFrame->DestroyWindow();
      } else if (!pDocument->IsModified()) {
        pDocument->SetModifiedFlag(bWasModified);
      } else {
        // The failed open has changed the document: make it a fresh one.
        SetDefaultTitle(pDocument);
        pDocument->OnNewDocument();
      }
      return nullptr;
    }
    // Set after the load succeeds, so a failed open leaves the old path and the recent file list
    // as they were.
    pDocument->SetPathName(lpszPathName);
  }
  CWinApp* app = AfxGetApp();
  if (bCreated && app && !app->m_pMainWnd) app->m_pMainWnd = pFrame;
  // Runs last so that the views' first OnUpdate sees the loaded contents.
  InitialUpdateFrame(pFrame, pDocument, bMakeVisible);
  return pDocument;
}
