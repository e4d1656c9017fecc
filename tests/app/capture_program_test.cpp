// Tarvik.exe's capture commands as a person uses them: Start through the capture settings
// sheet, Clear through its question, Stop; and a failing engine told in a box.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "program_run.h"
#include "resource.h"

namespace {

// The sheet that comes up for the command, confirmed with OK as a person would; before, the
// test may look at it.
void ConfirmSheet(CProgramRun& run, size_t mark, const std::function<void()>& look = nullptr) {
  std::string line;
  ASSERT_TRUE(run->WaitFor("modal sheet ", &line, mark)) << Joined(run->Lines());
  EXPECT_NE(line.find("Capture Settings"), std::string::npos) << line;
  HWND hSheet = reinterpret_cast<HWND>(static_cast<UINT_PTR>(std::stoul(line.substr(12), nullptr, 16)));
  if (look) look();
  ::PostMessageW(hSheet, WM_COMMAND, IDOK, 0);
}

void WriteText(const std::wstring& path, const std::string& text) {
  HANDLE h = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD written = 0;
  ::WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  ::CloseHandle(h);
}

}  // namespace

TEST(ProgramCapture, StartClearAndStopFollowTheCommands) {
  CProgramRun run(L"capture");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  EXPECT_EQ(CommandEnabled(run, ID_START_CAPTUE_BUTTON), 1);
  EXPECT_EQ(CommandEnabled(run, ID_STOP_CAPTURE_BUTTON), 0);

  size_t mark = run->Mark();
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_START_CAPTUE_BUTTON, 0);
  ConfirmSheet(run, mark);
  ASSERT_TRUE(run->WaitFor("capture started", nullptr, mark)) << Joined(run->Since(mark));
  EXPECT_EQ(CommandEnabled(run, ID_START_CAPTUE_BUTTON), 0);
  EXPECT_EQ(CommandEnabled(run, ID_STOP_CAPTURE_BUTTON), 1);

  // Clear asks first: No (the answer that changes nothing) clears nothing, Yes clears.
  mark = run->Mark();
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_CLEAR_DATA_BUTTON, 0);
  std::string box;
  ASSERT_TRUE(run->WaitFor("msgbox ", &box, mark));
  EXPECT_NE(box.find("Do you want to clear the current activity data captured?"), std::string::npos) << box;
  EXPECT_TRUE(run->Sync());
  EXPECT_TRUE(run->Since(mark, "capture cleared").empty());
  mark = run->Mark();
  run->Ask(L"answer 6");  // IDYES
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_CLEAR_DATA_BUTTON, 0);
  ASSERT_TRUE(run->WaitFor("capture cleared", nullptr, mark)) << Joined(run->Since(mark));
  EXPECT_EQ(CommandEnabled(run, ID_STOP_CAPTURE_BUTTON), 1) << "Clear keeps the capture running";

  mark = run->Mark();
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_STOP_CAPTURE_BUTTON, 0);
  ASSERT_TRUE(run->WaitFor("capture stopped", nullptr, mark)) << Joined(run->Since(mark));
  EXPECT_EQ(CommandEnabled(run, ID_START_CAPTUE_BUTTON), 1);
  EXPECT_EQ(CommandEnabled(run, ID_STOP_CAPTURE_BUTTON), 0);
  EXPECT_TRUE(run->Since(0, "msgbox 0x10").empty()) << Joined(run->Since(0, "msgbox "));
  ASSERT_TRUE(run->Close());
}

TEST(ProgramCapture, AFailingRunIsToldOnceAndStartStaysAvailable) {
  CProgramRun run(L"capture-fault");
  run.SetEnvironment(L"TARVIK_ENGINE_FAULTS", L"IQznGraphManager.Run=0x80004005");
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  size_t mark = run->Mark();
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_START_CAPTUE_BUTTON, 0);
  ConfirmSheet(run, mark);
  std::string box;
  ASSERT_TRUE(run->WaitFor("msgbox ", &box, mark)) << Joined(run->Since(mark));
  EXPECT_NE(box.find("IQznGraphManager::Run"), std::string::npos) << box;
  EXPECT_NE(box.find("0x80004005"), std::string::npos) << box;
  EXPECT_TRUE(run->Sync());
  EXPECT_EQ(run->Since(mark, "msgbox ").size(), 1u);
  EXPECT_TRUE(run->Since(mark, "capture started").empty());
  EXPECT_EQ(CommandEnabled(run, ID_START_CAPTUE_BUTTON), 1);
  EXPECT_EQ(CommandEnabled(run, ID_STOP_CAPTURE_BUTTON), 0);
  ASSERT_TRUE(run->Close());
}

TEST(ProgramCapture, TheCheckedAdaptersOfTheSheetReachTheCapture) {
  CProgramRun run(L"capture-adapters");
  const std::wstring list = run.Folder() + L"\\adapters.txt";
  WriteText(list, "{a}\tFirst\t7\t0\n{b}\tSecond\t8\t1\n{c}\tNo address\t-\t0\n");
  run.SetEnvironment(L"TARVIK_PACKET_ADAPTERS", list);
  ASSERT_TRUE(run->Start()) << Joined(run->Lines());
  size_t mark = run->Mark();
  ::PostMessageW(run->Frame(), WM_COMMAND, ID_START_CAPTUE_BUTTON, 0);
  std::vector<std::string> lines;
  ConfirmSheet(run, mark, [&] {
    size_t asked = run->Mark();
    run->Ask(L"checklist 1009");
    lines = run->Since(asked, "checklist 1009 ");
  });
  EXPECT_EQ(lines, (std::vector<std::string>{"checklist 1009 0 1 7 First", "checklist 1009 1 1 8 Second",
                                             "checklist 1009 2 0 0 No address", "checklist 1009 end"}));
  ASSERT_TRUE(run->WaitFor("capture started", nullptr, mark)) << Joined(run->Since(mark));
  size_t asked = run->Mark();
  run->Ask(L"capture");
  EXPECT_EQ(run->Since(asked, "capture "),
            (std::vector<std::string>{"capture capturing 1 adapters 3", "capture adapter 7 1 0 {a}",
                                      "capture adapter 8 1 1 {b}", "capture adapter 0 0 0 "}));
  ASSERT_TRUE(run->Close());
}
