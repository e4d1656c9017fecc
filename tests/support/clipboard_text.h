// What another process of the same session left on the clipboard, as text.
#pragma once

#include <windows.h>

#include <string>

// The clipboard's Unicode text; "<none>" without text, "<not opened>" while another holds it.
inline std::wstring ClipboardText() {
  if (!::OpenClipboard(nullptr)) return L"<not opened>";
  std::wstring text = L"<none>";
  if (HANDLE h = ::GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const WCHAR*>(::GlobalLock(h))) {
      text = p;
      ::GlobalUnlock(h);
    }
  }
  ::CloseClipboard();
  return text;
}
