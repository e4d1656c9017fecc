// The settings file in a temporary program folder, with the engine in the same file.
#include <gtest/gtest.h>

#include "model_support.h"
#include "qzn_engine.h"
#include "settings_file.h"

namespace {

// Gives each test its own temporary folder with a data folder inside, and COM running on the
// test's thread. The folder object is a member, so it is made before SetUp and outlives TearDown.
// Tests release their COM pointers in the body, since TearDown shuts COM down.
class SettingsFile : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    m_data = m_folder.Path() + L"data\\";
    ASSERT_TRUE(CreateDirectoryW(m_data.c_str(), nullptr));
    m_path = m_data + L"ProjectSettings.data";
  }
  void TearDown() override { CoUninitialize(); }

  // The caller owns the returned reference. ASSERT cannot be used in a function that returns a
  // value, so a failure is only recorded here and callers must check for null before going on.
  IQznGraphManager* NewEngine() {
    IQznGraphManager* graph = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_QznGraphManager, nullptr, CLSCTX_ALL, IID_IQznGraphManager,
                               reinterpret_cast<void**>(&graph)),
              S_OK)
        << "the engine is not registered in the prefix";
    return graph;
  }

  // Uses values that differ from the defaults, such as 42 against a buffer size of 10 and one
  // filter against none, so a load that changed nothing cannot pass as a round trip.
  static void Fill(CProjectSettings& settings) {
    settings.m_nLogBufferSize = 42;
    settings.m_strFtpServer = L"ftp.example.net";
    settings.m_strFtpPassword = L"pw";
    settings.AddLastReport(L"r.htm", L"C:\\r.htm");
    settings.AddFilter(FALSE, L"calc.exe")->m_dwFileMask = 5;
  }

  TempFolder m_folder{L"settings"};
  std::wstring m_data;
  std::wstring m_path;
};

// Uses a separate engine for saving, for loading through LoadSettingsFile and for reading the
// storage directly, so no result can come from state left in the engine that saved.
TEST_F(SettingsFile, RoundTripWithTheEngineStreamsBesideOurs) {
  IQznGraphManager* engine = NewEngine();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->SetGraphOption(3), S_OK);
  CProjectSettings saved;
  Fill(saved);
  ASSERT_TRUE(SaveSettingsFile(m_path.c_str(), saved, engine));
  engine->Release();
  EXPECT_FALSE(FileExists(m_path + L".new"));

  // Both the program's stream and the engine's are in the file.
  IStorage* storage = nullptr;
  ASSERT_EQ(StgOpenStorage(m_path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage), S_OK);
  IEnumSTATSTG* names = nullptr;
  ASSERT_EQ(storage->EnumElements(0, nullptr, 0, &names), S_OK);
  std::vector<std::wstring> streams;
  STATSTG stat;
  while (names->Next(1, &stat, nullptr) == S_OK) {
    streams.push_back(stat.pwcsName);
    CoTaskMemFree(stat.pwcsName);
  }
  names->Release();
  // The exclusive open must end here; while it lasts, LoadSettingsFile cannot open the file.
  storage->Release();
  EXPECT_NE(std::find(streams.begin(), streams.end(), L"ApplicationSettings"), streams.end());
  // One stream is the program's, so a second one must come from the engine.
  EXPECT_GE(streams.size(), 2u) << "the engine wrote no stream of its own";

  IQznGraphManager* other = NewEngine();
  ASSERT_NE(other, nullptr);
  CProjectSettings read;
  ASSERT_TRUE(LoadSettingsFile(m_path.c_str(), read, other));
  other->Release();
  EXPECT_EQ(read.m_nLogBufferSize, 42u);
  EXPECT_STREQ(read.m_strFtpServer, L"ftp.example.net");
  EXPECT_STREQ(read.m_strFtpPassword, L"pw");
  ASSERT_EQ(read.m_arrLastReports.size(), 1u);
  EXPECT_STREQ(read.m_arrLastReports[0]->m_strReportPath, L"C:\\r.htm");
  ASSERT_EQ(read.GetFilterCount(), 1);
  EXPECT_EQ(read.m_lstFilters[0]->m_bEnable, FALSE);
  EXPECT_EQ(read.m_lstFilters[0]->m_dwFileMask, 5u);

  // The engine's own stream reads back through the engine.
  IQznGraphManager* third = NewEngine();
  ASSERT_NE(third, nullptr);
  // Opens the storage directly, so that the engine's own result is checked and not just that of
  // LoadSettingsFile.
  ASSERT_EQ(StgOpenStorage(m_path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage), S_OK);
  EXPECT_EQ(third->LoadSettings(storage), S_OK);
  storage->Release();
  third->Release();
}

// The second save meets an existing file. Reading 2 tells the new content from the old value 1 and
// from the default 10.
TEST_F(SettingsFile, SaveReplacesTheOldFileAndWorksWithoutEngine) {
  CProjectSettings first;
  first.m_nLogBufferSize = 1;
  ASSERT_TRUE(SaveSettingsFile(m_path.c_str(), first, nullptr));
  CProjectSettings second;
  second.m_nLogBufferSize = 2;
  ASSERT_TRUE(SaveSettingsFile(m_path.c_str(), second, nullptr));
  CProjectSettings read;
  ASSERT_TRUE(LoadSettingsFile(m_path.c_str(), read, nullptr));
  EXPECT_EQ(read.m_nLogBufferSize, 2u);
  EXPECT_FALSE(FileExists(m_path + L".new"));
}

// Saving does not create the parent folder: it fails and leaves neither the folder nor a ".new"
// file. Loading from the same path fails too and leaves the settings object at its defaults.
TEST_F(SettingsFile, WithoutDataFolderNothingIsMadeAndDefaultsStay) {
  const std::wstring path = m_folder.Path() + L"missing\\ProjectSettings.data";
  CProjectSettings saved;
  Fill(saved);
  EXPECT_FALSE(SaveSettingsFile(path.c_str(), saved, nullptr));
  EXPECT_FALSE(FileExists(m_folder.Path() + L"missing"));
  EXPECT_FALSE(FileExists(path + L".new"));
  CProjectSettings read;
  EXPECT_FALSE(LoadSettingsFile(path.c_str(), read, nullptr));
  EXPECT_EQ(read.m_nLogBufferSize, 10u);
  EXPECT_EQ(read.GetFilterCount(), 0);
}

// The file is valid and holds 42, so reading 10 shows that the sharing conflict stopped the load
// before any value was taken over.
TEST_F(SettingsFile, FileHeldElsewhereGivesDefaults) {
  CProjectSettings saved;
  Fill(saved);
  ASSERT_TRUE(SaveSettingsFile(m_path.c_str(), saved, nullptr));
  IStorage* held = nullptr;
  ASSERT_EQ(StgOpenStorage(m_path.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &held), S_OK);
  CProjectSettings read;
  EXPECT_FALSE(LoadSettingsFile(m_path.c_str(), read, nullptr));
  EXPECT_EQ(read.m_nLogBufferSize, 10u);
  held->Release();
}

// A valid compound file without the program's stream counts as loaded: the result is TRUE and the
// defaults stay. This differs from a file that cannot be opened, where the result is FALSE.
TEST_F(SettingsFile, FileWithoutOurStreamStillFeedsTheEngineAndKeepsDefaults) {
  IStorage* storage = nullptr;
  ASSERT_EQ(StgCreateDocfile(m_path.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage), S_OK);
  storage->Release();
  CProjectSettings read;
  EXPECT_TRUE(LoadSettingsFile(m_path.c_str(), read, nullptr));
  EXPECT_EQ(read.m_nLogBufferSize, 10u);
}

// Saving goes through a file with ".new" added to the name. A folder of that name blocks it, so
// the save must fail without touching the existing file.
TEST_F(SettingsFile, BlockedNewFileKeepsTheOldFile) {
  CProjectSettings saved;
  Fill(saved);
  ASSERT_TRUE(SaveSettingsFile(m_path.c_str(), saved, nullptr));
  const Bytes before = ReadFileBytes(m_path);
  // Without this check, two failed reads that both gave no bytes would compare as equal below.
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(CreateDirectoryW((m_path + L".new").c_str(), nullptr));

  CProjectSettings changed;
  changed.m_nLogBufferSize = 99;
  EXPECT_FALSE(SaveSettingsFile(m_path.c_str(), changed, nullptr));
  // Compares all bytes, which also catches a rewrite that would still load with the same settings.
  EXPECT_EQ(ReadFileBytes(m_path), before);
  CProjectSettings read;
  ASSERT_TRUE(LoadSettingsFile(m_path.c_str(), read, nullptr));
  EXPECT_EQ(read.m_nLogBufferSize, 42u);
  RemoveDirectoryW((m_path + L".new").c_str());
}

}  // namespace
