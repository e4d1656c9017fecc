// Test mode of a framework program: what a test driving the program as a child process sees of
// it, and how nothing in it waits for a person.
//
// Use in the program:
//   BOOL CMyApp::InitInstance() {
//     AfxEnableTestMode(L"TARVIK_TEST_LOG");   // first thing; does nothing without the variable
//     AfxAddTestQuestion([](const std::wstring& q) { ... AfxTestLog(L"state ..."); return TRUE; });
//     ...
//     AfxTestLog(L"doc open %s", path);        // a line for each thing the tests watch
//   }
// When the variable names a file, the program appends one UTF-8 line to it for each thing that
// happens, and the framework's seams are answered by test mode:
//   message boxes   "msgbox 0x<type> <answer> <text>"; the answer is the next queued one
//                   ("answer <id>"), else the button that changes nothing (OK, No, Cancel)
//   modal dialogs   file dialogs: "modal file <path>" with the next queued path ("file <path>"),
//                   else "modal file none" and cancelled; others stay open for the test to work:
//                   "modal dialog|sheet <hwnd> <caption>"
//   popup menus     no menu shows: "popup open <owner hwnd> <items>", one line per item
//                   "popup item <position> <id> <enabled> <checked> <text>" (submenus "2.1"), then
//                   "popup end <command>" with the next queued command ("popup <id>"), 0 =
//                   dismissed; a queued command that is not an enabled item of the menu logs
//                   "popup refused <id>" and dismisses it
//   shell requests  "shell <verb> <file>[ <parameters>]" for every request; http and https
//                   addresses are not opened (no browser starts), others run as usual
// and the framework logs "ready <main window>" once InitInstance succeeded and "exit <code>" last.
// Questions reach the main window as WM_COPYDATA (dwData kAfxTestCopyDataTag, UTF-16 text):
//   "answer <id>", "file <path>", "popup <id>"   queue answers for the seams above
//   "shot <path>"    a PNG of the main window as it shows: "shot ok|failed <cx> <cy>"
//   "menu <n>"       popup n of the menu bar after its update handlers: "menu <n> <position> <id>
//                    <enabled> <checked> <text>" lines, then "menu end"
// then the program's own (AfxAddTestQuestion, in order); one nobody answers logs "unknown <q>".
// A message registered as kAfxTestSyncMessageName, posted to the main window with a number in
// wParam, logs "sync <number>" once everything posted before it was handled.
// tests/support/probed_program.h is the tests' side.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

constexpr ULONG_PTR kAfxTestCopyDataTag = 0x47414C59;
constexpr LPCWSTR kAfxTestSyncMessageName = L"AfxTestModeSync";

// Turns test mode on when the environment variable names the log file; TRUE when it is on.
BOOL AfxEnableTestMode(LPCWSTR lpszLogVariable);
BOOL AfxIsTestMode();
// One line of the log (printf-style, the C run-time's conventions); nothing outside test mode.
void AfxTestLog(const wchar_t* fmt, ...);
// A question of the program's own: TRUE when the handler understood it.
typedef std::function<BOOL(const std::wstring& question)> AfxTestQuestion;
void AfxAddTestQuestion(AfxTestQuestion handler);
// Writes top-down 32-bit pixels (0x00RRGGBB) as a PNG file; FALSE when it failed.
BOOL AfxWritePixelsPng(const DWORD* pBits, int cx, int cy, LPCWSTR lpszPath);
// A picture of the whole window as it shows (frame included), written as PNG.
BOOL AfxSaveWindowPng(HWND hWnd, LPCWSTR lpszPath, SIZE* pSize);
