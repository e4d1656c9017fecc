#include "html_url.h"

#include <windows.h>

#include <vector>

namespace htmlview {

namespace {

bool IsAlpha(wchar_t c) { return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z'); }

std::wstring_view Trimmed(std::wstring_view s) {
  while (!s.empty() && (s.front() == L' ' || s.front() == L'\t' || s.front() == L'\r' || s.front() == L'\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == L' ' || s.back() == L'\t' || s.back() == L'\r' || s.back() == L'\n')) s.remove_suffix(1);
  return s;
}

std::wstring EscapePathChars(std::wstring_view s) {
  std::wstring out;
  for (wchar_t c : s) {
    if (c == L' ') out += L"%20";
    else if (c == L'%') out += L"%25";
    else if (c == L'#') out += L"%23";
    else if (c == L'\\') out += L'/';
    else out += c;
  }
  return out;
}

// Removes "." and ".." segments of an absolute path ("/a/b/../c" -> "/a/c").
std::wstring RemoveDots(std::wstring_view path) {
  std::vector<std::wstring> segments;
  size_t i = 0;
  bool trailing = false;
  while (i <= path.size()) {
    size_t slash = path.find(L'/', i);
    if (slash == std::wstring_view::npos) slash = path.size();
    std::wstring seg(path.substr(i, slash - i));
    trailing = false;
    if (seg == L".") {
      trailing = true;
    } else if (seg == L"..") {
      // A drive letter is the root of a file path: never step above it.
      if (!segments.empty() && !(segments.size() == 1 && segments[0].size() == 2 && segments[0][1] == L':'))
        segments.pop_back();
      trailing = true;
    } else if (!seg.empty() || slash == path.size()) {
      segments.push_back(seg);
    }
    i = slash + 1;
  }
  std::wstring out;
  for (size_t k = 0; k < segments.size(); ++k) {
    out += L'/';
    out += segments[k];
  }
  if (trailing) out += L'/';
  return out.empty() ? L"/" : out;
}

}  // namespace

bool IsDrivePath(std::wstring_view s) {
  return s.size() >= 3 && IsAlpha(s[0]) && s[1] == L':' && (s[2] == L'\\' || s[2] == L'/');
}

bool IsUncPath(std::wstring_view s) { return s.size() > 2 && s[0] == L'\\' && s[1] == L'\\'; }

std::wstring SchemeOf(std::wstring_view url) {
  url = Trimmed(url);
  size_t colon = url.find(L':');
  if (colon == std::wstring_view::npos || colon < 2 || !IsAlpha(url[0])) return {};
  std::wstring scheme;
  for (size_t i = 0; i < colon; ++i) {
    wchar_t c = url[i];
    if (!(IsAlpha(c) || (c >= L'0' && c <= L'9') || c == L'+' || c == L'-' || c == L'.')) return {};
    scheme += static_cast<wchar_t>(c >= L'A' && c <= L'Z' ? c + 32 : c);
  }
  return scheme;
}

std::wstring PathToFileUrl(std::wstring_view path) {
  if (IsUncPath(path)) return L"file://" + EscapePathChars(path.substr(2));
  return L"file:///" + EscapePathChars(path);
}

std::wstring PercentDecode(std::wstring_view text) {
  std::wstring out;
  std::string bytes;  // a run of escaped bytes, decoded together
  // Valid UTF-8 sequences become their characters; any other byte stands for itself.
  auto flush = [&] {
    size_t i = 0;
    while (i < bytes.size()) {
      auto b = static_cast<unsigned char>(bytes[i]);
      size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
      unsigned long cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
      bool ok = len > 0 && i + len <= bytes.size();
      for (size_t k = 1; ok && k < len; ++k) {
        auto c = static_cast<unsigned char>(bytes[i + k]);
        ok = (c >> 6) == 2;
        cp = (cp << 6) | (c & 0x3F);
      }
      static const unsigned long kMin[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = ok && cp >= kMin[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
      if (!ok) {
        out += static_cast<wchar_t>(b);
        ++i;
        continue;
      }
      if (cp >= 0x10000) {
        out += static_cast<wchar_t>(0xD800 + ((cp - 0x10000) >> 10));
        out += static_cast<wchar_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        out += static_cast<wchar_t>(cp);
      }
      i += len;
    }
    bytes.clear();
  };
  auto hex = [](wchar_t c) -> int {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      bytes += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
      continue;
    }
    flush();
    out += text[i];
  }
  flush();
  return out;
}

std::wstring StripFragment(std::wstring_view url) {
  size_t hash = url.find(L'#');
  return std::wstring(url.substr(0, hash));
}

std::wstring FileUrlToPath(std::wstring_view url) {
  url = Trimmed(url);
  if (SchemeOf(url) != L"file") return {};
  std::wstring_view rest = url.substr(5);
  size_t cut = rest.find_first_of(L"?#");
  if (cut != std::wstring_view::npos) rest = rest.substr(0, cut);
  std::wstring path;
  if (rest.substr(0, 3) == L"///") {
    path = PercentDecode(rest.substr(3));
  } else if (rest.substr(0, 2) == L"//") {
    std::wstring_view hostAndPath = rest.substr(2);
    if (hostAndPath.substr(0, 10) == L"localhost/") path = PercentDecode(hostAndPath.substr(10));
    else path = L"//" + PercentDecode(hostAndPath);
  } else {
    path = PercentDecode(rest);
  }
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

std::wstring NormalizeUrl(std::wstring_view input) {
  std::wstring_view s = Trimmed(input);
  if (s.empty()) return L"about:blank";
  if (IsDrivePath(s) || IsUncPath(s)) return PathToFileUrl(s);
  if (!SchemeOf(s).empty()) return std::wstring(s);
  // A path relative to the current folder.
  std::wstring rel(s);
  DWORD n = GetFullPathNameW(rel.c_str(), 0, nullptr, nullptr);
  if (n == 0) return rel;
  std::wstring full(n, L'\0');
  n = GetFullPathNameW(rel.c_str(), n, full.data(), nullptr);
  full.resize(n);
  return PathToFileUrl(full);
}

std::wstring ResolveUrl(std::wstring_view base, std::wstring_view ref) {
  ref = Trimmed(ref);
  if (IsDrivePath(ref) || IsUncPath(ref)) return PathToFileUrl(ref);
  std::wstring scheme = SchemeOf(ref);
  if (!scheme.empty()) {
    std::wstring out(ref);
    if (scheme == L"file")
      for (wchar_t& c : out)
        if (c == L'\\') c = L'/';
    return out;
  }
  std::wstring baseScheme = SchemeOf(base);
  if (baseScheme.empty()) return NormalizeUrl(ref);
  std::wstring r;
  for (wchar_t c : ref) {
    if (c == L'\\') r += L'/';
    else if (c == L' ') r += L"%20";
    else r += c;
  }
  if (r.empty()) return StripFragment(base);
  std::wstring_view b = base;
  size_t afterScheme = baseScheme.size() + 1;
  if (r.compare(0, 2, L"//") == 0) return baseScheme + L":" + r;
  // Authority: what follows "//" up to the next '/'.
  size_t pathStart = afterScheme;
  if (b.substr(afterScheme, 2) == L"//") {
    pathStart = b.find(L'/', afterScheme + 2);
    if (pathStart == std::wstring_view::npos) pathStart = b.size();
  }
  std::wstring_view prefix = b.substr(0, pathStart);
  std::wstring_view path = b.substr(pathStart);
  size_t cut = path.find_first_of(L"?#");
  std::wstring_view pathOnly = path.substr(0, cut);
  if (r[0] == L'#') return std::wstring(prefix) + std::wstring(path.substr(0, path.find(L'#'))) + r;
  if (r[0] == L'?') return std::wstring(prefix) + std::wstring(pathOnly) + r;
  std::wstring merged;
  if (r[0] == L'/') {
    merged = r;
  } else {
    size_t slash = pathOnly.rfind(L'/');
    merged = (slash == std::wstring_view::npos ? std::wstring(L"/") : std::wstring(pathOnly.substr(0, slash + 1))) + r;
  }
  size_t tail = merged.find_first_of(L"?#");
  std::wstring query = tail == std::wstring::npos ? L"" : merged.substr(tail);
  merged = merged.substr(0, tail);
  return std::wstring(prefix) + RemoveDots(merged) + query;
}

std::wstring LastSegment(std::wstring_view url) {
  size_t cut = url.find_first_of(L"?#");
  std::wstring_view path = url.substr(0, cut);
  size_t slash = path.find_last_of(L"/\\");
  std::wstring_view seg = slash == std::wstring_view::npos ? path : path.substr(slash + 1);
  return PercentDecode(seg);
}

}  // namespace htmlview
