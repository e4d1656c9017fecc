#include "testmode.h"

#include <gdiplus.h>
#include <shlwapi.h>

#include <cstdarg>
#include <deque>
#include <vector>

#include "afxcore.h"
#include "appcore.h"
#include "crt_format.h"
#include "dialog.h"
#include "menu.h"
#include "propsheet.h"

namespace {

std::wstring g_logPath;
std::deque<int> g_answers;
std::deque<std::wstring> g_files;
std::deque<UINT> g_popupChoices;
std::vector<AfxTestQuestion> g_questions;
UINT g_syncMessage = 0;

// A box nobody answered gets the button that changes nothing.
int NeutralAnswer(UINT nType) {
  switch (nType & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
  }
}

bool StartsWith(const std::wstring& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

bool IsWebAddress(LPCWSTR lpszFile) {
  return lpszFile && (::StrCmpNIW(lpszFile, L"http://", 7) == 0 || ::StrCmpNIW(lpszFile, L"https://", 8) == 0);
}

// "popup item" lines for the menu and its submenus, each submenu brought up to date by its owner
// first, as it would be when a person opened it.
void LogPopupItems(HMENU hMenu, HWND hOwner, const std::wstring& prefix) {
  for (int i = 0; i < ::GetMenuItemCount(hMenu); ++i) {
    WCHAR text[256] = {};
    ::GetMenuStringW(hMenu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
    UINT state = ::GetMenuState(hMenu, static_cast<UINT>(i), MF_BYPOSITION);
    std::wstring position = prefix + std::to_wstring(i);
    UINT nID = ::GetMenuItemID(hMenu, i);
    AfxTestLog(L"popup item %s %u %d %d %s", position.c_str(), nID == static_cast<UINT>(-1) ? 0u : nID,
               (state & (MF_GRAYED | MF_DISABLED)) ? 0 : 1, (state & MF_CHECKED) ? 1 : 0, text);
    if (HMENU hSub = ::GetSubMenu(hMenu, i)) {
      if (hOwner) ::SendMessageW(hOwner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hSub), MAKELPARAM(i, FALSE));
      LogPopupItems(hSub, hOwner, position + L".");
    }
  }
}

// A command a person could choose: an enabled item of the menu or of one of its submenus.
bool IsEnabledCommand(HMENU hMenu, UINT nID) {
  for (int i = 0; i < ::GetMenuItemCount(hMenu); ++i) {
    if (HMENU hSub = ::GetSubMenu(hMenu, i)) {
      if (IsEnabledCommand(hSub, nID)) return true;
      continue;
    }
    UINT state = ::GetMenuState(hMenu, static_cast<UINT>(i), MF_BYPOSITION);
    if (::GetMenuItemID(hMenu, i) == nID && !(state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR))) return true;
  }
  return false;
}

UINT AnswerPopup(HMENU hPopup, HWND hOwner) {
  AfxTestLog(L"popup open %p %d", hOwner, ::GetMenuItemCount(hPopup));
  LogPopupItems(hPopup, hOwner, L"");
  UINT nCmd = 0;
  if (!g_popupChoices.empty()) {
    nCmd = g_popupChoices.front();
    g_popupChoices.pop_front();
  }
  if (nCmd && !IsEnabledCommand(hPopup, nCmd)) {
    AfxTestLog(L"popup refused %u", nCmd);
    nCmd = 0;
  }
  AfxTestLog(L"popup end %u", nCmd);
  return nCmd;
}

void AnswerModal(CWnd* pDialog) {
  if (auto* pFile = DYNAMIC_DOWNCAST(CFileDialog, pDialog)) {
    // The file dialog is answered in place of the system's: a queued path, or cancelled.
    if (g_files.empty()) {
      AfxTestLog(L"modal file none");
      pFile->EndDialog(IDCANCEL);
      return;
    }
    std::wstring path = g_files.front();
    g_files.pop_front();
    lstrcpynW(pFile->m_ofn.lpstrFile, path.c_str(), static_cast<int>(pFile->m_ofn.nMaxFile));
    AfxTestLog(L"modal file %s", path.c_str());
    pFile->EndDialog(IDOK);
    return;
  }
  // Other dialogs stay for the test to work through their windows.
  CString caption;
  pDialog->GetWindowText(caption);
  AfxTestLog(L"modal %s %p %s", pDialog->IsKindOf(RUNTIME_CLASS(CPropertySheet)) ? L"sheet" : L"dialog",
             pDialog->m_hWnd, caption.GetString());
}

// The items of popup n of the main window's menu bar as they show when it opens.
void AnswerMenu(CWnd* pMain, int nPopup) {
  HMENU hPopup = ::GetSubMenu(::GetMenu(pMain->m_hWnd), nPopup);
  if (hPopup) {
    pMain->SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hPopup), MAKELPARAM(nPopup, FALSE));
    for (int i = 0; i < ::GetMenuItemCount(hPopup); ++i) {
      WCHAR text[256] = {};
      ::GetMenuStringW(hPopup, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
      UINT state = ::GetMenuState(hPopup, static_cast<UINT>(i), MF_BYPOSITION);
      AfxTestLog(L"menu %d %d %u %d %d %s", nPopup, i, ::GetMenuItemID(hPopup, i),
                 (state & (MF_GRAYED | MF_DISABLED)) ? 0 : 1, (state & MF_CHECKED) ? 1 : 0, text);
    }
  }
  AfxTestLog(L"menu end");
}

BOOL AnswerQuestion(CWnd* pMain, const std::wstring& question) {
  if (StartsWith(question, L"answer ")) {
    int id = _wtoi(question.c_str() + 7);
    if (id <= 0) return FALSE;
    g_answers.push_back(id);
    return TRUE;
  }
  if (StartsWith(question, L"file ") && question.size() > 5) {
    g_files.push_back(question.substr(5));
    return TRUE;
  }
  if (StartsWith(question, L"popup ")) {
    g_popupChoices.push_back(static_cast<UINT>(_wtoi(question.c_str() + 6)));
    return TRUE;
  }
  if (StartsWith(question, L"shot ") && question.size() > 5) {
    SIZE size = {0, 0};
    BOOL saved = AfxSaveWindowPng(pMain->m_hWnd, question.c_str() + 5, &size);
    AfxTestLog(L"shot %s %d %d", saved ? L"ok" : L"failed", size.cx, size.cy);
    return TRUE;
  }
  if (StartsWith(question, L"menu ")) {
    AnswerMenu(pMain, _wtoi(question.c_str() + 5));
    return TRUE;
  }
  for (const AfxTestQuestion& handler : g_questions)
    if (handler(question)) return TRUE;
  return FALSE;
}

// Questions and sync messages to the main window, before the window's own message map.
BOOL OnWindowMessage(CWnd* pWnd, UINT nMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (pWnd != AfxGetMainWnd()) return FALSE;
  if (nMsg == g_syncMessage) {
    AfxTestLog(L"sync %u", static_cast<UINT>(wParam));
    *pResult = 0;
    return TRUE;
  }
  auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (nMsg != WM_COPYDATA || !cds || cds->dwData != kAfxTestCopyDataTag) return FALSE;
  *pResult = FALSE;
  if (!cds->lpData || cds->cbData % sizeof(wchar_t) != 0) return TRUE;
  std::wstring question(static_cast<const wchar_t*>(cds->lpData), cds->cbData / sizeof(wchar_t));
  while (!question.empty() && question.back() == L'\0') question.pop_back();
  *pResult = AnswerQuestion(pWnd, question);
  if (!*pResult) AfxTestLog(L"unknown %s", question.c_str());
  return TRUE;
}

bool PngEncoder(CLSID* clsid) {
  UINT count = 0, bytes = 0;
  Gdiplus::GetImageEncodersSize(&count, &bytes);
  if (!bytes) return false;
  std::vector<BYTE> buffer(bytes);
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
  Gdiplus::GetImageEncoders(count, bytes, codecs);
  for (UINT i = 0; i < count; ++i) {
    if (lstrcmpW(codecs[i].MimeType, L"image/png") == 0) {
      *clsid = codecs[i].Clsid;
      return true;
    }
  }
  return false;
}

}  // namespace

BOOL AfxEnableTestMode(LPCWSTR lpszLogVariable) {
  WCHAR buf[MAX_PATH * 2] = {};
  DWORD n = ::GetEnvironmentVariableW(lpszLogVariable, buf, static_cast<DWORD>(std::size(buf)));
  if (n == 0 || n >= std::size(buf)) return FALSE;
  g_logPath.assign(buf, n);
  g_syncMessage = ::RegisterWindowMessageW(kAfxTestSyncMessageName);
  AfxSetMessageBoxHook([](LPCWSTR lpszText, UINT nType) {
    int answer = NeutralAnswer(nType);
    if (!g_answers.empty()) {
      answer = g_answers.front();
      g_answers.pop_front();
    }
    AfxTestLog(L"msgbox 0x%X %d %s", nType, answer, lpszText ? lpszText : L"");
    return answer;
  });
  AfxSetModalDialogHook(AnswerModal);
  AfxSetPopupMenuHook(AnswerPopup);
  AfxSetShellRequestHook([](LPCWSTR lpszVerb, LPCWSTR lpszFile, LPCWSTR lpszParameters) -> BOOL {
    AfxTestLog(L"shell %s %s%s%s", lpszVerb && *lpszVerb ? lpszVerb : L"open", lpszFile ? lpszFile : L"",
               lpszParameters && *lpszParameters ? L" " : L"", lpszParameters ? lpszParameters : L"");
    return IsWebAddress(lpszFile);
  });
  AfxSetWindowMessageHook(OnWindowMessage);
  return TRUE;
}

BOOL AfxIsTestMode() { return !g_logPath.empty(); }

void AfxTestLog(const wchar_t* fmt, ...) {
  if (g_logPath.empty()) return;
  va_list args;
  va_start(args, fmt);
  std::wstring line = CrtVFormatStringW(fmt, args);
  va_end(args);
  // One line is one text line, whatever the text it quotes.
  for (wchar_t& c : line)
    if (c == L'\r' || c == L'\n') c = L' ';
  line += L'\n';
  int n = ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), bytes.data(), n, nullptr, nullptr);
  // Opened for each line and closed again: the test reads the file while the program runs,
  // and a line is complete once it is there.
  HANDLE h = ::CreateFileW(g_logPath.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(h);
}

void AfxAddTestQuestion(AfxTestQuestion handler) { g_questions.push_back(std::move(handler)); }

BOOL AfxWritePixelsPng(const DWORD* pBits, int cx, int cy, LPCWSTR lpszPath) {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return FALSE;
  bool saved = false;
  {
    // The bitmap only reads the pixels it is given.
    Gdiplus::Bitmap bitmap(cx, cy, cx * 4, PixelFormat32bppRGB, reinterpret_cast<BYTE*>(const_cast<DWORD*>(pBits)));
    CLSID png;
    saved = PngEncoder(&png) && bitmap.Save(lpszPath, &png, nullptr) == Gdiplus::Ok;
  }
  Gdiplus::GdiplusShutdown(token);
  return saved;
}

BOOL AfxSaveWindowPng(HWND hWnd, LPCWSTR lpszPath, SIZE* pSize) {
  RECT rc;
  if (!::GetWindowRect(hWnd, &rc) || rc.right <= rc.left || rc.bottom <= rc.top) return FALSE;
  int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  if (pSize) *pSize = {cx, cy};
  // Everything painted now; the window's own pixels are then copied, frame and menu bar
  // included, whatever other windows lie over it on the screen.
  ::RedrawWindow(hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  BITMAPINFO bi = {};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = cx;
  bi.bmiHeader.biHeight = -cy;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  HDC hdcWindow = ::GetWindowDC(hWnd);
  HDC hdc = ::CreateCompatibleDC(hdcWindow);
  void* bits = nullptr;
  HBITMAP hbm = ::CreateDIBSection(hdc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!hbm) {
    ::DeleteDC(hdc);
    ::ReleaseDC(hWnd, hdcWindow);
    return FALSE;
  }
  HGDIOBJ old = ::SelectObject(hdc, hbm);
  BOOL copied = ::BitBlt(hdc, 0, 0, cx, cy, hdcWindow, 0, 0, SRCCOPY);
  ::ReleaseDC(hWnd, hdcWindow);
  ::GdiFlush();
  BOOL saved = copied && AfxWritePixelsPng(static_cast<const DWORD*>(bits), cx, cy, lpszPath);
  ::SelectObject(hdc, old);
  ::DeleteObject(hbm);
  ::DeleteDC(hdc);
  return saved;
}
