// In-memory tables driven through a cursor: a seeded run of inserts, updates and deletes with
// NULLs, BLOBs and three indexes (unique, descending case-insensitive, added later) against a
// std::map, with session rollbacks in between that must leave records and trees agreeing;
// record numbers and positions in table order; the update of a deleted record; emptying.
#include "engine/storage/memory/KMRMemoryTableData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/btree/KMRBTreeRecordIndex.h"
#include "engine/storage/memory/KMRMemoryDatabaseData.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"

namespace {

class TestCursor : public TKMRCursor {
 public:
  TestCursor(TKMRBaseSession* session, const std::string& table) {
    Session = session;
    TableName = table;
  }
  // The buffer is the test's, not the engine memory manager's.
  ~TestCursor() override { RecordBuffer = nullptr; }
  std::vector<uint8_t> buffer_;
};

struct Row {
  std::string name;           // empty: NULL
  std::vector<uint8_t> blob;  // empty: NULL
  bool operator==(const Row&) const = default;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class MemoryTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_.ConnectSession(session_);
    table_ = new TKMRMemoryTableData(&db_, 7);  // a small growth step makes the block grow often
    db_.Tables.push_back(table_);
    cursor_ = std::make_unique<TestCursor>(&session_, "T");
    TKMRFieldDefs fields;
    auto add = [&](const char* n, TKMRAdvancedFieldType type, int32_t size) {
      TKMRFieldDef* f = fields.AddFieldDef();
      f->Name = n;
      f->SetDataType(type, size);
    };
    add("K", aftInteger, 0);
    add("NAME", aftString, 30);
    add("B", aftBlob, 0);
    TKMRIndexDefs indexes;
    TKMRIndexDef* byK = indexes.AddIndexDef();
    byK->Name = "PK";
    byK->BuildFromLists({"K"}, {"ASC"}, {"CASE"});
    byK->Primary = 1;
    byK->Unique = 1;
    TKMRIndexDef* byName = indexes.AddIndexDef();
    byName->Name = "BYNAME";
    byName->BuildFromLists({"NAME"}, {"DESC"}, {"NO_CASE"});
    byName->GetColumn(0)->MaxIndexedSize = 31;
    table_->CreateTable(*cursor_, fields, indexes, TKMRConstraintDefs());
    cursor_->buffer_.assign(static_cast<size_t>(table_->FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
    cursor_->RecordBuffer = cursor_->buffer_.data();
  }
  void TearDown() override {
    cursor_.reset();
    db_.DisconnectSession(session_);
  }

  const TKMRFieldDef& Field(int32_t n) const { return *table_->FieldManager->FieldDefs->GetItem(n); }
  int32_t IndexID(int32_t n) const { return table_->IndexManager->IndexDefs->GetItem(n)->ObjectID; }
  // The cursor's buffer as an edit leaves it: with stored, it starts as the stored record of the
  // cursor's record id; the BLOB gets a new draft (an empty one makes it NULL).
  void Fill(int32_t k, const Row& row, bool stored) {
    auto& b = cursor_->buffer_;
    std::fill(b.begin(), b.end(), 0);
    if (stored) std::memcpy(b.data(), table_->MemoryRecords()->RecordAt(cursor_->CurrentRecordID.PageNo),
                            static_cast<size_t>(table_->RecordManager->MemoryRecordSize));
    else SetNullBit(true, 2, b.data());
    kmr_le::Put<int32_t>(b.data() + Field(0).MemoryOffset, k);
    SetNullBit(row.name.empty(), 1, b.data());
    std::memset(b.data() + Field(1).MemoryOffset, 0, static_cast<size_t>(Field(1).MemorySize));
    std::memcpy(b.data() + Field(1).MemoryOffset, row.name.data(), row.name.size());
    const auto size = static_cast<int64_t>(row.blob.size());
    table_->BlobFields->SetBlobData(b.data(), 2, TKMRBlobValueHeader{row.blob.empty() ? 0 : 1, size, size},
                                    row.blob.data());
  }
  std::pair<int32_t, Row> Read(const uint8_t* b) {
    Row row;
    if (!IsNullBit(1, b)) row.name = reinterpret_cast<const char*>(b + Field(1).MemoryOffset);
    TKMRBlobValueHeader h;
    if (const TKMRMemoryBlobValue* v = table_->BlobFields->GetBlobData(b, 2, h))
      row.blob.assign(v->Stored.begin(), v->Stored.end());
    return {kmr_le::Get<int32_t>(b + Field(0).MemoryOffset), row};
  }
  TKMRRecordID Find(int32_t k) {
    auto& rm = *table_->MemoryRecords();
    for (int32_t i = rm.MinIndex(); rm.RecordCount > 0 && i <= rm.MaxIndex(); ++i)
      if (!rm.IsDeleted(i) && kmr_le::Get<int32_t>(rm.RecordAt(i) + Field(0).MemoryOffset) == k) return {i, 0};
    return {-1, 0};
  }
  std::vector<std::pair<int32_t, Row>> InIndexOrder(int32_t indexID) {
    std::vector<uint8_t> b(cursor_->buffer_.size(), 0);
    TKMRGetRecordInfo info;
    info.IndexID = indexID;
    info.GetRecordMode = grmNext;
    info.BeforeFirst = true;
    info.RecordBuffer = b.data();
    std::vector<std::pair<int32_t, Row>> out;
    for (;;) {
      table_->IndexManager->GetRecordInIndexOrder(session_.SessionID, info, nullptr, 0);
      if (info.Result != grOK) return out;
      out.push_back(Read(b.data()));
    }
  }
  void ExpectState(const std::map<int32_t, Row>& model) {
    // Table order, record numbers and positions.
    std::map<int32_t, Row> contents;
    TKMRCursor& c = *cursor_;
    const TKMRRecordID keep = c.CurrentRecordID;
    for (int64_t n = 1; n <= static_cast<int64_t>(model.size()); ++n) {
      table_->SetRecNoInTableOrder(c, n);
      ASSERT_EQ(table_->GetRecNoInTableOrder(c), n);
      ASSERT_EQ(table_->PositionToRecordID(table_->RecordIDToPosition(c.CurrentRecordID)).PageNo, c.CurrentRecordID.PageNo);
      auto [k, row] = Read(table_->MemoryRecords()->RecordAt(c.CurrentRecordID.PageNo));
      ASSERT_EQ(contents.count(k), 0u) << k;
      contents[k] = row;
    }
    c.CurrentRecordID = keep;
    ASSERT_EQ(contents, model);
    ASSERT_EQ(table_->GetTableRecordCount(c), static_cast<int64_t>(model.size()));
    // Every live BLOB value belongs to a record.
    size_t blobs = 0;
    for (const auto& [k, row] : model) blobs += row.blob.empty() ? 0 : 1;
    EXPECT_EQ(table_->Blobs.Count(), blobs);
    // Each index holds every record once, in its order, and its tree is whole.
    for (int32_t i = 0; i < table_->IndexManager->IndexDefs->GetCount(); ++i) {
      const auto order = InIndexOrder(IndexID(i));
      ASSERT_EQ(order.size(), model.size()) << i;
      std::map<int32_t, Row> seen(order.begin(), order.end());
      EXPECT_EQ(seen, model) << i;
      const std::string& name = table_->IndexManager->IndexDefs->GetItem(i)->Name;
      for (size_t j = 1; j < order.size(); ++j) {
        if (name == "PK") {
          EXPECT_LT(order[j - 1].first, order[j].first);
        }
        if (name == "BYNAME") {
          EXPECT_GE(Lower(order[j - 1].second.name), Lower(order[j].second.name));
        }
      }
      static_cast<TKMRBTreeRecordIndex*>(table_->IndexManager->GetIndex(IndexID(i)))->Tree().CheckIntegrity(session_.SessionID);
    }
  }

  storagetest::TestSession session_;
  TKMRMemoryDatabaseData db_;
  TKMRMemoryTableData* table_ = nullptr;  // owned by db_
  std::unique_ptr<TestCursor> cursor_;
};

TEST_F(MemoryTableTest, SeededModelWithRollbacks) {
  std::mt19937 rng(15);
  std::map<int32_t, Row> model;
  const size_t blobSizes[] = {0, 1, 100, 5000};
  const char* names[] = {"alpha", "Beta", "BETA", "gamma", "Delta", "delta"};
  auto randomRow = [&] {
    Row r;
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
      cursor_->CurrentRecordID = Find(k);
      ASSERT_TRUE(table_->DeleteRecord(*cursor_));
      model.erase(k);
    } else if (model.count(k)) {
      cursor_->CurrentRecordID = Find(k);
      const Row r = randomRow();
      Fill(k, r, true);
      ASSERT_TRUE(table_->UpdateRecord(*cursor_));
      model[k] = r;
    } else {
      const Row r = randomRow();
      Fill(k, r, false);
      ASSERT_TRUE(table_->InsertRecord(*cursor_));
      EXPECT_EQ(cursor_->CurrentRecordID.PageNo, Find(k).PageNo);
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
      table_->AddIndex(*cursor_, def);
    }
    if (step % 25 == 0) ExpectState(model);
  }
  session_.InTransaction = false;
  ExpectState(model);
  table_->DeleteIndex(*cursor_, IndexID(2));
  EXPECT_EQ(table_->IndexManager->IndexDefs->GetCount(), 2);
  ExpectState(model);
}

TEST_F(MemoryTableTest, DeletedRecordsAndNeighbours) {
  for (int32_t k = 0; k < 5; ++k) {
    Fill(k, {"n", {1, 2, 3}}, false);
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
  }
  // Deleting the middle record makes the next one current; the last, the prior one.
  cursor_->CurrentRecordID = Find(2);
  ASSERT_TRUE(table_->DeleteRecord(*cursor_));
  EXPECT_EQ(cursor_->CurrentRecordID.PageNo, 3);
  cursor_->CurrentRecordID = {4, 0};
  ASSERT_TRUE(table_->DeleteRecord(*cursor_));
  EXPECT_EQ(cursor_->CurrentRecordID.PageNo, 3);
  // A deleted index between live ones is no record: no update, no delete, no number.
  cursor_->CurrentRecordID = {2, 0};
  Fill(2, {"x", {}}, false);
  EXPECT_FALSE(table_->UpdateRecord(*cursor_));
  table_->BlobFields->CancelRecordBlobs(cursor_->buffer_.data());
  EXPECT_FALSE(table_->DeleteRecord(*cursor_));
  EXPECT_EQ(table_->GetRecNoInTableOrder(*cursor_), -1);
  EXPECT_EQ(table_->GetRecordPositionLimit(0), 3);
  ExpectState({{0, {"n", {1, 2, 3}}}, {1, {"n", {1, 2, 3}}}, {3, {"n", {1, 2, 3}}}});
  // The last record gone, the cursor stands before the first.
  for (int32_t k : {0, 1, 3}) {
    cursor_->CurrentRecordID = Find(k);
    ASSERT_TRUE(table_->DeleteRecord(*cursor_));
  }
  EXPECT_TRUE(cursor_->Bof);
  ExpectState({});
}

TEST_F(MemoryTableTest, EmptyTableFreesRecordsBlobsAndKeys) {
  for (int32_t k = 0; k < 30; ++k) {
    Fill(k, {"name", std::vector<uint8_t>(static_cast<size_t>(k + 1), 7)}, false);
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
  }
  const uint64_t generation = table_->Generation;
  table_->EmptyTable(*cursor_);
  EXPECT_GT(table_->Generation, generation);
  ExpectState({});
  Fill(9, {"again", {5}}, false);
  ASSERT_TRUE(table_->InsertRecord(*cursor_));
  EXPECT_EQ(cursor_->CurrentRecordID.PageNo, 0);
  ExpectState({{9, {"again", {5}}}});
}

}  // namespace
