/*
 * Checks a growable byte buffer by replaying small scripts and comparing position, size and
 * capacity after each step. The script table holds the expected states, and one test runs each
 * script on a fresh buffer built with that script's grow step. The other tests cover what the
 * table can't express: the bytes themselves, memory supplied by the caller, handing the block
 * over, and sizes too large to satisfy.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "byte_buffer.h"

namespace {

// One step of a script run against a fresh buffer, with what the buffer must show after it.
struct Step {
  enum Op { kWrite, kSetSize, kSeek, kRead } op;
  ptrdiff_t arg;   // bytes to write/read, size, or seek offset
  int origin;      // for kSeek
  int result;      // Write: block moved; SetSize/Seek: success (1/0); -1 not checked
  // For kRead the position also fixes the expected byte count, since the runner subtracts the
  // position before the read from this one.
  size_t position, size, capacity;
};

// Unused slots in steps are zero, which reads as a kWrite of nothing, so count must match the
// steps listed.
struct Script {
  const char* name;
  // Capacity is rounded up to a multiple of this: 25 bytes with step 10 give 30. Zero means the
  // buffer can't grow.
  size_t growStep;
  Step steps[6];
  int count;
};

// In the script that seeks past the end, size 4 plus offset 10 puts the position at 14 and the
// capacity at 16, while the size stays 4 until two bytes are written. In "seek origins", -9 from
// the end of 8 would land on -1, so it is refused and the position stays at 7.
const Script kScripts[] = {
    {"small writes stay in one step", 16,
     {{Step::kWrite, 5, 0, 1, 5, 5, 16}, {Step::kWrite, 11, 0, 0, 16, 16, 16},
      {Step::kWrite, 1, 0, -1, 17, 17, 32}}, 3},
    {"a large write grows by whole steps", 10,
     {{Step::kWrite, 25, 0, 1, 25, 25, 30}}, 1},
    {"set size grows and clamps the position", 8,
     {{Step::kWrite, 6, 0, 1, 6, 6, 8}, {Step::kSetSize, 2, 0, 1, 2, 2, 8},
      {Step::kSetSize, 20, 0, 1, 2, 20, 24}}, 3},
    {"seek past the end grows capacity, not size", 8,
     {{Step::kWrite, 4, 0, 1, 4, 4, 8}, {Step::kSeek, 10, 2, 1, 14, 4, 16},
      {Step::kWrite, 2, 0, 0, 16, 16, 16}}, 3},
    {"seek origins", 8,
     {{Step::kWrite, 8, 0, 1, 8, 8, 8}, {Step::kSeek, 2, 0, 1, 2, 8, 8},
      {Step::kSeek, 3, 1, 1, 5, 8, 8}, {Step::kSeek, -1, 2, 1, 7, 8, 8},
      {Step::kSeek, -9, 2, 0, 7, 8, 8}, {Step::kSeek, 0, 7, 0, 7, 8, 8}}, 6},
    {"read stops at the size", 8,
     {{Step::kWrite, 6, 0, 1, 6, 6, 8}, {Step::kSeek, 4, 0, 1, 4, 6, 8},
      {Step::kRead, 10, 0, 0, 6, 6, 8}, {Step::kRead, 10, 0, 0, 6, 6, 8}}, 4},
    {"no grow step cannot grow", 0,
     {{Step::kWrite, 1, 0, 0, 0, 0, 0}, {Step::kSetSize, 4, 0, 0, 0, 0, 0},
      {Step::kSetSize, 0, 0, 1, 0, 0, 0}}, 3},
};

TEST(ByteBuffer, Scripts) {
  uint8_t source[64];
  // No source byte is zero, so copied data can't be mistaken for zeroed memory.
  for (int i = 0; i < 64; ++i) source[i] = uint8_t(i + 1);
  for (const Script& s : kScripts) {
    SCOPED_TRACE(s.name);
    CByteBuffer buf(s.growStep);
    for (int i = 0; i < s.count; ++i) {
      const Step& st = s.steps[i];
      SCOPED_TRACE(testing::Message() << "step " << i);
      switch (st.op) {
        case Step::kWrite: {
          bool moved = buf.Write(source, size_t(st.arg));
          // With -1 the answer is left open, because growing a block may or may not move it.
          if (st.result >= 0) {
            EXPECT_EQ(moved, st.result == 1);
          }
          break;
        }
        case Step::kSetSize: EXPECT_EQ(buf.SetSize(size_t(st.arg)), st.result == 1); break;
        case Step::kSeek: EXPECT_EQ(buf.Seek(st.arg, st.origin), st.result == 1); break;
        case Step::kRead: {
          uint8_t out[64];
          // A read of 10 from position 4 with size 6 must give 2 bytes, and the next one 0.
          size_t before = buf.Position();
          size_t got = buf.Read(out, size_t(st.arg));
          EXPECT_EQ(got, st.position - before);
          if (got) {
            EXPECT_EQ(memcmp(out, buf.Data() + before, got), 0);
          }
          break;
        }
      }
      // These run after refused steps too, which proves that a failure leaves the state alone.
      EXPECT_EQ(buf.Position(), st.position);
      EXPECT_EQ(buf.Size(), st.size);
      EXPECT_EQ(buf.Capacity(), st.capacity);
    }
  }
}

TEST(ByteBuffer, WriteKeepsBytesAcrossGrowthAndZeroesGaps) {
  CByteBuffer buf(4);
  buf.Write("abc", 3);
  // Three past the end of 3 bytes is position 6, so bytes 3 to 5 are a gap that must read as zero.
  buf.Seek(3, 2);
  buf.Write("xyz", 3);
  ASSERT_EQ(buf.Size(), 9u);
  EXPECT_EQ(memcmp(buf.Data(), "abc\0\0\0xyz", 9), 0);
}

TEST(ByteBuffer, WrappedMemory) {
  uint8_t outside[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  {
    // A fixed window: size is the length, and nothing may grow it.
    CByteBuffer window(outside, sizeof outside, 0);
    EXPECT_EQ(window.Size(), 8u);
    EXPECT_FALSE(window.OwnsData());
    uint8_t out[8];
    EXPECT_EQ(window.Read(out, 8), 8u);
    EXPECT_EQ(out[7], 8);
    window.Seek(0, 0);
    // A write inside the window goes straight into the caller's array.
    window.Write("\x09", 1);
    EXPECT_EQ(outside[0], 9);
    window.Seek(0, 2);
    EXPECT_FALSE(window.Write("x", 1));
    EXPECT_EQ(window.Size(), 8u);
  }
  EXPECT_EQ(outside[0], 9);  // not freed, not changed by the destructor
  {
    // A growable wrap starts empty and moves to a block of its own when it must grow.
    CByteBuffer wrap(outside, 4, 4);
    EXPECT_EQ(wrap.Size(), 0u);
    wrap.Write("abcd", 4);
    EXPECT_EQ(wrap.Data(), outside);
    EXPECT_TRUE(wrap.Write("e", 1));
    EXPECT_NE(wrap.Data(), outside);
    EXPECT_TRUE(wrap.OwnsData());
    EXPECT_EQ(memcmp(wrap.Data(), "abcde", 5), 0);
  }
  // Moving to an own block copies the four bytes; the caller's array keeps them and isn't freed.
  EXPECT_EQ(memcmp(outside, "abcd", 4), 0);
}

TEST(ByteBuffer, DetachAndFree) {
  CByteBuffer buf(16);
  buf.Write("hello", 5);
  // The caller now owns the block and must release it with free; the buffer is left empty but can
  // be written again.
  uint8_t* block = buf.Detach();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memcmp(block, "hello", 5), 0);
  EXPECT_EQ(buf.Data(), nullptr);
  EXPECT_EQ(buf.Size() + buf.Capacity() + buf.Position(), 0u);
  free(block);
  buf.Write("again", 5);
  buf.Free();
  EXPECT_EQ(buf.Data(), nullptr);
  EXPECT_EQ(buf.Size() + buf.Capacity() + buf.Position(), 0u);
}

TEST(ByteBuffer, ImpossibleSizesFailAndLeaveTheBufferAlone) {
  CByteBuffer buf(1024);
  buf.Write("abc", 3);
  // Rounding this size up to a multiple of 1024 would wrap around. In the write below, 3 +
  // SIZE_MAX wraps to 2, which would seem to fit, so the overflow has to be caught before any byte
  // is copied.
  EXPECT_FALSE(buf.SetSize(SIZE_MAX - 10));
  EXPECT_FALSE(buf.Write("x", SIZE_MAX));
  EXPECT_EQ(buf.Size(), 3u);
  EXPECT_EQ(buf.Position(), 3u);
  EXPECT_EQ(memcmp(buf.Data(), "abc", 3), 0);
}

}  // namespace
