// One run of Tarvik.exe for a test: the program and its crash reporter copied into a fresh
// program folder of the test's own, a fresh user profile, the maker's site pointed at a closed
// loopback port, and the program in test mode (see platform/appfw/testmode.h).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "probed_program.h"

class CProgramRun {
 public:
  // A run in <work>\<name>; bDataFolder makes <folder>\data, where the settings file goes.
  explicit CProgramRun(const std::wstring& name, bool bDataFolder = true);
  ~CProgramRun();

  const std::wstring& Folder() const { return m_folder; }
  std::wstring ExePath() const { return m_folder + L"\\Tarvik.exe"; }
  CProbedProgram& Program() { return *m_program; }
  CProbedProgram* operator->() { return m_program.get(); }

  // Another start of the program in the same folder (and with the same profile).
  void Restart();
  // Disables the DLL (by its base name) for the program's runs until this run ends.
  void DisableDll(const std::wstring& dll);
  void SetEnvironment(const std::wstring& name, const std::wstring& value);

  // The "state" answer: the lines that start with the prefix (without "state ").
  std::vector<std::string> StateLines(const std::string& prefix);
  std::string StateLine(const std::string& prefix);

 private:
  void MakeProgram();
  std::wstring m_folder;
  std::wstring m_logPath;
  int m_nRun = 0;
  std::vector<std::pair<std::wstring, std::wstring>> m_environment;
  FILETIME m_created = {};
  bool m_bDisabledDll = false;
  std::unique_ptr<CProbedProgram> m_program;
};

// Lines of the program's log, one after another, for a failure message.
std::string Joined(const std::vector<std::string>& lines);
// "command <id> <0|1>" as the frame's update rules answer it: 1 or 0, -1 without an answer.
int CommandEnabled(CProgramRun& run, UINT nID);
// Start as a person presses it: the capture settings sheet opens and is confirmed; whether the
// program then says the capture started.
bool StartCapture(CProgramRun& run);

// Deletes the program's profile (HKCU\Software\Velkorin) and lets Wine place and maximise the
// program's window itself, as there is no window manager on the test display.
void ResetProgramProfile();
// Deletes a folder with everything in it.
void RemoveTree(const std::wstring& folder);
// Whether the driver service is installed.
bool ServiceExists(LPCWSTR lpszName);
// The text of a child window of another process.
std::wstring WindowText(HWND hWnd);
// The handle in a "modal dialog <hwnd> <caption>" line.
HWND DialogFromLine(const std::string& line);
