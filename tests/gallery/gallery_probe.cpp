#include "gallery_probe.h"

#include <cstdarg>
#include <deque>

#include "crt_format.h"
#include "window_shot.h"

namespace gallery {

namespace {

const std::wstring& LogPath() {
  static const std::wstring path = [] {
    WCHAR buf[MAX_PATH * 2] = {};
    DWORD n = ::GetEnvironmentVariableW(L"TARVIK_GALLERY_LOG", buf, static_cast<DWORD>(std::size(buf)));
    return n > 0 && n < std::size(buf) ? std::wstring(buf, n) : std::wstring();
  }();
  return path;
}

std::deque<int> g_answers;
std::deque<std::wstring> g_files;

// A box nobody answered gets the button that changes nothing.
int NeutralAnswer(UINT nType) {
  switch (nType & MB_TYPEMASK) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    default: return IDCANCEL;
  }
}

}  // namespace

bool IsProbed() { return !LogPath().empty(); }

void Log(const wchar_t* fmt, ...) {
  if (!IsProbed()) return;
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
  HANDLE h = ::CreateFileW(LogPath().c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  ::CloseHandle(h);
}

void InstallSeam() {
  if (!IsProbed()) return;
  AfxSetMessageBoxHook([](LPCWSTR lpszText, UINT nType) {
    int answer = NeutralAnswer(nType);
    if (!g_answers.empty()) {
      answer = g_answers.front();
      g_answers.pop_front();
    }
    Log(L"msgbox 0x%X %d %s", nType, answer, lpszText ? lpszText : L"");
    return answer;
  });
  AfxSetModalDialogHook([](CWnd* pDialog) {
    if (auto* pFile = DYNAMIC_DOWNCAST(CFileDialog, pDialog)) {
      // The file dialog is answered in place of the system's: a queued path, or cancelled.
      if (g_files.empty()) {
        Log(L"modal file none");
        pFile->EndDialog(IDCANCEL);
        return;
      }
      std::wstring path = g_files.front();
      g_files.pop_front();
      lstrcpynW(pFile->m_ofn.lpstrFile, path.c_str(), static_cast<int>(pFile->m_ofn.nMaxFile));
      Log(L"modal file %s", path.c_str());
      pFile->EndDialog(IDOK);
      return;
    }
    // Other dialogs stay for the test to work through their windows.
    CString caption;
    pDialog->GetWindowText(caption);
    Log(L"modal %s %p %s", pDialog->IsKindOf(RUNTIME_CLASS(CPropertySheet)) ? L"sheet" : L"dialog",
        pDialog->m_hWnd, caption.GetString());
  });
}

BOOL AnswerSeamQuestion(const std::wstring& question) {
  if (question.rfind(L"answer ", 0) == 0) {
    int id = _wtoi(question.c_str() + 7);
    if (id <= 0) return FALSE;
    g_answers.push_back(id);
    return TRUE;
  }
  if (question.rfind(L"file ", 0) == 0 && question.size() > 5) {
    g_files.push_back(question.substr(5));
    return TRUE;
  }
  return FALSE;
}

bool SaveWindowPng(HWND hWnd, const std::wstring& path, SIZE* pSize) {
  RECT rc;
  if (!::GetWindowRect(hWnd, &rc) || rc.right <= rc.left || rc.bottom <= rc.top) return false;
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
    return false;
  }
  HGDIOBJ old = ::SelectObject(hdc, hbm);
  BOOL copied = ::BitBlt(hdc, 0, 0, cx, cy, hdcWindow, 0, 0, SRCCOPY);
  ::ReleaseDC(hWnd, hdcWindow);
  ::GdiFlush();
  bool saved = copied && SavePixelsPngFile(static_cast<const DWORD*>(bits), cx, cy, path.c_str());
  ::SelectObject(hdc, old);
  ::DeleteObject(hbm);
  ::DeleteDC(hdc);
  return saved;
}

}  // namespace gallery
