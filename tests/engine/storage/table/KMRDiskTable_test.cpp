// Disk tables on real database files, driven through a cursor: the most-updated bytes, a seeded
// run of inserts, updates and deletes with BLOBs and indexes against a std::map (commits and
// rollbacks, reopened), operations that fail part way (nothing of them stays, a retry stores its
// BLOB), and the counters after a rollback.
#include "engine/storage/table/KMRDiskTableData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/btree/KMRBTreeRecordIndex.h"
#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/catalog/KMRInternalTransactedFile.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRKeyPath.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/DiskTableDriver.h"
#include "tests/engine/storage/support/ProcessTableShape.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::InstantSleeps;
using storagetest::MakePassword;
using storagetest::NativeErrorOf;
using storagetest::TestSession;

namespace {

// A cursor as the storage engine sees one: a session, a table name and a record buffer.
class TestCursor : public TKMRCursor {
 public:
  TestCursor(TKMRBaseSession* session, const std::string& table, int32_t bufferSize) : buffer_(bufferSize, 0) {
    Session = session;
    TableName = table;
    RecordBuffer = buffer_.data();
  }
  // The buffer is the test's, not the engine memory manager's.
  ~TestCursor() override { RecordBuffer = nullptr; }
  std::vector<uint8_t> buffer_;
};

struct Row {
  std::string name;  // empty: NULL
  std::vector<uint8_t> blob;  // empty: NULL
};

class DiskTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("t.KMR");
    TKMRDiskDatabaseData(path_, MakePassword(""), 10).CreateDatabase();
    Open();
    {
      storagetest::DiskTableDriver driver(*db_, session_);
      driver.Create("T");
    }
    OpenTable();
  }
  void TearDown() override { Close(); }

  void Open() {
    db_ = std::make_unique<TKMRDiskDatabaseData>(path_, MakePassword(""));
    db_->ConnectSession(session_);
  }
  void OpenTable() {
    table_ = new TKMRDiskTableData(db_.get());
    db_->Tables.push_back(table_);
    cursor_ = std::make_unique<TestCursor>(&session_, "T", 0);
    table_->OpenTable(*cursor_);
    cursor_->buffer_.assign(static_cast<size_t>(table_->FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
    cursor_->RecordBuffer = cursor_->buffer_.data();
  }
  void Close() {
    if (table_) {
      table_->CloseTable(*cursor_);
      delete table_;
      table_ = nullptr;
    }
    if (db_) db_->DisconnectSession(session_);
    db_.reset();
  }
  void Reopen() {
    Close();
    Open();
    OpenTable();
  }
  const TKMRFieldDef& Field(int32_t n) const { return *table_->FieldManager->FieldDefs->GetItem(n); }
  // The cursor's buffer holds k, the name and a new BLOB value (an empty one empties the
  // field); with stored, the buffer starts as the stored record of the cursor's record id, as an
  // edit does.
  void Fill(int32_t k, const Row& row, bool stored = false) {
    auto& b = cursor_->buffer_;
    std::fill(b.begin(), b.end(), 0);
    if (stored) {
      TKMRGetRecordInfo info;
      info.RecordID = cursor_->CurrentRecordID;
      info.RecordBuffer = b.data();
      table_->RecordManager->GetRecord(session_.SessionID, info);
      ASSERT_EQ(info.Result, grOK);
      if (row.blob.empty()) table_->BlobManager->SetBlobData(b.data(), 2, TKMRBlobValueHeader{}, nullptr);
    }
    kmr_le::Put<int32_t>(b.data() + Field(0).MemoryOffset, k);
    SetNullBit(row.name.empty(), 1, b.data());
    std::memset(b.data() + Field(1).MemoryOffset, 0, static_cast<size_t>(Field(1).MemorySize));
    std::memcpy(b.data() + Field(1).MemoryOffset, row.name.data(), row.name.size());
    if (!stored) SetNullBit(true, 2, b.data());
    if (!row.blob.empty())
      table_->BlobManager->SetBlobData(b.data(), 2, TKMRBlobValueHeader{1, static_cast<int64_t>(row.blob.size()),
                                                                        static_cast<int64_t>(row.blob.size())},
                                       row.blob.data());
  }
  // Reads one record's values (the BLOB released again).
  std::pair<int32_t, Row> Read(uint8_t* b) {
    Row row;
    if (!IsNullBit(1, b)) row.name = reinterpret_cast<const char*>(b + Field(1).MemoryOffset);
    TKMRBlobValueHeader h;
    const uint8_t* data = table_->BlobManager->GetBlobData(session_.SessionID, b, 2, h);
    if (data) row.blob.assign(data, data + h.StoredSize);
    table_->BlobManager->FreeCacheEntry(b, 2, true);
    return {kmr_le::Get<int32_t>(b + Field(0).MemoryOffset), row};
  }
  // Every record in table order, and the keys in the order of the primary index.
  // Visits the records in table order until visit answers false.
  void ForEachRecord(const std::function<bool(uint8_t*, const TKMRRecordID&)>& visit) {
    std::vector<uint8_t> b(cursor_->buffer_.size(), 0);
    TKMRGetRecordInfo info;
    info.GetRecordMode = grmNext;
    info.BeforeFirst = true;
    info.RecordBuffer = b.data();
    for (;;) {
      table_->RecordManager->GetRecord(session_.SessionID, info);
      if (info.Result != grOK || !visit(b.data(), info.RecordID)) return;
    }
  }
  std::map<int32_t, Row> Contents(std::vector<int32_t>* indexOrder = nullptr) {
    std::map<int32_t, Row> out;
    ForEachRecord([&](uint8_t* record, const TKMRRecordID&) {
      auto [k, row] = Read(record);
      EXPECT_EQ(out.count(k), 0u) << k;
      out[k] = row;
      return true;
    });
    if (indexOrder) *indexOrder = KeysInIndexOrder(table_->IndexManager->IndexDefs->GetItem(0)->ObjectID);
    return out;
  }
  // The keys of the records in the order of an index.
  std::vector<int32_t> KeysInIndexOrder(int32_t indexID) {
    std::vector<uint8_t> b(cursor_->buffer_.size(), 0);
    TKMRGetRecordInfo info;
    info.IndexID = indexID;
    info.GetRecordMode = grmNext;
    info.BeforeFirst = true;
    info.RecordBuffer = b.data();
    std::vector<int32_t> keys;
    for (;;) {
      table_->IndexManager->GetRecordInIndexOrder(session_.SessionID, info, nullptr, 0);
      if (info.Result != grOK) return keys;
      keys.push_back(kmr_le::Get<int32_t>(b.data() + Field(0).MemoryOffset));
    }
  }
  TKMRRecordID Find(int32_t k) {
    TKMRRecordID found{-1, 0};
    ForEachRecord([&](uint8_t* record, const TKMRRecordID& id) {
      if (kmr_le::Get<int32_t>(record + Field(0).MemoryOffset) != k) return true;
      found = id;
      return false;
    });
    return found;
  }
  void ExpectState(const std::map<int32_t, Row>& model) {
    std::vector<int32_t> order;
    const auto contents = Contents(&order);
    ASSERT_EQ(contents.size(), model.size());
    for (const auto& [k, row] : model) {
      ASSERT_EQ(contents.count(k), 1u) << k;
      EXPECT_EQ(contents.at(k).name, row.name) << k;
      EXPECT_EQ(contents.at(k).blob, row.blob) << k;
    }
    std::vector<int32_t> keys;
    for (const auto& [k, row] : model) keys.push_back(k);
    EXPECT_EQ(order, keys);
    EXPECT_EQ(table_->RecordManager->RecordCount, static_cast<int64_t>(model.size()));
    table_->DiskRecords().CheckRecordCount(session_.SessionID);
    for (int32_t i = 0; i < table_->IndexManager->IndexDefs->GetCount(); ++i)
      static_cast<TKMRBTreeRecordIndex*>(table_->IndexManager->GetIndex(table_->IndexManager->IndexDefs->GetItem(i)->ObjectID))
          ->Tree()
          .CheckIntegrity(session_.SessionID);
  }

  storagetest::TempDir dir_;
  InstantSleeps sleeps_;
  std::string path_;
  TestSession session_;
  std::unique_ptr<TKMRDiskDatabaseData> db_;
  TKMRDiskTableData* table_ = nullptr;
  std::unique_ptr<TestCursor> cursor_;
};

TEST_F(DiskTableTest, MostUpdatedBytes) {
  Fill(1, {"a", {}});
  ASSERT_TRUE(table_->InsertRecord(*cursor_));
  const int32_t size = table_->MostUpdatedFile->GetOriginalSize(session_.SessionID);
  ASSERT_EQ(size, 36);  // 3 fields: 4 + 24 + 4 + 4
  std::vector<uint8_t> bytes(36);
  table_->MostUpdatedFile->ReadFile(session_.SessionID, bytes.data(), false, 36);
  EXPECT_EQ(kmr_le::Get<int32_t>(bytes.data()), 3);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(kmr_le::Get<int64_t>(bytes.data() + 4 + 8 * i), 0);
  EXPECT_EQ(kmr_le::Get<int32_t>(bytes.data() + 28), table_->RecordManager->ChangeCounter);
  EXPECT_EQ(kmr_le::Get<int32_t>(bytes.data() + 32), 1);
}

// The metadata of the table the fixture creates, decompressed: the field definitions, the index
// definitions, no constraint, then the roots of the record-page and BLOB-page indexes. Stored
// ZLIB-compressed (algorithm 1).
TEST_F(DiskTableTest, MetadataBytes) {
  const std::string fields =
      "03000000"  // three fields
      "014b02000000070700000000010000000000000000000000000000000000000000000000ffffffffffffff7f0000ff"
      "044e414d450300000003021e000000010000000000000000000000000000000000000000000000ffffffffffffff7f0000ff"
      "014204000000121f00000000000000900100010000000000000000000000000000000000000000000000ffffffffffffff7f0000"
      "ff";
  const std::string indexes =
      "02000000"  // two indexes
      "02504b05000000000101010000000a000000014b000014000000"
      "0642594e414d4506000000000000010000000b000000044e414d4501011f000000";
  const std::string constraints = "00000000";
  const std::string roots = "08000000" "09000000";
  int32_t stored = 0;
  bool reloaded = false;
  uint8_t algorithm = 0;
  int32_t original = 0;
  table_->MetadataFile->GetSize(session_.SessionID, false, stored, reloaded, algorithm, original);
  EXPECT_EQ(algorithm, 1);
  const int32_t size = table_->MetadataFile->GetOriginalSize(session_.SessionID);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  table_->MetadataFile->ReadFile(session_.SessionID, bytes.data(), false, size);
  std::string hex;
  for (uint8_t c : bytes) {
    const char digits[] = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  EXPECT_EQ(hex, fields + indexes + constraints + roots);
  EXPECT_EQ(kmr_le::Get<int32_t>(bytes.data() + size - 8), table_->DiskRecords().RecordPageIndex->RootPageNo());
}

TEST_F(DiskTableTest, SeededModelWithReopens) {
  const int32_t steps = std::getenv("QUORVEL_LONG_TESTS") ? 3000 : 250;
  std::mt19937 rng(14);
  std::map<int32_t, Row> model, committed;
  const size_t blobSizes[] = {0, 1, 4031, 4032, 9000};
  auto randomRow = [&] {
    Row r;
    if (rng() % 5) r.name = std::string(1 + rng() % 20, static_cast<char>('a' + rng() % 26));
    const size_t n = blobSizes[rng() % 5];
    for (size_t i = 0; i < n; ++i) r.blob.push_back(static_cast<uint8_t>(rng()));
    return r;
  };
  for (int32_t step = 0; step < steps; ++step) {
    const uint32_t op = rng() % 100;
    const bool inTransaction = op >= 90;
    session_.InTransaction = inTransaction;
    const auto before = model;
    const int32_t k = static_cast<int32_t>(rng() % 60);
    if (model.count(k) && op % 3 == 0) {
      cursor_->CurrentRecordID = Find(k);
      ASSERT_TRUE(table_->DeleteRecord(*cursor_));
      model.erase(k);
    } else if (model.count(k)) {
      cursor_->CurrentRecordID = Find(k);
      const Row r = randomRow();
      Fill(k, r, true);
      ASSERT_TRUE(table_->UpdateRecord(*cursor_));
      table_->BlobManager->FreeCacheEntry(cursor_->buffer_.data(), 2, true);
      model[k] = r;
    } else {
      const Row r = randomRow();
      Fill(k, r);
      ASSERT_TRUE(table_->InsertRecord(*cursor_));
      table_->BlobManager->FreeCacheEntry(cursor_->buffer_.data(), 2, true);
      model[k] = r;
    }
    if (inTransaction) {
      session_.InTransaction = false;
      if (op % 2) {
        table_->RollbackIfNotInTransaction(session_.SessionID, false);
        model = before;
      } else {
        table_->CommitIfNotInTransaction(session_.SessionID, false);
      }
    }
    if (step % 50 == 49) {
      ExpectState(model);
      Reopen();
      ExpectState(model);
    }
  }
  table_->BlobManager->CheckCacheReleased();
  // Emptied, the table gives its BLOB and record pages back: the file ends where it began.
  for (const auto& [k, row] : std::map<int32_t, Row>(model)) {
    cursor_->CurrentRecordID = Find(k);
    ASSERT_TRUE(table_->DeleteRecord(*cursor_));
  }
  ExpectState({});
  int32_t tablePages = 0;
  for (int32_t p = 1; p < db_->DiskPageManager->GetTotalPageCount(); ++p) {
    try {
      TKMRPage* page = db_->DiskPageManager->GetPage(session_.SessionID, p, true, ptAnyPage);
      const TKMRPageType type = page->GetPageType();
      const bool live = page->GetModCounter() <= 2147483645;
      db_->DiskPageManager->PutPage(page);
      if (live && (type == ptTableRecord || type == ptTableBlob)) ++tablePages;
    } catch (const std::exception&) {
      // a freed page that does not read
    }
  }
  // The record-page index root's neighbours aside, no record or BLOB page is left in use.
  EXPECT_EQ(tablePages, 0);
}

// An insert that fails after its BLOB and its record were written (an index that cannot be
// opened): nothing of it stays, the counters are those stored, the buffer keeps its value with
// its old reference, and the retry stores it.
TEST_F(DiskTableTest, FailedInsertLeavesNothingAndRetries) {
  for (int32_t k = 0; k < 3; ++k) {
    Fill(k, {"x", std::vector<uint8_t>(5000, 7)});
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
    table_->BlobManager->FreeCacheEntry(cursor_->buffer_.data(), 2, true);
  }
  const int64_t pagesBefore = db_->DiskPageManager->GetTotalPageCount();
  TKMRIndexDef* byName = table_->IndexManager->IndexDefs->EditItem(1);
  const std::string saved = byName->GetColumn(0)->FieldName;
  byName->GetColumn(0)->FieldName = "MISSING";
  table_->IndexManager->CloseIndex(byName->ObjectID);
  const int32_t counter = table_->RecordManager->ChangeCounter;
  const std::vector<uint8_t> value(6000, 9);
  Fill(10, {"y", value});
  EXPECT_EQ(NativeErrorOf([&] { table_->InsertRecord(*cursor_); }), 20043);
  EXPECT_EQ(table_->RecordManager->RecordCount, 3);
  EXPECT_EQ(table_->RecordManager->ChangeCounter, counter);
  const TKMRFieldDef& b = Field(2);
  EXPECT_EQ(kmr_le::Get<int32_t>(cursor_->buffer_.data() + b.MemoryOffset), 0);  // the old reference
  ASSERT_NE(table_->BlobManager->GetFieldBlob(cursor_->buffer_.data(), 2), nullptr);
  EXPECT_TRUE(table_->BlobManager->GetFieldBlob(cursor_->buffer_.data(), 2)->Modified);
  std::map<int32_t, Row> model;
  for (int32_t k = 0; k < 3; ++k) model[k] = {"x", std::vector<uint8_t>(5000, 7)};
  byName->GetColumn(0)->FieldName = saved;
  ExpectState(model);
  EXPECT_EQ(db_->DiskPageManager->GetTotalPageCount(), pagesBefore);
  // The retry stores the value.
  ASSERT_TRUE(table_->InsertRecord(*cursor_));
  model[10] = {"y", value};
  Reopen();
  ExpectState(model);
}

// Every operation failing part way, after its BLOBs and the first index changed: the committed
// state stays as it was, and the same operation succeeds once the index opens again.
TEST_F(DiskTableTest, FailedOperationsOfEachKind) {
  std::map<int32_t, Row> model;
  for (int32_t k = 0; k < 4; ++k) {
    model[k] = {"n" + std::to_string(k), std::vector<uint8_t>(4500, static_cast<uint8_t>(k))};
    Fill(k, model[k]);
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
    table_->BlobManager->FreeCacheEntry(cursor_->buffer_.data(), 2, true);
  }
  enum Kind { kInsert, kUpdate, kDelete };
  TKMRIndexDef* byName = table_->IndexManager->IndexDefs->EditItem(1);
  const std::string saved = byName->GetColumn(0)->FieldName;
  for (Kind kind : {kInsert, kUpdate, kDelete}) {
    const Row changed{"changed", std::vector<uint8_t>(7000, 0x5A)};
    auto run = [&] {
      switch (kind) {
        case kInsert: Fill(20, changed); return table_->InsertRecord(*cursor_);
        case kUpdate: cursor_->CurrentRecordID = Find(1); Fill(1, changed, true); return table_->UpdateRecord(*cursor_);
        case kDelete: cursor_->CurrentRecordID = Find(2); return table_->DeleteRecord(*cursor_);
      }
      return false;
    };
    byName->GetColumn(0)->FieldName = "MISSING";
    table_->IndexManager->CloseIndex(byName->ObjectID);
    EXPECT_EQ(NativeErrorOf([&] { run(); }), 20043) << kind;
    byName->GetColumn(0)->FieldName = saved;
    table_->BlobManager->FreeCacheEntry(cursor_->buffer_.data(), 2, true);
    ExpectState(model);
    ASSERT_TRUE(run()) << kind;
    table_->BlobManager->FreeCacheEntry(cursor_->buffer_.data(), 2, true);
    if (kind == kInsert) model[20] = changed;
    if (kind == kUpdate) model[1] = changed;
    if (kind == kDelete) model.erase(2);
    ExpectState(model);
  }
  Reopen();
  ExpectState(model);
}

// A disk page manager whose page operations (reads through the cache, new pages, freed pages)
// are counted; the operation numbered FailAt raises once.
class FailingPageManager : public TKMRDiskPageManager {
 public:
  static FailingPageManager* Active;
  FailingPageManager() { Active = this; }
  ~FailingPageManager() override { Active = nullptr; }
  TKMRPage* GetPage(int32_t sessionID, int32_t pageNo, bool checkCurrent, TKMRPageType pageType) override {
    Count();
    return TKMRDiskPageManager::GetPage(sessionID, pageNo, checkCurrent, pageType);
  }
  void FreePage(int32_t sessionID, int32_t pageNo) override {
    Count();
    TKMRDiskPageManager::FreePage(sessionID, pageNo);
  }
  void InternalAddPage(TKMRPage* page) override {
    Count();
    TKMRDiskPageManager::InternalAddPage(page);
  }
  void Count() {
    if (++Operations == FailAt) {
      Failed = true;
      RaiseKMR(kInjectedCode, "injected page failure");
    }
  }
  static constexpr int32_t kInjectedCode = 99997;
  int64_t Operations = 0;
  int64_t FailAt = -1;
  bool Failed = false;
};
FailingPageManager* FailingPageManager::Active = nullptr;

// Each page operation of an insert, an update and a delete (BLOBs of several pages, two indexes)
// fails in turn: the operation fails, the committed state and the counters stay those of the
// reference, and the same buffer posted again stores its record, keys and BLOB.
TEST_F(DiskTableTest, EveryPageOperationOfAChangeFailingInTurn) {
  Close();
  TKMRDiskDatabaseData::DiskPageManagerFactory() = [] { return std::make_unique<FailingPageManager>(); };
  struct Restore {
    ~Restore() { TKMRDiskDatabaseData::DiskPageManagerFactory() = nullptr; }
  } restore;
  Open();
  OpenTable();
  std::map<int32_t, Row> model;
  for (int32_t k = 0; k < 4; ++k) {
    model[k] = {"n" + std::to_string(k), std::vector<uint8_t>(3000 + 2000 * k, static_cast<uint8_t>(k + 1))};
    Fill(k, model[k]);
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
    table_->BlobManager->FreeCacheEntry(cursor_->buffer_.data(), 2, true);
  }
  FailingPageManager& pm = *FailingPageManager::Active;
  const Row changed{"changed", std::vector<uint8_t>(9000, 0x5A)};
  enum Kind { kInsert, kUpdate, kDelete };
  const struct {
    Kind kind;
    const char* name;
  } kinds[] = {{kInsert, "insert"}, {kUpdate, "update"}, {kDelete, "delete"}};
  for (const auto& [kind, name] : kinds) {
    // Prepares the buffer as the cursor would, then posts it.
    auto prepare = [&] {
      switch (kind) {
        case kInsert: Fill(20, changed); break;
        case kUpdate: cursor_->CurrentRecordID = Find(1); Fill(1, changed, true); break;
        case kDelete: cursor_->CurrentRecordID = Find(2); break;
      }
    };
    auto post = [&] {
      switch (kind) {
        case kInsert: return table_->InsertRecord(*cursor_);
        case kUpdate: return table_->UpdateRecord(*cursor_);
        case kDelete: return table_->DeleteRecord(*cursor_);
      }
      return false;
    };
    // Puts the reference state back after a successful change.
    auto undo = [&] {
      table_->BlobManager->FreeCacheEntry(cursor_->buffer_.data(), 2, true);
      switch (kind) {
        case kInsert: cursor_->CurrentRecordID = Find(20); ASSERT_TRUE(table_->DeleteRecord(*cursor_)); break;
        case kUpdate: cursor_->CurrentRecordID = Find(1); Fill(1, model[1], true); ASSERT_TRUE(table_->UpdateRecord(*cursor_)); break;
        case kDelete: Fill(2, model[2]); ASSERT_TRUE(table_->InsertRecord(*cursor_)); break;
      }
      table_->BlobManager->FreeCacheEntry(cursor_->buffer_.data(), 2, true);
    };
    std::map<int32_t, Row> after = model;
    if (kind == kInsert) after[20] = changed;
    if (kind == kUpdate) after[1] = changed;
    if (kind == kDelete) after.erase(2);
    int64_t k = 1;
    for (;; ++k) {
      SCOPED_TRACE(std::string(name) + " failing at page operation " + std::to_string(k));
      prepare();
      pm.Failed = false;
      pm.FailAt = pm.Operations + k;
      int32_t code = 0;
      bool stored = false;
      code = NativeErrorOf([&] { stored = post(); });
      pm.FailAt = -1;
      if (!pm.Failed) {
        // Past the operation's last page operation: it went through.
        ASSERT_EQ(code, 0);
        ASSERT_TRUE(stored);
        ExpectState(after);
        undo();
        break;
      }
      // The record store answers a failure of its own with false; the rest raise.
      EXPECT_TRUE(code == FailingPageManager::kInjectedCode || (code == 0 && !stored)) << code;
      const int32_t counter = table_->RecordManager->ChangeCounter;
      ExpectState(model);
      table_->LoadMostUpdated(session_.SessionID);
      EXPECT_EQ(table_->RecordManager->ChangeCounter, counter) << "the counters in memory are the stored ones";
      ASSERT_TRUE(post()) << "the retry";
      ExpectState(after);
      undo();
      ExpectState(model);
    }
    EXPECT_GT(k, 5) << name << ": the change used a few page operations";
  }
  Reopen();
  ExpectState(model);
}

// After a delete the cursor stands on the next record in its order, else on the one before, else
// before the first record.
TEST_F(DiskTableTest, DeleteLeavesTheCursorOnANeighbour) {
  // Keys 1, 2, 3 in table order; by name (descending) 2 ("c"), 3 ("b"), 1 ("a").
  const std::map<int32_t, Row> rows = {{1, {"a", {}}}, {2, {"c", {}}}, {3, {"b", {}}}};
  const int32_t byName = table_->IndexManager->IndexDefs->GetItem(1)->ObjectID;
  const struct {
    const char* what;
    bool byName;
    std::vector<int32_t> deletes;
    int32_t expected;  // 0: before the first record
  } cases[] = {
      {"middle in table order", false, {2}, 3},
      {"last in table order", false, {3}, 2},
      {"only record", false, {1, 2, 3}, 0},
      {"middle by name", true, {3}, 1},
      {"last by name", true, {1}, 3},
      {"first by name", true, {2}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [k, row] : rows) {
      Fill(k, row);
      ASSERT_TRUE(table_->InsertRecord(*cursor_));
    }
    cursor_->IndexID = c.byName ? byName : -1;
    for (int32_t k : c.deletes) {
      cursor_->CurrentRecordID = Find(k);
      cursor_->Bof = cursor_->Eof = false;
      ASSERT_TRUE(table_->DeleteRecord(*cursor_));
    }
    if (c.expected == 0) {
      EXPECT_TRUE(cursor_->Bof);
    } else {
      EXPECT_FALSE(cursor_->Bof || cursor_->Eof);
      EXPECT_EQ(cursor_->CurrentRecordID, Find(c.expected));
    }
    cursor_->IndexID = -1;
    table_->EmptyTable(*cursor_);
  }
}

// Releasing a record buffer's BLOB values keeps the changed ones (they are still to be posted);
// discarding them drops those too.
TEST_F(DiskTableTest, ReleasingAndDiscardingARecordsBlobValues) {
  Fill(1, {"a", std::vector<uint8_t>(5000, 3)});
  ASSERT_TRUE(table_->InsertRecord(*cursor_));
  table_->BlobManager->FreeCacheEntry(cursor_->buffer_.data(), 2, true);
  ASSERT_EQ(table_->BlobManager->CachedCount(), 0u);
  uint8_t* b = cursor_->buffer_.data();
  TKMRBlobValueHeader h;
  ASSERT_NE(table_->BlobManager->GetBlobData(session_.SessionID, b, 2, h), nullptr);  // read, unchanged
  EXPECT_EQ(table_->BlobManager->CachedCount(), 1u);
  table_->FreeRecordBlobs(b);
  EXPECT_EQ(table_->BlobManager->CachedCount(), 0u);
  const std::vector<uint8_t> value(10, 4);
  table_->BlobManager->SetBlobData(b, 2, TKMRBlobValueHeader{1, 10, 10}, value.data());
  table_->FreeRecordBlobs(b);
  EXPECT_EQ(table_->BlobManager->CachedCount(), 1u);
  table_->DiscardRecordBlobs(b);
  EXPECT_EQ(table_->BlobManager->CachedCount(), 0u);
  table_->FreeRecordBlobs(nullptr);
}

// Temporary indexes change their pages in place; after a rollback they are rebuilt from the
// records that remain and pass the integrity check.
TEST_F(DiskTableTest, TemporaryIndexesAfterARollback) {
  for (int32_t k = 0; k < 5; ++k) {
    Fill(k, {"a", {}});
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
  }
  const int32_t temp = table_->IndexManager->CreateTemporaryIndex(session_.SessionID, {"NAME", "K"}, {"ASC", "DESC"},
                                                                   {"CASE", "CASE"});
  session_.InTransaction = true;
  for (int32_t k = 10; k < 400; ++k) {  // enough keys to split the temporary tree
    Fill(k, {"b", {}});
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
  }
  session_.InTransaction = false;
  table_->RollbackIfNotInTransaction(session_.SessionID, false);
  auto* index = static_cast<TKMRBTreeRecordIndex*>(table_->IndexManager->GetIndex(temp));
  index->Tree().CheckIntegrity(session_.SessionID);
  EXPECT_EQ(KeysInIndexOrder(temp), (std::vector<int32_t>{4, 3, 2, 1, 0}));
}

// A change inside a transaction that fails marks the session: its commit rolls everything back.
TEST_F(DiskTableTest, FailureInsideATransactionFailsItsCommit) {
  session_.InTransaction = true;
  Fill(1, {"a", {}});
  ASSERT_TRUE(table_->InsertRecord(*cursor_));
  TKMRIndexDef* byName = table_->IndexManager->IndexDefs->EditItem(1);
  const std::string saved = byName->GetColumn(0)->FieldName;
  byName->GetColumn(0)->FieldName = "MISSING";
  table_->IndexManager->CloseIndex(byName->ObjectID);
  Fill(2, {"b", {}});
  EXPECT_EQ(NativeErrorOf([&] { table_->InsertRecord(*cursor_); }), 20043);
  byName->GetColumn(0)->FieldName = saved;
  session_.InTransaction = false;
  EXPECT_EQ(NativeErrorOf([&] { table_->CommitIfNotInTransaction(session_.SessionID, false); }), kSessionFailedCode);
  ExpectState({});
  Reopen();
  ExpectState({});
}

// A rollback outside the record operations brings the counters back with the pages, so the next
// save does not store counts of rolled-back records.
TEST_F(DiskTableTest, RollbackReloadsTheCounters) {
  Fill(1, {"a", {}});
  ASSERT_TRUE(table_->InsertRecord(*cursor_));
  const int32_t counter = table_->RecordManager->ChangeCounter;
  session_.InTransaction = true;
  for (int32_t k = 2; k < 6; ++k) {
    Fill(k, {"b", {}});
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
  }
  session_.InTransaction = false;
  table_->RollbackIfNotInTransaction(session_.SessionID, false);
  EXPECT_EQ(table_->RecordManager->RecordCount, 1);
  EXPECT_EQ(table_->RecordManager->ChangeCounter, counter);
  Fill(9, {"c", {}});
  ASSERT_TRUE(table_->InsertRecord(*cursor_));
  Reopen();
  ExpectState({{1, {"a", {}}}, {9, {"c", {}}}});
}

// Inside a transaction the counters reach the file with the commit: until then the stored ones
// are the committed ones, a rollback leaves them so, and a table closed before the commit hands
// them to it first.
TEST_F(DiskTableTest, CountersReachTheFileWithTheCommit) {
  auto stored = [&] {
    std::vector<uint8_t> bytes(36);
    table_->MostUpdatedFile->ReadFile(session_.SessionID, bytes.data(), false, 36);
    return std::make_pair(kmr_le::Get<int32_t>(bytes.data() + 28), kmr_le::Get<int32_t>(bytes.data() + 32));
  };
  auto insert = [&](std::initializer_list<int32_t> keys) {
    for (int32_t k : keys) {
      Fill(k, {"n", {}});
      ASSERT_TRUE(table_->InsertRecord(*cursor_));
    }
  };
  const int32_t counter = table_->RecordManager->ChangeCounter;
  session_.InTransaction = true;
  insert({1, 2, 3});
  EXPECT_EQ(stored(), std::make_pair(counter, 0));
  db_->Commit(session_.SessionID, false);
  EXPECT_EQ(stored(), std::make_pair(counter + 3, 3));
  insert({4, 5});
  db_->Rollback(session_.SessionID);
  EXPECT_EQ(stored(), std::make_pair(counter + 3, 3));
  EXPECT_EQ(table_->RecordManager->RecordCount, 3);
  insert({6});
  table_->CloseTable(*cursor_);
  db_->Commit(session_.SessionID, false);
  session_.InTransaction = false;
  table_->OpenTable(*cursor_);
  EXPECT_EQ(stored(), std::make_pair(counter + 4, 4));
  ExpectState({{1, {"n", {}}}, {2, {"n", {}}}, {3, {"n", {}}}, {6, {"n", {}}}});
  Reopen();
  ExpectState({{1, {"n", {}}}, {2, {"n", {}}}, {3, {"n", {}}}, {6, {"n", {}}}});
}

// The last leaves of the record-page index and of the primary index (ascending keys) are
// remembered from one insert to the next: on small pages both trees have several levels, and
// inserts and unique checks run between deletes that free pages, rollbacks of inserts that split
// the trees and an emptying; table order, counts, trees and the unique answers stay right.
TEST(DiskTableLastLeaf, InsertsAndUniqueChecksBetweenDeletesRollbacksAndEmptying) {
  storagetest::TempDir dir;
  InstantSleeps sleeps;
  const std::string path = dir.File("small.KMR");
  TKMRDiskDatabaseData(path, MakePassword(""), 10, 1024).CreateDatabase();
  TestSession session;
  TKMRDiskDatabaseData db(path, MakePassword(""));
  db.ConnectSession(session);
  {
    storagetest::DiskTableDriver t(db, session);
    t.Create("T");
    t.Open("T");
    std::map<int32_t, int32_t> model;  // key -> BLOB size
    auto expect = [&] {
      std::string want;
      for (const auto& [k, size] : model) want += std::to_string(k) + ":n" + std::to_string(k % 7) + ":" + std::to_string(size) + ";";
      ASSERT_EQ(t.Contents(), want);
      t.Table->DiskRecords().CheckRecordCount(session.SessionID);
      t.Table->DiskRecords().RecordPageIndex->Tree.CheckIntegrity(session.SessionID);
    };
    auto insert = [&](int32_t from, int32_t to) {
      for (int32_t k = from; k < to; ++k) {
        ASSERT_TRUE(t.Insert(k, "n" + std::to_string(k % 7), 0));
        model[k] = 0;
      }
    };
    // The primary index's unique check of key k, as a post asks it.
    auto unique = [&](int32_t k) {
      const TKMRFieldDefs& defs = *t.Table->FieldManager->FieldDefs;
      std::vector<uint8_t> b(static_cast<size_t>(defs.GetMemoryRecordSize()) + 7, 0);
      kmr_le::Put<int32_t>(b.data() + defs.GetItem(0)->MemoryOffset, k);
      SetNullBit(false, 0, b.data());
      SetNullBit(true, 1, b.data());
      SetNullBit(true, 2, b.data());
      TKMRBaseIndexManager& indexes = *t.Table->IndexManager;
      return indexes.GetIndex(indexes.IndexDefs->GetItem(0)->ObjectID)->CheckUniqueKey(session.SessionID, b.data());
    };
    std::mt19937 random(31);
    session.InTransaction = true;
    insert(0, 5000);
    EXPECT_FALSE(unique(4999));
    EXPECT_TRUE(unique(5000));
    db.Commit(session.SessionID, false);
    TKMRKeyPath lastPath;
    ASSERT_TRUE(t.Table->DiskRecords().RecordPageIndex->FindLastPath(session.SessionID, lastPath));
    ASSERT_GE(lastPath.LevelCount, 2);
    for (int round = 0; round < 4; ++round) {
      // Deletes: whole runs (their pages leave the index) and single rows, then inserts.
      const int32_t last = model.rbegin()->first;
      for (int32_t k = last - 40; k <= last; ++k) {
        ASSERT_TRUE(t.Delete(k));
        model.erase(k);
      }
      EXPECT_TRUE(unique(last));
      for (int i = 0; i < 30; ++i) {
        auto it = model.begin();
        std::advance(it, static_cast<long>(random() % model.size()));
        ASSERT_TRUE(t.Delete(it->first));
        model.erase(it);
      }
      insert(last + 1, last + 300);
      db.Commit(session.SessionID, false);
      // Inserts that split the index's leaves, rolled back; the next inserts find the index as
      // committed.
      const std::map<int32_t, int32_t> kept = model;
      insert(100000 + round * 10000, 100000 + round * 10000 + 3000);
      EXPECT_FALSE(unique(100000 + round * 10000 + 2999));
      db.Rollback(session.SessionID);
      model = kept;
      EXPECT_TRUE(unique(100000 + round * 10000 + 2999));
      EXPECT_FALSE(unique(model.rbegin()->first));
      expect();
      insert(last + 300, last + 700);
      db.Commit(session.SessionID, false);
      expect();
    }
    t.Table->EmptyTable(t.Cursor());
    model.clear();
    insert(0, 200);
    db.Commit(session.SessionID, false);
    session.InTransaction = false;
    expect();
    t.Close();
  }
  db.DisconnectSession(session);
}

TEST_F(DiskTableTest, DamagedMostUpdatedData) {
  // N other than the field count: refused, and repaired on a repairing open.
  std::vector<uint8_t> bytes(36, 0);
  kmr_le::Put<int32_t>(bytes.data(), 7);
  table_->MostUpdatedFile->WriteFile(session_.SessionID, bytes.data(), 36, 0, 0);
  table_->CommitIfNotInTransaction(session_.SessionID, false);
  EXPECT_EQ(NativeErrorOf([&] { table_->LoadMostUpdated(session_.SessionID); }), kMostUpdatedDamagedCode);
  table_->CloseTable(*cursor_);
  cursor_->RepairOnOpen = 1;
  table_->OpenTable(*cursor_);
  EXPECT_EQ(table_->RecordManager->RecordCount, 0);
  table_->LoadMostUpdated(session_.SessionID);
}

TEST_F(DiskTableTest, EmptyRenameAndDelete) {
  for (int32_t k = 0; k < 30; ++k) {
    Fill(k, {"n", std::vector<uint8_t>(k % 3 ? 100 : 5000, 1)});
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
    table_->BlobManager->FreeCacheEntry(cursor_->buffer_.data(), 2, true);
  }
  const int32_t counter = table_->RecordManager->ChangeCounter;
  const int32_t pages = db_->DiskPageManager->GetTotalPageCount();
  table_->EmptyTable(*cursor_);
  EXPECT_NE(table_->RecordManager->ChangeCounter, 0);  // raised, not reset
  EXPECT_NE(table_->RecordManager->ChangeCounter, counter);
  ExpectState({});
  Reopen();
  ExpectState({});
  // Refilled, the freed pages serve again.
  for (int32_t k = 0; k < 30; ++k) {
    Fill(k, {"n", std::vector<uint8_t>(k % 3 ? 100 : 5000, 1)});
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
    table_->BlobManager->FreeCacheEntry(cursor_->buffer_.data(), 2, true);
  }
  EXPECT_LE(db_->DiskPageManager->GetTotalPageCount(), pages);
  table_->RenameTable("U");
  table_->TableName = "U";  // the caller's to change
  EXPECT_EQ(db_->FindTableEntry("U").TableID, table_->TableID);
  EXPECT_EQ(NativeErrorOf([&] { db_->FindTableEntry("T"); }), 30396);
  table_->DeleteTable(*cursor_);
  EXPECT_EQ(NativeErrorOf([&] { db_->FindTableEntry("U"); }), 30396);
  delete table_;
  table_ = nullptr;
}

// Renaming a field renames the index columns and constraints on it, whatever the case they were
// stored in, and the renamed table opens and orders as before.
TEST_F(DiskTableTest, RenamedFieldKeepsItsIndexes) {
  for (int32_t k = 0; k < 5; ++k) {
    Fill(k, {std::string(1, static_cast<char>('a' + k)), {}});
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
  }
  table_->IndexManager->IndexDefs->EditItem(1)->GetColumn(0)->FieldName = "name";  // stored in another case
  table_->SaveMetadata(session_.SessionID);
  table_->CommitIfNotInTransaction(session_.SessionID, false);
  table_->RenameField("Name", "Nombre");
  Reopen();
  EXPECT_EQ(Field(1).Name, "Nombre");
  EXPECT_EQ(table_->IndexManager->IndexDefs->GetItem(1)->GetColumn(0)->FieldName, "Nombre");
  // The descending name index still orders the records.
  EXPECT_EQ(KeysInIndexOrder(table_->IndexManager->IndexDefs->GetItem(1)->ObjectID), (std::vector<int32_t>{4, 3, 2, 1, 0}));
}

// Adding and dropping an index again and again does not grow the file.
TEST_F(DiskTableTest, IndexCyclesDoNotGrowTheFile) {
  for (int32_t k = 0; k < 300; ++k) {
    Fill(k, {"name" + std::to_string(k), {}});
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
  }
  int32_t after = 0;
  const int32_t constraints = table_->ConstraintManager->ConstraintDefs->GetCount();
  for (int32_t cycle = 0; cycle < 6; ++cycle) {
    TKMRIndexDef def;
    def.Name = "EXTRA";
    def.BuildFromLists({"NAME", "K"}, {"DESC", "ASC"}, {"NO_CASE", "CASE"});
    def.Unique = 1;
    const int32_t id = table_->AddIndex(*cursor_, def);
    EXPECT_EQ(table_->ConstraintManager->ConstraintDefs->GetCount(), constraints + 1);  // the one it implies
    table_->DeleteIndex(*cursor_, id);
    if (cycle == 0) after = db_->DiskPageManager->GetTotalPageCount();
  }
  EXPECT_EQ(db_->DiskPageManager->GetTotalPageCount(), after);
  EXPECT_EQ(table_->ConstraintManager->ConstraintDefs->GetCount(), constraints);
  Reopen();
  EXPECT_EQ(table_->IndexManager->IndexDefs->GetCount(), 2);
}

// Record numbers in table and index order; a number below 1 goes to the first record, one beyond
// the count to the last.
TEST_F(DiskTableTest, RecordNumbersBothWays) {
  for (int32_t k = 0; k < 10; ++k) {
    Fill(9 - k, {"n", {}});
    ASSERT_TRUE(table_->InsertRecord(*cursor_));
  }
  std::vector<uint8_t> b(cursor_->buffer_.size(), 0);
  auto keyAt = [&] {
    TKMRGetRecordInfo info;
    info.RecordID = cursor_->CurrentRecordID;
    info.RecordBuffer = b.data();
    table_->RecordManager->GetRecord(session_.SessionID, info);
    return kmr_le::Get<int32_t>(b.data() + Field(0).MemoryOffset);
  };
  struct Case {
    int32_t indexID;
    int64_t recNo;
    int32_t key;
    int64_t back;
  };
  const int32_t pk = table_->IndexManager->IndexDefs->GetItem(0)->ObjectID;
  const Case cases[] = {{-1, 1, 9, 1}, {-1, 0, 9, 1}, {-1, -5, 9, 1}, {-1, 4, 6, 4}, {-1, 99, 0, 10},
                        {pk, 1, 0, 1},  {pk, 0, 0, 1},  {pk, 3, 2, 3},   {pk, 99, 9, 10}};
  for (const Case& c : cases) {
    cursor_->IndexID = c.indexID;
    table_->SetRecNo(*cursor_, c.recNo);
    EXPECT_EQ(keyAt(), c.key) << c.indexID << " " << c.recNo;
    EXPECT_EQ(table_->GetRecNo(*cursor_), c.back) << c.indexID << " " << c.recNo;
  }
  EXPECT_EQ(table_->GetRecordCount(*cursor_), 10);
  // The current record gone: no number.
  cursor_->IndexID = -1;
  table_->SetRecNo(*cursor_, 4);
  const TKMRRecordID gone = cursor_->CurrentRecordID;
  ASSERT_TRUE(table_->DeleteRecord(*cursor_));
  cursor_->CurrentRecordID = gone;
  EXPECT_EQ(table_->GetRecNo(*cursor_), -1);
  cursor_->IndexID = pk;
  EXPECT_EQ(table_->GetRecNo(*cursor_), -1);
  cursor_->Bof = true;
  EXPECT_EQ(table_->GetRecNo(*cursor_), -1);
}

TEST_F(DiskTableTest, PositionsAndLimits) {
  EXPECT_EQ(table_->GetRecordPositionLimit(session_.SessionID), 1);
  const int32_t perPage = table_->DiskRecords().RecordsPerPage;
  for (uint16_t slot : {uint16_t{0}, uint16_t(perPage - 1)}) {
    const TKMRRecordID id{57, slot};
    EXPECT_EQ(table_->PositionToRecordID(table_->RecordIDToPosition(id)), id);
  }
  Fill(1, {"a", {}});
  ASSERT_TRUE(table_->InsertRecord(*cursor_));
  EXPECT_EQ(table_->GetRecordPositionLimit(session_.SessionID), (int64_t{cursor_->CurrentRecordID.PageNo} + 1) * perPage);
}

// A new table takes one object id for itself, then one for each field, index and constraint, in
// that order, from the file's counter: none is shared with another table, and the counter ends
// right past the last one taken.
TEST(DiskTableObjectIDs, ConsecutiveAfterTheTableAndNoneReusedByTheNext) {
  storagetest::TempDir dir;
  const std::string path = dir.File("ids.KMR");
  TKMRDiskDatabaseData(path, MakePassword(""), 10).CreateDatabase();
  TKMRDiskDatabaseData db(path, MakePassword(""));
  TestSession session;
  db.ConnectSession(session);
  std::vector<int32_t> taken;
  for (const char* name : {"A", "B"}) {
    TKMRFieldDefs fields;
    TKMRIndexDefs indexes;
    storagetest::MakeShape(fields, indexes);
    TKMRConstraintDefs constraints;
    constraints.AddNotNull()->FieldName = "K";
    TKMRCursor cursor;
    cursor.Session = &session;
    cursor.TableName = name;
    TKMRDiskTableData(&db).CreateTable(cursor, fields, indexes, constraints);
    storagetest::DiskTableDriver driver(db, session);
    driver.Open(name);
    const TKMRDiskTableData& table = *driver.Table;
    std::vector<int32_t> ids{table.TableID};
    for (int32_t i = 0; i < table.FieldManager->FieldDefs->GetCount(); ++i)
      ids.push_back(table.FieldManager->FieldDefs->GetItem(i)->ObjectID);
    for (int32_t i = 0; i < table.IndexManager->IndexDefs->GetCount(); ++i)
      ids.push_back(table.IndexManager->IndexDefs->GetItem(i)->ObjectID);
    for (int32_t i = 0; i < table.ConstraintManager->ConstraintDefs->GetCount(); ++i)
      ids.push_back(table.ConstraintManager->ConstraintDefs->GetItem(i)->ObjectID);
    ASSERT_EQ(ids.size(), 7u) << name;
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(ids[i], ids[0] + static_cast<int32_t>(i)) << name << " #" << i;
    if (!taken.empty()) {
      EXPECT_EQ(ids[0], taken.back() + 1) << name;
    }
    taken.insert(taken.end(), ids.begin(), ids.end());
  }
  EXPECT_EQ(db.GetNextObjectID(), taken.back() + 1);
  db.DisconnectSession(session);
}

}  // namespace
