// Settings of a module in the host's settings storage: a sub-storage and a stream in it, both
// named after the module's class id. The stream holds the word 0x0100 and then the module's
// 32-bit values.
#pragma once

#include <windows.h>
#include <objbase.h>

#include <cstddef>
#include <cstdint>
#include <string>

// The class id as text without braces and dashes, less its first character: 31 characters,
// within the compound-file limit for element names.
std::wstring GetSettingsStorageName(REFCLSID clsid);

// Replaces the sub-storage and writes the values. Returns the last storage call's result.
HRESULT SaveSettingsValues(IUnknown* pParantStg, REFCLSID clsid, const int32_t* const* ppValues, size_t nCount);
// Reads the values only when the stream's first word is above 255. Returns the last storage
// call's result.
HRESULT LoadSettingsValues(IUnknown* pParantStg, REFCLSID clsid, int32_t* const* ppValues, size_t nCount);
