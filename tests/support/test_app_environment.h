#pragma once
// The framework's application object for tests of windows that ask it for their main window,
// context menus and fonts: COM, one CWinAppEx with its context-menu manager and a main window,
// set up once for the whole run.
#include <gtest/gtest.h>

#include "appfw.h"

class CTestAppEnvironment : public testing::Environment {
 public:
  // frame gives the window that stands for the main frame; prepare, when set, adds what the
  // windows under test need of the application (menus registered with the manager, say).
  explicit CTestAppEnvironment(HWND (*frame)(), void (*prepare)(CWinAppEx*) = nullptr)
      : m_frameOf(frame), m_prepare(prepare) {}
  void SetUp() override;
  void TearDown() override;

 private:
  HWND (*m_frameOf)();
  void (*m_prepare)(CWinAppEx*);
  CWinAppEx* m_app = nullptr;
  CWnd m_frame;
};
