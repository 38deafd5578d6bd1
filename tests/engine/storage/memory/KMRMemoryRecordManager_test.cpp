// In-memory records: index allocation and the live range, record numbers over the deletion
// bitmap, the mended update of a dead index and estimate, and a seeded run against a std::map.
#include "engine/storage/memory/KMRMemoryRecordManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::NativeErrorOf;

namespace {

// Four bytes of value and eight of filler.
constexpr int32_t kSize = 12;

// The filler repeats the low byte of the value, and the first four bytes are then overwritten with
// the value itself.
std::vector<uint8_t> Rec(int32_t value) {
  std::vector<uint8_t> r(kSize, static_cast<uint8_t>(value));
  std::memcpy(r.data(), &value, 4);
  return r;
}

int32_t ValueOf(const std::vector<uint8_t>& r) {
  int32_t v;
  std::memcpy(&v, r.data(), 4);
  return v;
}

// The index of a record travels in PageNo, and SlotNo stays 0. Callers compare the returned index
// with the one they expect.
int32_t Insert(TKMRMemoryRecordManager& rm, int32_t value) {
  TKMRRecordID id;
  EXPECT_TRUE(rm.InsertRecord(0, Rec(value).data(), id));
  EXPECT_EQ(id.SlotNo, 0);
  return id.PageNo;
}

bool Delete(TKMRMemoryRecordManager& rm, int32_t i) { return rm.DeleteRecord(0, TKMRRecordID{i, 0}); }

// Indexes met walking the whole table forward or backward.
std::vector<int32_t> Walk(TKMRMemoryRecordManager& rm, bool forward) {
  // The same info goes back into each GetRecord call, so every move starts from the record the
  // last one found. The backward list is reversed at the end, which lets callers compare both
  // directions directly.
  std::vector<int32_t> seen;
  std::vector<uint8_t> buffer(kSize);
  TKMRGetRecordInfo info;
  info.GetRecordMode = forward ? grmNext : grmPrior;
  info.BeforeFirst = forward;
  info.AfterLast = !forward;
  info.RecordBuffer = buffer.data();
  for (rm.GetRecord(0, info); info.Result == grOK; rm.GetRecord(0, info)) {
    // Holds only while each record stores its index times 10. Every insert or update that succeeds
    // before a Walk must keep to that.
    EXPECT_EQ(ValueOf(buffer), info.RecordID.PageNo * 10);
    seen.push_back(info.RecordID.PageNo);
  }
  // An empty table answers grEOF in both directions; otherwise a backward walk ends with grBOF.
  EXPECT_EQ(info.Result, rm.RecordCount == 0 ? grEOF : (forward ? grEOF : grBOF));
  if (!forward) std::reverse(seen.begin(), seen.end());
  return seen;
}

// Needs a manager without records, since the indexes are expected to start at 0.
void Fill(TKMRMemoryRecordManager& rm, int32_t count) {
  for (int32_t i = 0; i < count; ++i) EXPECT_EQ(Insert(rm, i * 10), i);
}

}  // namespace

TEST(MemoryRecords, IndexesAndTheLiveRange) {
  struct Case {
    const char* what;
    std::vector<int32_t> deletes;
    // All three are checked after the one insert that follows the deletes. With {4, 3} deleted,
    // the live range ends at 2, the insert takes 3, and MaxIndex is 3 again.
    int32_t nextIndex, minIndex, maxIndex;
  };
  const Case cases[] = {
      {"delete the last: its index is taken again", {4}, 4, 0, 4},
      {"delete a middle one: it stays empty", {2}, 5, 0, 5},
      {"delete the first: MinIndex moves on", {0}, 5, 1, 5},
      {"delete the first two from the top", {4, 3}, 3, 0, 3},
      {"delete all: back to index 0", {0, 1, 2, 3, 4}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TKMRMemoryRecordManager rm(kSize);
    Fill(rm, 5);
    for (int32_t i : c.deletes) EXPECT_TRUE(Delete(rm, i));
    // The repeated delete must come before the insert, which may take the same index again, as it
    // does for {4}, and would make the delete succeed.
    EXPECT_FALSE(Delete(rm, c.deletes.front()));
    EXPECT_EQ(Insert(rm, c.nextIndex * 10), c.nextIndex);
    EXPECT_EQ(rm.MinIndex(), c.minIndex);
    EXPECT_EQ(rm.MaxIndex(), c.maxIndex);
    EXPECT_EQ(rm.RecordCount, 5 - static_cast<int64_t>(c.deletes.size()) + 1);
    std::vector<int32_t> forward = Walk(rm, true);
    EXPECT_EQ(forward, Walk(rm, false));
    EXPECT_EQ(static_cast<int64_t>(forward.size()), rm.RecordCount);
  }
}

// RecNoToIndex takes a number counted from 0, while IndexToRecNo answers one counted from 1, so
// the two are not plain inverses: index 9 below has number 9, but it is found by asking for 8.
TEST(MemoryRecords, RecordNumbersOverTheBitmap) {
  TKMRMemoryRecordManager rm(kSize);
  Fill(rm, 12);
  EXPECT_EQ(rm.RecNoToIndex(8), 8);  // no deletion yet: the index itself
  EXPECT_TRUE(Delete(rm, 8));
  EXPECT_FALSE(rm.NoDeletions());
  EXPECT_EQ(rm.RecNoToIndex(8), 9);  // record number 9
  EXPECT_EQ(rm.IndexToRecNo(9), 9);
  EXPECT_EQ(rm.IndexToRecNo(7), 8);
  // Eleven records are left, numbered 0 to 10 here. The last is index 11, and 11 is already past
  // the end.
  EXPECT_EQ(rm.RecNoToIndex(10), 11);
  EXPECT_EQ(rm.RecNoToIndex(11), -1);
  EXPECT_EQ(rm.RecNoToIndex(-1), -1);
  EXPECT_EQ(rm.IndexToRecNo(rm.Capacity()), -1);
  // Emptying keeps the record numbers counted over the bitmap, which then holds no old bits.
  rm.DeleteAllRecords(0);
  Fill(rm, 3);
  EXPECT_EQ(rm.RecNoToIndex(2), 2);
  EXPECT_EQ(rm.RecNoToIndex(3), -1);
  EXPECT_EQ(rm.IndexToRecNo(2), 3);
}

// An update of a dead index used to write into the slot and answer true: the record stayed
// deleted and the change was lost without a word.
TEST(MemoryRecords, UpdateOfADeletedIndexAnswersFalse) {
  TKMRMemoryRecordManager rm(kSize);
  Fill(rm, 5);
  ASSERT_TRUE(Delete(rm, 2));
  EXPECT_FALSE(rm.UpdateRecord(0, Rec(99).data(), TKMRRecordID{2, 0}));
  // Index 7 was never filled, and it is refused in the same way as the deleted 2.
  EXPECT_FALSE(rm.UpdateRecord(0, Rec(99).data(), TKMRRecordID{7, 0}));
  EXPECT_TRUE(rm.UpdateRecord(0, Rec(30).data(), TKMRRecordID{3, 0}));
  // Walk also checks the stored values, so 99 written to a live record by mistake would be
  // noticed.
  EXPECT_EQ(Walk(rm, true), (std::vector<int32_t>{0, 1, 3, 4}));
}

// The estimate swapped its terms: with holes it went beyond RecordCount.
TEST(MemoryRecords, EstimatedRecordNumbersStayWithinTheCount) {
  TKMRMemoryRecordManager rm(kSize);
  Fill(rm, 100);
  // Only 0 and 99 stay live: two records spread over a range of 100 indexes.
  for (int32_t i = 1; i < 99; ++i) ASSERT_TRUE(Delete(rm, i));
  ASSERT_EQ(rm.RecordCount, 2);
  EXPECT_EQ(rm.EstimateRecNo(0, TKMRRecordID{0, 0}), 1);
  EXPECT_EQ(rm.EstimateRecNo(0, TKMRRecordID{99, 0}), 2);
  EXPECT_EQ(rm.EstimateRecNo(0, TKMRRecordID{100, 0}), -1);
  TKMRMemoryRecordManager full(kSize);
  Fill(full, 11);
  // Without holes the estimate is exact.
  for (int32_t i = 0; i < 11; ++i) EXPECT_EQ(full.EstimateRecNo(0, TKMRRecordID{i, 0}), i + 1);
  EXPECT_TRUE(Delete(full, 0));
  // The range now starts at 1, so the estimate counts from MinIndex: index 1 is record 1 and index
  // 10 is record 10 of 10.
  EXPECT_EQ(full.EstimateRecNo(0, TKMRRecordID{1, 0}), 1);
  EXPECT_EQ(full.EstimateRecNo(0, TKMRRecordID{10, 0}), 10);
}

TEST(MemoryRecords, MovesAtTheEdges) {
  TKMRMemoryRecordManager rm(kSize);
  std::vector<uint8_t> buffer(kSize);
  TKMRGetRecordInfo info;
  info.RecordBuffer = buffer.data();
  info.GetRecordMode = grmNext;
  rm.GetRecord(0, info);
  EXPECT_EQ(info.Result, grEOF);
  Fill(rm, 3);
  struct Case {
    TKMRGetRecordMode mode;
    bool beforeFirst, afterLast;
    int32_t from;
    uint8_t result;
    // The index expected in RecordID after the move; -1 leaves RecordID unchecked.
    int32_t at;
  };
  const Case cases[] = {
      {grmNext, true, false, 0, grOK, 0},   {grmPrior, true, false, 0, grBOF, -1},
      {grmCurrent, true, false, 0, grError, -1}, {grmPrior, false, true, 0, grOK, 2},
      {grmNext, false, true, 0, grEOF, -1},    {grmNext, false, false, 2, grEOF, -1},
      {grmPrior, false, false, 0, grBOF, -1}, {grmCurrent, false, false, 3, grError, -1},
      {grmCurrent, false, false, 1, grOK, 1},
  };
  for (const Case& c : cases) {
    info.GetRecordMode = c.mode;
    info.BeforeFirst = c.beforeFirst;
    info.AfterLast = c.afterLast;
    // The start index is set for the flagged rows too. In the grmPrior row with afterLast it is 0,
    // yet index 2 is expected, so the flag must win over RecordID.
    info.RecordID = TKMRRecordID{c.from, 0};
    rm.GetRecord(0, info);
    EXPECT_EQ(info.Result, c.result) << int(c.mode) << c.beforeFirst << c.afterLast << c.from;
    if (c.at >= 0) {
      EXPECT_EQ(info.RecordID.PageNo, c.at);
    }
  }
  // A record size of 0 is refused in the constructor.
  EXPECT_EQ(NativeErrorOf([] { TKMRMemoryRecordManager bad(0); }), 10011);
}

TEST(MemoryRecords, SeededModel) {
  // The fixed seed makes a failing run repeatable.
  std::mt19937 random(1234);
  TKMRMemoryRecordManager rm(kSize, 16);
  std::map<int32_t, int32_t> model;  // index -> value / 10
  for (int32_t step = 0; step < 3000; ++step) {
    // 0 to 4 insert, 5 to 7 delete, 8 and 9 update; an empty model forces an insert.
    int32_t action = static_cast<int32_t>(random() % 10);
    if (action < 5 || model.empty()) {
      // One past the highest live index. With 0, 2 and 5 live it is 6; once 5 is deleted it is 3,
      // and the hole at 1 stays empty.
      int32_t expected = model.empty() ? 0 : model.rbegin()->first + 1;
      EXPECT_EQ(Insert(rm, expected * 10), expected);
      model[expected] = expected;
    } else if (action < 8) {
      auto it = model.begin();
      std::advance(it, random() % model.size());
      ASSERT_TRUE(Delete(rm, it->first));
      model.erase(it);
    } else {
      auto it = model.begin();
      std::advance(it, random() % model.size());
      // The update writes the value the record already has, which keeps the index-times-10 rule
      // that Walk checks.
      ASSERT_TRUE(rm.UpdateRecord(0, Rec(it->first * 10).data(), TKMRRecordID{it->first, 0}));
    }
    ASSERT_EQ(rm.RecordCount, static_cast<int64_t>(model.size()));
    // The count is compared after every step, the full walks and number lookups only on each
    // hundredth, starting with step 0.
    if (step % 100 != 0) continue;
    std::vector<int32_t> indexes;
    // The map is ordered by key, so the indexes come out in table order, and position n is the
    // number RecNoToIndex expects.
    for (const auto& [i, v] : model) indexes.push_back(i);
    ASSERT_EQ(Walk(rm, true), indexes);
    ASSERT_EQ(Walk(rm, false), indexes);
    for (size_t n = 0; n < indexes.size(); ++n) {
      ASSERT_EQ(rm.RecNoToIndex(static_cast<int64_t>(n)), indexes[n]);
      ASSERT_EQ(rm.IndexToRecNo(indexes[n]), static_cast<int64_t>(n) + 1);
      // With holes the estimate need not be exact, so only its bounds are checked.
      int64_t estimate = rm.EstimateRecNo(0, TKMRRecordID{indexes[n], 0});
      ASSERT_GE(estimate, 1);
      ASSERT_LE(estimate, rm.RecordCount);
    }
  }
}
