#include "net_activity_view.h"

#include <cwchar>
#include <string>

#include "activity_probe.h"
#include "dispatch_sink.h"
#include "resource.h"
#include "tarvik_doc.h"
#include "testmode.h"

namespace {

CNetworkPageHost* g_pNetworkHost = nullptr;

constexpr int kTypeBarWidth = 200;
constexpr int kTypeBarMinWidth = 50;
constexpr int kTypeIconSize = 32;
constexpr DWORD kConversationDispId = 1;
constexpr DWORD kSecondDispId = 2;
constexpr long kOpenableField = 0x10;  // Kordo_AFT_OPEN
constexpr long kLogTypeMail = 1;
constexpr long kLogTypeHttp = 2;
constexpr long kLogTypeDns = 4;

CString LoadText(UINT nId) {
  CString text;
  text.LoadString(nId);
  return text;
}

IConnectionPoint* FindConversationPoint(IUnknown* pModule) {
  if (!pModule) return nullptr;
  IConnectionPointContainer* pContainer = nullptr;
  if (FAILED(pModule->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pContainer))) ||
      !pContainer)
    return nullptr;
  IConnectionPoint* pPoint = nullptr;
  if (FAILED(pContainer->FindConnectionPoint(DIID__IQznConversationEvent, &pPoint))) pPoint = nullptr;
  pContainer->Release();
  return pPoint;
}

// Text taken from captured traffic is opened only as a web address: the shell would also run
// files, shares and any registered protocol another host put on the wire.
BOOL IsWebAddress(const CString& text) {
  return ::_wcsnicmp(text.GetString(), L"http://", 7) == 0 || ::_wcsnicmp(text.GetString(), L"https://", 8) == 0;
}

void AddNetworkTestQuestions();

}  // namespace

void SetNetworkPageHost(CNetworkPageHost* pHost) { g_pNetworkHost = pHost; }
CNetworkPageHost* GetNetworkPageHost() { return g_pNetworkHost; }

struct NetworkSinkTarget {
  NetworkSinkTarget() { ::InitializeCriticalSection(&lock); }
  ~NetworkSinkTarget() { ::DeleteCriticalSection(&lock); }
  NetworkSinkTarget(const NetworkSinkTarget&) = delete;
  NetworkSinkTarget& operator=(const NetworkSinkTarget&) = delete;
  CRITICAL_SECTION lock;
  CNetworkActivityView* pView = nullptr;  // null once the list is going away
};

// ---- CFlatSplitterWnd ----

IMPLEMENT_DYNAMIC(CFlatSplitterWnd, CSplitterWnd)

CFlatSplitterWnd::CFlatSplitterWnd() {
  m_cxSplitter = m_cySplitter = 5;
  m_cxBorderShare = m_cyBorderShare = 0;
  m_cxSplitterGap = m_cySplitterGap = 5;
  m_cxBorder = m_cyBorder = 1;
}

void CFlatSplitterWnd::OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) {
  if (nType == splitBorder && pDC) {
    pDC->Draw3dRect(rect, ::GetSysColor(COLOR_BTNSHADOW), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    return;
  }
  CSplitterWnd::OnDrawSplitter(pDC, nType, rect);
}

// ---- CNetAcivityTypeBar ----

IMPLEMENT_DYNAMIC(CNetAcivityTypeBar, CMFCTasksPane)

void CNetAcivityTypeBar::FillTasks(IQznLogModule* pLogModule) {
  SetIconsList(IDB_NETWORK_TYPES, kTypeIconSize, RGB(255, 255, 255));
  int nTransport = AddGroup(LoadText(IDS_NETWORK_TRANSPORT_LAYER));
  AddTask(nTransport, LoadText(IDS_NETWORK_CONVERSATION), 0, ID_NETWORK_CONVERSATION, ID_NETWORK_CONVERSATION);
  int nApplication = AddGroup(LoadText(IDS_NETWORK_APPLICATION_LAYER));

  IQznCollection* pLogs = nullptr;
  if (pLogModule && pLogModule->GetLogObjects(&pLogs) == S_OK && pLogs) {
    long nCount = 0;
    if (FAILED(pLogs->get_Count(&nCount))) nCount = 0;
    int nAdded = 0;
    for (long nItem = 1; nItem <= nCount; ++nItem) {
      VARIANT index, item;
      ::VariantInit(&index);
      ::VariantInit(&item);
      index.vt = VT_I4;
      index.lVal = nItem;
      if (FAILED(pLogs->get_Item(index, &item))) continue;
      IQznLogObject* pLog = nullptr;
      if (item.vt == VT_DISPATCH && item.pdispVal &&
          SUCCEEDED(item.pdispVal->QueryInterface(IID_IQznLogObject, reinterpret_cast<void**>(&pLog))) && pLog) {
        long nType = 0, nId = 0;
        BSTR bstrName = nullptr;
        if (SUCCEEDED(pLog->get_LogType(&nType)) &&
            (nType == kLogTypeMail || nType == kLogTypeHttp || nType == kLogTypeDns) && SUCCEEDED(pLog->get_ID(&nId)) &&
            SUCCEEDED(pLog->get_Name(&bstrName))) {
          AddTask(nApplication, bstrName ? bstrName : L"", ++nAdded, ID_NETWORK_LOG_FIRST + static_cast<UINT>(nItem),
                  static_cast<DWORD_PTR>(nId));
        }
        ::SysFreeString(bstrName);
        pLog->Release();
      }
      ::VariantClear(&item);
    }
    pLogs->Release();
  }
  RecalcLayout(TRUE);
}

void CNetAcivityTypeBar::OnClickTask(int, int, UINT, DWORD_PTR dwUserData) {
  // The bar switches the list itself; the tasks' commands only make them show enabled.
  if (m_pNetworkView) m_pNetworkView->OnNetworkTypeClicked(dwUserData);
}

// ---- CNetworkActivityView ----

IMPLEMENT_DYNCREATE(CNetworkActivityView, CVyrQznNetworkView)

BEGIN_MESSAGE_MAP(CNetworkActivityView, CVyrQznNetworkView)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_MESSAGE(WM_LISTEX_CONTEXTMENU, &CNetworkActivityView::OnListContextMenu)
  ON_COMMAND(ID_HIGHLIGHT_SELECTED, &CNetworkActivityView::OnHighlightSelected)
  ON_COMMAND(ID_HIGHLIGHT_RESET, &CNetworkActivityView::OnHighlightReset)
  ON_COMMAND(ID_BROWSER, &CNetworkActivityView::OnBrowser)
  ON_UPDATE_COMMAND_UI(ID_BROWSER, &CNetworkActivityView::OnUpdateBrowser)
END_MESSAGE_MAP()

CNetworkActivityView::CNetworkActivityView()
    : m_nSource(ID_NETWORK_CONVERSATION), m_pTarget(std::make_shared<NetworkSinkTarget>()) {
  m_pTarget->pView = this;
  std::shared_ptr<NetworkSinkTarget> target = m_pTarget;
  m_pSink = CDispatchSink::Create(
      DIID__IQznConversationEvent,
      {{kConversationDispId, {VT_DISPATCH},
        [target](const VARIANT* args) {
          ::EnterCriticalSection(&target->lock);
          if (target->pView) target->pView->OnNewConversation(args[0].pdispVal);
          ::LeaveCriticalSection(&target->lock);
        }},
       {kSecondDispId, {}, [](const VARIANT*) {}}});
}

CNetworkActivityView::~CNetworkActivityView() {
  ::EnterCriticalSection(&m_pTarget->lock);
  m_pTarget->pView = nullptr;
  ::LeaveCriticalSection(&m_pTarget->lock);
  if (m_pSink) m_pSink->Release();
  if (m_pDNSAnalyzer) m_pDNSAnalyzer->Release();
}

int CNetworkActivityView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CVyrQznNetworkView::OnCreate(lpCreateStruct) == -1) return -1;
  return CreatePageToolBar() ? 0 : -1;
}

void CNetworkActivityView::OnInitialUpdate() {
  CVyrQznNetworkView::OnInitialUpdate();
  CNetworkPageHost* pHost = GetNetworkPageHost();
  IQznIPModule* pIPModule = pHost ? pHost->GetIPModule() : nullptr;
  if (!m_pSchema && pIPModule) {
    if (FAILED(pIPModule->QueryInterface(IID_IQznPropertySchema, reinterpret_cast<void**>(&m_pSchema))))
      m_pSchema = nullptr;
    if (!m_dwCookie) {
      if (IConnectionPoint* pPoint = FindConversationPoint(pIPModule)) {
        IUnknown* pUnknown = nullptr;
        m_pSink->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&pUnknown));
        if (FAILED(pPoint->Advise(pUnknown, &m_dwCookie))) m_dwCookie = 0;
        if (pUnknown) pUnknown->Release();
        pPoint->Release();
      }
    }
  }
  IQznDNSAnalyzer* pAnalyzer = pHost ? pHost->GetDNSAnalyzer() : nullptr;
  if (pAnalyzer != m_pDNSAnalyzer) {
    if (pAnalyzer) pAnalyzer->AddRef();
    if (m_pDNSAnalyzer) m_pDNSAnalyzer->Release();
    m_pDNSAnalyzer = pAnalyzer;
  }
  if (m_pSchema) {
    LookupPropertyIndexes();
    OpenRecordSet(L"");
    SetupColumns();
  }
}

void CNetworkActivityView::OnDestroy() {
  if (m_dwCookie) {
    CNetworkPageHost* pHost = GetNetworkPageHost();
    if (IConnectionPoint* pPoint = FindConversationPoint(pHost ? pHost->GetIPModule() : nullptr)) {
      pPoint->Unadvise(m_dwCookie);
      pPoint->Release();
    }
    m_dwCookie = 0;
  }
  // A conversation fired before the unsubscription may still be on its way.
  ::EnterCriticalSection(&m_pTarget->lock);
  m_pTarget->pView = nullptr;
  ::LeaveCriticalSection(&m_pTarget->lock);
  CVyrQznNetworkView::OnDestroy();
}

void CNetworkActivityView::OnNetworkTypeClicked(DWORD_PTR nSource) {
  if (nSource == m_nSource) return;
  OnStopCapture();
  BOOL bSchema = FALSE;
  if (nSource == ID_NETWORK_CONVERSATION) {
    if (m_pSchema) m_pSchema->Release();
    m_pSchema = nullptr;
    CNetworkPageHost* pHost = GetNetworkPageHost();
    IQznIPModule* pIPModule = pHost ? pHost->GetIPModule() : nullptr;
    if (pIPModule && FAILED(pIPModule->QueryInterface(IID_IQznPropertySchema, reinterpret_cast<void**>(&m_pSchema))))
      m_pSchema = nullptr;
    bSchema = m_pSchema != nullptr;
  } else {
    CNetworkPageHost* pHost = GetNetworkPageHost();
    IQznLogModule* pLogModule = pHost ? pHost->GetLogModule() : nullptr;
    IQznLogObject* pLog = nullptr;
    if (pLogModule && SUCCEEDED(pLogModule->GetLogObjectByID(static_cast<long>(nSource), &pLog)) && pLog) {
      if (m_pSchema) m_pSchema->Release();
      m_pSchema = nullptr;
      if (FAILED(pLog->QueryInterface(IID_IQznPropertySchema, reinterpret_cast<void**>(&m_pSchema)))) m_pSchema = nullptr;
      bSchema = m_pSchema != nullptr;
    }
    if (pLog) pLog->Release();
  }
  if (m_pSchema) LookupPropertyIndexes();
  // A failed switch leaves the timer stopped and the old rows and columns in place.
  if (!bSchema) return;
  OpenRecordSet(m_strFilter);
  SetupColumns();
  m_nSource = nSource;
  long nCount = 0;
  if (!m_pRecordSet || FAILED(m_pRecordSet->GetCount(&nCount)) || nCount < 0) nCount = 0;
  if (m_wndList.m_hWnd) {
    m_wndList.SetItemCountEx(static_cast<int>(nCount), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
    m_wndList.Invalidate(TRUE);
  }
  OnStartCapture();
}

void CNetworkActivityView::GetDispInfo(NMLVDISPINFOW* pDispInfo) {
  LVITEMW& item = pDispInfo->item;
  m_strCellText.Empty();
  ::ZeroMemory(m_pTextBuffer, kCellBufferBytes);
  long nProperty = m_columnMap.PropertyOf(item.iSubItem);
  if (item.mask & LVIF_IMAGE) item.iImage = I_IMAGENONE;
  if (nProperty == CColumnPropertyMap::kProcessColumn) {
    LONGLONG nPid = 0;
    CTarvikDoc* pDoc = GetTarvikDoc();
    if (pDoc && ::GetFieldNumber(m_pRecordSet, item.iItem, m_nPidIndex, &nPid) && nPid > 0 && nPid <= 0xFFFFFFFF) {
      if (CProcessInfo* pProcess = pDoc->FindProcessByPid(static_cast<DWORD>(nPid))) {
        m_strCellText = pProcess->GetImageName();
        if (item.mask & LVIF_IMAGE) item.iImage = pProcess->m_nIconIndex >= 0 ? pProcess->m_nIconIndex : I_IMAGENONE;
      }
    }
  } else if (nProperty != CColumnPropertyMap::kNoProperty) {
    CNetworkPageHost* pHost = GetNetworkPageHost();
    if (item.iSubItem != 0 && (nProperty == m_nIp1Index || nProperty == m_nIp2Index) && pHost &&
        pHost->ResolveHostNames()) {
      LONGLONG nAddress = 0;
      if (::GetFieldNumber(m_pRecordSet, item.iItem, nProperty, &nAddress) && m_pDNSAnalyzer) {
        BSTR bstrName = nullptr;
        if (m_pDNSAnalyzer->LookupHostName(static_cast<ULONG>(nAddress), &bstrName) == S_OK && bstrName)
          m_strCellText = bstrName;
        ::SysFreeString(bstrName);
      }
    }
    if (m_strCellText.IsEmpty()) {
      long nUnits = CopyCellText(m_pRecordSet, item.iItem, nProperty, m_pTextBuffer);
      m_strCellText = CString(reinterpret_cast<const WCHAR*>(m_pTextBuffer), static_cast<int>(nUnits));
    }
  }
  if (item.mask & LVIF_TEXT) item.pszText = const_cast<LPWSTR>(m_strCellText.GetString());
}

void CNetworkActivityView::OnNewConversation(IDispatch* pConversation) {
  CTarvikDoc* pDoc = GetTarvikDoc();
  if (!pDoc) return;
  ::InterlockedIncrement(&pDoc->m_nNetworkConversationCount);
  if (!pConversation) return;
  // Only the conversation interface is called: another dispatch object has another table.
  IIPConversation* pInfo = nullptr;
  if (FAILED(pConversation->QueryInterface(IID_IIPConversation, reinterpret_cast<void**>(&pInfo))) || !pInfo) return;
  LONG nPid = 0;
  HRESULT hr = pInfo->get_PID(&nPid);
  pInfo->Release();
  if (FAILED(hr) || nPid <= 0) return;
  if (CProcessInfo* pProcess = pDoc->FindProcessByPid(static_cast<DWORD>(nPid))) {
    pProcess->CountConversation();
    pDoc->UpdateTopProcesses(pProcess);
  }
}

LRESULT CNetworkActivityView::OnListContextMenu(WPARAM, LPARAM) {
  CPoint pt;
  ::GetCursorPos(&pt);
  if (CWinAppEx* pApp = DYNAMIC_DOWNCAST(CWinAppEx, AfxGetApp())) {
    if (CContextMenuManager* pMenus = pApp->GetContextMenuManager())
      pMenus->ShowPopupMenu(IDR_NETWORK_MENU, pt.x, pt.y, this, TRUE);
  }
  return 0;
}

void CNetworkActivityView::OnHighlightSelected() {
  if (!m_pRecordSet || !m_wndList.m_hWnd) return;
  for (int nRow = m_wndList.GetNextItem(-1, LVNI_SELECTED); nRow >= 0; nRow = m_wndList.GetNextItem(nRow, LVNI_SELECTED)) {
    long nMark = 0;
    m_pRecordSet->GetMark(nRow, &nMark);
    m_pRecordSet->SetMark(nRow, nMark == 1 ? 0 : 1);
  }
  m_wndList.Invalidate(FALSE);
}

void CNetworkActivityView::OnHighlightReset() {
  if (!m_pRecordSet) return;
  long nCount = 0;
  if (FAILED(m_pRecordSet->GetCount(&nCount))) nCount = 0;
  for (long nRow = 0; nRow < nCount; ++nRow) m_pRecordSet->SetMark(nRow, 0);
  if (m_wndList.m_hWnd) m_wndList.Invalidate(TRUE);
}

CString CNetworkActivityView::GetBrowserTarget() {
  int nRow = m_wndList.m_hWnd ? m_wndList.GetNextItem(-1, LVNI_SELECTED) : -1;
  if (nRow < 0 || !m_pSchema || !m_pRecordSet) return CString();
  long nCount = 0;
  if (FAILED(m_pSchema->get_PropertyCount(&nCount))) return CString();
  for (long i = 0; i < nCount; ++i) {
    IQznPropertyInfo* pInfo = nullptr;
    if (FAILED(m_pSchema->GetPropertyInfo(i, &pInfo)) || !pInfo) return CString();
    long nSpecial = 0;
    HRESULT hr = pInfo->get_SpecialType(&nSpecial);
    pInfo->Release();
    if (FAILED(hr)) return CString();
    // Only the first openable field counts, even when this row leaves it empty.
    if (nSpecial & kOpenableField) {
      CString text = ::GetCellText(m_pRecordSet, nRow, i);
      return IsWebAddress(text) ? text : CString();
    }
  }
  return CString();
}

void CNetworkActivityView::OnBrowser() {
  CString target = GetBrowserTarget();
  if (!target.IsEmpty()) AfxShellExecute(m_hWnd, L"open", target, nullptr, nullptr, SW_SHOWNORMAL);
}

void CNetworkActivityView::OnUpdateBrowser(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_wndList.m_hWnd && m_wndList.GetItemCount() > 0);
}

// ---- CNetActivityContView ----

IMPLEMENT_DYNCREATE(CNetActivityContView, CDocMessageView)

BEGIN_MESSAGE_MAP(CNetActivityContView, CDocMessageView)
  ON_WM_CREATE()
  ON_WM_SIZE()
  ON_COMMAND(ID_NETWORK_CONVERSATION, &CNetActivityContView::OnConversationTask)
  ON_COMMAND_RANGE(ID_NETWORK_LOG_FIRST, ID_NETWORK_LOG_LAST, &CNetActivityContView::OnLogTask)
END_MESSAGE_MAP()

int CNetActivityContView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
  if (CDocMessageView::OnCreate(lpCreateStruct) == -1) return -1;
  if (!m_wndSplitter.CreateStatic(this, 1, 2, WS_CHILD | WS_VISIBLE, AFX_IDW_PANE_FIRST)) return -1;
  CCreateContext context;
  context.m_pCurrentDoc = GetDocument();
  if (!m_wndSplitter.CreateView(0, 1, RUNTIME_CLASS(CNetworkActivityView), CSize(40, 200), &context)) return -1;
  if (!m_wndTypeBar.Create(LoadText(IDS_NETWORK_TYPE_BAR), &m_wndSplitter, CRect(0, 0, kTypeBarWidth, kTypeBarWidth),
                           TRUE, static_cast<UINT>(m_wndSplitter.IdFromRowCol(0, 0)),
                           WS_CHILD | WS_VISIBLE | WS_CAPTION | CBRS_LEFT, AFX_CBRS_REGULAR_TABS, AFX_CBRS_RESIZE))
    return -1;
  m_wndTypeBar.SetNetworkView(GetNetworkView());
  if (AfxIsTestMode()) AddNetworkTestQuestions();
  return 0;
}

CNetworkActivityView* CNetActivityContView::GetNetworkView() const {
  if (!m_wndSplitter.m_hWnd) return nullptr;
  return DYNAMIC_DOWNCAST(CNetworkActivityView, m_wndSplitter.GetPane(0, 1));
}

void CNetActivityContView::OnSize(UINT, int cx, int cy) {
  Default();
  if (!m_wndSplitter.m_hWnd) return;
  m_wndSplitter.MoveWindow(0, 0, cx, cy, TRUE);
  m_wndSplitter.SetColumnInfo(0, kTypeBarWidth, kTypeBarMinWidth);
  m_wndSplitter.RecalcLayout();
}

void CNetActivityContView::OnInitialUpdate() {
  CDocMessageView::OnInitialUpdate();
  CDocument* pDoc = GetDocument();
  CNetworkActivityView* pList = GetNetworkView();
  if (!pDoc || !pList) return;
  // The list takes the document's broadcasts itself; creation with the document's context
  // already made it one of its views, which AddView leaves as it is.
  pDoc->AddView(pList);
  if (m_bTypeBarFilled) return;
  m_bTypeBarFilled = TRUE;
  CNetworkPageHost* pHost = GetNetworkPageHost();
  m_wndTypeBar.FillTasks(pHost ? pHost->GetLogModule() : nullptr);
}

void CNetActivityContView::SetActive(BOOL bActive) {
  CDocMessageView::SetActive(bActive);
  if (CNetworkActivityView* pList = GetNetworkView()) pList->SetActive(bActive);
}

// ---- test mode ----

namespace {

CNetActivityContView* FindContainer() {
  auto* pFrame = DYNAMIC_DOWNCAST(CFrameWnd, AfxGetMainWnd());
  auto* pDoc = pFrame ? DYNAMIC_DOWNCAST(CTarvikDoc, pFrame->GetActiveDocument()) : nullptr;
  return pDoc ? DYNAMIC_DOWNCAST(CNetActivityContView, pDoc->GetFirstViewOfClass(RUNTIME_CLASS(CNetActivityContView)))
              : nullptr;
}

//   "network tasks"          -> "network task <group> <task> <icon> <command> <data> <enabled> <text>" per
//                               task, then "network tasks end"
//   "network click <g> <t>"  -> the task clicked as the bar hears it: "network clicked <g> <t>"
//   "network source"         -> "network source <data> <schema> <timer> <rows>"
//   "network columns"        -> "network column <i> <width> <shown> <title>" per column, "network columns end"
//   "network cell <r> <c>"   -> "network cell <r> <c> <image> <text>"
//   "network select <r>..."  -> those rows selected: "network selected <count>"
//   "network command <id>"   -> the command sent to the list as its row menu would: "network commanded <id>"
//   "network window"         -> "network window <list hwnd>"
//   "network counter"        -> "network counter <document's conversations>"
//   "network total <pid>"    -> "network total <pid> <process's total>" or "network total <pid> none"
// A page that is not there answers "network none".
BOOL AnswerNetwork(const std::wstring& question) {
  if (question.rfind(L"network ", 0) != 0) return FALSE;
  CNetActivityContView* pPage = FindContainer();
  CNetworkActivityView* pList = pPage ? pPage->GetNetworkView() : nullptr;
  if (!pList || !pList->GetListCtrl().m_hWnd) {
    AfxTestLog(L"network none");
    return TRUE;
  }
  CMFCListCtrlEx& list = pList->GetListCtrl();
  CNetAcivityTypeBar& bar = pPage->GetTypeBar();
  WCHAR szVerb[32] = {};
  int a = 0, b = 0;
  int nFields = swscanf(question.c_str(), L"network %31ls %d %d", szVerb, &a, &b);
  std::wstring verb = szVerb;
  if (verb == L"tasks") {
    for (int g = 0; g < bar.GetGroupCount(); ++g) {
      for (int t = 0; t < bar.GetTaskCount(g); ++t) {
        AfxTestLog(L"network task %d %d %d %u %u %d %s", g, t, bar.GetTaskIcon(g, t), bar.GetTaskCommand(g, t),
                   static_cast<unsigned>(bar.GetTaskData(g, t)), bar.IsTaskEnabled(g, t) ? 1 : 0,
                   bar.GetTaskName(g, t).GetString());
      }
    }
    AfxTestLog(L"network tasks end");
  } else if (verb == L"click" && nFields == 3) {
    if (bar.IsTaskEnabled(a, b)) bar.OnClickTask(a, b, bar.GetTaskCommand(a, b), bar.GetTaskData(a, b));
    AfxTestLog(L"network clicked %d %d", a, b);
  } else if (verb == L"source") {
    AfxTestLog(L"network source %u %d %d %d", static_cast<unsigned>(pList->GetSource()), pList->GetSchema() ? 1 : 0,
               pList->GetTimerId() ? 1 : 0, list.GetItemCount());
  } else if (verb == L"columns") {
    LogListColumns(list, L"network");
  } else if (verb == L"cell" && nFields == 3) {
    WCHAR szText[kCellBufferBytes / 2] = {};
    NMLVDISPINFOW info = {};
    info.item.mask = LVIF_TEXT | LVIF_IMAGE;
    info.item.iItem = a;
    info.item.iSubItem = b;
    info.item.pszText = szText;
    info.item.cchTextMax = kCellBufferBytes / 2;
    pList->GetDispInfo(&info);
    AfxTestLog(L"network cell %d %d %d %s", a, b, info.item.iImage, info.item.pszText ? info.item.pszText : L"");
  } else if (verb == L"select") {
    list.SetItemState(-1, 0, LVIS_SELECTED);
    size_t at = std::wstring(L"network select").size();
    const wchar_t* p = question.c_str() + at;
    wchar_t* end = nullptr;
    for (long nRow = std::wcstol(p, &end, 10); end != p; nRow = std::wcstol(p, &end, 10)) {
      list.SetItemState(static_cast<int>(nRow), LVIS_SELECTED, LVIS_SELECTED);
      p = end;
    }
    AfxTestLog(L"network selected %d", list.GetSelectedCount());
  } else if (verb == L"command" && nFields >= 2) {
    // As the row menu sends it: to the list.
    pList->SendMessage(WM_COMMAND, static_cast<WPARAM>(a));
    AfxTestLog(L"network commanded %d", a);
  } else if (verb == L"window") {
    AfxTestLog(L"network window %p", list.m_hWnd);
  } else if (verb == L"counter") {
    CTarvikDoc* pDoc = pList->GetTarvikDoc();
    AfxTestLog(L"network counter %ld", pDoc ? pDoc->m_nNetworkConversationCount : 0L);
  } else if (verb == L"total" && nFields >= 2) {
    CTarvikDoc* pDoc = pList->GetTarvikDoc();
    CProcessInfo* pProcess = pDoc ? pDoc->FindProcessByPid(static_cast<DWORD>(a)) : nullptr;
    if (pProcess) {
      AfxTestLog(L"network total %d %lu", a, pProcess->GetTotalEventCount());
    } else {
      AfxTestLog(L"network total %d none", a);
    }
  } else {
    return FALSE;
  }
  return TRUE;
}

void AddNetworkTestQuestions() {
  static BOOL bAdded = FALSE;
  if (bAdded) return;
  bAdded = TRUE;
  AfxAddTestQuestion(AnswerNetwork);
}

}  // namespace
