// The contract every record manager keeps, as a typed test suite: a back end instantiates it
// with a fixture type that offers
//   static std::unique_ptr<storagetest::TestTable> Make();
// a table with fields N (INTEGER) and NAME (STRING(20)) whose RecordManager is the back end's,
// and, for an append-only store whose updates and deletes answer false,
//   static constexpr bool kAppendOnly = true;
//   INSTANTIATE_TYPED_TEST_SUITE_P(MyBackEnd, RecordManagerContract, testing::Types<MyFixture>);
// (inside namespace storagetest).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/foundation/KMRLittleEndian.h"
#include "tests/engine/storage/support/TestTable.h"

namespace storagetest {

template <typename Backend>
class RecordManagerContract : public testing::Test {
 protected:
  void SetUp() override { table = Backend::Make(); }
  TKMRBaseRecordManager& rm() { return *table->RecordManager; }
  std::vector<uint8_t> Record(int32_t n) {
    std::vector<uint8_t> r = table->NewRecord();
    table->SetInteger(r, 0, n);
    table->SetText(r, 1, "row " + std::to_string(n));
    return r;
  }
  int32_t ReadN(const TKMRRecordID& id, uint8_t& result) {
    std::vector<uint8_t> buffer(static_cast<size_t>(table->RecordSize()) + 7, 0);
    TKMRGetRecordInfo info;
    info.RecordID = id;
    info.RecordBuffer = buffer.data();
    rm().GetRecord(0, info);
    result = info.Result;
    return kmr_le::Get<int32_t>(buffer.data() + table->Field(0).MemoryOffset);
  }
  // The N values in table order, walking forward (or backward) from the edge.
  std::vector<int32_t> Walk(bool forward) {
    std::vector<int32_t> seen;
    std::vector<uint8_t> buffer(static_cast<size_t>(table->RecordSize()) + 7, 0);
    TKMRGetRecordInfo info;
    info.GetRecordMode = forward ? grmNext : grmPrior;
    info.BeforeFirst = forward;
    info.AfterLast = !forward;
    info.RecordBuffer = buffer.data();
    for (;;) {
      rm().GetRecord(0, info);
      if (info.Result != grOK) break;
      seen.push_back(kmr_le::Get<int32_t>(buffer.data() + table->Field(0).MemoryOffset));
      if (seen.size() > 1000) break;
    }
    EXPECT_EQ(info.Result, forward ? grEOF : grBOF);
    return seen;
  }
  static constexpr bool AppendOnly() {
    if constexpr (requires { Backend::kAppendOnly; }) return Backend::kAppendOnly;
    return false;
  }
  std::unique_ptr<TestTable> table;
};

TYPED_TEST_SUITE_P(RecordManagerContract);

TYPED_TEST_P(RecordManagerContract, InsertReadUpdateDeleteWithCountsAndGeneration) {
  auto& rm = this->rm();
  uint64_t generation = this->table->Generation;
  std::vector<TKMRRecordID> ids;
  for (int32_t n = 0; n < 5; ++n) {
    TKMRRecordID id;
    ASSERT_TRUE(rm.InsertRecord(0, this->Record(n).data(), id));
    ids.push_back(id);
    EXPECT_GT(this->table->Generation, generation);
    generation = this->table->Generation;
  }
  EXPECT_EQ(rm.RecordCount, 5);
  uint8_t result = 9;
  EXPECT_EQ(this->ReadN(ids[3], result), 3);
  EXPECT_EQ(result, grOK);
  if (this->AppendOnly()) {
    // Records stay as inserted.
    EXPECT_FALSE(rm.UpdateRecord(0, this->Record(33).data(), ids[3]));
    EXPECT_FALSE(rm.DeleteRecord(0, ids[1]));
    EXPECT_EQ(this->Walk(true), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(this->Walk(false), (std::vector<int32_t>{4, 3, 2, 1, 0}));
  } else {
    const int32_t changes = rm.ChangeCounter;
    ASSERT_TRUE(rm.UpdateRecord(0, this->Record(33).data(), ids[3]));
    EXPECT_EQ(rm.ChangeCounter, changes + 1);
    EXPECT_GT(this->table->Generation, generation);
    EXPECT_EQ(this->ReadN(ids[3], result), 33);
    ASSERT_TRUE(rm.DeleteRecord(0, ids[1]));
    EXPECT_FALSE(rm.DeleteRecord(0, ids[1]));
    EXPECT_FALSE(rm.UpdateRecord(0, this->Record(1).data(), ids[1]));
    this->ReadN(ids[1], result);
    EXPECT_EQ(result, grError);
    EXPECT_EQ(rm.RecordCount, 4);
    EXPECT_EQ(this->Walk(true), (std::vector<int32_t>{0, 2, 33, 4}));
    EXPECT_EQ(this->Walk(false), (std::vector<int32_t>{4, 33, 2, 0}));
  }
  // Table order is the order of record ids.
  for (size_t i = 0; i + 1 < ids.size(); ++i) EXPECT_EQ(rm.CompareRecordIDs(ids[i], ids[i + 1]), -1);
  EXPECT_EQ(rm.CompareRecordIDs(ids[2], ids[2]), 0);
  EXPECT_EQ(rm.EstimateRecNo(0, ids[0]), 1);
  // Emptying: no records, and the generation still only rises.
  generation = this->table->Generation;
  rm.DeleteAllRecords(0);
  EXPECT_EQ(rm.RecordCount, 0);
  EXPECT_GT(this->table->Generation, generation);
  EXPECT_TRUE(this->Walk(true).empty());
  TKMRGetRecordInfo info;
  info.GetRecordMode = grmNext;
  info.BeforeFirst = true;
  rm.GetRecord(0, info);
  EXPECT_EQ(info.Result, grEOF);
}

REGISTER_TYPED_TEST_SUITE_P(RecordManagerContract, InsertReadUpdateDeleteWithCountsAndGeneration);

}  // namespace storagetest
