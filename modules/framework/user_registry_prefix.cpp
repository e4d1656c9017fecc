/*
 * Walks the subkeys of a profile list and turns the first suitable name into the lower-case kernel
 * path of that user's hive, opening each long enough name again from the root to read its
 * RefCount.
 */
#include "user_registry_prefix.h"

#include <cwctype>

namespace {

// Profile names are read up to this many characters; a longer one is skipped.
constexpr DWORD kMaxProfileName = 260;

bool HasReference(HKEY hRoot, const std::wstring& strKey) {
  HKEY key;
  if (RegOpenKeyExW(hRoot, strKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  DWORD type = 0, value = 0, size = sizeof value;
  LONG rc = RegQueryValueExW(key, L"RefCount", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value != 0;
}

}  // namespace

std::wstring CurrentUserRegistryPrefix(HKEY hRoot, const wchar_t* pszProfileList) {
  std::wstring list = pszProfileList ? pszProfileList : L"";
  HKEY key;
  if (RegOpenKeyExW(hRoot, list.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return std::wstring();
  // Subkey names are appended directly to list, so it has to end in a separator.
  if (!list.empty() && list.back() != L'\\') list += L'\\';
  std::wstring prefix;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kMaxProfileName + 1];
    DWORD length = kMaxProfileName + 1;
    LONG rc = RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) break;
    // The length test comes first and spares a registry open for short names: "S-1-5-18", the
    // local system account, has only 8 characters.
    if (length <= 20 || !HasReference(hRoot, list + name)) continue;
    prefix = L"\\registry\\user\\";
    prefix.append(name, length);
    for (wchar_t& ch : prefix) ch = wchar_t(towlower(ch));
    break;
  }
  RegCloseKey(key);
  return prefix;
}
