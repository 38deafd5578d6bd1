// Temporary tables driven through a cursor, in memory and with records and pages spilling to
// files: seeded appends with NULLs, BLOBs and indexes (unique, descending case-insensitive, one
// added later) checked against the rows appended, with session rollbacks in between that must
// leave records and trees agreeing; record numbers and positions; refused updates and deletes;
// emptying, after which the BLOB file is gone.
#include "engine/storage/temp/KMRTemporaryTableData.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/foundation/KMRMemoryManager.h"
#include "engine/storage/temp/KMRTemporaryDatabaseData.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/ProcessTableShape.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::NativeErrorOf;
using storagetest::ShapeRow;

namespace {

class TemporaryTableTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    db_.ConnectSession(session_);
    cursor_.MemoryOnly = GetParam() ? 1 : 0;
    table_ = new TKMRTemporaryTableData(&db_, GetParam());
    db_.Tables.push_back(table_);
    TKMRFieldDefs fields;
    TKMRIndexDefs indexes;
    storagetest::MakeShape(fields, indexes);
    // Little free memory (the BLOB file's first megabyte and some): records and index pages
    // soon go to their files.
    const int64_t saved = EngineMemoryManager().MemoryLimit();
    if (!GetParam()) EngineMemoryManager().SetMemoryLimit(EngineMemoryManager().AllocatedBytes() + 1100000);
    table_->CreateTable(cursor_, fields, indexes, TKMRConstraintDefs());
    EngineMemoryManager().SetMemoryLimit(saved);
    cursor_.SizeFor(*table_);
  }
  void TearDown() override { db_.DisconnectSession(session_); }

  void Fill(int32_t k, const ShapeRow& row) {
    auto& b = cursor_.Buffer;
    std::fill(b.begin(), b.end(), 0);
    storagetest::PutShapeValues(*table_, b.data(), k, row);
    SetNullBit(true, 2, b.data());
    const auto size = static_cast<int64_t>(row.blob.size());
    if (size > 0) table_->BlobFields->SetBlobData(b.data(), 2, TKMRBlobValueHeader{1, size, size}, row.blob.data());
  }
  std::pair<int32_t, ShapeRow> Read(const uint8_t* b) {
    ShapeRow row{storagetest::ShapeName(*table_, b), {}};
    TKMRBlobValueHeader h;
    if (!IsNullBit(2, b)) row.blob = table_->BlobFields->GetBlobData(b, 2, h);
    return {storagetest::ShapeKey(*table_, b), row};
  }
  void ExpectState(const std::vector<std::pair<int32_t, ShapeRow>>& rows) {
    ASSERT_EQ(table_->GetTableRecordCount(cursor_), static_cast<int64_t>(rows.size()));
    ASSERT_EQ(table_->GetRecordPositionLimit(0), static_cast<int64_t>(rows.size()));
    std::vector<uint8_t> b(cursor_.Buffer.size(), 0);
    for (int64_t n = 1; n <= static_cast<int64_t>(rows.size()); ++n) {
      table_->SetRecNoInTableOrder(cursor_, n);
      ASSERT_EQ(table_->GetRecNoInTableOrder(cursor_), n);
      ASSERT_EQ(table_->RecordIDToPosition(cursor_.CurrentRecordID), n - 1);
      table_->TemporaryRecords()->ReadRecord(b.data(), n - 1);
      ASSERT_EQ(Read(b.data()), rows[static_cast<size_t>(n - 1)]) << n;
    }
    storagetest::ExpectIndexes(*table_, session_.SessionID, rows, [&](const uint8_t* r) { return Read(r); });
  }

  storagetest::TestSession session_;
  TKMRTemporaryDatabaseData db_;
  TKMRTemporaryTableData* table_ = nullptr;  // owned by db_
  storagetest::BufferCursor cursor_{&session_, "T"};
};

TEST_P(TemporaryTableTest, SeededAppendsWithRollbacks) {
  std::mt19937 rng(15);
  std::vector<int32_t> keys(3000);
  for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<int32_t>(i);
  std::shuffle(keys.begin(), keys.end(), rng);
  const char* names[] = {"alpha", "Beta", "BETA", "gamma", "Delta", "delta"};
  std::vector<std::pair<int32_t, ShapeRow>> rows;
  for (int32_t k : keys) {
    ShapeRow r;
    if (rng() % 5) r.name = names[rng() % 6];
    if (rng() % 3 == 0) r.blob.assign(1 + rng() % 300, static_cast<uint8_t>(k));
    session_.InTransaction = rng() % 4 == 0;
    Fill(k, r);
    ASSERT_TRUE(table_->InsertRecord(cursor_));
    EXPECT_EQ(table_->RecordIDToPosition(cursor_.CurrentRecordID), static_cast<int64_t>(rows.size()));
    rows.emplace_back(k, r);
    if (rng() % 20 == 0) {
      // A session rollback finds the records and index pages already settled.
      table_->PageManager->Rollback(session_.SessionID);
      table_->RollbackTable(session_.SessionID);
    }
    if (rows.size() == 1400) {
      TKMRIndexDef def;
      def.Name = "BYK_DESC";
      def.BuildFromLists({"K"}, {"DESC"}, {"CASE"});
      table_->AddIndex(cursor_, def);
    }
    if (rows.size() % 1000 == 0) ExpectState(rows);
  }
  session_.InTransaction = false;
  EXPECT_EQ(table_->TemporaryRecords()->RecordFile() != nullptr, !GetParam());
  ExpectState(rows);
  table_->DeleteIndex(cursor_, table_->IndexManager->IndexDefs->GetItem(2)->ObjectID);
  ExpectState(rows);
}

TEST_P(TemporaryTableTest, RecordsStayAsAppended) {
  Fill(1, {"a", {1}});
  ASSERT_TRUE(table_->InsertRecord(cursor_));
  Fill(1, {"b", {}});
  EXPECT_FALSE(table_->UpdateRecord(cursor_));
  EXPECT_FALSE(table_->DeleteRecord(cursor_));
  // Record numbers below 1 stand on the first record.
  table_->SetRecNoInTableOrder(cursor_, 0);
  EXPECT_EQ(table_->GetRecNoInTableOrder(cursor_), 1);
  ExpectState({{1, {"a", {1}}}});
}

TEST_P(TemporaryTableTest, EmptyTableDropsRecordsKeysAndBlobFile) {
  for (int32_t k = 0; k < 40; ++k) {
    Fill(k, {"n", {static_cast<uint8_t>(k)}});
    ASSERT_TRUE(table_->InsertRecord(cursor_));
  }
  const uint64_t generation = table_->Generation;
  table_->EmptyTable(cursor_);
  EXPECT_GT(table_->Generation, generation);
  EXPECT_FALSE(table_->HasBlobFile());
  ExpectState({});
  Fill(5, {"again", {}});
  ASSERT_TRUE(table_->InsertRecord(cursor_));
  ExpectState({{5, {"again", {}}}});
  EXPECT_EQ(NativeErrorOf([&] { Fill(6, {"blob", {1}}); }), 10506);
}

// Steps in table order read the records as appended, across memory blocks (and into the file),
// from the records kept ahead of the cursor, and go on with what the table holds when rows are
// appended or the table is emptied between two steps.
TEST_P(TemporaryTableTest, StepsInTableOrderReadWhatTheTableHolds) {
  std::vector<std::pair<int32_t, ShapeRow>> rows;
  const auto append = [&](int32_t k) {
    Fill(k, {"n" + std::to_string(k), {}});
    ASSERT_TRUE(table_->InsertRecord(cursor_));
    rows.push_back({k, {"n" + std::to_string(k), {}}});
  };
  const auto step = [&] { return table_->ReadRecord(cursor_, grmNext, false); };
  for (int32_t k = 0; k < 2500; ++k) append(k);
  cursor_.Bof = true;
  cursor_.Eof = false;
  size_t read = 0;
  for (; read < 10; ++read) {
    ASSERT_EQ(step(), grOK);
    ASSERT_EQ(Read(cursor_.Buffer.data()), rows[read]) << read;
  }
  // Appends between two steps: the walk reads them at its end.
  const TKMRRecordID at = cursor_.CurrentRecordID;
  for (int32_t k = 2500; k < 2510; ++k) append(k);
  cursor_.CurrentRecordID = at;
  cursor_.Bof = false;
  for (; read < rows.size(); ++read) {
    ASSERT_EQ(step(), grOK);
    ASSERT_EQ(Read(cursor_.Buffer.data()), rows[read]) << read;
  }
  EXPECT_EQ(step(), grEOF);
  // Emptied and refilled with fewer rows after the fifth step: nothing after it any more.
  cursor_.Bof = true;
  cursor_.Eof = false;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(step(), grOK);
  const TKMRRecordID fifth = cursor_.CurrentRecordID;
  table_->EmptyTable(cursor_);
  rows.clear();
  for (int32_t k = 0; k < 3; ++k) append(k);
  cursor_.CurrentRecordID = fifth;
  cursor_.Bof = false;
  cursor_.Eof = false;
  EXPECT_EQ(step(), grEOF);
}

TEST_P(TemporaryTableTest, DroppedLastRecordIsWrittenOver) {
  auto& rm = *table_->TemporaryRecords();
  std::vector<std::pair<int32_t, ShapeRow>> rows;
  // Past the memory limit, across write-buffer flushes (a memory-only store has no limit).
  const int32_t count = GetParam() ? 60 : rm.MemoryRecordLimit() + 25;
  for (int32_t k = 0; k < count; ++k) {
    Fill(k, {});
    TKMRRecordID id;
    ASSERT_TRUE(rm.InsertRecord(0, cursor_.Buffer.data(), id));
    if (k % 3 == 0) {
      rm.DropLastRecord();
      continue;
    }
    rows.emplace_back(k, ShapeRow{});
  }
  ASSERT_EQ(rm.RecordCount, static_cast<int64_t>(rows.size()));
  std::vector<uint8_t> b(cursor_.Buffer.size(), 0);
  for (size_t n = 0; n < rows.size(); ++n) {
    rm.ReadRecord(b.data(), static_cast<int64_t>(n));
    ASSERT_EQ(storagetest::ShapeKey(*table_, b.data()), rows[n].first) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Stores, TemporaryTableTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "MemoryOnly" : "WithFiles"; });

}  // namespace
