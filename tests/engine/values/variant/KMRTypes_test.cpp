/*
 * Exercises the basic containers under the engine's values: a growable integer array, a bit set
 * with rank queries and a stored form, NULL flags packed into bytes, unique names and a plain
 * pointer list. The bit set gets most of the attention, because its count of ones, its bytes and
 * its searches must agree after each change of size, each bit set and each load. Several tests
 * therefore compare it with a slow search or count made one bit at a time. Two helpers pass the
 * stored form through a memory stream, so that damaged bytes can be fed in by hand.
 */
#include "engine/values/variant/KMRTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/foundation/KMRMemoryStream.h"
#include "platform/rtl/List.h"

namespace {

// ---- TKMRIntegerArray -------------------------------------------------------------------------

TEST(KMRIntegerArray, CapacityGrowsByDoublingStepsUpToTheMaximum) {
  TKMRIntegerArray a(0, 10, 100);
  EXPECT_EQ(a.Count(), 0);
  EXPECT_EQ(a.Capacity(), 0);
  std::vector<int32_t> capacities;
  for (int i = 0; i < 400; ++i) {
    a.Append(i);
    if (capacities.empty() || capacities.back() != a.Capacity()) capacities.push_back(a.Capacity());
  }
  // The growth step doubles before it is used and stops at 100: steps of 20, 40, 80, 100, 100, 100
  // give these capacities.
  EXPECT_EQ(capacities, (std::vector<int32_t>{20, 60, 140, 240, 340, 440}));
  EXPECT_EQ(a.Count(), 400);
  for (int i = 0; i < 400; ++i) ASSERT_EQ(a[i], i);
}

TEST(KMRIntegerArray, ShrinksWhenMuchIsUnused) {
  TKMRIntegerArray a(0, 10, 100);
  a.SetCount(100);  // capacity 100 (the grown step 20 is not enough)
  EXPECT_EQ(a.Capacity(), 100);
  a.SetCount(95);  // 5 unused: kept
  EXPECT_EQ(a.Capacity(), 100);
  a.SetCount(50);  // 50 unused > 10: cut, shrink step doubles
  EXPECT_EQ(a.Capacity(), 50);
  EXPECT_EQ(a.ShrinkStep(), 20);
  // The step is now 20, and 50 unused slots exceed it, so the storage is dropped entirely.
  a.SetCount(0);
  EXPECT_EQ(a.Capacity(), 0);
  EXPECT_TRUE(a.Items.empty());
}

TEST(KMRIntegerArray, DeleteAndContains) {
  TKMRIntegerArray a(0, 10, 100);
  for (int v : {5, 6, 7, 8}) a.Append(v);
  a.Delete(1);
  EXPECT_EQ(a.Count(), 3);
  EXPECT_EQ((std::vector<int32_t>{a[0], a[1], a[2]}), (std::vector<int32_t>{5, 7, 8}));
  // Delete moves the later items down but keeps the capacity, although 17 of the 20 slots are now
  // unused.
  EXPECT_EQ(a.Capacity(), 20);
  EXPECT_FALSE(a.Contains(6));
  EXPECT_TRUE(a.Contains(8));
  a.Delete(2);
  EXPECT_FALSE(a.Contains(8));  // beyond Count, though still in the capacity
  // Two items are left, so index 2 is the first one out of range.
  EXPECT_THROW(a.Delete(2), rtl::EListError);
  EXPECT_THROW(a.Delete(-1), rtl::EListError);
  EXPECT_THROW(a.SetCount(-1), rtl::EListError);
}

TEST(KMRIntegerArray, InitialCount) {
  TKMRIntegerArray a(5, 10, 100);
  EXPECT_EQ(a.Count(), 5);
  // An initial count goes through the same growth as appending: the step of 10 doubles to 20,
  // which is enough for 5 items.
  EXPECT_EQ(a.Capacity(), 20);
  EXPECT_EQ(a[4], 0);
}

// ---- TKMRBitsArray ----------------------------------------------------------------------------

int32_t Popcount(const TKMRBitsArray& b) {
  // Reads bit by bit through GetBit, which gives a figure independent of OnesCount.
  int32_t n = 0;
  for (int32_t i = 0; i < b.BitCount(); ++i) n += b.GetBit(i);
  return n;
}

TEST(KMRBitsArray, RanksAndPositions) {
  TKMRBitsArray b;
  b.SetBitCount(10);
  b.SetBit(2, true);
  b.SetBit(9, true);
  EXPECT_EQ(b.OnesCount(), 2);
  EXPECT_EQ(b.FindNthSetBit(0), 2);
  EXPECT_EQ(b.FindNthSetBit(1), 9);
  // The rank is the number of set bits up to and including the position, minus one. With bits 2
  // and 9 set, position 9 gives 2 - 1 = 1, position 5 gives 0, and position 1 gives -1 because
  // nothing is set that early. For a set bit this is the inverse of FindNthSetBit.
  EXPECT_EQ(b.CountSetBitsTo(9), 1);
  EXPECT_EQ(b.CountSetBitsTo(5), 0);
  EXPECT_EQ(b.CountSetBitsTo(1), -1);
  try {
    // Ranks start at 0, so two set bits have ranks 0 and 1, and 2 is already too high.
    b.FindNthSetBit(2);
    ADD_FAILURE();
  } catch (const EKMRException& e) {
    EXPECT_EQ(e.NativeError(), 10428);
    EXPECT_EQ(e.Message().rfind("Invalid bit no = 2, number of bits = 2", 0), 0u) << e.Message();
  }
  int32_t pos = -1;
  EXPECT_TRUE(b.FindFirstWithValue(true, pos));
  EXPECT_EQ(pos, 2);
  EXPECT_TRUE(b.FindFirstWithValue(false, pos));
  EXPECT_EQ(pos, 0);
  // The first argument asks for a start from the end of the set and makes the search ignore the
  // position; the second one picks the direction, true being forward. Without the restart, the bit
  // at the given position is itself skipped.
  EXPECT_TRUE(b.FindNextSetBit(true, true, 0, pos));
  EXPECT_EQ(pos, 2);
  EXPECT_TRUE(b.FindNextSetBit(false, true, 2, pos));
  EXPECT_EQ(pos, 9);
  EXPECT_FALSE(b.FindNextSetBit(false, true, 9, pos));
  EXPECT_TRUE(b.FindNextSetBit(true, false, 0, pos));
  EXPECT_EQ(pos, 9);
  EXPECT_TRUE(b.FindNextSetBit(false, false, 9, pos));
  EXPECT_EQ(pos, 2);
  EXPECT_FALSE(b.FindNextSetBit(false, false, 2, pos));
  // Positions beyond the count lie after every bit: backward from there finds the last set bit
  // (a filtered cursor stepping back from a record past its bitmap's last position).
  for (int32_t beyond : {b.BitCount(), b.BitCount() + 1, b.BitCount() + 500}) {
    pos = -1;
    EXPECT_TRUE(b.FindNextSetBit(false, false, beyond, pos)) << beyond;
    EXPECT_EQ(pos, 9) << beyond;
    EXPECT_FALSE(b.FindNextSetBit(false, true, beyond, pos)) << beyond;
  }
}

// The next set bit in either direction, from every position and from either end, over sets
// whose sizes and set bits straddle byte and eight-byte boundaries, against a bit-by-bit search.
TEST(KMRBitsArray, NextSetBitAgreesWithABitByBitSearchAcrossWords) {
  struct Case {
    int32_t count;
    std::vector<int32_t> set;
  };
  const Case cases[] = {
      {1, {0}},           {7, {6}},           {8, {}},          {9, {8}},
      {64, {0, 63}},      {65, {64}},         {130, {7, 8, 63, 64, 65, 127, 128, 129}},
      {200, {199}},       {203, {0, 137}},    {1000, {3, 500, 501, 999}},
  };
  for (const Case& c : cases) {
    TKMRBitsArray b;
    b.SetBitCount(c.count);
    for (int32_t n : c.set) b.SetBit(n, true);
    // The slow reference search. It includes its starting position and takes 64 bits, so a start
    // below 0 or past the count simply ends the loop and gives -1.
    const auto expected = [&](bool forward, int64_t from) -> int32_t {
      for (int64_t p = from; p >= 0 && p < c.count; p += forward ? 1 : -1)
        if (b.GetBit(static_cast<int32_t>(p))) return static_cast<int32_t>(p);
      return -1;
    };
    for (bool forward : {true, false}) {
      int32_t found = -1;
      const int32_t edge = expected(forward, forward ? 0 : c.count - 1);
      // found is left alone when there is none.
      EXPECT_EQ(b.FindNextSetBit(true, forward, 0, found), edge >= 0) << c.count << forward;
      EXPECT_EQ(found, edge) << c.count << forward;
      // Runs from one before the first bit to past the last, so that both ends are tried as
      // starting points from outside.
      for (int32_t position = -1; position <= c.count + 1; ++position) {
        // The search under test excludes its position, hence the step of one. Going backward, a
        // position past the end is pulled to the last bit: with 8 bits and position 9 the
        // reference starts at 7, not 8, where it would stop at once.
        const int64_t start = forward ? int64_t{position} + 1 : std::min<int64_t>(int64_t{position} - 1, c.count - 1);
        const int32_t want = expected(forward, start);
        // Reset each time, because a failed search must leave found alone and the reference also
        // answers -1 for nothing found.
        found = -1;
        ASSERT_EQ(b.FindNextSetBit(false, forward, position, found), want >= 0)
            << c.count << " " << forward << " " << position;
        ASSERT_EQ(found, want) << c.count << " " << forward << " " << position;
      }
    }
  }
}

TEST(KMRBitsArray, RanksOverManyBytesAgreeWithACount) {
  TKMRBitsArray b;
  b.SetBitCount(1000);
  std::vector<int32_t> set;
  // The stride depends on the position, which sets offsets 0, 1 and 3 of each group of seven: 0,
  // 1, 3, 7, 8, 10, 14 and so on. Groups of seven drift against the byte borders, so the bytes
  // hold differing patterns.
  for (int32_t i = 0; i < 1000; i += (i % 7) + 1) {
    b.SetBit(i, true);
    set.push_back(i);
  }
  ASSERT_EQ(b.OnesCount(), static_cast<int32_t>(set.size()));
  ASSERT_EQ(b.CountSetBits(), b.OnesCount());
  for (size_t k = 0; k < set.size(); ++k) {
    ASSERT_EQ(b.FindNthSetBit(static_cast<int32_t>(k)), set[k]);
    ASSERT_EQ(b.CountSetBitsTo(set[k]), static_cast<int32_t>(k));
  }
}

TEST(KMRBitsArray, SettingABitToItsValueKeepsTheCount) {
  TKMRBitsArray b;
  b.SetBitCount(8);
  b.SetBit(3, true);
  // Setting the same bit twice must count once; adding one blindly would give 2.
  b.SetBit(3, true);
  EXPECT_EQ(b.OnesCount(), 1);
  b.SetBit(4, false);
  EXPECT_EQ(b.OnesCount(), 1);
  b.SetBit(3, false);
  EXPECT_EQ(b.OnesCount(), 0);
}

TEST(KMRBitsArray, PositionsOutsideRaise) {
  TKMRBitsArray b;
  b.SetBitCount(10);
  // The codes tell which operation was refused. No bit is set here, so even rank 0 does not exist.
  struct Case {
    std::function<void()> call;
    int32_t code;
  } cases[] = {
      {[&] { b.GetBit(10); }, 10394},       {[&] { b.GetBit(-1); }, 10394},
      {[&] { b.SetBit(10, true); }, 10395}, {[&] { b.SetBit(-1, true); }, 10395},
      {[&] { b.CountSetBitsTo(10); }, 10429}, {[&] { b.CountSetBitsTo(-1); }, 10429},
      {[&] { b.FindNthSetBit(0); }, 10428},  {[&] { b.FindNthSetBit(-1); }, 10428},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.code;
    } catch (const EKMRException& e) {
      EXPECT_EQ(e.NativeError(), c.code);
    }
  }
}

TEST(KMRBitsArray, BitsBeyondTheCountNeverReappear) {
  TKMRBitsArray b;
  b.SetBitCount(12);
  b.SetAll();
  EXPECT_EQ(b.OnesCount(), 12);
  EXPECT_EQ(b.Bits()[1], 0x0F);  // only the bits below the count
  b.SetBitCount(16);              // grow after SetAll: the new bits are clear
  EXPECT_EQ(b.OnesCount(), 12);
  EXPECT_EQ(Popcount(b), 12);
  EXPECT_FALSE(b.GetBit(15));

  b.SetBitCount(5);               // shrink inside a byte, then grow again
  EXPECT_EQ(b.OnesCount(), 5);
  b.SetBitCount(16);
  EXPECT_EQ(Popcount(b), 5);
  EXPECT_EQ(b.OnesCount(), 5);
  for (int32_t i = 5; i < 16; ++i) EXPECT_FALSE(b.GetBit(i)) << i;
  int32_t found;
  EXPECT_TRUE(b.FindFirstWithValue(false, found));
  EXPECT_EQ(found, 5);
  // Bits 0 to 4 survived the shrink, so the rank at the last position is 5 - 1 = 4.
  EXPECT_EQ(b.CountSetBitsTo(15), 4);

  b.SetBitCount(0);
  EXPECT_EQ(b.OnesCount(), 0);
  // A count of zero leaves no storage behind, so callers must not read Bits() of an empty set.
  EXPECT_EQ(b.Bits(), nullptr);
  EXPECT_EQ(b.CountSetBits(), 0);
  EXPECT_FALSE(b.FindFirstWithValue(true, found));
  EXPECT_FALSE(b.FindFirstWithValue(false, found));
  EXPECT_FALSE(b.FindNextSetBit(true, true, 0, found));
  b.SetAll();  // empty: nothing to set
  EXPECT_EQ(b.OnesCount(), 0);
}

TEST(KMRBitsArray, FindFirstClearBitStopsAtTheCount) {
  TKMRBitsArray b;
  b.SetBitCount(3);
  b.SetAll();
  int32_t found = -1;
  // The byte has five unused bits that are clear; a search over whole bytes would wrongly report
  // position 3.
  EXPECT_FALSE(b.FindFirstWithValue(false, found));
  EXPECT_EQ(b.FindNthSetBit(2), 2);
  EXPECT_EQ(b.CountSetBitsTo(2), 2);
}

std::vector<uint8_t> Saved(const TKMRBitsArray& b) {
  TKMRMemoryStream s;
  b.SaveToStream(s);
  std::vector<uint8_t> out(static_cast<size_t>(s.Size()));
  if (!out.empty()) std::memcpy(out.data(), s.Memory(), out.size());
  return out;
}

void Load(TKMRBitsArray& b, const std::vector<uint8_t>& bytes) {
  TKMRMemoryStream s;
  if (!bytes.empty()) s.Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the position at the end, so without this the load would find nothing to read.
  s.SetPosition(0);
  b.LoadFromStream(s);
}

TEST(KMRBitsArray, StoredForm) {
  TKMRBitsArray b;
  b.SetBitCount(10);
  b.SetBit(2, true);
  b.SetBit(9, true);
  // The bit count and the count of ones come first, four bytes each with the low byte first, then
  // the bits. Bit 2 is 0x04 in the first byte; bit 9 is bit 1 of the second, 0x02.
  EXPECT_EQ(Saved(b), (std::vector<uint8_t>{10, 0, 0, 0, 2, 0, 0, 0, 0x04, 0x02}));
  TKMRBitsArray c;
  Load(c, Saved(b));
  EXPECT_EQ(c.BitCount(), 10);
  EXPECT_EQ(c.OnesCount(), 2);
  EXPECT_TRUE(c.GetBit(9));

  TKMRBitsArray empty;
  EXPECT_EQ(Saved(empty), (std::vector<uint8_t>(8, 0)));
  TKMRBitsArray e2;
  e2.SetBitCount(5);
  // Loading replaces the five bits already there and does not merge with them.
  Load(e2, Saved(empty));
  EXPECT_EQ(e2.BitCount(), 0);
  EXPECT_EQ(e2.Bits(), nullptr);
}

TEST(KMRBitsArray, LoadCountsTheBitsAndClearsThoseBeyondTheCount) {
  TKMRBitsArray b;
  // 10 bits claimed to hold 7 ones; the bytes hold bits 0, 1 and, beyond the count, 10..15.
  Load(b, {10, 0, 0, 0, 7, 0, 0, 0, 0x03, 0xFC});
  // The stored count of ones is not believed but counted again from the bits that remain.
  EXPECT_EQ(b.OnesCount(), 2);
  EXPECT_EQ(Popcount(b), 2);
  // Ten bits use only the low two bits of this byte, and 0xFC has neither of them set. If the rest
  // were kept, growing to 16 below would bring six stray bits back.
  EXPECT_EQ(b.Bits()[1], 0x00);
  EXPECT_EQ(b.FindNthSetBit(1), 1);
  EXPECT_THROW(b.FindNthSetBit(2), EKMRException);
  b.SetBitCount(16);
  EXPECT_EQ(Popcount(b), 2);
}

TEST(KMRBitsArray, BadStoredCountsRaiseTheReadErrorWithoutAllocating) {
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t code;
  } cases[] = {
      {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, 10402},              // negative count
      {{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 1, 2, 3}, 10402},     // 2^31 - 1 bits, 3 bytes there
      {{17, 0, 0, 0, 0, 0, 0, 0, 1, 2}, 10402},                  // needs 3 bytes, 2 there
      {{10, 0, 0}, 10401},                                        // the count itself is cut
      {{10, 0, 0, 0, 1, 0}, 10426},                               // the ones count is cut
  };
  for (const Case& c : cases) {
    TKMRBitsArray b;
    b.SetBitCount(4);
    b.SetBit(1, true);
    // Measured once b has its own storage. The stream inside Load is destroyed as the exception
    // leaves it, so an equal figure afterwards means that the failed load left no block behind.
    int64_t before = EngineMemoryManager().AllocatedBytes();
    try {
      Load(b, c.bytes);
      ADD_FAILURE() << c.code;
    } catch (const EKMRException& e) {
      EXPECT_EQ(e.NativeError(), c.code);
      EXPECT_EQ(e.Message().rfind("Cannot read from stream.", 0), 0u) << e.Message();
    }
    EXPECT_EQ(EngineMemoryManager().AllocatedBytes(), before);
    // A failed load leaves the set as it was.
    EXPECT_EQ(b.BitCount(), 4);
    EXPECT_EQ(b.OnesCount(), 1);
    EXPECT_TRUE(b.GetBit(1));
  }
}

// ---- NULL bits, unique names, the plain list ---------------------------------------------------

TEST(KMRNullBits, BitOrder) {
  // Flag n lives in byte n / 8 under the mask 1 << (n % 8): 9 goes to byte 1 as 0x02, and 23 to
  // byte 2 as 0x80.
  uint8_t buf[3] = {0, 0, 0};
  SetNullBit(true, 0, buf);
  SetNullBit(true, 9, buf);
  SetNullBit(true, 23, buf);
  EXPECT_EQ(buf[0], 0x01);
  EXPECT_EQ(buf[1], 0x02);
  EXPECT_EQ(buf[2], 0x80);
  EXPECT_TRUE(IsNullBit(9, buf));
  EXPECT_FALSE(IsNullBit(8, buf));
  SetNullBit(false, 9, buf);
  EXPECT_EQ(buf[1], 0x00);
  EXPECT_TRUE(IsNullBit(23, buf));
}

TEST(MakeUniqueName, PrefixAndBracedGuid) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    std::string n = MakeUniqueName("TEMPORARY_TABLE_");
    // 16 characters of prefix plus 38 of braced GUID: 32 digits, 4 hyphens and 2 braces.
    ASSERT_EQ(n.size(), 54u);
    ASSERT_EQ(n.rfind("TEMPORARY_TABLE_{", 0), 0u);
    std::string g = n.substr(16);
    ASSERT_EQ(g.back(), '}');
    // Positions 0 and 37 are the braces, and the hyphens fall after groups of 8, 4, 4 and 4
    // digits. Lower-case digits are refused.
    for (size_t k = 1; k < 37; ++k) {
      if (k == 9 || k == 14 || k == 19 || k == 24) {
        ASSERT_EQ(g[k], '-') << g;
      } else {
        ASSERT_TRUE((g[k] >= '0' && g[k] <= '9') || (g[k] >= 'A' && g[k] <= 'F')) << g;
      }
    }
    seen.insert(n);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(MakeUniqueName("").size(), 38u);
}

TEST(KMRSortedStringPtrArray, KeepsInsertionOrder) {
  TKMRSortedStringPtrArray list;
  // Only the addresses are used, the values are never read. The list keeps the order of the calls
  // and does not sort: b, a, then c put in front.
  int a, b, c;
  list.Add(&b);
  list.Add(&a);
  list.Insert(0, &c);
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list[0], &c);
  EXPECT_EQ(list[2], &a);
  EXPECT_EQ(list.IndexOf(&a), 2);
  list.Delete(0);
  EXPECT_EQ(list.IndexOf(&c), -1);
  try {
    list.Get(5);
    ADD_FAILURE();
  } catch (const rtl::EListError& e) {
    EXPECT_EQ(e.Message(), "List index out of bounds (5)");
  }
}

}  // namespace

// The next set bit across long runs of clear bytes, both ways, from every kind of start.
TEST(KMRBitsArray, NextSetBitAcrossClearRuns) {
  TKMRBitsArray b;
  // 1003 is not a multiple of 8, so the last set bit, 1002, lies in a partly used byte. The gaps
  // from 64 to 500 and from 500 to 999 leave long runs of zero bytes to cross.
  b.SetBitCount(1003);
  const std::vector<int32_t> set = {0, 7, 8, 63, 64, 500, 999, 1002};
  for (int32_t n : set) b.SetBit(n, true);
  for (int32_t from = 0; from < 1003; ++from) {
    // upper_bound gives the first set bit strictly after the start, matching a search that skips
    // its own position.
    const auto after = std::upper_bound(set.begin(), set.end(), from);
    int32_t found = -1;
    ASSERT_EQ(b.FindNextSetBit(false, true, from, found), after != set.end()) << from;
    if (after != set.end()) {
      ASSERT_EQ(found, *after) << from;
    }
    // lower_bound gives the first set bit at or after the start, so the one before it lies
    // strictly earlier. When it is the first element, nothing lies behind and the search must
    // fail.
    const auto before = std::lower_bound(set.begin(), set.end(), from);
    ASSERT_EQ(b.FindNextSetBit(false, false, from, found), before != set.begin()) << from;
    if (before != set.begin()) {
      ASSERT_EQ(found, *std::prev(before)) << from;
    }
  }
  int32_t found = -1;
  ASSERT_TRUE(b.FindNextSetBit(true, false, 0, found));
  EXPECT_EQ(found, 1002);
}
