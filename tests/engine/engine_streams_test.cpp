// The engine's own streams: logs, statistics and host names come back as saved, and a damaged
// stream is refused without harm.
#include <gtest/gtest.h>

#include "byte_stream.h"
#include "dns_table.h"
#include "log_collection.h"
#include "record_layout.h"
#include "record_view.h"
#include "stat_store.h"

namespace {

void Fill(LogCollection& logs) {
  auto registry = logs.Create(L"Registry Activity", 1 << 20, 10);
  DeclareFields(*registry, RegistryActivityFields());
  for (uint32_t i = 0; i < 100; ++i) {
    auto bytes = RegistryRecord(i % 3, "HKLM\\Key" + std::to_string(i));
    registry->Append(bytes.data(), uint32_t(bytes.size()));
  }
  auto process = logs.Create(L"Process && Thread Activity", 1 << 20, 9);
  DeclareFields(*process, ProcessActivityFields());
}

TEST(EngineStreams, LogsRoundTripIntoTheExistingLogs) {
  LogCollection saved;
  Fill(saved);
  ByteWriter out;
  saved.Save(out);

  // The opening side already has the modules' logs (declared, empty) and some old data.
  LogCollection opened;
  auto process = opened.Create(L"Process && Thread Activity", 1 << 20, 9);
  DeclareFields(*process, ProcessActivityFields());
  auto registry = opened.Create(L"Registry Activity", 1 << 20, 10);
  DeclareFields(*registry, RegistryActivityFields());
  auto old = RegistryRecord(999, "old");
  registry->Append(old.data(), uint32_t(old.size()));

  ByteReader in(out.Bytes().data(), out.Bytes().size());
  ASSERT_TRUE(opened.Load(in));
  ASSERT_EQ(opened.All().size(), 2u) << "saved logs land in the logs of the same type and name";
  RecordView view(registry);
  ASSERT_EQ(view.Count(), 100u);
  EXPECT_EQ(view.Text(0, 4), L"HKLM\\Key0");
  EXPECT_EQ(view.Text(99, 4), L"HKLM\\Key99");
  ASSERT_TRUE(view.SetFilter(L"pid = 2"));
  EXPECT_EQ(view.Count(), 33u);
  EXPECT_EQ(process->Store().Count(), 0u);
}

TEST(EngineStreams, MissingLogIsMadeFromTheStream) {
  LogCollection saved;
  Fill(saved);
  ByteWriter out;
  saved.Save(out);
  LogCollection opened;
  ByteReader in(out.Bytes().data(), out.Bytes().size());
  ASSERT_TRUE(opened.Load(in));
  auto registry = opened.ByType(10);
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->Name(), L"Registry Activity");
  EXPECT_EQ(registry->IndexOf(L"path"), 4);
  EXPECT_EQ(RecordView(registry).Text(5, 4), L"HKLM\\Key5");
}

TEST(EngineStreams, DamagedLogStreamIsRefusedSafely) {
  LogCollection saved;
  Fill(saved);
  ByteWriter out;
  saved.Save(out);
  const auto& bytes = out.Bytes();
  const size_t cuts[] = {0, 3, 4, 8, 40, bytes.size() / 2, bytes.size() - 1};
  for (size_t cut : cuts) {
    SCOPED_TRACE(testing::Message() << "cut at " << cut);
    LogCollection opened;
    ByteReader in(bytes.data(), cut);
    EXPECT_FALSE(opened.Load(in));
  }
  // A record count far beyond what the stream holds.
  ByteWriter lying;
  lying.U32(1);
  lying.U32(1);
  lying.U32(10);
  lying.Text(L"x");
  lying.U32(100);
  lying.U32(1);
  lying.U32(0);
  lying.U32(0xFFFFFFF0u);
  LogCollection opened;
  ByteReader in(lying.Bytes().data(), lying.Bytes().size());
  EXPECT_FALSE(opened.Load(in));
  ByteWriter wrongVersion;
  wrongVersion.U32(2);
  ByteReader in2(wrongVersion.Bytes().data(), wrongVersion.Bytes().size());
  EXPECT_FALSE(opened.Load(in2));
}

TEST(EngineStreams, StatisticsAndHostNamesRoundTrip) {
  StatStore stats;
  auto group = stats.AddGroup(stats.Create(L"tarvik", L""), L"tarvik.file", L"");
  stats.AddChild(group, L"tarvik.file.filecreated", L"File Created")->Set(12);
  stats.AddChild(group, L"tarvik.file.fileopened", L"File Opened")->Set(0x123456789LL);
  DnsTable dns;
  dns.Set(0x0100A8C0, L"router.local");
  ByteWriter out;
  stats.Save(out);
  dns.Save(out);

  // Opening: the counter exists already (a module made it) and keeps its identity.
  StatStore opened;
  auto mine = opened.AddChild(opened.AddGroup(opened.Create(L"tarvik", L""), L"tarvik.file", L""),
                              L"tarvik.file.filecreated", L"File Created");
  DnsTable openedDns;
  ByteReader in(out.Bytes().data(), out.Bytes().size());
  ASSERT_TRUE(opened.Load(in));
  ASSERT_TRUE(openedDns.Load(in));
  EXPECT_EQ(mine->Value(), 12);
  EXPECT_EQ(opened.FindCounter(L"tarvik.file.fileopened")->Value(), 0x123456789LL);
  std::wstring name;
  ASSERT_TRUE(openedDns.Lookup(0x0100A8C0, &name));
  EXPECT_EQ(name, L"router.local");
  EXPECT_FALSE(openedDns.Lookup(0x0200A8C0, &name));

  for (size_t cut = 0; cut + 1 < out.Bytes().size(); cut += 7) {
    StatStore damaged;
    ByteReader short_in(out.Bytes().data(), cut);
    damaged.Load(short_in);  // must not crash or hang whatever it returns
  }
}

// A text's unit count is checked against what the stream still holds before anything is made
// of it: in a 32-bit process the counts below wrap to a byte count of 0 or 2 and would otherwise
// ask for a string of two billion units.
TEST(EngineStreams, DamagedTextCountsAreRefused) {
  const uint32_t counts[] = {0x80000000u, 0x80000001u, 0xFFFFFFFFu, 3};
  for (uint32_t units : counts) {
    SCOPED_TRACE(testing::Message() << "units " << units);
    auto stream = [&](std::initializer_list<uint32_t> before) {
      ByteWriter out;
      for (uint32_t word : before) out.U32(word);
      out.U32(units);
      out.U16(L'x');  // fewer bytes than any of the counts asks for
      return out;
    };
    {
      ByteWriter logs = stream({1, 1, 10});  // version, one log, its type, then its name
      ByteReader in(logs.Bytes().data(), logs.Bytes().size());
      LogCollection opened;
      EXPECT_FALSE(opened.Load(in));
      EXPECT_TRUE(opened.All().empty());
    }
    {
      ByteWriter stats = stream({1, 1});  // version, one statistics, then its name
      ByteReader in(stats.Bytes().data(), stats.Bytes().size());
      StatStore opened;
      EXPECT_FALSE(opened.Load(in));
      EXPECT_EQ(opened.Find(L"x"), nullptr);
    }
    {
      ByteWriter names = stream({1, 1, 0x0100A8C0});  // version, one entry, its address
      ByteReader in(names.Bytes().data(), names.Bytes().size());
      DnsTable opened;
      EXPECT_FALSE(opened.Load(in));
      std::wstring name;
      EXPECT_FALSE(opened.Lookup(0x0100A8C0, &name));
    }
  }
}

}  // namespace
