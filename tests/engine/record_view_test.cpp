// Record sets: "pid = N" filters, rows that follow the log, row marks.
#include <gtest/gtest.h>

#include "record_layout.h"
#include "record_view.h"

namespace {

// The budget is a parameter so that a test can make the log small enough to drop records.
std::shared_ptr<LogTable> RegistryLog(uint32_t budget = 1 << 20) {
  auto log = std::make_shared<LogTable>(3, L"Registry Activity", budget, 10);
  DeclareFields(*log, RegistryActivityFields());
  return log;
}

// A failing ASSERT here returns from this helper only; the calling test goes on.
void Add(LogTable& log, uint32_t pid, const std::string& path = "k") {
  auto bytes = RegistryRecord(pid, path);
  ASSERT_TRUE(log.Append(bytes.data(), uint32_t(bytes.size())));
}

TEST(RecordFilter, Syntax) {
  struct Case {
    const wchar_t* text;
    bool ok;
    bool any;
    int64_t value;
  };
  // Blank text is a valid filter that matches any record, while an operator without a field or a
  // value is refused. The last number has 23 digits and cannot fit the int64_t value, so it must
  // be refused too and not cut short.
  const Case cases[] = {
      {L"", true, true, 0},          {L"   ", true, true, 0},
      {L"pid = 1234", true, false, 1234}, {L"pid=7", true, false, 7},
      {L"  pid   =  0 ", true, false, 0},  {L"pid = -3", true, false, -3},
      {L"pid =", false, false, 0},    {L"pid 12", false, false, 0},
      {L"= 12", false, false, 0},     {L"pid = 12x", false, false, 0},
      {L"pid = 99999999999999999999999", false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
    RecordFilter f;
    ASSERT_EQ(ParseRecordFilter(c.text, &f), c.ok);
    // After a refusal the contents of f are left unchecked.
    if (!c.ok) continue;
    EXPECT_EQ(f.any, c.any);
    if (!c.any) {
      EXPECT_EQ(f.field, L"pid");
      EXPECT_EQ(f.value, c.value);
    }
  }
}

TEST(RecordView, PidFilterCountsMatchingRecordsAsTheyArrive) {
  auto log = RegistryLog();
  RecordView all(log), one(log), none(log);
  ASSERT_TRUE(one.SetFilter(L"pid = 20"));
  ASSERT_TRUE(none.SetFilter(L"pid = 99"));
  const uint32_t pids[] = {10, 20, 20, 30, 20, 10};
  uint32_t want = 0;
  for (uint32_t pid : pids) {
    Add(*log, pid, "path" + std::to_string(pid));
    if (pid == 20) ++want;
    // Counting after each append makes the view extend a count it already has. The expected run is
    // 0, 1, 2, 2, 3, 3.
    EXPECT_EQ(one.Count(), want);
  }
  EXPECT_EQ(all.Count(), 6u);
  EXPECT_EQ(none.Count(), 0u);
  for (uint32_t row = 0; row < one.Count(); ++row) EXPECT_EQ(one.Text(row, 4), L"path20");
  EXPECT_EQ(one.Text(3, 4), L"") << "a row past the end reads empty";
  // No Count call comes between this append and the read, so Text itself has to notice the new
  // record.
  Add(*log, 20, "late");
  EXPECT_EQ(one.Text(3, 4), L"late") << "a row that arrived after the last count reads";

  // A new filter starts over on the same log.
  ASSERT_TRUE(one.SetFilter(L"pid = 10"));
  // Pid 10 came first and fifth after it, thus two rows. The empty filter below shows the six
  // records of the loop plus the late one.
  EXPECT_EQ(one.Count(), 2u);
  ASSERT_TRUE(one.SetFilter(L""));
  EXPECT_EQ(one.Count(), 7u);
  EXPECT_FALSE(one.SetFilter(L"nosuchfield = 1")) << "a filter on a missing field is refused";
  EXPECT_FALSE(one.SetFilter(L"pid ~ 1"));
  EXPECT_EQ(one.FilterText(), L"") << "a refused filter keeps the previous one";
}

TEST(RecordView, RowsFollowDroppedRecords) {
  auto bytes = RegistryRecord(1, "p0");  // every record below has this size
  // The budget is reckoned as the record's bytes plus four. Room for four such records means that
  // appending six drops p0 and p1 and leaves p2 to p5. Even numbers have pid 1, so the filtered
  // rows must move on to p2 and p4.
  const uint32_t cost = uint32_t(bytes.size()) + 4;
  auto log = RegistryLog(cost * 4);
  RecordView filtered(log), all(log);
  ASSERT_TRUE(filtered.SetFilter(L"pid = 1"));
  for (int i = 0; i < 6; ++i) Add(*log, i % 2 ? 2 : 1, "p" + std::to_string(i));
  EXPECT_EQ(all.Count(), 4u);
  EXPECT_EQ(all.Text(0, 4), L"p2");
  EXPECT_EQ(filtered.Count(), 2u);
  EXPECT_EQ(filtered.Text(0, 4), L"p2");
  EXPECT_EQ(filtered.Text(1, 4), L"p4");
}

TEST(RecordView, MarksSetToggleClear) {
  auto log = RegistryLog();
  for (int i = 0; i < 5; ++i) Add(*log, 7);
  RecordView view(log);
  ASSERT_EQ(view.Count(), 5u);
  // Row 1 is set directly and row 2 toggled once, so both end as 1; row 3 is toggled twice and
  // returns to 0.
  view.SetMark(1, 1);
  view.ToggleMark(2);
  view.ToggleMark(3);
  view.ToggleMark(3);
  view.SetMark(9, 1);  // no such row: nothing happens
  const long want[] = {0, 1, 1, 0, 0};
  for (uint32_t row = 0; row < 5; ++row) EXPECT_EQ(view.Mark(row), want[row]) << "row " << row;
  view.ClearMarks();
  for (uint32_t row = 0; row < 5; ++row) EXPECT_EQ(view.Mark(row), 0) << "row " << row;
}

}  // namespace
