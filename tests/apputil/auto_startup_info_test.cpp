/*
 * Checks how CAutoStartupInfo gathers program paths from registry Run keys and the Startup
 * folders, and how IsAutoStart matches an image against them. The tests put values, files and
 * shortcuts in place, let the object collect them, then compare its entry list, which Entries
 * copies into standard strings. Where shortcuts are involved, ComScope has to come before Files,
 * because Files creates its shortcut through COM. Most registry tests use a key of their own; one
 * writes a value to the user's real Run key and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <shlobj.h>
#include <userenv.h>

#include <algorithm>
#include <string>
#include <vector>

#include "auto_startup_info.h"
#include "test_support.h"

namespace {

using apputil_test::ComScope;
using apputil_test::ImagePath;
using apputil_test::TempFolder;

// The length is passed along with the pointer, so a zero character inside an entry would show up
// in a comparison instead of cutting the text short.
std::vector<std::wstring> Entries(const CAutoStartupInfo& info) {
  std::vector<std::wstring> out;
  for (const CString& e : info.GetEntries()) out.emplace_back(e.GetString(), e.GetLength());
  return out;
}

bool Has(const std::vector<std::wstring>& entries, const std::wstring& e) {
  return std::find(entries.begin(), entries.end(), e) != entries.end();
}

// COM must be initialised on the calling thread. A failed ASSERT_EQ leaves only this function, so
// the caller carries on without the shortcut.
void MakeShortcut(const std::wstring& link, const std::wstring& target) {
  IShellLinkW* sl = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                             reinterpret_cast<void**>(&sl)), S_OK);
  sl->SetPath(target.c_str());
  IPersistFile* pf = nullptr;
  ASSERT_EQ(sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf)), S_OK);
  EXPECT_EQ(pf->Save(link.c_str(), TRUE), S_OK);
  pf->Release();
  sl->Release();
}

// A registry key of the test's own, deleted at the end of the scope.
struct TestKey {
  std::wstring path;
  HKEY h = nullptr;
  // The tag keeps the tests of one run apart, and the process id keeps runs at the same time
  // apart.
  explicit TestKey(const wchar_t* tag) {
    path = std::wstring(L"Software\\Tarvik\\Tests\\") + tag + L"_" + std::to_wstring(GetCurrentProcessId());
    RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
  }
  // RegDeleteKeyW removes a key with its values but refuses one that has subkeys, so tests may add
  // values only.
  ~TestKey() {
    RegCloseKey(h);
    RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
  }
  // The registry wants the size in bytes with the terminator: the 12 characters of C:\first.exe
  // are stored as 2 * 12 + 2 = 26 bytes.
  void Text(const std::wstring& name, const std::wstring& text, DWORD type = REG_SZ) const {
    RegSetValueExW(h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()), DWORD(2 * text.size() + 2));
  }
  // Stores exactly the bytes and size given, so a test can leave out the terminator or use an odd
  // size.
  void Raw(const std::wstring& name, DWORD type, const void* data, DWORD size) const {
    RegSetValueExW(h, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  }
};

// The folder member is declared first because the constructor builds the other paths from it. Its
// path ends in a backslash, so names are appended directly. The shortcut gets a target of its own,
// linked.exe, so an entry for it cannot be mistaken for app.exe.
struct Files {
  TempFolder folder{L"autostart"};
  std::wstring app, blanks, target, link;
  Files() {
    app = folder.path + L"app.exe";
    CopyFileW(ImagePath(L"plain.exe").c_str(), app.c_str(), FALSE);
    CreateDirectoryW((folder.path + L"dir with blanks").c_str(), nullptr);
    blanks = folder.path + L"dir with blanks\\tool.exe";
    CopyFileW(ImagePath(L"plain.exe").c_str(), blanks.c_str(), FALSE);
    target = folder.path + L"linked.exe";
    CopyFileW(ImagePath(L"plain.exe").c_str(), target.c_str(), FALSE);
    link = folder.path + L"linked.lnk";
    MakeShortcut(link, target);
  }
};

TEST(AutoStartupInfo, RunKeyValuesBecomeFilePaths) {
  ComScope com;
  Files files;
  // Drops the trailing backslash, since the environment variable case writes its own one between
  // the variable and app.exe.
  const std::wstring dir = files.folder.path.substr(0, files.folder.path.size() - 1);
  SetEnvironmentVariableW(L"TARVIK_AUTOSTART_DIR", dir.c_str());

  struct Case {
    const wchar_t* what;
    std::wstring data;
    DWORD type;
    std::wstring entry;  // empty: no entry at all
  };
  // Quotes decide where the path ends: with them -tray is cut off, without them the whole text is
  // kept, arguments included.
  const Case cases[] = {
      {L"plain path", files.app, REG_SZ, files.app},
      {L"quoted path with blanks and arguments", L"\"" + files.blanks + L"\" -tray", REG_SZ, files.blanks},
      {L"unquoted path with blanks keeps its arguments", files.blanks + L" -tray", REG_SZ, files.blanks + L" -tray"},
      {L"environment variable and a switch", L"%TARVIK_AUTOSTART_DIR%\\app.exe /min", REG_EXPAND_SZ,
       files.app + L" /min"},
      {L"shortcut gives its target", files.link, REG_SZ, files.target},
      {L"missing file is kept", L"C:\\nowhere\\gone.exe", REG_SZ, L"C:\\nowhere\\gone.exe"},
  };
  TestKey key(L"RunPaths");
  for (const Case& c : cases) key.Text(c.what, c.data, c.type);
  CAutoStartupInfo info;
  info.CollectRunKey(key.h);
  const std::vector<std::wstring> entries = Entries(info);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(Has(entries, c.entry)) << testing::PrintToString(c.entry) << " among " << testing::PrintToString(entries);
  }
  // The expected entries are six different texts, so a total of six means that each value gave one
  // entry and that the shortcut's own path was not added beside its target.
  EXPECT_EQ(entries.size(), std::size(cases));
  EXPECT_TRUE(info.IsAutoStart(files.app.c_str()));
  EXPECT_TRUE(info.IsAutoStart(files.blanks.c_str())) << "the path with arguments still contains the image path";
  std::wstring upper = files.app;
  CharUpperBuffW(upper.data(), DWORD(upper.size()));
  EXPECT_TRUE(info.IsAutoStart(upper.c_str())) << "letter case does not matter";
  EXPECT_FALSE(info.IsAutoStart(files.link.c_str())) << "the shortcut itself is not an entry";
  // This path shares its folder with real entries, so matching on the folder alone would fail
  // here.
  EXPECT_FALSE(info.IsAutoStart((files.folder.path + L"other.exe").c_str()));
  // Every text contains the empty string, so a search by containment has to turn it away
  // separately.
  EXPECT_FALSE(info.IsAutoStart(L"")) << "an empty path names no image";
  EXPECT_FALSE(info.IsAutoStart(nullptr));
  // Null removes the variable, so later tests in this process do not see it.
  SetEnvironmentVariableW(L"TARVIK_AUTOSTART_DIR", nullptr);
}

TEST(AutoStartupInfo, UnreadableValuesAreSkipped) {
  TestKey key(L"RunSkipped");
  const DWORD number = 1;
  key.Raw(L"dword", REG_DWORD, &number, sizeof number);
  // The compiler adds a zero after the written one, which gives the double zero that ends a
  // REG_MULTI_SZ list; sizeof counts both.
  const wchar_t multi[] = L"C:\\multi.exe\0second\0";
  key.Raw(L"multi", REG_MULTI_SZ, multi, sizeof multi);
  // The data is proper text with a terminator, so the type alone must rule it out.
  key.Text(L"binary", L"C:\\binary.exe", REG_BINARY);
  key.Text(L"too long", L"C:\\" + std::wstring(257, L'x'));  // 260 characters: no room for the terminator
  // The unit behind the stored data is not zero either, or the registry would count it in.
  const wchar_t unterminated[] = {L'C', L':', L'\\', L'u', L'X'};
  key.Raw(L"unterminated", REG_SZ, unterminated, 4 * sizeof(wchar_t));
  const char odd[] = "C:\\o";
  // Three bytes are one and a half UTF-16 units.
  key.Raw(L"odd size", REG_SZ, odd, 3);
  key.Text(L"longest", L"C:\\" + std::wstring(256, L'y'));  // 259 characters fit
  // Zero bytes of REG_SZ count as readable, so this value is expected to give an empty entry
  // rather than none.
  key.Raw(L"empty", REG_SZ, L"", 0);

  CAutoStartupInfo info;
  info.CollectRunKey(key.h);
  std::vector<std::wstring> entries = Entries(info);
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::wstring>{L"", L"C:\\" + std::wstring(256, L'y')}));
}

// The registry promises no order of values, so the test lists the key itself and derives the
// expectation from that. If the order is first, the long name, after, only C:\first.exe is
// expected: the long name ends the collection and is not merely skipped.
TEST(AutoStartupInfo, OverlongValueNameEndsTheKey) {
  TestKey key(L"RunLongName");
  key.Text(L"first", L"C:\\first.exe");
  key.Text(std::wstring(260, L'n'), L"C:\\long.exe");
  key.Text(L"after", L"C:\\after.exe");
  std::vector<std::wstring> order;
  for (DWORD i = 0;; ++i) {
    wchar_t name[400];
    // RegEnumValueW takes the capacity here and overwrites it with the name's length, so it is set
    // anew on each turn. 400 leaves room for the name of 260 characters.
    DWORD chars = 400;
    if (RegEnumValueW(key.h, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    order.push_back(name);
  }
  ASSERT_EQ(order.size(), 3u);
  CAutoStartupInfo info;
  info.CollectRunKey(key.h);
  std::vector<std::wstring> expected;
  for (const std::wstring& name : order) {
    if (name.size() >= 260) break;
    expected.push_back(name == L"first" ? L"C:\\first.exe" : L"C:\\after.exe");
  }
  EXPECT_EQ(Entries(info), expected);
}

TEST(AutoStartupInfo, UserRunKeyIsOpenedAtConstruction) {
  const std::wstring name = L"TarvikAutoStartTest" + std::to_wstring(GetCurrentProcessId());
  HKEY run = nullptr;
  // Opens the key or creates it if the user has none yet.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", 0, nullptr, 0,
                            KEY_SET_VALUE, nullptr, &run, nullptr), ERROR_SUCCESS);
  const std::wstring data = L"C:\\tarvik\\" + name + L".exe";
  RegSetValueExW(run, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), DWORD(2 * data.size() + 2));
  {
    CAutoStartupInfo info;
    ASSERT_NE(info.GetUserRunKey(), nullptr);
    info.CollectRunKey(info.GetUserRunKey());
    // The machine key may be null. Collecting it must add to the list and not replace it, or the
    // value written above would be lost.
    if (info.GetMachineRunKey()) info.CollectRunKey(info.GetMachineRunKey());
    EXPECT_TRUE(info.IsAutoStart(data.c_str()));
  }
  RegDeleteValueW(run, name.c_str());
  RegCloseKey(run);
}

TEST(AutoStartupInfo, StartupFoldersGiveFilesAndShortcutTargets) {
  ComScope com;
  Files files;
  wchar_t profile[MAX_PATH] = {}, allUsers[MAX_PATH] = {};
  DWORD chars = MAX_PATH;
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  ASSERT_TRUE(GetUserProfileDirectoryW(token, profile, &chars));
  CloseHandle(token);
  // The call above replaced the capacity with the length of the profile path.
  chars = MAX_PATH;
  if (!GetAllUsersProfileDirectoryW(allUsers, &chars)) {
    ASSERT_GT(GetEnvironmentVariableW(L"ALLUSERSPROFILE", allUsers, MAX_PATH), 0u);
  }

  // The folders are created for the test and removed with what it put there.
  auto makeStartup = [](const std::wstring& base, std::vector<std::wstring>& made) {
    std::wstring path = base;
    // CreateDirectoryW makes one level at a time and fails for one that exists, so the list
    // receives only the levels created here, outer ones first.
    for (const wchar_t* part : {L"\\Start Menu", L"\\Programs", L"\\Startup"}) {
      path += part;
      if (CreateDirectoryW(path.c_str(), nullptr)) made.push_back(path);
    }
    return path + L"\\";
  };
  std::vector<std::wstring> made;
  const std::wstring user = makeStartup(profile, made);
  const std::wstring common = makeStartup(allUsers, made);
  const std::wstring tag = std::to_wstring(GetCurrentProcessId());
  const std::wstring shortcut = user + L"tarvik_" + tag + L".lnk";
  MakeShortcut(shortcut, files.target);
  const std::wstring settings = user + L"tarvik_" + tag + L".ini";
  const std::wstring program = user + L"tarvik_" + tag + L".exe";
  const std::wstring broken = user + L"tarvik_broken_" + tag + L".lnk";
  const std::wstring shared = common + L"tarvik_shared_" + tag + L".txt";
  const std::wstring sub = user + L"tarvik_sub_" + tag;
  TempFolder::RemoveTree(sub + L"\\");
  // The content does not matter for the plain files, but it makes the .lnk file unreadable as a
  // shortcut.
  for (const std::wstring& f : {settings, program, broken, shared}) {
    HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(h, "junk", 4, &written, nullptr);
    CloseHandle(h);
  }
  CreateDirectoryW(sub.c_str(), nullptr);

  CAutoStartupInfo info;
  const bool collected = info.CollectStartupFolders();
  const std::vector<std::wstring> entries = Entries(info);
  for (const std::wstring& f : {shortcut, settings, program, broken, shared}) DeleteFileW(f.c_str());
  RemoveDirectoryW(sub.c_str());
  // Goes backwards so that inner folders are removed before the ones that hold them.
  // RemoveDirectoryW leaves a folder that is not empty.
  for (auto it = made.rbegin(); it != made.rend(); ++it) RemoveDirectoryW(it->c_str());

  EXPECT_TRUE(collected);
  SCOPED_TRACE(testing::PrintToString(entries));
  EXPECT_TRUE(Has(entries, files.target)) << "a shortcut contributes its target";
  EXPECT_FALSE(Has(entries, shortcut));
  EXPECT_TRUE(Has(entries, settings)) << "a plain file is an entry too";
  EXPECT_TRUE(Has(entries, program));
  EXPECT_TRUE(Has(entries, shared)) << "the all-users folder is read as well";
  EXPECT_FALSE(Has(entries, broken)) << "a shortcut that cannot be resolved is left out";
  EXPECT_FALSE(Has(entries, sub));
  EXPECT_TRUE(info.IsAutoStart(files.target.c_str()));
}

}  // namespace
