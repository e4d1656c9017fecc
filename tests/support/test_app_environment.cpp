/*
 * Builds the application object, then lends it the caller's window as main window until TearDown
 * detaches that window again.
 */
#include "test_app_environment.h"

void CTestAppEnvironment::SetUp() {
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  m_app = new CWinAppEx;
  m_app->InitContextMenuManager();
  if (m_prepare) m_prepare(m_app);
  m_frame.Attach(m_frameOf());
  m_app->m_pMainWnd = &m_frame;
  GetGlobalData()->UpdateFonts();
}

void CTestAppEnvironment::TearDown() {
  m_app->m_pMainWnd = nullptr;
  m_frame.Detach();
}
