#include "module_resources.h"

HINSTANCE QznResourceInstance() {
  HMODULE module = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&QznResourceInstance), &module);
  return module;
}

std::wstring LoadModuleString(UINT nId) {
  const wchar_t* text = nullptr;
  // With a zero length the call hands out a read-only pointer into the resource itself.
  int n = LoadStringW(QznResourceInstance(), nId, reinterpret_cast<LPWSTR>(&text), 0);
  if (n <= 0 || !text) return std::wstring();
  return std::wstring(text, size_t(n));
}
