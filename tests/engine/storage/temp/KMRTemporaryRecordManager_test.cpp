// Temporary records: memory growth up to the pinned limit, the spill into the record file and
// reading through the write buffer, memory-only stores, moves at the edges.
#include "engine/storage/temp/KMRTemporaryRecordManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/foundation/KMRMemoryManager.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::NativeErrorOf;

namespace {

// Eight bytes for the record's number and eight of filler.
constexpr int32_t kSize = 16;

// A store made while free memory is pinned so that a tenth of it is limit records.
std::unique_ptr<TKMRTemporaryRecordManager> MakeStore(int32_t limit, bool memoryOnly, int32_t writeBuffer = 10) {
  // The store takes its limit from the memory limit in force when it is constructed, which is put
  // back right after. For 2500 records it is 2500 * 10 * 16 = 400000 bytes.
  int64_t saved = EngineMemoryManager().MemoryLimit();
  EngineMemoryManager().SetMemoryLimit(int64_t{limit} * 10 * kSize);
  auto rm = std::make_unique<TKMRTemporaryRecordManager>(kSize, writeBuffer, 1000, memoryOnly);
  EngineMemoryManager().SetMemoryLimit(saved);
  return rm;
}

// The filler is derived from the number, cut to a byte: 100 gives 700, stored as 188. A record put
// together from two others therefore does not match its own number.
std::vector<uint8_t> Rec(int64_t n) {
  std::vector<uint8_t> r(kSize, static_cast<uint8_t>(n * 7));
  std::memcpy(r.data(), &n, 8);
  return r;
}

int64_t ValueOf(const std::vector<uint8_t>& r) {
  int64_t v;
  std::memcpy(&v, r.data(), 8);
  return v;
}

// The value doubles as the expected sequence number, so a store must be filled from 0 upwards
// without gaps. A failed assertion leaves only this function, not the calling test.
void Append(TKMRTemporaryRecordManager& rm, int64_t n) {
  TKMRRecordID id;
  ASSERT_TRUE(rm.InsertRecord(0, Rec(n).data(), id));
  ASSERT_EQ(TKMRTemporaryRecordManager::SequenceOf(id), n);
}

// Here n is the sequence number to read, and the result is the value found there; the two differ
// when a test stores other values. The whole record is checked against the filler its value calls
// for.
int64_t Read(TKMRTemporaryRecordManager& rm, int64_t n) {
  std::vector<uint8_t> buffer(kSize);
  rm.ReadRecord(buffer.data(), n);
  EXPECT_EQ(buffer, Rec(ValueOf(buffer)));
  return ValueOf(buffer);
}

}  // namespace

TEST(TemporaryRecords, MemoryGrowsToTheLimitThenRecordsGoToTheFile) {
  auto rm = MakeStore(2500, false);
  ASSERT_EQ(rm->MemoryRecordLimit(), 2500);
  std::vector<int32_t> capacities;
  for (int64_t n = 0; n < 2500; ++n) {
    Append(*rm, n);
    // Notes a capacity only when it changes, so the list shows the growth steps: two whole blocks
    // of 1000, then a last one cut to 500 to end at the limit.
    if (capacities.empty() || capacities.back() != rm->MemoryCapacity()) capacities.push_back(rm->MemoryCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{1000, 2000, 2500}));
  EXPECT_EQ(rm->RecordFile(), nullptr);
  Append(*rm, 2500);
  ASSERT_NE(rm->RecordFile(), nullptr);
  EXPECT_EQ(rm->WriteBufferCount(), 1);
  EXPECT_EQ(Read(*rm, 2500), 2500);  // read at once: the waiting record is written first
  EXPECT_EQ(rm->WriteBufferCount(), 0);
  EXPECT_EQ(rm->RecordFile()->Size(), kSize);  // at offset 0
  // Thirty-six more records with a write buffer of ten: a full buffer is written when the next
  // record arrives, so 2501 to 2530 are in the file and six still wait. The reads below touch
  // memory, its last record, the file and the waiting part.
  for (int64_t n = 2501; n < 2537; ++n) Append(*rm, n);
  for (int64_t n : {0, 999, 2499, 2500, 2510, 2536}) EXPECT_EQ(Read(*rm, n), n);
  EXPECT_EQ(rm->MemoryRecordCount(), 2500);
  rm->DeleteAllRecords(0);
  EXPECT_EQ(rm->RecordFile(), nullptr);
  EXPECT_EQ(rm->RecordCount, 0);
}

// An emptied store fills again from its first block; renewed under a limit below one block, it
// keeps no block: either way memory ends at the limit and the file holds the rest.
TEST(TemporaryRecords, EmptiedAndRenewedStoresSpillAtTheirLimit) {
  struct Case {
    int32_t renewedLimit;  // 0: emptied only
    std::vector<int32_t> capacities;
  };
  // A limit of 400 is less than one block, so the single capacity is 400; with 1500 the second
  // block is cut to 500.
  for (const Case& c : std::vector<Case>{{0, {1000, 2000, 2500}}, {400, {400}}, {1500, {1000, 1500}}}) {
    auto rm = MakeStore(2500, false);
    for (int64_t n = 0; n < 1200; ++n) Append(*rm, n);
    rm->DeleteAllRecords(0);
    if (c.renewedLimit > 0) {
      const int64_t saved = EngineMemoryManager().MemoryLimit();
      // Renew measures its limit afresh, so the memory limit is pinned around the call just as in
      // MakeStore.
      EngineMemoryManager().SetMemoryLimit(int64_t{c.renewedLimit} * 10 * kSize);
      rm->Renew();
      EngineMemoryManager().SetMemoryLimit(saved);
    }
    const int32_t limit = c.renewedLimit > 0 ? c.renewedLimit : 2500;
    ASSERT_EQ(rm->MemoryRecordLimit(), limit);
    std::vector<int32_t> capacities;
    // Twenty records more than memory may hold, so the file is needed in each case.
    for (int64_t n = 0; n < limit + 20; ++n) {
      Append(*rm, n);
      if (capacities.empty() || capacities.back() != rm->MemoryCapacity()) capacities.push_back(rm->MemoryCapacity());
    }
    EXPECT_EQ(capacities, c.capacities) << limit;
    EXPECT_EQ(rm->MemoryRecordCount(), limit);
    ASSERT_NE(rm->RecordFile(), nullptr);
    // Both sides of the border: the last record in memory and the first in the file, besides the
    // two ends.
    for (int64_t n : {int64_t{0}, int64_t{limit} - 1, int64_t{limit}, int64_t{limit} + 19}) EXPECT_EQ(Read(*rm, n), n);
  }
}

// Renewed from any state, a store holds none of its records, file or extra blocks: it fills again
// as a new one from at most its first block, whether or not it was emptied before.
TEST(TemporaryRecords, RenewedStoresHoldNothingOfTheirPast) {
  // The steps run in the order of the fields: append, drop from the end, empty, append again.
  // Renew then meets whatever state they leave.
  struct Case {
    const char* state;
    int64_t appended;
    int64_t dropped;
    bool emptied;
    int64_t appendedAfter;  // once emptied
  };
  // In the fourth case 1001 records need a second block for just one record, and dropping all of
  // them leaves that block allotted with nothing in it.
  for (const Case& c : std::vector<Case>{{"new", 0, 0, false, 0},
                                         {"records in memory", 1200, 0, false, 0},
                                         {"records in the file", 2600, 0, false, 0},
                                         {"records dropped after a second block", 1001, 1001, false, 0},
                                         {"emptied", 1200, 0, true, 0},
                                         {"emptied, then one record", 1200, 0, true, 1}}) {
    SCOPED_TRACE(c.state);
    auto rm = MakeStore(2500, false);
    for (int64_t n = 0; n < c.appended; ++n) Append(*rm, n);
    for (int64_t n = 0; n < c.dropped; ++n) rm->DropLastRecord();
    if (c.emptied) rm->DeleteAllRecords(0);
    for (int64_t n = 0; n < c.appendedAfter; ++n) Append(*rm, n);
    const int64_t saved = EngineMemoryManager().MemoryLimit();
    EngineMemoryManager().SetMemoryLimit(int64_t{2500} * 10 * kSize);
    rm->Renew();
    EngineMemoryManager().SetMemoryLimit(saved);
    EXPECT_EQ(rm->RecordCount, 0);
    EXPECT_EQ(rm->MemoryRecordCount(), 0);
    EXPECT_EQ(rm->WriteBufferCount(), 0);
    EXPECT_EQ(rm->RecordFile(), nullptr);
    // Renewing may keep the first block or give it up, but no further one; in both cases the first
    // insert below finds a capacity of 1000.
    EXPECT_LE(rm->MemoryCapacity(), 1000);
    std::vector<int32_t> capacities;
    // Values apart from the records before: a record of the past read back shows.
    for (int64_t n = 0; n < 2520; ++n) {
      // Append cannot be used here, since it expects value and sequence number to be equal.
      TKMRRecordID id;
      ASSERT_TRUE(rm->InsertRecord(0, Rec(100000 + n).data(), id));
      ASSERT_EQ(TKMRTemporaryRecordManager::SequenceOf(id), n);
      if (capacities.empty() || capacities.back() != rm->MemoryCapacity()) capacities.push_back(rm->MemoryCapacity());
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{1000, 2000, 2500}));
    ASSERT_NE(rm->RecordFile(), nullptr);
    // Twenty records went past memory: the eleventh pushed the first ten out to the file, and the
    // last ten still fill the write buffer.
    EXPECT_EQ(rm->RecordFile()->Size(), 10 * kSize);
    for (int64_t n : {0, 999, 2499, 2519}) EXPECT_EQ(Read(*rm, n), 100000 + n);
  }
}

TEST(TemporaryRecords, MemoryOnlyStoresGrowWithoutLimitAndMakeNoFile) {
  auto rm = MakeStore(10, true);
  for (int64_t n = 0; n < 2100; ++n) Append(*rm, n);
  // The pinned limit of 10 has no effect on a memory-only store: 2100 records take three blocks of
  // 1000.
  EXPECT_EQ(rm->MemoryCapacity(), 3000);
  EXPECT_EQ(rm->RecordFile(), nullptr);
  EXPECT_EQ(Read(*rm, 2099), 2099);
}

TEST(TemporaryRecords, NoUpdateNoDeleteAndMovesAtTheEdges) {
  // Three records in memory and a write buffer of two, so the eight records appended later make
  // both walks cross from memory into the file and back.
  auto rm = MakeStore(3, false, 2);
  std::vector<uint8_t> buffer(kSize);
  TKMRGetRecordInfo info;
  info.RecordBuffer = buffer.data();
  info.GetRecordMode = grmNext;
  info.BeforeFirst = true;
  rm->GetRecord(0, info);
  // In an empty store the first step forward already reports the end.
  EXPECT_EQ(info.Result, grEOF);
  for (int64_t n = 0; n < 8; ++n) Append(*rm, n);
  EXPECT_FALSE(rm->UpdateRecord(0, Rec(1).data(), TKMRTemporaryRecordManager::RecordIDOf(1)));
  EXPECT_FALSE(rm->DeleteRecord(0, TKMRTemporaryRecordManager::RecordIDOf(1)));
  // Neither the eight appends nor the refused update and delete count as a change.
  EXPECT_EQ(rm->ChangeCounter, 0);

  std::vector<int64_t> forward, backward;
  info = TKMRGetRecordInfo{};
  info.RecordBuffer = buffer.data();
  info.GetRecordMode = grmNext;
  // Set once for the whole walk: each call goes on from where the one before left info. The same
  // info then turns round at the end for the walk back.
  info.BeforeFirst = true;
  for (rm->GetRecord(0, info); info.Result == grOK; rm->GetRecord(0, info)) forward.push_back(ValueOf(buffer));
  EXPECT_EQ(info.Result, grEOF);
  info.GetRecordMode = grmPrior;
  info.AfterLast = true;
  for (rm->GetRecord(0, info); info.Result == grOK; rm->GetRecord(0, info)) backward.push_back(ValueOf(buffer));
  EXPECT_EQ(info.Result, grBOF);
  EXPECT_EQ(forward, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(backward, (std::vector<int64_t>{7, 6, 5, 4, 3, 2, 1, 0}));

  info.GetRecordMode = grmCurrent;
  // Eight records have sequences 0 to 7, so 8 is the first that does not exist.
  info.RecordID = TKMRTemporaryRecordManager::RecordIDOf(8);  // past the end
  rm->GetRecord(0, info);
  EXPECT_EQ(info.Result, grError);
  // Record numbers count from 1, so sequence 7 is number 8, and an ID past the end gives -1.
  EXPECT_EQ(rm->EstimateRecNo(0, TKMRTemporaryRecordManager::RecordIDOf(7)), 8);
  EXPECT_EQ(rm->EstimateRecNo(0, TKMRTemporaryRecordManager::RecordIDOf(8)), -1);
  // The low 32 bits of 2^33 are zero, so a comparison that used only those would place it before
  // 5.
  EXPECT_EQ(rm->CompareRecordIDs(TKMRTemporaryRecordManager::RecordIDOf(int64_t{1} << 33),
                                 TKMRTemporaryRecordManager::RecordIDOf(5)),
            1);
  EXPECT_EQ(TKMRTemporaryRecordManager::SequenceOf(TKMRTemporaryRecordManager::RecordIDOf(0x123456789ABCll)), 0x123456789ABCll);
  // A record size of zero is refused by the constructor itself, before there is a store to use.
  EXPECT_EQ(NativeErrorOf([] { TKMRTemporaryRecordManager bad(0, 10, 1000, false); }), 10124);
}
