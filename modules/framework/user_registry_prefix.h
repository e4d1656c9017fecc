// The current user's registry hive as the kernel names it, for turning kernel key paths into
// "HKEY_CURRENT_USER" ones.
#pragma once

#include <windows.h>

#include <string>

// Key of the profile list under HKEY_LOCAL_MACHINE.
#define QZN_PROFILE_LIST_KEY L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\"

// "\registry\user\<name>", lower-cased, for the first subkey of the profile list (in
// enumeration order) whose name is longer than 20 characters and whose RefCount is a REG_DWORD
// other than 0: the account of a loaded user profile. Empty when there is none. The root and
// key can be given so that the rule can be tried on a list of one's own.
std::wstring CurrentUserRegistryPrefix(HKEY hRoot = HKEY_LOCAL_MACHINE, const wchar_t* pszProfileList = QZN_PROFILE_LIST_KEY);
