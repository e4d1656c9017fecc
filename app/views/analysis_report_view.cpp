#include "analysis_report_view.h"

#include <mshtml.h>

#include "dispatch_sink.h"
#include "export_success_dialog.h"
#include "ftp_upload.h"
#include "html_dom.h"
#include "module_util.h"
#include "process_tree_view.h"
#include "report_generator.h"
#include "resource.h"
#include "site_address.h"
#include "tarvik_doc.h"
#include "testmode.h"
#include "text_util.h"

namespace {

constexpr wchar_t kReportFilter[] = L"HTML Files(*.htm)|*.htm|All Files(*.*)|*.*";
// The length of "file:///", the prefix of a local file's address.
constexpr int kFileUrlPrefix = 8;

std::string ToCodePage(const CString& text, UINT nCodePage) {
  const int n = ::WideCharToMultiByte(nCodePage, 0, text, text.GetLength(), nullptr, 0, nullptr, nullptr);
  std::string bytes(n > 0 ? n : 0, '\0');
  if (n > 0) ::WideCharToMultiByte(nCodePage, 0, text, text.GetLength(), bytes.data(), n, nullptr, nullptr);
  return bytes;
}

BOOL ReadWholeFile(LPCWSTR lpszPath, std::string& bytes) {
  HANDLE hFile = ::CreateFileW(lpszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  LARGE_INTEGER size = {};
  BOOL bOk = ::GetFileSizeEx(hFile, &size) && size.QuadPart < 0x7FFFFFFF;
  if (bOk) {
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD dwRead = 0;
    bOk = bytes.empty() || (::ReadFile(hFile, bytes.data(), static_cast<DWORD>(bytes.size()), &dwRead, nullptr) &&
                            dwRead == bytes.size());
  }
  ::CloseHandle(hFile);
  return bOk;
}

BOOL WriteBytes(HANDLE hFile, const char* p, size_t n) {
  DWORD dwWritten = 0;
  return n == 0 || (::WriteFile(hFile, p, static_cast<DWORD>(n), &dwWritten, nullptr) && dwWritten == n);
}

CString TextOf(const VARIANT& v) {
  if (v.vt == VT_BSTR) return v.bstrVal ? CString(v.bstrVal) : CString();
  VARIANT copy;
  ::VariantInit(&copy);
  CString text;
  if (v.vt != VT_NULL && v.vt != VT_EMPTY && SUCCEEDED(::VariantChangeType(&copy, const_cast<VARIANT*>(&v), 0, VT_BSTR)) && copy.bstrVal)
    text = copy.bstrVal;
  ::VariantClear(&copy);
  return text;
}

// The page whose test-mode questions are answered: the last one shown.
CAnalysisReportView* s_pTestView = nullptr;
int s_nTestLoads = 0;

// Each link, then where a click on it lands: "report place <browser window> <x> <y> <href>",
// the middle of its box in the browser window's client coordinates.
void LogLinks(htmlview::Browser* pBrowser, htmlview::Node* pNode) {
  if (!pNode) return;
  if (pNode->IsElement(L"a")) {
    if (const std::wstring* pHref = pNode->Attr(L"href")) {
      AfxTestLog(L"report link %s", pHref->c_str());
      const POINT pt =
          pBrowser->DocToClient({(pNode->box.left + pNode->box.right) / 2, (pNode->box.top + pNode->box.bottom) / 2});
      AfxTestLog(L"report place %p %ld %ld %s", pBrowser->GetHwnd(), pt.x, pt.y, pHref->c_str());
    }
  }
  for (auto& child : pNode->children) LogLinks(pBrowser, child.get());
}

void RegisterTestQuestions() {
  static bool s_bRegistered = false;
  if (s_bRegistered || !AfxIsTestMode()) return;
  s_bRegistered = true;
  // "report": the shown page's location, name, completed loads, click-sink cookie and links.
  AfxAddTestQuestion([](const std::wstring& question) -> BOOL {
    if (question != L"report") return FALSE;
    CAnalysisReportView* pView = s_pTestView;
    if (!pView) {
      AfxTestLog(L"report none");
      return TRUE;
    }
    AfxTestLog(L"report location %s", static_cast<LPCWSTR>(pView->GetLocationURL()));
    AfxTestLog(L"report name %s", static_cast<LPCWSTR>(pView->GetLocationName()));
    AfxTestLog(L"report loads %d", s_nTestLoads);
    AfxTestLog(L"report cookie %lu", pView->GetConnectionCookie());
    if (pView->GetBrowser()) LogLinks(pView->GetBrowser(), pView->GetBrowser()->Root());
    AfxTestLog(L"report end");
    return TRUE;
  });
}

}  // namespace

std::string MakeDefaultReportLine(LPCWSTR lpszIcon, LPCWSTR lpszPath, LPCWSTR lpszName, UINT nCodePage) {
  CString line;
  line.Format(L"<p><img border=\"0\" src=\"%s  align=\"left\"><a href=\"%s\">%s</a></p>", lpszIcon,
              static_cast<LPCWSTR>(HtmlEscape(lpszPath)), static_cast<LPCWSTR>(HtmlEscape(lpszName)));
  return ToCodePage(line, nCodePage);
}

BOOL BuildDefaultReportFile(LPCWSTR lpszCoverPath, LPCWSTR lpszPagePath, CLastReportList& history, LPCWSTR lpszIcon,
                            UINT nCodePage) {
  std::string cover;
  if (!ReadWholeFile(lpszCoverPath, cover)) return FALSE;
  HANDLE hFile = ::CreateFileW(lpszPagePath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return FALSE;
  const size_t nMarker = cover.find(kLastReportsMarker);
  if (nMarker == std::string::npos || nMarker == 0) {
    ::CloseHandle(hFile);
    return FALSE;
  }
  BOOL bOk = WriteBytes(hFile, cover.data(), nMarker);
  for (auto it = history.begin(); it != history.end();) {
    CLastReportInfo* pInfo = *it;
    if (::GetFileAttributesW(pInfo->m_strReportPath) == INVALID_FILE_ATTRIBUTES) {
      delete pInfo;
      it = history.erase(it);
      continue;
    }
    const std::string line = MakeDefaultReportLine(lpszIcon, pInfo->m_strReportPath, pInfo->m_strReportName, nCodePage);
    bOk = WriteBytes(hFile, line.data(), line.size()) && bOk;
    ++it;
  }
  bOk = WriteBytes(hFile, cover.data() + nMarker, cover.size() - nMarker) && bOk;
  ::CloseHandle(hFile);
  return bOk;
}

// ---- click sink ----

CDocEvtHandler::CDocEvtHandler(CAnalysisReportView* pView)
    : m_pView(pView), m_pAlive(std::make_shared<CDocEvtHandler*>(this)) {
  std::weak_ptr<CDocEvtHandler*> alive = m_pAlive;
  // The onclick event of the element events, its event object the one argument. The document
  // may keep the sink past this object; the handler then does nothing.
  m_pSink = CDispatchSink::Create(DIID_HTMLElementEvents2, {{-600, {VT_DISPATCH}, [alive](const VARIANT* args) {
                                                               if (auto p = alive.lock(); p && *p)
                                                                 (*p)->OnClick(args[0].pdispVal);
                                                             }}});
}

CDocEvtHandler::~CDocEvtHandler() {
  *m_pAlive = nullptr;
  if (m_pSink) m_pSink->Release();
}

IUnknown* CDocEvtHandler::GetSinkUnknown() const { return m_pSink; }

void CDocEvtHandler::OnClick(IDispatch* pEventDispatch) {
  if (!pEventDispatch) return;
  IHTMLEventObj* pEvent = nullptr;
  if (FAILED(pEventDispatch->QueryInterface(IID_IHTMLEventObj, reinterpret_cast<void**>(&pEvent))) || !pEvent) return;
  IHTMLElement* pElement = nullptr;
  pEvent->get_srcElement(&pElement);
  while (pElement) {
    BSTR tag = nullptr;
    pElement->get_tagName(&tag);
    const bool bLink = tag && (CString(tag) == L"a" || CString(tag) == L"A");
    ::SysFreeString(tag);
    if (bLink) break;
    IHTMLElement* pParent = nullptr;
    pElement->get_parentElement(&pParent);
    pElement->Release();
    pElement = pParent;
  }
  if (pElement) {
    VARIANT href;
    ::VariantInit(&href);
    BSTR name = ::SysAllocString(L"href");
    pElement->getAttribute(name, 0, &href);
    ::SysFreeString(name);
    const CString url = TextOf(href);
    ::VariantClear(&href);
    pElement->Release();
    // An anchor without an address is no link: the browser does as it would.
    if (!url.IsEmpty()) {
      VARIANT cancel;
      ::VariantInit(&cancel);
      cancel.vt = VT_BOOL;
      cancel.boolVal = VARIANT_FALSE;
      pEvent->put_returnValue(cancel);
      m_pView->OnLinkClicked(url);
    }
  }
  pEvent->Release();
}

// ---- view ----

IMPLEMENT_DYNCREATE(CAnalysisReportView, CHtmlView)

BEGIN_MESSAGE_MAP(CAnalysisReportView, CHtmlView)
  ON_COMMAND(ID_CREATE_REPORTS_BUTTON, &CAnalysisReportView::OnCreateReport)
  ON_COMMAND(ID_OPEN_REPORT, &CAnalysisReportView::OnOpenReport)
  ON_COMMAND(ID_SAVE_REPORT, &CAnalysisReportView::OnSaveReport)
  ON_COMMAND(ID_GO_REPORT_COVER, &CAnalysisReportView::OnGoReportCover)
  ON_COMMAND(ID_REPORT_BACK, &CAnalysisReportView::OnReportBack)
  ON_COMMAND(ID_REPORT_FORWARD, &CAnalysisReportView::OnReportForward)
  ON_COMMAND(ID_UPLOAD_REPORT_FTP, &CAnalysisReportView::OnUploadReport)
  ON_UPDATE_COMMAND_UI(ID_UPLOAD_REPORT_FTP, &CAnalysisReportView::OnUpdateUploadReport)
  ON_WM_SIZE()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CAnalysisReportView::~CAnalysisReportView() {
  if (s_pTestView == this) s_pTestView = nullptr;
  if (m_pShownDocument) m_pShownDocument->Release();
  delete m_pEventHandler;
}

// The program folder's "data", where the main frame puts the cover it fetched.
CString CAnalysisReportView::GetCoverPagePath() { return GetModuleDirectory(nullptr) + L"data/TempReportCover.htm"; }
CString CAnalysisReportView::GetDefaultReportPath() { return GetModuleDirectory(nullptr) + L"data/TarvikDefaultReport.htm"; }

void CAnalysisReportView::OnInitialUpdate() {
  if (!m_pEventHandler) m_pEventHandler = new CDocEvtHandler(this);
  s_pTestView = this;
  RegisterTestQuestions();
  CHtmlView::OnInitialUpdate();
  // The page is made once start-up is over: the frame and its pages are created before the
  // application reads its settings file, and with it the report history the page lists.
  PostMessage(WM_COMMAND, ID_GO_REPORT_COVER);
}

BOOL CAnalysisReportView::BuildDefaultReport() {
  // The history is the application's settings' one, which report creation enters reports in.
  CProjectSettings* pSettings = GetReportHost().GetSettings();
  CLastReportList none;
  CLastReportList& history = pSettings ? pSettings->m_arrLastReports : none;
  return BuildDefaultReportFile(GetCoverPagePath(), GetDefaultReportPath(), history,
                                GetRecentReportIconAddress() + L"\"");
}

void CAnalysisReportView::OnGoReportCover() {
  Navigate2(BuildDefaultReport() ? GetDefaultReportPath() : GetCoverPagePath());
}

void CAnalysisReportView::AdviseDocumentEvents() {
  if (m_dwCookie) UnadviseDocumentEvents();
  if (m_pShownDocument) {
    m_pShownDocument->Release();
    m_pShownDocument = nullptr;
  }
  m_pShownDocument = GetHtmlDocument();
  if (!m_pShownDocument || !m_pEventHandler) return;
  IConnectionPointContainer* pContainer = nullptr;
  if (FAILED(m_pShownDocument->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pContainer))) ||
      !pContainer)
    return;
  IConnectionPoint* pPoint = nullptr;
  if (SUCCEEDED(pContainer->FindConnectionPoint(DIID_HTMLDocumentEvents2, &pPoint)) && pPoint) {
    DWORD dwCookie = 0;
    if (FAILED(pPoint->Advise(m_pEventHandler->GetSinkUnknown(), &dwCookie))) dwCookie = 0;
    m_dwCookie = dwCookie;
    pPoint->Release();
  }
  pContainer->Release();
}

HRESULT CAnalysisReportView::UnadviseDocumentEvents() {
  if (!m_dwCookie) return S_FALSE;
  const DWORD dwCookie = m_dwCookie;
  m_dwCookie = 0;
  HRESULT hr = E_FAIL;
  IConnectionPointContainer* pContainer = nullptr;
  if (m_pShownDocument &&
      SUCCEEDED(m_pShownDocument->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&pContainer))) &&
      pContainer) {
    IConnectionPoint* pPoint = nullptr;
    if (SUCCEEDED(pContainer->FindConnectionPoint(DIID_HTMLDocumentEvents2, &pPoint)) && pPoint) {
      hr = pPoint->Unadvise(dwCookie);
      pPoint->Release();
    }
    pContainer->Release();
  }
  return hr;
}

void CAnalysisReportView::OnDocumentComplete(LPCWSTR lpszURL) {
  CHtmlView::OnDocumentComplete(lpszURL);
  ++s_nTestLoads;
  AdviseDocumentEvents();
}

void CAnalysisReportView::OnBeforeNavigate2(LPCWSTR lpszURL, DWORD nFlags, LPCWSTR lpszTargetFrameName,
                                            CByteArray& baPostedData, LPCWSTR lpszHeaders, BOOL* pbCancel) {
  UnadviseDocumentEvents();
  CHtmlView::OnBeforeNavigate2(lpszURL, nFlags, lpszTargetFrameName, baPostedData, lpszHeaders, pbCancel);
}

void CAnalysisReportView::OnDestroy() {
  UnadviseDocumentEvents();
  CHtmlView::OnDestroy();
}

void CAnalysisReportView::OnSize(UINT nType, int cx, int cy) {
  CHtmlView::OnSize(nType, cx, cy);
  if (!::IsWindow(m_wndBrowser.GetSafeHwnd())) return;
  RECT rc;
  GetClientRect(&rc);
  ::AdjustWindowRectEx(&rc, GetStyle(), FALSE, WS_EX_CLIENTEDGE);
  m_wndBrowser.SetWindowPos(nullptr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top,
                            SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAnalysisReportView::OnLinkClicked(LPCWSTR lpszURL) {
  CString url = lpszURL;
  url.MakeLower();
  if (url.Find(L"oncreatereportsbutton") >= 0) {
    OnCreateReport();
  } else if (url.Find(L"tarvik.htm") >= 0 && IsWebAddress(url)) {
    // Only web pages go to the external browser: a file or share path would be run.
    AfxShellExecute(m_hWnd, nullptr, url, nullptr, nullptr, SW_SHOWMAXIMIZED);
  } else {
    Navigate2(url);
  }
}

HRESULT CAnalysisReportView::OnShowContextMenu(DWORD, LPPOINT ppt, LPUNKNOWN, LPDISPATCH) {
  CWinAppEx* pApp = dynamic_cast<CWinAppEx*>(AfxGetApp());
  CContextMenuManager* pMenus = pApp ? pApp->GetContextMenuManager() : nullptr;
  if (!pMenus || !ppt || !pMenus->GetMenuById(IDR_REPORTS_MENU)) return S_FALSE;
  pMenus->ShowPopupMenu(IDR_REPORTS_MENU, ppt->x, ppt->y, this, TRUE);
  return S_OK;
}

namespace {

BOOL CALLBACK FindTreePane(HWND hWnd, LPARAM lParam) {
  if (auto* pTree = DYNAMIC_DOWNCAST(CProcessTreeView, CWnd::FromHandlePermanent(hWnd))) {
    *reinterpret_cast<CProcessTreeView**>(lParam) = pTree;
    return FALSE;
  }
  return TRUE;
}

}  // namespace

void CAnalysisReportView::OnCreateReport() {
  CWnd* pMainWnd = AfxGetMainWnd();
  if (!pMainWnd) return;
  // The process tree pane lives in the main window, wherever it is docked.
  CProcessTreeView* pTree = nullptr;
  ::EnumChildWindows(pMainWnd->m_hWnd, FindTreePane, reinterpret_cast<LPARAM>(&pTree));
  CTarvikDoc::CreateReport(DYNAMIC_DOWNCAST(CTarvikDoc, GetDocument()), pTree ? pTree->GetSelectedProcess() : nullptr);
}

void CAnalysisReportView::OnOpenReport() {
  CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, kReportFilter, this);
  if (dlg.DoModal() == IDOK) Navigate2(dlg.GetPathName());
}

void CAnalysisReportView::OnSaveReport() {
  const CString path = UrlDecode(GetLocationURL()).Mid(kFileUrlPrefix);
  int nSplit = path.ReverseFind(L'/');
  if (nSplit < 0) nSplit = path.ReverseFind(L':');
  if (nSplit < 0) {
    AfxMessageBox(IDS_REPORT_SAVE_FAILED, MB_ICONWARNING);
    return;
  }
  const CString sourceName = path.Mid(nSplit + 1);
  const CString sourceFolder = path.Left(nSplit + 1);
  CFileDialog dlg(FALSE, nullptr, sourceName, OFN_EXPLORER | OFN_HIDEREADONLY, kReportFilter, this);
  if (dlg.DoModal() != IDOK) return;
  const CString chosen = dlg.GetPathName();
  const CString targetName = dlg.GetFileTitle() + L"." + dlg.GetFileExt();
  const int nLast = std::max(chosen.ReverseFind(L'\\'), chosen.ReverseFind(L'/'));
  const CString targetFolder = chosen.Left(nLast + 1);
  if (!CopyReportWithImages(sourceFolder, sourceName, targetFolder, targetName)) return;
  CExportSuccessfullyDlg done(this);
  done.m_strFilePath = chosen;
  if (done.DoModal() != IDOK) return;
  if (done.m_nChoice == CExportSuccessfullyDlg::kChoiceOpenFile) {
    AfxShellExecute(m_hWnd, L"open", chosen, nullptr, nullptr, SW_SHOWNORMAL);
  } else if (done.m_nChoice == CExportSuccessfullyDlg::kChoiceOpenFolder) {
    AfxShellExecute(m_hWnd, L"open", targetFolder, nullptr, nullptr, SW_SHOWNORMAL);
  }
}

void CAnalysisReportView::OnUploadReport() {
  const CString localPath = UrlDecode(GetLocationURL().Mid(kFileUrlPrefix));
  const CString remoteName = GetLocationName();
  // The main frame holds the account; any main window that holds one will do.
  CFtpUploadHost* pHost = dynamic_cast<CFtpUploadHost*>(AfxGetMainWnd());
  const BOOL bOk = pHost && UploadFileToFtpServer(pHost, localPath, remoteName);
  AfxMessageBox(bOk ? IDS_REPORT_UPLOADED : IDS_REPORT_UPLOAD_FAILED, MB_ICONINFORMATION);
}

void CAnalysisReportView::OnUpdateUploadReport(CCmdUI* pCmdUI) {
  pCmdUI->Enable(L"/" + GetLocationName() != L"/TarvikDefaultReport.htm");
}

void CAnalysisReportView::OnReportBack() { GoBack(); }
void CAnalysisReportView::OnReportForward() { GoForward(); }
