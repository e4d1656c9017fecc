// The report's rows from the pages: the file-system and registry pages' current record sets as
// the report's sections read them.
#include <gtest/gtest.h>

#include "activity_sections.h"
#include "page_fixture.h"

namespace {

TestEvent Row(uint32_t pid, uint32_t operation, const char* path, const char* summary = "") {
  TestEvent e;
  e.pid = pid;
  e.operation = operation;
  e.path = path;
  e.summary = summary;
  return e;
}

}  // namespace

TEST_F(PageTest, ReportRowsAreThePagesCurrentRecordsWithTheirPathsAndOperations) {
  CReportRows rows;
  EXPECT_FALSE(ReadReportPageRows(m_pDoc, ReportPage::kFileSystem, rows)) << "no page yet";
  EXPECT_TRUE(rows.empty());

  ASSERT_NE(MakeFileLog({Row(10, 17, "C:\\a.txt"), Row(11, 24, "C:\\b.txt"), Row(10, 27, "C:\\c.txt", "C:\\d.txt"),
                         Row(10, 24, "C:\\e.txt", "not asked for")}),
            nullptr);
  auto* pPage = MakePage<CFileSystemActivityView>();
  ASSERT_NE(pPage, nullptr);
  ASSERT_TRUE(ReadReportPageRows(m_pDoc, ReportPage::kFileSystem, rows));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_STREQ(rows[0].strPath, L"C:\\a.txt");
  EXPECT_EQ(rows[0].nOperation, 17);
  EXPECT_EQ(rows[1].nOperation, 24);
  EXPECT_STREQ(rows[2].strSummary, L"C:\\d.txt") << "a rename carries its new name";
  EXPECT_TRUE(rows[3].strSummary.IsEmpty());

  // After a selection in the tree the page shows that process's records, and so does the report.
  pPage->SetFilter(L"pid = 10");
  pPage->OnDocMessage(4, 0);
  ASSERT_TRUE(ReadReportPageRows(m_pDoc, ReportPage::kFileSystem, rows));
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_STREQ(rows[1].strPath, L"C:\\c.txt");

  EXPECT_FALSE(ReadReportPageRows(m_pDoc, ReportPage::kRegistry, rows)) << "no registry page";
  EXPECT_TRUE(rows.empty());
  EXPECT_FALSE(ReadReportPageRows(nullptr, ReportPage::kFileSystem, rows));
}
