// The network page: a container split into two columns, the type bar on the left (the
// transport layer's conversations and each application-layer log of the engine) and on the
// right the network list showing the records of the chosen source. The list counts every new
// conversation the IP module announces for its process and can show host names in place of
// addresses through the DNS analyser.
#pragma once

#include <memory>

#include "activity_views.h"
#include "appfw_controls.h"

class CDispatchSink;
class CNetworkActivityView;

// What the network page needs of the main window beyond the activity pages' host. The main
// frame answers in the program; a test puts its own in place. Pointers are the host's (no
// reference is handed over); any of them may be null.
class CNetworkPageHost {
 public:
  virtual ~CNetworkPageHost() = default;
  virtual IQznIPModule* GetIPModule() = 0;
  virtual IQznLogModule* GetLogModule() = 0;
  virtual IQznDNSAnalyzer* GetDNSAnalyzer() = 0;
  // The settings' host-name resolution flag.
  virtual BOOL ResolveHostNames() = 0;
};
// User-interface thread; the host outlives every page.
void SetNetworkPageHost(CNetworkPageHost* pHost);
CNetworkPageHost* GetNetworkPageHost();

// The splitter of the page: thin bars and a one-pixel sunken border.
class CFlatSplitterWnd : public CSplitterWnd {
  DECLARE_DYNAMIC(CFlatSplitterWnd)

 public:
  CFlatSplitterWnd();
  void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) override;

  int GetSplitterGap() const { return m_cxSplitterGap; }
  int GetBorderWidth() const { return m_cxBorder; }
};

// The list of sources. A click on a task switches the network list to the task's data value.
class CNetAcivityTypeBar : public CMFCTasksPane {
  DECLARE_DYNAMIC(CNetAcivityTypeBar)

 public:
  CNetAcivityTypeBar() = default;

  void SetNetworkView(CNetworkActivityView* pView) { m_pNetworkView = pView; }
  CNetworkActivityView* GetNetworkView() const { return m_pNetworkView; }
  // The two groups: "Conversation", then one task per log object of type 1, 2 or 4 that the
  // log module lists (none when it cannot list them).
  void FillTasks(IQznLogModule* pLogModule);
  // Whether the task's command has a handler above the bar (it is drawn as a link).
  BOOL IsTaskEnabled(int nGroup, int nTask) const { return IsCommandEnabled(GetTaskCommand(nGroup, nTask)); }

  void OnClickTask(int nGroupNumber, int nTaskNumber, UINT uiCommandID, DWORD_PTR dwUserData) override;

 private:
  CNetworkActivityView* m_pNetworkView = nullptr;  // not owned
};

// The shared state between the list and its event sink: the sink may be called on the engine's
// thread while the list goes away, so the list is reached only under the lock.
struct NetworkSinkTarget;

class CNetworkActivityView : public CVyrQznNetworkView {
  DECLARE_DYNCREATE(CNetworkActivityView)

 public:
  CNetworkActivityView();
  ~CNetworkActivityView() override;

  void OnInitialUpdate() override;
  void GetDispInfo(NMLVDISPINFOW* pDispInfo) override;

  // Shows the source with the data value (334 conversations, else a log object's ID).
  void OnNetworkTypeClicked(DWORD_PTR nSource);
  // A new conversation of the IP module, on whatever thread it fires from.
  void OnNewConversation(IDispatch* pConversation);

  DWORD_PTR GetSource() const { return m_nSource; }
  DWORD GetCookie() const { return m_dwCookie; }
  IQznDNSAnalyzer* GetDNSAnalyzer() const { return m_pDNSAnalyzer; }
  // The text the Browser command hands to the shell for the first selected row; empty when
  // there is nothing to open.
  CString GetBrowserTarget();

 protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  void OnDestroy();
  LRESULT OnListContextMenu(WPARAM wParam, LPARAM lParam);
  void OnHighlightSelected();
  void OnHighlightReset();
  void OnBrowser();
  void OnUpdateBrowser(CCmdUI* pCmdUI);
  DECLARE_MESSAGE_MAP()

  DWORD_PTR m_nSource;
  DWORD m_dwCookie = 0;
  IQznDNSAnalyzer* m_pDNSAnalyzer = nullptr;  // owned reference
  CDispatchSink* m_pSink = nullptr;           // owned reference
  std::shared_ptr<NetworkSinkTarget> m_pTarget;
};

class CNetActivityContView : public CDocMessageView {
  DECLARE_DYNCREATE(CNetActivityContView)

 public:
  CNetActivityContView() = default;

  void OnInitialUpdate() override;
  void SetActive(BOOL bActive) override;

  CFlatSplitterWnd& GetSplitter() { return m_wndSplitter; }
  CNetAcivityTypeBar& GetTypeBar() { return m_wndTypeBar; }
  // Pane (0, 1), or null before it exists.
  CNetworkActivityView* GetNetworkView() const;

 protected:
  int OnCreate(LPCREATESTRUCT lpCreateStruct);
  void OnSize(UINT nType, int cx, int cy);
  // The type bar's tasks show enabled because these exist; the bar itself does the switching.
  void OnConversationTask() {}
  void OnLogTask(UINT) {}
  DECLARE_MESSAGE_MAP()

  CFlatSplitterWnd m_wndSplitter;
  CNetAcivityTypeBar m_wndTypeBar;
  BOOL m_bTypeBarFilled = FALSE;
};
