// The capture settings sheet that Start and Filters show: the general page (log buffer size and
// the adapters to capture on, listed by the packet-driver library) and the filter page.
#pragma once

#include "appfw_controls.h"
#include "capture_control.h"
#include "capture_filters.h"
#include "zov_packet.h"

class CGeneralCaptSettingsPropPage : public CMFCPropertyPage {
  DECLARE_DYNAMIC(CGeneralCaptSettingsPropPage)
 public:
  explicit CGeneralCaptSettingsPropPage(CProjectSettings& settings);
  ~CGeneralCaptSettingsPropPage() override;

  int m_nBufferSize = 10;  // megabytes
  // One line per adapter: its description, its identifier as data, checked = capture on it.
  CCheckListBox m_wndAdapterList;
  // The adapters with their check state, collected when the page's window goes; read by Start.
  CCaptureAdapterArray m_arrSelection;

  void OnOK() override;

  void FillAdapterList();
  void CollectCheckedAdapters();
  BOOL IsAdapterChecked(DWORD dwId) const;
  // Copies the name (at most 268 characters) and the flag of the record with the identifier.
  BOOL FindAdapterRecord(CaptureAdapterEntry& entry, DWORD dwId) const;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnDestroy();

  CProjectSettings& m_settings;
  CZovPacketDriver* m_pPacketDriver = nullptr;  // owned from initialisation to destruction
  DECLARE_MESSAGE_MAP()
};

class CCaptureSettingsPropSheet : public CMFCPropertySheet {
  DECLARE_DYNAMIC(CCaptureSettingsPropSheet)
 public:
  // Start's sheet has the general page and then the filter page; Filters' the filter page alone.
  CCaptureSettingsPropSheet(CProjectSettings& settings, BOOL bWithGeneralPage, CWnd* pParentWnd = nullptr);

  BOOL OnInitDialog() override;

  CGeneralCaptSettingsPropPage m_pageGeneral;
  CFilterManagerPage m_pageFilter;
};
