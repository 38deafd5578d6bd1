/*
 * Checks a stream that keeps its bytes in one block of the shared engine memory manager. Three
 * numbers describe it: the size, the capacity of the block, which may be larger, and the position,
 * which may lie past the end. Writing or setting a size can replace the block, so a pointer to the
 * memory holds only until the next growth. Reads and seeks report limits through their result,
 * while sizes above the 32-bit range and incomplete whole-buffer transfers raise exceptions.
 */
#include "engine/foundation/KMRMemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "engine/foundation/KMRMemoryManager.h"
#include "platform/rtl/Exception.h"

namespace {

// Held in 64 bits so that the tests can add 1 to it without overflow.
constexpr int64_t kMaxInt32 = std::numeric_limits<int32_t>::max();

// Copies only the bytes up to the size and leaves out the spare capacity behind them.
std::vector<uint8_t> Content(TKMRMemoryStream& s) { return std::vector<uint8_t>(s.Bytes(), s.Bytes() + s.Size()); }

TEST(TKMRMemoryStream, CapacityDoublesPastTheNewSize) {
  TKMRMemoryStream s(nullptr, 1000);
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Capacity(), 1000);
  const std::vector<uint8_t> bytes(1500, 7);
  EXPECT_EQ(s.Write(bytes.data(), 1500), 1500);
  EXPECT_EQ(s.Size(), 1500);
  // Twice the size needed, 2 * 1500, and not twice the old capacity of 1000.
  EXPECT_EQ(s.Capacity(), 3000);
  EXPECT_EQ(s.Position(), 1500);
  EXPECT_EQ(EngineMemoryManager().GetMemSize(s.Memory()), 3000);
}

TEST(TKMRMemoryStream, FirstBlockIsTakenAtTheExactSize) {
  TKMRMemoryStream s;
  EXPECT_EQ(s.Memory(), nullptr);
  // With no block yet, exactly 10 bytes are taken. Going to 11 no longer fits and doubles the new
  // size to 22.
  s.SetSize(10);
  EXPECT_EQ(s.Capacity(), 10);
  s.SetSize(11);
  EXPECT_EQ(s.Capacity(), 22);
  s.SetSize(5);
  EXPECT_EQ(s.Capacity(), 22);  // the block only grows
}

TEST(TKMRMemoryStream, SetSizeMovesThePositionAndFreesAtZero) {
  const int64_t before = EngineMemoryManager().AllocatedBytes();
  TKMRMemoryStream s;
  const std::vector<uint8_t> bytes(100, 1);
  s.WriteBuffer(bytes.data(), 100);
  s.SetPosition(50);
  s.SetSize(10);
  EXPECT_EQ(s.Position(), 10);
  s.SetSize(20);
  EXPECT_EQ(s.Position(), 10);  // only lowered, never raised
  // Size zero gives the block back to the manager, unlike other smaller sizes, which keep it.
  s.SetSize(0);
  EXPECT_EQ(s.Memory(), nullptr);
  EXPECT_EQ(s.Capacity(), 0);
  EXPECT_EQ(s.Position(), 0);
  EXPECT_EQ(EngineMemoryManager().AllocatedBytes(), before);
  s.SetSize(-4);  // below zero: empty as well
  EXPECT_EQ(s.Size(), 0);
}

TEST(TKMRMemoryStream, GrownBytesReadAsZero) {
  TKMRMemoryStream s;
  const std::vector<uint8_t> ones(64, 0xFF);
  s.WriteBuffer(ones.data(), 64);
  s.SetSize(8);
  // No new block is needed for 40 bytes, since 64 were already in use, so the clearing has to
  // happen even when the capacity is enough.
  s.SetSize(40);  // the old bytes 8..39 are still in the block: they must not come back
  std::vector<uint8_t> expected(40, 0);
  std::fill(expected.begin(), expected.begin() + 8, 0xFF);
  EXPECT_EQ(Content(s), expected);

  s.Seek(100, rtl::soBeginning);  // past the end: a write fills the gap with zeros
  const uint8_t x = 0x42;
  s.WriteBuffer(&x, 1);
  // The byte lands at index 100 and makes the size 101; bytes 40 to 99 are the gap.
  EXPECT_EQ(s.Size(), 101);
  expected.resize(101, 0);
  expected[100] = 0x42;
  EXPECT_EQ(Content(s), expected);
}

TEST(TKMRMemoryStream, ReadsWhatIsLeft) {
  TKMRMemoryStream s;
  const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5};
  s.WriteBuffer(bytes.data(), 5);
  struct Case {
    int64_t position;
    int32_t count;
    int32_t read;
  };
  // The count is limited to what is left: from position 3 of 5 bytes, 100 gives 2. At the end or
  // past it, and for zero or negative counts, the result is 0 and the position does not move.
  const Case cases[] = {{0, 5, 5}, {0, 100, 5}, {3, 100, 2}, {5, 1, 0}, {9, 1, 0}, {0, 0, 0}, {0, -3, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "position " << c.position << " count " << c.count);
    s.SetPosition(c.position);
    uint8_t buffer[8] = {};
    EXPECT_EQ(s.Read(buffer, c.count), c.read);
    EXPECT_EQ(s.Position(), c.position + c.read);
    // When nothing was read, the offset falls back to 0, because position 9 would point outside
    // the 5 source bytes.
    EXPECT_EQ(std::memcmp(buffer, bytes.data() + (c.read ? c.position : 0), static_cast<size_t>(c.read)), 0);
  }
}

TEST(TKMRMemoryStream, SeekRefusesPositionsOutsideTheBlockRange) {
  TKMRMemoryStream s;
  const std::vector<uint8_t> bytes(10, 3);
  s.WriteBuffer(bytes.data(), 10);
  struct Case {
    const char* name;
    int64_t start;
    int64_t offset;
    rtl::TSeekOrigin origin;
    int64_t result;  // -1: refused, the position stays at start
  };
  // The stream holds 10 bytes, so -2 from the end is 8 and +5 is 15. Results from 0 to 2147483647
  // are allowed, even past the end. In the overflow row 4 plus the largest 64-bit value cannot be
  // represented, so the range must be checked without relying on that sum.
  const Case cases[] = {
      {"from beginning", 4, 7, rtl::soBeginning, 7},
      {"from current", 4, 3, rtl::soCurrent, 7},
      {"back from current", 4, -4, rtl::soCurrent, 0},
      {"from end", 4, -2, rtl::soEnd, 8},
      {"past the end", 4, 5, rtl::soEnd, 15},
      {"largest", 4, kMaxInt32, rtl::soBeginning, kMaxInt32},
      {"negative", 4, -1, rtl::soBeginning, -1},
      {"before the block", 4, -5, rtl::soCurrent, -1},
      {"before the block from end", 4, -11, rtl::soEnd, -1},
      {"beyond int32", 4, kMaxInt32 + 1, rtl::soBeginning, -1},
      {"overflowing offset", 4, std::numeric_limits<int64_t>::max(), rtl::soCurrent, -1},
      {"invalid origin", 4, 0, static_cast<rtl::TSeekOrigin>(3), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each accepted seek moves the stream, so every row sets its own start again.
    s.SetPosition(c.start);
    EXPECT_EQ(s.Seek(c.offset, c.origin), c.result);
    EXPECT_EQ(s.Position(), c.result < 0 ? c.start : c.result);
  }
}

TEST(TKMRMemoryStream, RefusesSizesAboveInt32) {
  TKMRMemoryStream s;
  const uint8_t x = 1;
  s.WriteBuffer(&x, 1);
  EXPECT_THROW(s.SetSize(kMaxInt32 + 1), rtl::EIntOverflow);
  EXPECT_EQ(s.Size(), 1);
  // Writing 2 bytes at 2147483646 would end at 2147483648, one too many. The size stays 1, so the
  // refusal comes before anything is stored.
  s.SetPosition(kMaxInt32 - 1);
  const uint8_t two[2] = {1, 2};
  EXPECT_THROW(s.Write(two, 2), rtl::EIntOverflow);  // the end would pass 2^31 - 1
  EXPECT_EQ(s.Size(), 1);
  EXPECT_EQ(s.Write(two, -2), 0);
  EXPECT_EQ(s.Write(two, 0), 0);
  EXPECT_EQ(s.Size(), 1);
}

TEST(TKMRMemoryStream, TakesOverAGivenBlock) {
  const int64_t before = EngineMemoryManager().AllocatedBytes();
  {
    auto* block = static_cast<uint8_t*>(EngineMemoryManager().GetMem(6));
    std::memcpy(block, "abcdef", 6);
    // The given block decides both size and capacity: the stream starts with its 6 bytes as
    // content, and the 100 passed as the second argument has no effect on them.
    TKMRMemoryStream s(block, 100);
    EXPECT_EQ(s.Size(), 6);
    EXPECT_EQ(s.Capacity(), 6);
    EXPECT_EQ(s.Position(), 0);
    char text[7] = {};
    s.ReadBuffer(text, 6);
    EXPECT_STREQ(text, "abcdef");
    // All 6 bytes have been read, so even one more is an error for a whole-buffer read.
    EXPECT_THROW(s.ReadBuffer(text, 1), rtl::EReadError);
  }
  EXPECT_EQ(EngineMemoryManager().AllocatedBytes(), before);  // the stream freed it
}

TEST(TKMRMemoryStream, WholeTransfersRaiseOnShortCounts) {
  TKMRMemoryStream s;
  const std::vector<uint8_t> bytes(300, 9);
  s.WriteBuffer(bytes.data(), 300);
  std::vector<uint8_t> back(300);
  s.SetPosition(0);
  s.ReadBuffer(back.data(), 300);
  EXPECT_EQ(back, bytes);
  s.SetPosition(200);
  // From position 200 only 100 bytes are left, one fewer than asked for. Read would return the
  // short count, while ReadBuffer raises.
  EXPECT_THROW(s.ReadBuffer(back.data(), 101), rtl::EReadError);
  EXPECT_THROW(s.ReadBuffer(back.data(), -1), rtl::EReadError);
  EXPECT_THROW(s.WriteBuffer(back.data(), -1), rtl::EWriteError);
  try {
    // More than the whole stream holds, so it fails wherever the earlier refused reads left the
    // position. The try block is used because the message is checked as well as the type.
    s.ReadBuffer(back.data(), 500);
    ADD_FAILURE() << "no exception";
  } catch (const rtl::EReadError& e) {
    EXPECT_EQ(e.Message(), "Stream read error");
  }
}

}  // namespace
