#include "engine_faults.h"

#include <cwchar>
#include <cwctype>
#include <new>
#include <string>

#include "engine_object.h"

namespace {

constexpr wchar_t kVariable[] = L"TARVIK_ENGINE_FAULTS";
constexpr DWORD kMaxVariableChars = 32768;

std::wstring Trim(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && iswspace(text[begin])) ++begin;
  while (end > begin && iswspace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

void Report(const wchar_t* what, const std::wstring& entry) {
  std::wstring line = std::wstring(L"engine faults: ") + what + L" \"" + entry + L"\"\n";
  OutputDebugStringW(line.c_str());
}

// "0x" and 1 to 8 hex digits, the whole text.
bool ParseCode(const std::wstring& text, HRESULT* hr) {
  if (text.size() < 3 || text.size() > 10 || text[0] != L'0' || (text[1] != L'x' && text[1] != L'X')) return false;
  for (size_t i = 2; i < text.size(); ++i)
    if (!iswxdigit(text[i])) return false;
  *hr = static_cast<HRESULT>(wcstoul(text.c_str() + 2, nullptr, 16));
  return true;
}

bool ParseClass(const std::wstring& text, CLSID* clsid) {
  return text.size() == 38 && text.front() == L'{' && SUCCEEDED(CLSIDFromString(text.c_str(), clsid));
}

// Answers IUnknown and IDispatch (no names, no invocations) and nothing else.
class RefusingPart : public EngineObject<IDispatch> {};

}  // namespace

void PartFaults::Set(REFCLSID clsid, Kind kind) {
  for (Entry& e : entries_)
    if (IsEqualCLSID(e.clsid, clsid)) {
      e.kind = kind;
      return;
    }
  entries_.push_back({clsid, kind});
}

PartFaults::Kind PartFaults::For(REFCLSID clsid) const {
  for (const Entry& e : entries_)
    if (IsEqualCLSID(e.clsid, clsid)) return e.kind;
  return kNone;
}

void ParseEngineFaults(const wchar_t* text, FaultTable& faults, PartFaults& parts) {
  std::wstring all = text ? text : L"";
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(L';', start);
    if (end == std::wstring::npos) end = all.size();
    std::wstring entry = Trim(all.substr(start, end - start));
    start = end + 1;
    if (entry.empty()) continue;
    size_t eq = entry.find(L'=');
    std::wstring key = eq == std::wstring::npos ? entry : Trim(entry.substr(0, eq));
    std::wstring value = eq == std::wstring::npos ? std::wstring() : Trim(entry.substr(eq + 1));
    CLSID clsid;
    HRESULT hr;
    if (key == L"absent" || key == L"refuse") {
      if (!ParseClass(value, &clsid)) {
        Report(L"skipped, no class id:", entry);
        continue;
      }
      parts.Set(clsid, key == L"absent" ? PartFaults::kAbsent : PartFaults::kRefuse);
    } else if (!ParseCode(value, &hr)) {
      Report(L"skipped, no 0x code:", entry);
    } else if (!faults.Set(key, hr)) {
      Report(L"skipped, no such method:", entry);
    }
  }
}

void ReadEngineFaults(FaultTable& faults, PartFaults& parts) {
  std::wstring text(kMaxVariableChars, L'\0');
  DWORD n = GetEnvironmentVariableW(kVariable, text.data(), kMaxVariableChars);
  if (n == 0 || n >= kMaxVariableChars) return;
  text.resize(n);
  ParseEngineFaults(text.c_str(), faults, parts);
}

HRESULT HandOutRefusingPart(IDispatch** ppPart) {
  if (!ppPart) return E_POINTER;
  *ppPart = new (std::nothrow) RefusingPart();
  return *ppPart ? S_OK : E_OUTOFMEMORY;
}
