// Projects opened by the program: named on the command line, dropped on the window, and picked
// from the recent-file list after a restart. Each opens in the document, whose name the title
// then carries.
#include <gtest/gtest.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "resource.h"

namespace {

// The smallest project of ours: a compound file whose program stream holds an empty model
// (version 1, no modules, no processes, no top ten, the reserved block, counters and times).
bool WriteEmptyProject(const std::wstring& path) {
  std::vector<unsigned char> bytes(172, 0);
  bytes[0] = 1;
  IStorage* storage = nullptr;
  if (FAILED(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage)))
    return false;
  IStream* stream = nullptr;
  ULONG written = 0;
  HRESULT hr = storage->CreateStream(L"Tarvik Project Data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                     0, &stream);
  if (SUCCEEDED(hr)) {
    hr = stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    stream->Release();
  }
  storage->Release();
  return SUCCEEDED(hr) && written == bytes.size();
}

// The title once it names the file (the document's title goes into it after the open).
bool WaitForTitle(CProgramRun& run, const std::string& name) {
  for (int i = 0; i < 200; ++i) {
    if (run.StateLine("title ").find(name) != std::string::npos) return true;
    ::Sleep(50);
  }
  return false;
}

// Drops the files on the window the way the shell does: a DROPFILES block in the program's own
// memory, handed over with WM_DROPFILES.
bool DropFiles(HWND hWnd, const std::vector<std::wstring>& files) {
  std::vector<unsigned char> block(sizeof(DROPFILES), 0);
  auto* drop = reinterpret_cast<DROPFILES*>(block.data());
  drop->pFiles = sizeof(DROPFILES);
  drop->fWide = TRUE;
  for (const std::wstring& file : files) {
    const auto* p = reinterpret_cast<const unsigned char*>(file.c_str());
    block.insert(block.end(), p, p + (file.size() + 1) * sizeof(wchar_t));
  }
  block.resize(block.size() + sizeof(wchar_t), 0);
  DWORD pid = 0;
  ::GetWindowThreadProcessId(hWnd, &pid);
  HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (!process) return false;
  void* remote = ::VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  SIZE_T done = 0;
  const bool ok = remote && ::WriteProcessMemory(process, remote, block.data(), block.size(), &done) &&
                  done == block.size();
  ::CloseHandle(process);
  return ok && ::PostMessageW(hWnd, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0);
}

}  // namespace

TEST(ProgramProjects, CommandLineDropAndRecentListOpenTheProject) {
  CProgramRun run(L"projects");
  const std::wstring first = run.Folder() + L"\\first project.vzt";
  const std::wstring second = run.Folder() + L"\\second.vzt";
  ASSERT_TRUE(WriteEmptyProject(first));
  ASSERT_TRUE(WriteEmptyProject(second));

  // Named on the command line: open at start, its name in the title.
  ASSERT_TRUE(run->Start(L"\"" + first + L"\"")) << Joined(run->Lines());
  std::string opened;
  ASSERT_TRUE(run->WaitFor("start open ", &opened)) << Joined(run->Lines());
  EXPECT_EQ(opened.substr(opened.size() - 2), " 1") << opened;
  EXPECT_TRUE(WaitForTitle(run, "first project.vzt")) << run.StateLine("title ");

  // Dropped on the window.
  ASSERT_TRUE(DropFiles(run->Frame(), {second}));
  EXPECT_TRUE(run->Sync());
  EXPECT_TRUE(WaitForTitle(run, "second.vzt")) << run.StateLine("title ");
  ASSERT_TRUE(run->Close());

  // After a restart the recent list's first entry, the dropped project, opens it again.
  run.Restart();
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  EXPECT_EQ(run.StateLine("title ").find("second.vzt"), std::string::npos);
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_FILE_MRU_FILE1, 0);
  EXPECT_TRUE(run->Sync());
  EXPECT_TRUE(WaitForTitle(run, "second.vzt")) << run.StateLine("title ");
  EXPECT_TRUE(run->Since(0, "msgbox ").empty()) << Joined(run->Since(0, "msgbox "));
  ASSERT_TRUE(run->Close());
}
