// Project files: a compound file with the engine's streams and the program's own stream of
// processes, modules and counters. The document saves and opens them (CTarvikDoc::SaveProject,
// OpenProject); this header holds what they share with the frame and the tests.
#pragma once

#include <windows.h>
#include <objidl.h>

#include "appfw.h"

struct IQznGraphManager;

// The program's stream inside a project.
constexpr wchar_t kProjectStreamName[] = L"Tarvik Project Data";
constexpr DWORD kProjectRecordVersion = 1;
// A child record nested deeper than this is not read; what was read before it stays.
constexpr int kMaxProjectNesting = 256;

// What saving and opening a project need of the frame. The main frame implements it; without
// one the document asks the main window itself (present, Stop by its command) and works without
// an engine. Tests give their own.
class CProjectHost {
 public:
  virtual ~CProjectHost() = default;
  // The engine's graph manager, not add-referenced; null when there is no engine.
  virtual IQznGraphManager* GetGraphManager();
  virtual BOOL HasMainWindow();
  // Stops a running capture (the frame's Stop command).
  virtual void StopCapture();
  // The process tree pane shows the model again.
  virtual void RebuildProcessTree();
};
