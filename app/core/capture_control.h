// The capture: Start, Stop, Clear and Filters after the user confirmed them, the per-process
// filters pushed to the two monitor modules, the adapters handed to the engine's packets
// provider and the modules' log buffers. The main frame owns one and calls it:
//   ID_START_CAPTUE_BUTTON     sheet with both pages; on OK StartCapture(the general page's
//                              selection, the settings' log buffer size, the tree pane's
//                              SnapshotProcesses, the tree pane's ForgetSelection)
//   ID_STOP_CAPTURE_BUTTON     StopCapture (also the document before it opens a project)
//   ID_CLEAR_DATA_BUTTON       the question; on Yes ClearCapturedData
//   ID_FILTER_SETTINGS_BUTTON  sheet with the filter page; on OK ApplyFilterSettings
//   update rules               CanStart, CanStop
//   the process tree           ApplyFilterToProcess ("Add Filter")
//   the process event handler  ApplyFilterForProcessEvent, on the process module's worker
// The interfaces are the frame's: no references are taken here, the frame outlives this object.
// A tested call that fails ends its command with one message box naming the call and the
// system's text of its result, and the capture state as it was before the command.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

#include "appfw.h"
#include "qzn_engine.h"
#include "qzn_modules.h"

class CTarvikDoc;
class CProcessInfo;
class CFilterSettings;
class CProjectSettings;

// One network adapter of the capture, as the general capture page collects it.
struct CaptureAdapterEntry {
  char szName[269];  // ANSI, zero-terminated
  DWORD dwId;
  DWORD bEnable;     // the adapter's line was checked
  DWORD dwFlag;      // the library record's flag word
};
static_assert(sizeof(CaptureAdapterEntry) == 284);

typedef std::vector<CaptureAdapterEntry> CCaptureAdapterArray;

// The log buffer of each module in KB for a size of N MB: 60 % file system, 20 % process,
// 20 % registry of N x 1024, the remainder dropped.
struct CLogBufferSplit {
  DWORD nFileKB;
  DWORD nProcessKB;
  DWORD nRegistryKB;
};
CLogBufferSplit SplitLogBuffer(DWORD nSizeMB);

class CCaptureControl {
 public:
  // bCapturing is the frame's running flag; the settings hold the filters and the buffer size.
  CCaptureControl(BOOL& bCapturing, CProjectSettings& settings);

  // Set once the frame has hosted the engine; the packets provider may be null (no adapters).
  void SetInterfaces(IQznGraphManager* pGraphManager, IQznPacketsProvider* pPacketsProvider,
                     IQznFileMonitorObject* pFileMonitor, IQznProcessRegMonitorObject* pProcessRegMonitor);
  void SetDocument(CTarvikDoc* pDocument) { m_pDocument = pDocument; }

  BOOL IsCapturing() const { return m_bCapturing; }
  BOOL CanStart() const { return !m_bCapturing; }
  BOOL CanStop() const { return m_bCapturing; }
  // The adapters last handed to the packets provider (what it holds).
  const CCaptureAdapterArray& GetAdapters() const { return m_arrAdapters; }

  // User-interface thread. Each returns FALSE when it did nothing or a call failed (told).
  BOOL StartCapture(const CCaptureAdapterArray& selection, DWORD nBufferSizeMB,
                    const std::function<void()>& snapshot, const std::function<void()>& forgetSelection);
  BOOL StopCapture();
  BOOL ClearCapturedData();
  BOOL ApplyFilterSettings();
  // Switches the modules' filters on and pushes the record's masks for the process, whatever
  // the capture and the record's enabled flag.
  BOOL ApplyFilterToProcess(CProcessInfo* pProcess, CFilterSettings* pFilter);

  // Any thread: the snapshot at Start and the process module's worker. Created: the masks of
  // the first enabled record matching the image name; exited: the file-system filter of the
  // process is removed (the process module keeps its own). Failures are not shown: on the
  // worker a box per process would flood the screen and block the module.
  void ApplyFilterForProcessEvent(CProcessInfo* pProcess, BOOL bCreated);

  // Same count, and index by index the same name (byte for byte) and enabled field.
  static BOOL AdaptersEqual(const CCaptureAdapterArray& a, const CCaptureAdapterArray& b);

  // The box of a failed call: its name and the system's text of the result.
  static CString FormatCallFailure(LPCWSTR lpszCall, HRESULT hr);

 private:
  BOOL HasEngine() const;
  // The three monitors' filters emptied; lpszCall names the call under way when one throws.
  void ResetMonitorFilters(LPCWSTR& lpszCall);
  void UpdateAdapters(const CCaptureAdapterArray& selection, LPCWSTR& lpszCall);
  void ReportFailure(LPCWSTR lpszCommand, LPCWSTR lpszCall, HRESULT hr) const;

  BOOL& m_bCapturing;
  CProjectSettings& m_settings;
  CCaptureAdapterArray m_arrAdapters;  // user-interface thread
  CTarvikDoc* m_pDocument = nullptr;
  // Written before the first command, read from the worker afterwards.
  IQznGraphManager* m_pGraphManager = nullptr;
  IQznPacketsProvider* m_pPacketsProvider = nullptr;
  IQznFileMonitorObject* m_pFileMonitor = nullptr;
  IQznProcessRegMonitorObject* m_pProcessRegMonitor = nullptr;
};
