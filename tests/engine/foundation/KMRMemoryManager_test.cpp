/*
 * Checks the engine's memory manager, the block class that owns its memory, and the overlapping
 * move. A block has a header in front of its data and a guard behind it; both are checked when the
 * block is freed or resized, and damage raises a coded exception. Most tests use a manager of
 * their own, so that its byte count starts at zero. Blocks of the owning class come from the
 * single shared manager, where the count can only be compared with its value before the test.
 */
#include "engine/foundation/KMRMemoryManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryBlock.h"
#include "tests/engine/foundation/support/ExpectKMR.h"

namespace {

TEST(TKMRMemoryManager, AllocMemZeroesAndCounts) {
  TKMRMemoryManager mm;
  // The count holds the sizes asked for, without header and guard: 10 and then 1000 give 1010.
  void* p = mm.AllocMem(10);
  EXPECT_EQ(mm.GetMemSize(p), 10);
  EXPECT_EQ(mm.AllocatedBytes(), 10);
  const std::vector<uint8_t> zeros(10, 0);
  EXPECT_EQ(std::memcmp(p, zeros.data(), 10), 0);
  void* q = mm.GetMem(1000);
  EXPECT_EQ(mm.AllocatedBytes(), 1010);
  mm.FreeAndNillMem(p);
  // The manager takes the pointer by reference and clears the caller's variable, which is why a
  // second free of it is harmless.
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mm.AllocatedBytes(), 1000);
  mm.FreeAndNillMem(q);
  EXPECT_EQ(mm.AllocatedBytes(), 0);
  EXPECT_EQ(mm.GetMemSize(nullptr), 0);
  mm.FreeAndNillMem(q);  // nil: nothing to do
}

TEST(TKMRMemoryManager, BlocksAreAlignedForAnyValue) {
  TKMRMemoryManager mm;
  // Sizes such as 1, 3 and 13 show that the alignment of the data does not depend on the size
  // asked for. A change to the header must keep this.
  for (int64_t size : {1, 3, 8, 13, 100, 4096}) {
    void* p = mm.GetMem(size);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << size;
    mm.FreeAndNillMem(p);
  }
}

TEST(TKMRMemoryManager, RefusedSizesLeaveNothingAllocated) {
  struct Case {
    const char* name;
    int64_t size;
    int64_t limit;
    int32_t code;
    const char* message;
  };
  // A limit of 0 means no limit, since the held block is still granted in those rows. Zero bytes
  // have a code of their own, while negative sizes and sizes above 2147483647 count as out of
  // memory. In the last row 10 held + 991 = 1001, one byte over the limit.
  const Case cases[] = {
      {"zero", 0, 0, 30286, "Cannot allocate 0 bytes - Native error: 30286"},
      {"negative", -1, 0, 30015, "GetMem error: Out of memory - Native error: 30015"},
      {"above int32", int64_t{std::numeric_limits<int32_t>::max()} + 1, 0, 30015,
       "GetMem error: Out of memory - Native error: 30015"},
      {"huge", std::numeric_limits<int64_t>::max(), 0, 30015, "GetMem error: Out of memory - Native error: 30015"},
      {"over the limit", 991, 1000, 30004, "Memory limit exceeded (Limit = 1000 bytes) - Native error: 30004"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKMRMemoryManager mm;
    mm.SetMemoryLimit(c.limit);
    // The held block keeps the count above zero, so a refused call that changed it in either
    // direction would show.
    void* held = mm.GetMem(10);
    ExpectKMR([&] { mm.GetMem(c.size); }, c.code, c.message);
    ExpectKMR([&] { mm.AllocMem(c.size); }, c.code, c.message);
    EXPECT_EQ(mm.AllocatedBytes(), 10);
    mm.FreeAndNillMem(held);
  }
}

TEST(TKMRMemoryManager, LimitAllowsExactlyUpToIt) {
  TKMRMemoryManager mm;
  mm.SetMemoryLimit(100);
  void* a = mm.GetMem(60);
  void* b = mm.GetMem(40);
  EXPECT_EQ(mm.AllocatedBytes(), 100);
  // 60 + 40 reaches the limit and is allowed; a single byte more is refused.
  ExpectKMR([&] { mm.GetMem(1); }, 30004, "Memory limit exceeded (Limit = 100 bytes) - Native error: 30004");
  mm.FreeAndNillMem(a);
  mm.FreeAndNillMem(b);
  // With a limit set and nothing allocated, the free memory reported is the whole limit.
  EXPECT_EQ(mm.GetFreeMemory(), 100);
  EXPECT_GT(mm.LastFreeMemory(), 0);
}

TEST(TKMRMemoryManager, GetFreeMemoryReadsThePlatform) {
  TKMRMemoryManager mm;
  const int64_t free = mm.GetFreeMemory();
  EXPECT_GT(free, 0);
  // Compared with the value the first call returned, because a second query of the platform could
  // give another number.
  EXPECT_EQ(mm.LastFreeMemory(), free);
}

TEST(TKMRMemoryManager, OverrunIsFoundWhenFreed) {
  TKMRMemoryManager mm;
  auto* p = static_cast<uint8_t*>(mm.GetMem(10));
  p[10] = 0xAB;  // one byte past the end: lands in the trailing guard
  ExpectKMR([&] { mm.FreeAndNillMem(p); }, 30137, "Memory overrun detected - Native error: 30137");
  // The error is raised after the block has been given up: the pointer is cleared and its bytes no
  // longer count. A caller that catches it has nothing left to free.
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(mm.AllocatedBytes(), 0);
}

// The memory of a freed small block serves later blocks of about its size: each must stand as a
// new block would, with its own size, zeroed data, counts and trailing guard.
TEST(TKMRMemoryManager, FreedMemoryServesLaterBlocksAsNewOnes) {
  struct Case {
    const char* name;
    int64_t freed;
    int64_t next;
  };
  // Sizes 44 and 33 are tried in both orders because they share a heap size, so the freed memory
  // can serve the next block. In the last two rows the new size is much larger or both sizes lie
  // outside the small blocks.
  const Case cases[] = {
      {"same size", 40, 40},         {"smaller", 44, 33},          {"larger, same heap size", 33, 44},
      {"much larger", 10, 500},      {"beyond small blocks", 2000, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKMRMemoryManager mm;
    void* old = mm.GetMem(c.freed);
    // The fill makes old data visible if AllocMem hands the memory out again without clearing it.
    std::memset(old, 0xCD, static_cast<size_t>(c.freed));
    mm.FreeAndNillMem(old);
    auto* p = static_cast<uint8_t*>(mm.AllocMem(c.next));
    // The size must be that of the new request, for example 33 and not the 44 of the block freed
    // before.
    EXPECT_EQ(mm.GetMemSize(p), c.next);
    EXPECT_EQ(mm.AllocatedBytes(), c.next);
    EXPECT_EQ(std::count(p, p + c.next, 0), c.next);
    p[c.next] = 0xAB;  // one byte past the new size: the guard sits there, not at the old end
    ExpectKMR([&] { mm.FreeAndNillMem(p); }, 30137, "Memory overrun detected - Native error: 30137");
    EXPECT_EQ(mm.AllocatedBytes(), 0);
  }
}

TEST(TKMRMemoryManager, ForeignOrDamagedPointersAreRefused) {
  TKMRMemoryManager mm;
  auto* block = static_cast<uint8_t*>(mm.AllocMem(64));
  struct Case {
    const char* name;
    void* pointer;
    int headerByte;  // byte of the header (counted back from the data) to damage, or 0
  };
  // Counted back from the data, byte 1 belongs to the guard at the end of the header and byte 16
  // to the stored size. The first row damages nothing and passes an address where no block starts.
  const Case cases[] = {
      {"inside a block", block + 32, 0},
      {"header guard damaged", block, 1},
      {"size damaged", block, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // XOR with a value other than zero is sure to change the byte, and the same XOR at the end of
    // the loop restores it. Without that the next row would start with a damaged block and the
    // final free would be refused.
    if (c.headerByte) block[-c.headerByte] ^= 0x5A;
    void* p = c.pointer;
    ExpectKMR([&] { mm.FreeAndNillMem(p); }, 30001, "Invalid pointer - Native error: 30001");
    // A refused pointer keeps its value, unlike after an overrun, because nothing was freed.
    EXPECT_EQ(p, c.pointer);
    ExpectKMR([&] { mm.GetMemSize(p); }, 30005, "Invalid pointer - Native error: 30005");
    // ReallocMem wraps the inner error, so the text ends with two codes: 30002 for the bad
    // pointer, then its own 30014, which is also the code of the exception.
    ExpectKMR([&] { mm.ReallocMem(p, 128, true); }, 30014,
              "ReallocMem error: Invalid pointer - Native error: 30002 - Native error: 30014");
    EXPECT_EQ(p, c.pointer);
    EXPECT_EQ(mm.AllocatedBytes(), 64);  // the new block of the failed ReallocMem did not stay
    if (c.headerByte) block[-c.headerByte] ^= 0x5A;
  }
  mm.FreeAndNillMem(block);
}

TEST(TKMRMemoryManager, ReallocMemKeepsContentAndZeroesOnRequest) {
  struct Case {
    const char* name;
    int64_t newSize;
    bool zeroTail;
  };
  const Case cases[] = {
      {"grow zeroed", 40, true},
      {"grow not zeroed", 40, false},
      {"shrink", 6, false},
      {"shrink zeroed", 6, true},
      {"same size", 16, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKMRMemoryManager mm;
    auto* p = static_cast<uint8_t*>(mm.GetMem(16));
    // The values run from 1 to 16, so a kept byte cannot be mistaken for a cleared one.
    for (int i = 0; i < 16; ++i) p[i] = static_cast<uint8_t>(i + 1);
    mm.ReallocMem(p, c.newSize, c.zeroTail);
    EXPECT_EQ(mm.GetMemSize(p), c.newSize);
    EXPECT_EQ(mm.AllocatedBytes(), c.newSize);  // the old block is gone
    // Only the part that both sizes share is kept: 16 bytes when growing to 40, 6 when shrinking
    // to 6.
    for (int64_t i = 0; i < std::min<int64_t>(16, c.newSize); ++i) EXPECT_EQ(p[i], i + 1);
    // Without the flag the bytes past the old size have no promised value, so they are not
    // checked.
    if (c.zeroTail) {
      for (int64_t i = 16; i < c.newSize; ++i) EXPECT_EQ(p[i], 0) << i;
    }
    mm.FreeAndNillMem(p);
  }
}

TEST(TKMRMemoryManager, ReallocMemZeroedAndFromNil) {
  TKMRMemoryManager mm;
  uint8_t* p = nullptr;
  // A nil pointer makes this a plain allocation of zeroed memory.
  mm.ReallocMemZeroed(p, 8);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], 0);
  p[0] = 7;
  mm.ReallocMemZeroed(p, 20);
  EXPECT_EQ(p[0], 7);
  for (int i = 1; i < 20; ++i) EXPECT_EQ(p[i], 0);
  mm.FreeAndNillMem(p);
}

TEST(TKMRMemoryManager, ReallocMemFailuresLeakNothing) {
  TKMRMemoryManager mm;
  {
    SCOPED_TRACE("overrun block");
    auto* p = static_cast<uint8_t*>(mm.GetMem(10));
    // The second byte past the end, still inside the guard.
    p[11] = 1;
    ExpectKMR([&] { mm.ReallocMem(p, 100, true); }, 30014,
              "ReallocMem error: Memory overrun detected - Native error: 30137 - Native error: 30014");
    // The old block is gone in spite of the error, and the new one is not kept either, so the
    // count returns to zero.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(mm.AllocatedBytes(), 0);
  }
  {
    SCOPED_TRACE("new size refused");
    void* p = mm.GetMem(10);
    void* before = p;
    ExpectKMR([&] { mm.ReallocMem(p, 0, false); }, 30014,
              "ReallocMem error: Cannot allocate 0 bytes - Native error: 30286 - Native error: 30014");
    ExpectKMR([&] { mm.ReallocMem(p, -5, false); }, 30014,
              "ReallocMem error: GetMem error: Out of memory - Native error: 30015 - Native error: 30014");
    // When the new size is refused, the old block stays valid and still belongs to the caller, who
    // has to free it.
    EXPECT_EQ(p, before);
    EXPECT_EQ(mm.AllocatedBytes(), 10);
    mm.FreeAndNillMem(p);
  }
}

TEST(TKMRMemoryManager, CountersHoldUnderThreads) {
  TKMRMemoryManager mm;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&mm, t] {
      for (int i = 0; i < 500; ++i) {
        // Sizes run from 1 to 50, and adding t makes the threads ask for different sizes at the
        // same step. Each thread works only on its own block, so the manager's counters and its
        // reuse of memory are what they share.
        void* p = mm.GetMem(1 + (i + t) % 50);
        mm.ReallocMem(p, 60, false);
        mm.FreeAndNillMem(p);
      }
    });
  for (auto& t : threads) t.join();
  // One lost update of the count would leave it different from zero.
  EXPECT_EQ(mm.AllocatedBytes(), 0);
}

TEST(EngineMemoryManager, IsOneInstance) {
  EXPECT_EQ(&EngineMemoryManager(), &EngineMemoryManager());
  // Other code may already hold blocks of the shared manager, so the test looks at the difference.
  const int64_t before = EngineMemoryManager().AllocatedBytes();
  {
    TKMRMemoryBlock block(32, true);
    EXPECT_EQ(block.Size(), 32);
    EXPECT_EQ(block.Bytes()[31], 0);
    EXPECT_EQ(EngineMemoryManager().AllocatedBytes(), before + 32);
    block.Realloc(64, true);
    EXPECT_EQ(block.Size(), 64);
    // 64 more than before, not 96: the block of 32 bytes was released by the resize.
    EXPECT_EQ(EngineMemoryManager().AllocatedBytes(), before + 64);
  }
  EXPECT_EQ(EngineMemoryManager().AllocatedBytes(), before);
}

TEST(TKMRMemoryBlock, FreeReportsAnOverrunAndEmpties) {
  TKMRMemoryBlock block(4);
  // Even a zero written just past the end is noticed, so the first guard byte is not zero.
  block.Bytes()[4] = 0;
  ExpectKMR([&] { block.Free(); }, 30137, "Memory overrun detected - Native error: 30137");
  // The block is empty after the failed Free, so its destructor has nothing to free a second time.
  EXPECT_FALSE(block);
  // No size is passed in; the 3 read below comes from what the manager knows about the block.
  TKMRMemoryBlock adopted = TKMRMemoryBlock::Adopt(EngineMemoryManager().GetMem(3));
  TKMRMemoryBlock moved = std::move(adopted);
  // The source must be empty after the move, or two objects would own the same memory.
  EXPECT_FALSE(adopted);
  EXPECT_EQ(moved.Size(), 3);
}

// The reference result: the bytes moved through a separate buffer.
std::vector<uint8_t> MovedThroughCopy(std::vector<uint8_t> area, size_t from, size_t to, size_t count) {
  // The source bytes are saved before any is overwritten, so overlap cannot matter here. The area
  // is passed by value, and the caller's copy stays unchanged for the real move.
  std::vector<uint8_t> temp(area.begin() + from, area.begin() + from + count);
  std::copy(temp.begin(), temp.end(), area.begin() + to);
  return area;
}

TEST(OverlapSafeMove, MatchesACopyThroughASeparateBuffer) {
  // Negative distances move down and positive ones up, so the ranges overlap from both sides. The
  // longest move touches bytes 41 to 158, inside the 200 of the area.
  for (int distance = -9; distance <= 9; ++distance) {
    for (size_t count : {0u, 1u, 3u, 4u, 10u, 100u}) {
      SCOPED_TRACE(testing::Message() << "distance " << distance << " count " << count);
      std::vector<uint8_t> area(200);
      // Multiplying by the odd number 7 gives 200 different byte values, so any misplaced byte
      // shows.
      for (size_t i = 0; i < area.size(); ++i) area[i] = static_cast<uint8_t>(i * 7 + 1);
      const size_t from = 50;
      const size_t to = static_cast<size_t>(static_cast<int>(from) + distance);
      const auto expected = MovedThroughCopy(area, from, to, count);
      OverlapSafeMove(area.data() + from, area.data() + to, static_cast<int64_t>(count));
      EXPECT_EQ(area, expected);
    }
  }
}

TEST(OverlapSafeMove, NegativeCountMovesNothing) {
  std::vector<uint8_t> area = {1, 2, 3, 4};
  // Taken as an unsigned size, -3 would be a huge count, so it has to be caught before the move.
  OverlapSafeMove(area.data(), area.data() + 1, -3);
  EXPECT_EQ(area, (std::vector<uint8_t>{1, 2, 3, 4}));
}

}  // namespace
