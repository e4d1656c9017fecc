// Damaged project streams: garbage counts, deep nesting, bad strings, every cut of a good stream
// and a seeded run of mutations. None may crash or run away; what can be read is kept.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model_support.h"
#include "project_test_support.h"
#include "tarvik_doc.h"

namespace {

std::wstring W(const CString& s) { return std::wstring(s.GetString(), s.GetLength()); }

Bytes GoldenStream() {
  CTarvikDoc doc;
  FillGoldenDocument(doc);
  IStream* stream = NewMemoryStream();
  doc.WriteProjectData(stream);
  Bytes bytes = StreamBytes(stream);
  stream->Release();
  return bytes;
}

BOOL ReadBytes(CTarvikDoc& doc, const Bytes& bytes) {
  IStream* stream = StreamOf(bytes);
  const BOOL ok = doc.ReadProjectData(stream);
  stream->Release();
  return ok;
}

int Depth(const CProcessInfo* p) {
  int depth = 1;
  while (!p->m_lstChildren.empty()) {
    p = p->m_lstChildren[0];
    ++depth;
  }
  return depth;
}

// The start of a process record up to and including its child count: every field present, all
// strings null, a version record of another version (4 bytes).
void PutRecordHead(Bytes& out, DWORD pid, DWORD children) {
  PutU32(out, 1);
  PutU32(out, 0);  // image name
  for (int i = 0; i < 8; ++i) PutU32(out, i == 0 ? pid : 0);
  for (int i = 0; i < 3; ++i) PutU32(out, 0);  // path, command line, user
  for (int i = 0; i < 3; ++i) PutU32(out, 0);
  PutU32(out, 0);  // application type
  for (int i = 0; i < 6; ++i) PutU64(out, 0);
  PutF64(out, 0);
  PutU32(out, 0);
  PutF64(out, 0);
  PutU32(out, 0);
  PutU64(out, 0);
  PutU64(out, 0);
  PutU32(out, 0x20);
  PutU32(out, 0);
  PutU32(out, 0);  // version record of version 0
  for (int i = 0; i < 10; ++i) PutU32(out, 0);
  PutU32(out, 0);  // privileges
  for (int i = 0; i < 3; ++i) PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, children);
}

TEST(ProjectDamage, GarbageCountsAreCutToTheStream) {
  // Each count in turn is 0xFFFFFFFF, in a stream that holds a few bytes more.
  struct Case {
    const char* name;
    Bytes bytes;
  };
  Bytes modules, roots, topTen, privileges, findings, names;
  PutU32(modules, 1);
  PutU32(modules, 0xFFFFFFFF);
  modules.resize(modules.size() + 64, 0);
  PutU32(roots, 1);
  PutU32(roots, 0);
  PutU32(roots, 0xFFFFFFFF);
  roots.resize(roots.size() + 64, 0);
  PutU32(topTen, 1);
  PutU32(topTen, 0);
  PutU32(topTen, 0);
  PutU32(topTen, 0xFFFFFFFF);
  topTen.resize(topTen.size() + 64, 0xEE);
  for (Bytes* b : {&privileges, &findings, &names}) {
    PutU32(*b, 1);
    PutU32(*b, 0);
    PutU32(*b, 1);
  }
  // A record whose privilege count is garbage.
  Bytes head;
  PutRecordHead(head, 7, 0);
  Bytes priv(head.begin(), head.end() - 24);  // up to the privilege count
  PutU32(priv, 0xFFFFFFFF);
  priv.resize(priv.size() + 400, 0);
  privileges.insert(privileges.end(), priv.begin(), priv.end());
  Bytes find = head;
  PutU32(find, 0xFFFFFFFF);
  find.resize(find.size() + 400, 0);
  findings.insert(findings.end(), find.begin(), find.end());
  Bytes name = head;
  PutU32(name, 0);  // findings
  PutU32(name, 0xFFFFFFFF);
  name.resize(name.size() + 400, 0);
  names.insert(names.end(), name.begin(), name.end());
  const Case cases[] = {
      {"modules", modules}, {"roots", roots},       {"top ten", topTen},
      {"privileges", privileges}, {"findings", findings}, {"module names", names},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTarvikDoc doc;
    EXPECT_TRUE(ReadBytes(doc, c.bytes));
    // Nothing holds more entries than the stream had room for.
    EXPECT_LE(doc.m_lstModules.size(), c.bytes.size() / 4);
    EXPECT_LE(doc.m_lstRootProcesses.size(), c.bytes.size() / 4);
    for (const CProcessInfo* p : doc.m_lstRootProcesses) {
      EXPECT_LE(p->m_arrPrivileges.size(), c.bytes.size() / 4);
      EXPECT_LE(p->m_arrFindings.size(), c.bytes.size() / 4);
    }
  }
}

TEST(ProjectDamage, DeepNestingStopsAt256Levels) {
  const int levels = 100000;
  Bytes bytes;
  PutU32(bytes, 1);
  PutU32(bytes, 0);  // modules
  PutU32(bytes, 1);  // one root
  bytes.reserve(static_cast<size_t>(levels) * 240 + 64);
  for (int i = 0; i < levels; ++i) PutRecordHead(bytes, static_cast<DWORD>(i + 1), i + 1 < levels ? 1 : 0);
  CTarvikDoc doc;
  EXPECT_TRUE(ReadBytes(doc, bytes));
  ASSERT_EQ(doc.m_lstRootProcesses.size(), 1u);
  EXPECT_EQ(Depth(doc.m_lstRootProcesses[0]), 256);
  EXPECT_EQ(doc.FindProcessByPid(256)->m_dwProcessId, 256u);
  EXPECT_EQ(doc.FindProcessByPid(257), nullptr);
}

TEST(ProjectDamage, RefusedStringsReadAsEmptyFromTheirCount) {
  // A process whose image name count is refused: the name is empty and its count is read again
  // as the process id; the rest of the record then follows from there.
  struct Case {
    const char* name;
    uint32_t count;
  };
  const Case cases[] = {{"count 1", 1}, {"odd count", 7}, {"too large", 1048577}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes;
    PutU32(bytes, 1);
    PutU32(bytes, 0);
    PutU32(bytes, 1);
    PutU32(bytes, 1);  // record version
    PutU32(bytes, c.count);
    bytes.resize(bytes.size() + 300, 0);
    CTarvikDoc doc;
    EXPECT_TRUE(ReadBytes(doc, bytes));
    ASSERT_EQ(doc.m_lstRootProcesses.size(), 1u);
    EXPECT_EQ(W(doc.m_lstRootProcesses[0]->m_strImageName), L"");
    EXPECT_EQ(doc.m_lstRootProcesses[0]->m_dwProcessId, c.count);
  }
  // A count of 0 is an empty string and moves on.
  Bytes zero;
  PutU32(zero, 1);
  PutU32(zero, 0);
  PutU32(zero, 1);
  PutU32(zero, 1);
  PutU32(zero, 0);
  PutU32(zero, 42);
  CTarvikDoc doc;
  EXPECT_TRUE(ReadBytes(doc, zero));
  ASSERT_EQ(doc.m_lstRootProcesses.size(), 1u);
  EXPECT_EQ(doc.m_lstRootProcesses[0]->m_dwProcessId, 42u);
}

TEST(ProjectDamage, EveryCutOfTheGoldenStream) {
  const Bytes golden = GoldenStream();
  for (size_t cut = 0; cut < golden.size(); ++cut) {
    SCOPED_TRACE(cut);
    CTarvikDoc doc;
    const Bytes part(golden.begin(), golden.begin() + static_cast<long>(cut));
    EXPECT_EQ(ReadBytes(doc, part), cut >= 4);
    EXPECT_LE(doc.m_lstRootProcesses.size(), 1u);
    EXPECT_LE(doc.m_lstModules.size(), 2u);
  }
  CTarvikDoc whole;
  EXPECT_TRUE(ReadBytes(whole, golden));
  ASSERT_EQ(whole.m_lstRootProcesses.size(), 1u);
  EXPECT_EQ(whole.m_nCaptureDuration, 3600u);
}

TEST(ProjectDamage, SeededMutations) {
  const Bytes golden = GoldenStream();
  std::mt19937 random(20270102);
  for (int round = 0; round < 3000; ++round) {
    Bytes bytes = golden;
    const int kind = round % 3;
    if (kind == 0) {  // bit flips
      const int flips = 1 + static_cast<int>(random() % 8);
      for (int i = 0; i < flips; ++i) bytes[random() % bytes.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
    } else if (kind == 1) {  // a cut somewhere, and a flip before it
      bytes.resize(random() % bytes.size());
      if (!bytes.empty()) bytes[random() % bytes.size()] ^= 0x80;
    } else {  // an aligned word becomes a large count
      const size_t at = (random() % (bytes.size() / 4)) * 4;
      const uint32_t values[] = {0xFFFFFFFF, 0x7FFFFFFF, 0x10000, 0x100001, 1000};
      const uint32_t value = values[random() % 5];
      memcpy(bytes.data() + at, &value, 4);
    }
    SCOPED_TRACE(round);
    CTarvikDoc doc;
    ReadBytes(doc, bytes);
    EXPECT_LE(doc.m_lstModules.size() + doc.m_lstRootProcesses.size(), bytes.size() / 4);
  }
}

}  // namespace
