// The project commands through the file-dialog seam: what each dialog offers, which path Save
// and Save As write, and what opening makes of the path and title.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "model_support.h"
#include "project_test_support.h"
#include "tarvik_doc.h"

namespace {

std::wstring W(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

// One file dialog as the command built it.
struct Asked {
  BOOL open;
  std::wstring defExt, fileName, filter;
  DWORD flags;
};

class ProjectCommands : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    m_doc.SetProjectHost(&m_host);  // no engine: the model's own stream only
    m_doc.m_bAutoDelete = FALSE;
    AfxSetModalDialogHook([this](CWnd* pDialog) {
      auto* file = DYNAMIC_DOWNCAST(CFileDialog, pDialog);
      ASSERT_NE(file, nullptr);
      Asked asked;
      asked.open = file->m_ofn.lpstrFilter != nullptr || (file->m_ofn.Flags & OFN_FILEMUSTEXIST);
      asked.defExt = file->m_ofn.lpstrDefExt ? file->m_ofn.lpstrDefExt : L"";
      asked.fileName = file->m_ofn.lpstrFile;
      for (const wchar_t* f = file->m_ofn.lpstrFilter; f && *f; f += wcslen(f) + 1) asked.filter += std::wstring(f) + L"|";
      asked.flags = file->m_ofn.Flags;
      m_asked.push_back(asked);
      if (m_answers.empty()) {
        file->EndDialog(IDCANCEL);
        return;
      }
      const std::wstring answer = m_answers.front();
      m_answers.pop_front();
      lstrcpynW(file->m_ofn.lpstrFile, answer.c_str(), static_cast<int>(file->m_ofn.nMaxFile));
      file->EndDialog(IDOK);
    });
  }
  void TearDown() override {
    AfxSetModalDialogHook(nullptr);
    CoUninitialize();
  }
  std::wstring Path(const wchar_t* name) const { return m_folder.Path() + name; }
  // The process id the file holds, to tell which document went where.
  static DWORD SavedPid(const std::wstring& path) {
    CTarvikDoc read;
    TestProjectHost host;
    read.SetProjectHost(&host);
    if (!read.OpenProject(path.c_str()) || read.m_lstRootProcesses.empty()) return 0;
    return read.m_lstRootProcesses[0]->m_dwProcessId;
  }
  void SetModel(DWORD pid) {
    m_doc.DeleteContents();
    m_doc.AddRootProcess(new CProcessInfo(pid, &m_doc));
  }

  TempFolder m_folder{L"commands"};
  TestProjectHost m_host;
  CTarvikDoc m_doc;
  std::vector<Asked> m_asked;
  std::deque<std::wstring> m_answers;
};

constexpr DWORD kSaveFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
constexpr DWORD kOpenFlags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;

TEST_F(ProjectCommands, FirstSaveAsksThenSaveWritesThatPath) {
  SetModel(1);
  m_doc.OnFileSave();  // cancelled
  ASSERT_EQ(m_asked.size(), 1u);
  EXPECT_EQ(m_asked[0].defExt, L"vzt");
  EXPECT_EQ(m_asked[0].fileName, L"TarvikObject");
  EXPECT_EQ(m_asked[0].filter, L"");
  EXPECT_EQ(m_asked[0].flags & kSaveFlags, kSaveFlags);
  EXPECT_EQ(W(m_doc.m_strProjectPath), L"");

  CWinApp app(L"ProjectCommandsTest");  // for its recent-file list
  app.m_pRecentFileList = new CRecentFileList(0, L"Recent File List", L"File%d", 4);
  const std::wstring a = Path(L"a.vzt");
  m_answers.push_back(a);
  m_doc.OnFileSave();
  EXPECT_EQ(m_asked.size(), 2u);
  EXPECT_EQ(W((*app.m_pRecentFileList)[0]), a);
  EXPECT_EQ(W(m_doc.m_strProjectPath), a);
  EXPECT_EQ(W(m_doc.GetPathName()), a) << "the full path, not the bare name";
  EXPECT_EQ(W(m_doc.GetTitle()), L"a.vzt");
  EXPECT_EQ(SavedPid(a), 1u);

  SetModel(2);
  m_doc.OnFileSave();
  EXPECT_EQ(m_asked.size(), 2u) << "a set path is written without asking";
  EXPECT_EQ(SavedPid(a), 2u);

  // Broadcast 2 (a new capture) empties the path: the next Save asks again.
  m_doc.NotifyViews(2);
  EXPECT_EQ(W(m_doc.m_strProjectPath), L"");
  m_doc.OnFileSave();
  EXPECT_EQ(m_asked.size(), 3u);
}

TEST_F(ProjectCommands, SaveAsOffersItsOwnPathAndLeavesSaveAlone) {
  const std::wstring a = Path(L"a.vzt"), b = Path(L"b.vzt");
  SetModel(1);
  m_answers.push_back(a);
  m_doc.OnFileSave();
  m_answers.push_back(b);
  SetModel(2);
  m_doc.OnFileSaveAs();
  ASSERT_EQ(m_asked.size(), 2u);
  EXPECT_EQ(m_asked[1].fileName, L"TarvikProject");
  EXPECT_EQ(m_asked[1].defExt, L"vzt");
  EXPECT_EQ(m_asked[1].filter, L"");
  EXPECT_EQ(m_asked[1].flags & kSaveFlags, kSaveFlags);
  EXPECT_EQ(SavedPid(b), 2u);
  EXPECT_EQ(SavedPid(a), 1u);
  EXPECT_EQ(W(m_doc.m_strProjectPath), a);
  EXPECT_EQ(W(m_doc.GetPathName()), a);

  m_doc.OnFileSaveAs();  // cancelled: offers the first choice, writes nothing
  ASSERT_EQ(m_asked.size(), 3u);
  EXPECT_EQ(m_asked[2].fileName, b);
  SetModel(3);
  m_doc.OnFileSave();
  EXPECT_EQ(SavedPid(a), 3u);
  EXPECT_EQ(SavedPid(b), 2u);
}

TEST_F(ProjectCommands, OpenMakesTheOpenedFileTheOneSaveWrites) {
  const std::wstring a = Path(L"a.vzt"), b = Path(L"b.vzt");
  SetModel(1);
  m_answers.push_back(a);
  m_doc.OnFileSave();
  SetModel(2);
  ASSERT_TRUE(m_doc.SaveProject(b.c_str()));

  m_answers.push_back(b);
  m_doc.OnFileOpen();
  ASSERT_EQ(m_asked.size(), 2u);
  EXPECT_EQ(m_asked[1].fileName, L"*.vzt");
  EXPECT_EQ(m_asked[1].defExt, L"vzt");
  EXPECT_EQ(m_asked[1].filter, L"Tarvik files (*.vzt)|*.vzt|All Files (*.*)|*.*|");
  EXPECT_EQ(m_asked[1].flags & kOpenFlags, kOpenFlags);
  EXPECT_EQ(m_host.m_calls, (std::vector<std::string>{"stop", "rebuild"}));
  EXPECT_EQ(W(m_doc.GetPathName()), b);
  EXPECT_EQ(W(m_doc.GetTitle()), L"b.vzt");

  // Save writes the opened project, not the one saved before.
  m_doc.m_lstRootProcesses[0]->m_dwExitCode = 99;
  m_doc.OnFileSave();
  EXPECT_EQ(m_asked.size(), 2u);
  EXPECT_EQ(SavedPid(a), 1u);
  CTarvikDoc read;
  TestProjectHost host;
  read.SetProjectHost(&host);
  ASSERT_TRUE(read.OpenProject(b.c_str()));
  EXPECT_EQ(read.m_lstRootProcesses[0]->m_dwExitCode, 99u);

  // The framework's open (command line, shell, drop, recent list) does the same.
  EXPECT_TRUE(m_doc.OnOpenDocument(a.c_str()));
  EXPECT_EQ(W(m_doc.m_strProjectPath), a);
  EXPECT_FALSE(m_doc.OnOpenDocument(Path(L"missing.vzt").c_str()));
  EXPECT_EQ(W(m_doc.m_strProjectPath), a);
}

TEST_F(ProjectCommands, CommandsArriveThroughTheMessageMap) {
  const std::wstring a = Path(L"a.vzt");
  SetModel(5);
  m_answers.push_back(a);
  EXPECT_TRUE(m_doc.OnCmdMsg(ID_FILE_SAVE, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(SavedPid(a), 5u);
  m_answers.push_back(Path(L"copy.vzt"));
  EXPECT_TRUE(m_doc.OnCmdMsg(ID_FILE_SAVE_AS, CN_COMMAND, nullptr, nullptr));
  EXPECT_EQ(SavedPid(Path(L"copy.vzt")), 5u);
  SetModel(6);
  m_answers.push_back(a);
  EXPECT_TRUE(m_doc.OnCmdMsg(ID_FILE_OPEN, CN_COMMAND, nullptr, nullptr));
  ASSERT_EQ(m_doc.m_lstRootProcesses.size(), 1u);
  EXPECT_EQ(m_doc.m_lstRootProcesses[0]->m_dwProcessId, 5u);
}

}  // namespace
