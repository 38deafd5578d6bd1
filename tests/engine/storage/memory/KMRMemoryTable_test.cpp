// In-memory tables driven through a cursor: a seeded run of inserts, updates and deletes with
// NULLs, BLOBs and three indexes (unique, descending case-insensitive, added later) against a
// std::map, with session rollbacks in between that must leave records and trees agreeing;
// record numbers and positions in table order; the update of a deleted record; emptying.
#include "engine/storage/memory/KMRMemoryTableData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "engine/storage/memory/KMRMemoryDatabaseData.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/ProcessTableShape.h"

using storagetest::ShapeRow;

namespace {

class MemoryTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.ConnectSession(session_);
    table_ = new TKMRMemoryTableData(&db_, 7);  // a small growth step makes the block grow often
    db_.Tables.push_back(table_);
    TKMRFieldDefs fields;
    TKMRIndexDefs indexes;
    storagetest::MakeShape(fields, indexes);
    table_->CreateTable(cursor_, fields, indexes, TKMRConstraintDefs());
    cursor_.SizeFor(*table_);
  }
  void TearDown() override { db_.DisconnectSession(session_); }

  int32_t IndexID(int32_t n) const { return table_->IndexManager->IndexDefs->GetItem(n)->ObjectID; }
  // The cursor's buffer as an edit leaves it: with stored, it starts as the stored record of the
  // cursor's record id; the BLOB gets a new draft (an empty one makes it NULL).
  void Fill(int32_t k, const ShapeRow& row, bool stored) {
    auto& b = cursor_.Buffer;
    std::fill(b.begin(), b.end(), 0);
    if (stored) std::memcpy(b.data(), table_->MemoryRecords()->RecordAt(cursor_.CurrentRecordID.PageNo),
                            static_cast<size_t>(table_->RecordManager->MemoryRecordSize));
    else SetNullBit(true, 2, b.data());
    storagetest::PutShapeValues(*table_, b.data(), k, row);
    const auto size = static_cast<int64_t>(row.blob.size());
    table_->BlobFields->SetBlobData(b.data(), 2, TKMRBlobValueHeader{row.blob.empty() ? 0 : 1, size, size},
                                    row.blob.data());
  }
  std::pair<int32_t, ShapeRow> Read(const uint8_t* b) {
    ShapeRow row{storagetest::ShapeName(*table_, b), {}};
    TKMRBlobValueHeader h;
    if (const TKMRMemoryBlobValue* v = table_->BlobFields->GetBlobData(b, 2, h))
      row.blob.assign(v->Stored.begin(), v->Stored.end());
    return {storagetest::ShapeKey(*table_, b), row};
  }
  TKMRRecordID Find(int32_t k) {
    auto& rm = *table_->MemoryRecords();
    for (int32_t i = rm.MinIndex(); rm.RecordCount > 0 && i <= rm.MaxIndex(); ++i)
      if (!rm.IsDeleted(i) && storagetest::ShapeKey(*table_, rm.RecordAt(i)) == k) return {i, 0};
    return {-1, 0};
  }
  void ExpectState(const std::map<int32_t, ShapeRow>& model) {
    // Table order through record numbers and positions.
    std::map<int32_t, ShapeRow> contents;
    const TKMRRecordID keep = cursor_.CurrentRecordID;
    for (int64_t n = 1; n <= static_cast<int64_t>(model.size()); ++n) {
      table_->SetRecNoInTableOrder(cursor_, n);
      ASSERT_EQ(table_->GetRecNoInTableOrder(cursor_), n);
      const TKMRRecordID id = cursor_.CurrentRecordID;
      ASSERT_EQ(table_->PositionToRecordID(table_->RecordIDToPosition(id)).PageNo, id.PageNo);
      auto [k, row] = Read(table_->MemoryRecords()->RecordAt(id.PageNo));
      ASSERT_EQ(contents.count(k), 0u) << k;
      contents[k] = row;
    }
    cursor_.CurrentRecordID = keep;
    ASSERT_EQ(contents, model);
    ASSERT_EQ(table_->GetTableRecordCount(cursor_), static_cast<int64_t>(model.size()));
    // Every live BLOB value belongs to a record.
    size_t blobs = 0;
    for (const auto& [k, row] : model) blobs += row.blob.empty() ? 0 : 1;
    EXPECT_EQ(table_->Blobs.Count(), blobs);
    storagetest::ExpectIndexes(*table_, session_.SessionID, {model.begin(), model.end()},
                               [&](const uint8_t* b) { return Read(b); });
  }

  storagetest::TestSession session_;
  TKMRMemoryDatabaseData db_;
  TKMRMemoryTableData* table_ = nullptr;  // owned by db_
  storagetest::BufferCursor cursor_{&session_, "T"};
};

TEST_F(MemoryTableTest, SeededModelWithRollbacks) {
  std::mt19937 rng(15);
  std::map<int32_t, ShapeRow> model;
  const size_t blobSizes[] = {0, 1, 100, 5000};
  const char* names[] = {"alpha", "Beta", "BETA", "gamma", "Delta", "delta"};
  auto randomRow = [&] {
    ShapeRow r;
    if (rng() % 5) r.name = names[rng() % 6];
    const size_t n = blobSizes[rng() % 4];
    for (size_t i = 0; i < n; ++i) r.blob.push_back(static_cast<uint8_t>(rng()));
    return r;
  };
  for (int32_t step = 0; step < 400; ++step) {
    const uint32_t op = rng() % 100;
    const int32_t k = static_cast<int32_t>(rng() % 50);
    session_.InTransaction = op >= 80;
    if (model.count(k) && op % 3 == 0) {
      cursor_.CurrentRecordID = Find(k);
      ASSERT_TRUE(table_->DeleteRecord(cursor_));
      model.erase(k);
    } else if (model.count(k)) {
      cursor_.CurrentRecordID = Find(k);
      const ShapeRow r = randomRow();
      Fill(k, r, true);
      ASSERT_TRUE(table_->UpdateRecord(cursor_));
      model[k] = r;
    } else {
      const ShapeRow r = randomRow();
      Fill(k, r, false);
      ASSERT_TRUE(table_->InsertRecord(cursor_));
      EXPECT_EQ(cursor_.CurrentRecordID.PageNo, Find(k).PageNo);
      model[k] = r;
    }
    if (op >= 95) {
      // A session rollback finds the records and index pages already settled.
      table_->PageManager->Rollback(session_.SessionID);
      table_->RollbackTable(session_.SessionID);
    }
    if (step == 200) {
      TKMRIndexDef def;
      def.Name = "BYK_DESC";
      def.BuildFromLists({"K"}, {"DESC"}, {"CASE"});
      table_->AddIndex(cursor_, def);
    }
    if (step % 25 == 0) ExpectState(model);
  }
  session_.InTransaction = false;
  ExpectState(model);
  table_->DeleteIndex(cursor_, IndexID(2));
  EXPECT_EQ(table_->IndexManager->IndexDefs->GetCount(), 2);
  ExpectState(model);
}

TEST_F(MemoryTableTest, DeletedRecordsAndNeighbours) {
  const ShapeRow n{"n", {1, 2, 3}};
  for (int32_t k = 0; k < 5; ++k) {
    Fill(k, n, false);
    ASSERT_TRUE(table_->InsertRecord(cursor_));
  }
  // Deleting the middle record makes the next one current; the last, the prior one.
  cursor_.CurrentRecordID = Find(2);
  ASSERT_TRUE(table_->DeleteRecord(cursor_));
  EXPECT_EQ(cursor_.CurrentRecordID.PageNo, 3);
  cursor_.CurrentRecordID = {4, 0};
  ASSERT_TRUE(table_->DeleteRecord(cursor_));
  EXPECT_EQ(cursor_.CurrentRecordID.PageNo, 3);
  // A deleted index between live ones is no record: no update, no delete, no number.
  cursor_.CurrentRecordID = {2, 0};
  Fill(2, {"x", {}}, false);
  EXPECT_FALSE(table_->UpdateRecord(cursor_));
  EXPECT_FALSE(table_->DeleteRecord(cursor_));
  EXPECT_EQ(table_->GetRecNoInTableOrder(cursor_), -1);
  EXPECT_EQ(table_->GetRecordPositionLimit(0), 3);
  ExpectState({{0, n}, {1, n}, {3, n}});
  // The last record gone, the cursor stands before the first.
  for (int32_t k : {0, 1, 3}) {
    cursor_.CurrentRecordID = Find(k);
    ASSERT_TRUE(table_->DeleteRecord(cursor_));
  }
  EXPECT_TRUE(cursor_.Bof);
  ExpectState({});
}

TEST_F(MemoryTableTest, EmptyTableFreesRecordsBlobsAndKeys) {
  for (int32_t k = 0; k < 30; ++k) {
    Fill(k, {"name", std::vector<uint8_t>(static_cast<size_t>(k + 1), 7)}, false);
    ASSERT_TRUE(table_->InsertRecord(cursor_));
  }
  const uint64_t generation = table_->Generation;
  table_->EmptyTable(cursor_);
  EXPECT_GT(table_->Generation, generation);
  ExpectState({});
  Fill(9, {"again", {5}}, false);
  ASSERT_TRUE(table_->InsertRecord(cursor_));
  EXPECT_EQ(cursor_.CurrentRecordID.PageNo, 0);
  ExpectState({{9, {"again", {5}}}});
}

}  // namespace
