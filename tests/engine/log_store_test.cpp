// The record store: a byte budget that holds, oldest records first out, never a lost record
// that fits.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "log_store.h"
#include "log_table.h"
#include "record_view.h"
#include "record_layout.h"

namespace {

std::vector<uint8_t> Payload(uint32_t length, uint32_t tag) {
  std::vector<uint8_t> bytes(length);
  for (uint32_t i = 0; i < length; ++i) bytes[i] = uint8_t(tag + i);
  if (length >= 4) std::memcpy(bytes.data(), &tag, 4);
  return bytes;
}

uint32_t TagOf(const LogStore& store, uint64_t seq) {
  uint32_t tag = 0xFFFFFFFF;
  store.Visit(seq, [&](const uint8_t* data, uint32_t length) {
    if (length >= 4) std::memcpy(&tag, data, 4);
  });
  return tag;
}

// Bytes a record takes of the budget: its payload and its length word.
uint32_t Cost(uint32_t length) { return length + 4; }

struct RingCase {
  uint32_t budget;
  uint32_t length;   // every record the same size
  uint32_t appends;
};

TEST(LogStore, BudgetHoldsAndOldestGoFirst) {
  const RingCase cases[] = {
      {1000, 96, 50},   // whole records fit: 10 at a time
      {1000, 97, 50},   // the ring's end leaves a gap before it wraps
      {4096, 13, 1000}, // odd lengths, many wraps
      {100, 96, 3},     // exactly one record fits
      {64 * 1024 + 7, 1000, 500},
  };
  for (const RingCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "budget " << c.budget << " length " << c.length);
    LogStore store(c.budget);
    for (uint32_t n = 0; n < c.appends; ++n) {
      ASSERT_TRUE(store.Append(Payload(c.length, n).data(), c.length));
      ASSERT_LE(uint64_t(store.Count()) * Cost(c.length), c.budget);
      ASSERT_EQ(store.EndSeq(), n + 1);
      // The newest record is always there, and the held ones are the newest in order.
      ASSERT_EQ(TagOf(store, n), n);
      ASSERT_EQ(TagOf(store, store.FirstSeq()), uint32_t(store.FirstSeq()));
    }
    // Dropping happens only when needed: at most the gap at the ring's end and the gap before
    // the oldest record are unused, each smaller than one record.
    EXPECT_GE(store.Count() + 2, c.budget / Cost(c.length));
    EXPECT_EQ(TagOf(store, store.FirstSeq() - 1), 0xFFFFFFFFu) << "a dropped record still reads";
  }
}

TEST(LogStore, RecordLargerThanBudgetIsRefusedAndLosesNothing) {
  LogStore store(256);
  ASSERT_TRUE(store.Append(Payload(100, 7).data(), 100));
  EXPECT_FALSE(store.Append(Payload(253, 8).data(), 253));
  EXPECT_FALSE(store.Append(Payload(1, 9).data(), 0));
  EXPECT_EQ(store.Count(), 1u);
  EXPECT_EQ(TagOf(store, 0), 7u);
  EXPECT_TRUE(store.Append(Payload(252, 10).data(), 252)) << "a record of exactly the budget fits";
  EXPECT_EQ(store.Count(), 1u);
  EXPECT_EQ(TagOf(store, 1), 10u) << "refused records take no sequence number";
}

TEST(LogStore, ShrinkingBudgetKeepsTheNewest) {
  LogStore store(10000);
  for (uint32_t n = 0; n < 50; ++n) store.Append(Payload(96, n).data(), 96);
  store.SetBudget(1000);
  EXPECT_EQ(store.Count(), 10u);
  EXPECT_EQ(store.FirstSeq(), 40u);
  EXPECT_EQ(store.EndSeq(), 50u);
  for (uint64_t s = 40; s < 50; ++s) EXPECT_EQ(TagOf(store, s), uint32_t(s));
  EXPECT_FALSE(store.SetBudget(0xFFFFFF00u)) << "no 32-bit process has that much room";
  EXPECT_EQ(store.Budget(), 1000u);
  EXPECT_EQ(store.Count(), 10u) << "a budget that cannot be had loses nothing";
  EXPECT_TRUE(store.SetBudget(20000));
  EXPECT_EQ(store.Count(), 10u) << "growing keeps everything";
  store.Append(Payload(96, 50).data(), 96);
  EXPECT_EQ(TagOf(store, 50), 50u);
  EXPECT_EQ(TagOf(store, 40), 40u);
}

TEST(LogStore, ClearEmptiesButSequenceGoesOn) {
  LogStore store(1000);
  for (uint32_t n = 0; n < 5; ++n) store.Append(Payload(10, n).data(), 10);
  store.Clear();
  EXPECT_EQ(store.Count(), 0u);
  EXPECT_EQ(store.FirstSeq(), 5u);
  store.Append(Payload(10, 5).data(), 10);
  EXPECT_EQ(TagOf(store, 5), 5u);
}

// Two module workers append while the user-interface thread counts and reads cells; the
// reader must only ever see whole records of the right pid, and nothing may be lost.
TEST(LogTableThreads, TwoWritersAndAReader) {
  constexpr uint32_t kPerWriter = 4000;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    auto log = std::make_shared<LogTable>(1, L"Registry Activity", 64 * 1024 * 1024, 10);
    DeclareFields(*log, RegistryActivityFields());
    RecordView all(log), first(log);
    ASSERT_TRUE(first.SetFilter(L"pid = 100"));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};

    std::thread reader([&] {
      uint32_t last = 0;
      while (!done.load()) {
        uint32_t n = all.Count();
        if (n < last) ++bad;
        last = n;
        if (n > 0) {
          std::wstring path = all.Text(n - 1, 4);
          if (path != L"HKLM\\Software\\One" && path != L"HKLM\\Software\\Two") ++bad;
        }
        uint32_t m = first.Count();
        if (m > 0 && first.Text(m - 1, 2) != L"100") ++bad;
      }
    });
    auto writer = [&](uint32_t pid, const char* path) {
      auto bytes = RegistryRecord(pid, path);
      for (uint32_t i = 0; i < kPerWriter; ++i) log->Append(bytes.data(), uint32_t(bytes.size()));
    };
    std::thread w1(writer, 100, "HKLM\\Software\\One");
    std::thread w2(writer, 200, "HKLM\\Software\\Two");
    w1.join();
    w2.join();
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(all.Count(), 2 * kPerWriter);
    EXPECT_EQ(first.Count(), kPerWriter);
  }
}

// The same while the ring is full, so that every append drops the oldest records under the
// readers: a row that goes while it is read may read empty, but never as another record or as a
// torn one, and the filtered rows end up exactly the held records of their pid.
TEST(LogTableThreads, TwoWritersAndReadersOverAFullRing) {
  constexpr uint32_t kPerWriter = 20000;
  const char* const kOne = "HKLM\\Software\\One";
  const char* const kTwo = "HKLM\\Software\\Two\\with a longer path, so the ring wraps unevenly";
  const uint32_t budget = 64 * 1024 + 333;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    auto log = std::make_shared<LogTable>(1, L"Registry Activity", budget, 10);
    DeclareFields(*log, RegistryActivityFields());
    RecordView all(log), first(log);
    ASSERT_TRUE(first.SetFilter(L"pid = 100"));
    std::atomic<bool> done{false};
    std::atomic<int> bad{0}, badFiltered{0};
    const std::wstring one = L"HKLM\\Software\\One";
    const std::wstring two = L"HKLM\\Software\\Two\\with a longer path, so the ring wraps unevenly";

    std::thread reader([&] {
      while (!done.load()) {
        uint32_t n = all.Count();
        // Rows of an unfiltered set are positions from the oldest record: each cell is read
        // on its own, so only whole values of some record can be asked of it.
        for (uint32_t row : {0u, n / 2, n ? n - 1 : 0}) {
          std::wstring path = all.Text(row, 4);
          if (!path.empty() && path != one && path != two) ++bad;
          std::wstring pid = all.Text(row, 2);
          if (!pid.empty() && pid != L"100" && pid != L"200") ++bad;
        }
        uint32_t m = first.Count();
        for (uint32_t row : {0u, m ? m - 1 : 0}) {
          std::wstring path = first.Text(row, 4);
          if (!path.empty() && path != one) ++badFiltered;
        }
      }
    });
    auto writer = [&](uint32_t pid, const char* path) {
      auto bytes = RegistryRecord(pid, path);
      for (uint32_t i = 0; i < kPerWriter; ++i) log->Append(bytes.data(), uint32_t(bytes.size()));
    };
    std::thread w1(writer, 100, kOne);
    std::thread w2(writer, 200, kTwo);
    w1.join();
    w2.join();
    done = true;
    reader.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(badFiltered.load(), 0) << "a filtered row read another pid's record";

    const uint32_t held = all.Count();
    ASSERT_GT(held, 0u);
    EXPECT_EQ(log->Store().EndSeq(), 2 * kPerWriter) << "every append was taken";
    uint64_t bytes = 0;
    uint32_t ones = 0;
    for (uint32_t row = 0; row < held; ++row) {
      std::wstring path = all.Text(row, 4);
      ASSERT_TRUE(path == one || path == two) << "row " << row;
      if (path == one) ++ones;
      bytes += RegistryRecord(path == one ? 100 : 200, path == one ? kOne : kTwo).size() + 4;
    }
    EXPECT_LE(bytes, budget) << "the ring bound holds";
    EXPECT_EQ(first.Count(), ones);
  }
}

}  // namespace
