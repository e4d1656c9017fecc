// The Report page: the report cover with the history's reports listed in it, reports made by the
// report generator and any page the user opens or follows, with the page's own link handling.
#pragma once

#include "htmlview.h"
#include "project_settings.h"

#include <string>

class CDispatchSink;
class CAnalysisReportView;

// The marker of the cover page in front of which the history's reports are listed.
constexpr char kLastReportsMarker[] = "<!--Last ten reports-->";

// One listed report: a paragraph with the icon (an address ending in the quote that closes its
// attribute) and a link to the path named by the name; path and name are HTML-escaped, the line
// converted to the code page.
std::string MakeDefaultReportLine(LPCWSTR lpszIcon, LPCWSTR lpszPath, LPCWSTR lpszName, UINT nCodePage = CP_ACP);

// Writes the default report page from the cover page: the cover's bytes with one line per
// history entry whose file exists put in front of the marker. Entries whose files are gone are
// deleted from the history. FALSE when the cover cannot be read, the page cannot be created, or
// the marker is missing or at the first byte (the page is then left empty).
BOOL BuildDefaultReportFile(LPCWSTR lpszCoverPath, LPCWSTR lpszPagePath, CLastReportList& history, LPCWSTR lpszIcon,
                            UINT nCodePage = CP_ACP);

// The click sink of the shown document: a click inside a link goes to the view's link handling
// and never to the browser's own navigation.
class CDocEvtHandler : public CCmdTarget {
 public:
  explicit CDocEvtHandler(CAnalysisReportView* pView);
  ~CDocEvtHandler() override;
  CDocEvtHandler(const CDocEvtHandler&) = delete;
  CDocEvtHandler& operator=(const CDocEvtHandler&) = delete;

  // The sink's IUnknown, without a reference for the caller.
  IUnknown* GetSinkUnknown() const;
  void OnClick(IDispatch* pEvent);

 private:
  CAnalysisReportView* m_pView;
  CDispatchSink* m_pSink = nullptr;
  std::shared_ptr<CDocEvtHandler*> m_pAlive;  // the sink's way back; cleared when this goes
};

class CAnalysisReportView : public CHtmlView {
  DECLARE_DYNCREATE(CAnalysisReportView)
 public:
  CAnalysisReportView() = default;
  ~CAnalysisReportView() override;

  void OnInitialUpdate() override;
  HRESULT OnShowContextMenu(DWORD dwID, LPPOINT ppt, LPUNKNOWN pcmdtReserved, LPDISPATCH pdispReserved) override;
  void OnBeforeNavigate2(LPCWSTR lpszURL, DWORD nFlags, LPCWSTR lpszTargetFrameName, CByteArray& baPostedData,
                         LPCWSTR lpszHeaders, BOOL* pbCancel) override;
  void OnDocumentComplete(LPCWSTR lpszURL) override;

  // Acts on a clicked link: report creation, the external browser, or navigation.
  void OnLinkClicked(LPCWSTR lpszURL);
  BOOL BuildDefaultReport();
  void AdviseDocumentEvents();
  HRESULT UnadviseDocumentEvents();

  DWORD GetConnectionCookie() const { return m_dwCookie; }
  // Data folder + "/TempReportCover.htm" and + "/TarvikDefaultReport.htm".
  static CString GetCoverPagePath();
  static CString GetDefaultReportPath();

  void OnCreateReport();
  void OnOpenReport();
  void OnSaveReport();
  void OnGoReportCover();
  void OnReportBack();
  void OnReportForward();
  void OnUploadReport();
  void OnUpdateUploadReport(CCmdUI* pCmdUI);

 protected:
  void OnSize(UINT nType, int cx, int cy);
  void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  CDocEvtHandler* m_pEventHandler = nullptr;  // owned
  DWORD m_dwCookie = 0;
  IDispatch* m_pShownDocument = nullptr;  // referenced while connected
};
