// Disk tables shared between two processes (the storage peer): another process's changes are seen
// at the next read, also when emptying and refilling keeps the record count; changes continue the
// other process's counters; table locks refuse exclusive opens, catalog changes and reads with
// their codes; record locks are seen across processes. In single-user mode the lock calls answer
// at once.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/table/KMRDiskTableData.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRIndexDefs.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/DiskTableDriver.h"
#include "tests/engine/storage/support/PeerProcess.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::DiskTableDriver;
using storagetest::InstantSleeps;
using storagetest::MakePassword;
using storagetest::NativeErrorOf;
using storagetest::TestSession;

std::string Joined(const std::vector<int32_t>& keys) {
  std::string out;
  for (int32_t k : keys) out += (out.empty() ? "" : ",") + std::to_string(k);
  return out;
}

class DiskTableMultiUserTest : public ::testing::Test {
 public:
  void SetUp() override {
    path_ = dir_.File("shared.KMR");
    TKMRDiskDatabaseData(path_, MakePassword(""), 10).CreateDatabase();
    Connect(true);
    DiskTableDriver(*db_, session_).Create("T");
    ASSERT_EQ(peer_.Ask("db.connect " + path_ + " - 1 0"), "ok 1 0");
    ASSERT_EQ(peer_.Ask("db.topen T"), "ok");
  }
  void TearDown() override {
    driver_.reset();
    EXPECT_EQ(peer_.Ask("db.disconnect"), "ok");
    // Every lock of this process was given back.
    EXPECT_FALSE(db_->TableLockManager->HasLocks());
    db_->DisconnectSession(session_);
  }
  void Connect(bool multiUser) {
    session_.MultiUser = multiUser;
    db_ = std::make_unique<TKMRDiskDatabaseData>(path_, MakePassword(""));
    db_->ConnectSession(session_);
  }
  DiskTableDriver& Open(bool exclusive = false) {
    driver_ = std::make_unique<DiskTableDriver>(*db_, session_);
    driver_->Open("T", exclusive);
    return *driver_;
  }
  void PeerInserts(std::initializer_list<int32_t> keys) {
    for (int32_t k : keys)
      ASSERT_EQ(peer_.Ask("db.tinsert " + std::to_string(k) + " n" + std::to_string(k) + " " + std::to_string(k * 500)),
                "ok");
  }

  storagetest::TempDir dir_;
  InstantSleeps sleeps_;
  std::string path_;
  TestSession session_{true, false};
  std::unique_ptr<TKMRDiskDatabaseData> db_;
  std::unique_ptr<DiskTableDriver> driver_;
  storagetest::PeerProcess peer_{STORAGE_PEER};
};

TEST_F(DiskTableMultiUserTest, AnotherProcessesChangesAreSeenAtTheNextRead) {
  DiskTableDriver& t = Open();
  EXPECT_EQ(Joined(t.Keys()), "");
  PeerInserts({1, 2, 3});
  EXPECT_EQ(Joined(t.Keys()), "1,2,3");
  EXPECT_EQ(t.Table->GetTableRecordCount(t.Cursor()), 3);
  // Emptied and refilled to the same count: the new records, not the cached old ones.
  for (int32_t k : {1, 2, 3}) ASSERT_EQ(peer_.Ask("db.tdelete " + std::to_string(k)), "ok");
  PeerInserts({7, 8, 9});
  EXPECT_EQ(Joined(t.Keys()), "7,8,9");
  EXPECT_EQ(t.Contents(), "7:n7:3500;8:n8:4000;9:n9:4500;");
  // Record numbers through the other process's new pages.
  t.Table->SetRecNoInTableOrder(t.Cursor(), 2);
  EXPECT_EQ(t.Table->GetRecNoInTableOrder(t.Cursor()), 2);
  // Our changes continue the peer's counters, made after our last read.
  PeerInserts({10});
  ASSERT_TRUE(t.Insert(11, "n11", 0));
  ASSERT_TRUE(t.Update(7, "seven", 100));
  ASSERT_TRUE(t.Delete(8));
  EXPECT_EQ(peer_.Ask("db.tkeys"), "ok 7,9,10,11");  // the read loads the counters we stored
  EXPECT_EQ(peer_.Ask("db.tcontents"), "ok 7:seven:100;9:n9:4500;10:n10:5000;11:n11:0;");
  // Emptying needs the table to itself; the pages this process keeps cached are read again.
  EXPECT_EQ(peer_.Ask("db.tempty"), "err 20208");
  t.Close();
  ASSERT_EQ(peer_.Ask("db.tempty"), "ok");
  PeerInserts({4, 5, 6, 12});
  DiskTableDriver& again = Open();
  EXPECT_EQ(Joined(again.Keys()), "4,5,6,12");
  EXPECT_EQ(again.Contents(), "4:n4:2000;5:n5:2500;6:n6:3000;12:n12:6000;");
}

// This process's inserts run between the other process's inserts and deletes: the record page
// its previous insert used (and the index leaf listing it) is not trusted after the other commit,
// whose pages and counters every insert here continues.
TEST_F(DiskTableMultiUserTest, InsertsBetweenAnotherProcessesCommits) {
  DiskTableDriver& t = Open();
  std::string want;
  for (int32_t round = 0; round < 3; ++round) {
    const int32_t base = round * 100;
    for (int32_t k = base; k < base + 30; ++k) ASSERT_TRUE(t.Insert(k, "n" + std::to_string(k), 0));
    PeerInserts({base + 50, base + 51});
    // The other process frees the page this process last filled.
    for (int32_t k = base + 20; k < base + 30; ++k) ASSERT_EQ(peer_.Ask("db.tdelete " + std::to_string(k)), "ok");
    for (int32_t k = base + 60; k < base + 70; ++k) ASSERT_TRUE(t.Insert(k, "n" + std::to_string(k), 0));
    for (int32_t k = base; k < base + 20; ++k) want += std::to_string(k) + ":n" + std::to_string(k) + ":0;";
    want += std::to_string(base + 50) + ":n" + std::to_string(base + 50) + ":" + std::to_string((base + 50) * 500) + ";";
    want += std::to_string(base + 51) + ":n" + std::to_string(base + 51) + ":" + std::to_string((base + 51) * 500) + ";";
    for (int32_t k = base + 60; k < base + 70; ++k) want += std::to_string(k) + ":n" + std::to_string(k) + ":0;";
  }
  EXPECT_EQ(t.Contents(), want);
  ASSERT_EQ(peer_.Ask("db.tkeys").substr(0, 2), "ok");  // the read loads the counters we stored
  EXPECT_EQ(peer_.Ask("db.tcontents"), "ok " + want);
}

// An open takes the field definitions an earlier open of the table decoded while the metadata
// reads as then; a field another process renamed meanwhile is seen at the next open.
TEST_F(DiskTableMultiUserTest, AnOpenSeesTheDefinitionsAnotherProcessChanged) {
  const TKMRFieldDefs* first = Open().Table->FieldManager->FieldDefs.get();
  EXPECT_EQ(first->GetItem(1)->Name, "NAME");
  driver_->Close();
  EXPECT_EQ(Open().Table->FieldManager->FieldDefs.get(), first);  // unchanged metadata
  driver_->Close();
  ASSERT_EQ(peer_.Ask("db.trenamefield NAME Nombre"), "ok");
  DiskTableDriver& t = Open();
  EXPECT_EQ(t.Table->FieldManager->FieldDefs->GetItem(1)->Name, "Nombre");
  ASSERT_TRUE(t.Insert(1, "uno", 0));
  EXPECT_EQ(t.Contents(), "1:uno:0;");
  // Renamed here in turn: the definitions this table object changes are its own copy, so the
  // metadata as the other process left it still decodes to "Nombre".
  t.Table->RenameField("Nombre", "Name2");
  t.Close();
  ASSERT_EQ(peer_.Ask("db.tclose"), "ok");
  ASSERT_EQ(peer_.Ask("db.topen T"), "ok");
  ASSERT_EQ(peer_.Ask("db.trenamefield Name2 Nombre"), "ok");
  EXPECT_EQ(Open().Table->FieldManager->FieldDefs->GetItem(1)->Name, "Nombre");
}

// The index and constraint definitions an earlier open decoded are copied into each table object,
// never shared: a temporary index one table object adds stays its own, and an index stored since
// is seen, with its constraint, at the next open.
TEST_F(DiskTableMultiUserTest, AnOpenCopiesTheIndexAndConstraintDefinitionsDecodedBefore) {
  TKMRDiskTableData* table = Open().Table;
  const int32_t indexes = table->IndexManager->IndexDefs->GetCount();
  const int32_t constraints = table->ConstraintManager->ConstraintDefs->GetCount();
  bool created = false;
  table->IndexManager->FindOrCreateTemporaryIndex(session_.SessionID, {"NAME"}, {"ASC"}, {"CASE"},
                                                  *table->FieldManager->FieldDefs, created);
  ASSERT_TRUE(created);
  ASSERT_EQ(table->IndexManager->IndexDefs->GetCount(), indexes + 1);
  driver_->Close();

  table = Open().Table;
  EXPECT_EQ(table->IndexManager->IndexDefs->GetCount(), indexes);
  EXPECT_EQ(table->ConstraintManager->ConstraintDefs->GetCount(), constraints);
  TKMRIndexDef def;
  def.Name = "KDESC";
  def.Unique = 1;
  def.BuildFromLists({"K"}, {"DESC"}, {"CASE"});
  table->AddIndex(driver_->Cursor(), def);
  driver_->Close();

  table = Open().Table;
  ASSERT_EQ(table->IndexManager->IndexDefs->GetCount(), indexes + 1);
  const TKMRIndexDef* stored = table->IndexManager->IndexDefs->FindByName("KDESC");
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->Unique, 1);
  EXPECT_EQ(stored->GetColumn(0)->Descending, 1);
  EXPECT_EQ(table->ConstraintManager->ConstraintDefs->GetCount(), constraints + 1);
  ASSERT_TRUE(driver_->Insert(1, "uno", 0));
  EXPECT_EQ(driver_->Contents(), "1:uno:0;");
}

// Even keys only; data points to the key's memory offset.
bool EvenKey(void* record, void* data) {
  const int32_t k = kmr_le::Get<int32_t>(static_cast<uint8_t*>(record) + *static_cast<int32_t*>(data));
  return k % 2 == 0;
}

TEST_F(DiskTableMultiUserTest, AFilteredCursorFollowsAnotherProcessesInserts) {
  PeerInserts({2, 4, 5});
  DiskTableDriver& t = Open();
  int32_t offset = t.Table->FieldManager->FieldDefs->GetItem(0)->MemoryOffset;
  TKMRCursor& c = t.Cursor();
  c.FilterCallback = EvenKey;
  c.FilterCallbackData = &offset;
  auto last = [&] {
    t.Table->SetRecNo(c, 99);
    EXPECT_EQ(t.Table->GetRecord(c, grmCurrent), grOK);
    return std::to_string(kmr_le::Get<int32_t>(static_cast<uint8_t*>(c.RecordBuffer) + offset)) + "@" +
           std::to_string(t.Table->GetRecNo(c));
  };
  EXPECT_EQ(last(), "4@2");
  // The bitmap built before the peer's inserts is stale once a read sees the new counter.
  PeerInserts({6, 7, 8});
  EXPECT_EQ(last(), "8@4");
  c.FilterCallback = nullptr;
}

TEST_F(DiskTableMultiUserTest, TableLocksRefuseWithTheirCodes) {
  struct Case {
    const char* what;
    const char* peerHolds;    // peer command before the attempt
    const char* peerReleases;  // and after it
    std::function<void(DiskTableMultiUserTest&)> attempt;
    int32_t code;
  };
  auto withOpenTable = [](auto op) {
    return [op](DiskTableMultiUserTest& test) {
      DiskTableDriver& t = test.Open();
      op(t);
    };
  };
  const Case cases[] = {
      {"exclusive open beside an open", "db.topen T", "", [](auto& test) { test.Open(true); }, 20208},
      {"open beside an exclusive open", "db.topenx T", "db.topen T", [](auto& test) { test.Open(); }, 20209},
      {"emptying beside an open", "db.topen T", "",
       withOpenTable([](DiskTableDriver& t) { t.Table->EmptyTable(t.Cursor()); }), 20208},
      {"deleting beside an open", "db.topen T", "",
       withOpenTable([](DiskTableDriver& t) { t.Table->DeleteTable(t.Cursor()); }), 20208},
      {"renaming beside an open", "db.topen T", "",
       withOpenTable([](DiskTableDriver& t) { t.Table->RenameTable("U", t.Cursor()); }), 20208},
      {"renaming a table this process has not opened, beside an open", "db.topen T", "",
       [](auto& test) {
         TKMRDiskTableData table(test.db_.get());
         TKMRCursor cursor;
         cursor.Session = &test.session_;
         cursor.TableName = "T";
         table.RenameTable("U", cursor);
       },
       20208},
      {"locate beside a write", "db.ttlock 4", "db.ttunlock 4",
       withOpenTable([](DiskTableDriver& t) { t.Table->LocateRecord(t.Cursor(), nullptr); }), 20214},
      {"key search beside a write", "db.ttlock 4", "db.ttunlock 4",
       withOpenTable([](DiskTableDriver& t) { t.Table->GotoKey(t.Cursor(), 0); }), 20215},
      {"record number set beside a write", "db.ttlock 4", "db.ttunlock 4",
       withOpenTable([](DiskTableDriver& t) { t.Table->SetRecNo(t.Cursor(), 1); }), 20216},
      {"record number beside a write", "db.ttlock 4", "db.ttunlock 4",
       withOpenTable([](DiskTableDriver& t) { t.Table->GetRecNo(t.Cursor()); }), 20217},
      {"record count beside a write", "db.ttlock 4", "db.ttunlock 4",
       withOpenTable([](DiskTableDriver& t) { t.Table->GetTableRecordCount(t.Cursor()); }), 20218},
      {"table-order number set beside a write", "db.ttlock 4", "db.ttunlock 4",
       withOpenTable([](DiskTableDriver& t) { t.Table->SetRecNoInTableOrder(t.Cursor(), 1); }), 20219},
      {"table-order number beside a write", "db.ttlock 4", "db.ttunlock 4",
       withOpenTable([](DiskTableDriver& t) { t.Table->GetRecNoInTableOrder(t.Cursor()); }), 20220},
  };
  PeerInserts({1, 2});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(peer_.Ask(c.peerHolds).substr(0, 2), "ok");
    EXPECT_EQ(NativeErrorOf([&] { c.attempt(*this); }), c.code);
    driver_.reset();  // a cursor whose open was refused closes too
    if (*c.peerReleases) {
      ASSERT_EQ(peer_.Ask(c.peerReleases).substr(0, 2), "ok");
    }
    // Once the peer lets go, the same attempt gets through (the table is still whole).
    DiskTableDriver& t = Open();
    EXPECT_EQ(Joined(t.Keys()), "1,2");
    driver_.reset();
  }
  // Reads refused by a held write lock: a record read answers "no valid record" instead.
  DiskTableDriver& t = Open();
  ASSERT_EQ(peer_.Ask("db.ttlock 4"), "ok 1");
  t.Cursor().Bof = true;
  EXPECT_EQ(t.Table->GetRecord(t.Cursor(), grmNext), grError);
  ASSERT_EQ(peer_.Ask("db.ttunlock 4"), "ok 1");
  EXPECT_EQ(t.Table->GetRecord(t.Cursor(), grmNext), grOK);
  // A read lock of the peer lets reads through and keeps writers out.
  ASSERT_EQ(peer_.Ask("db.ttlock 1"), "ok 1");
  EXPECT_EQ(Joined(t.Keys()), "1,2");
  EXPECT_FALSE(t.Table->LockTable(session_.SessionID, tlWrite, 3, 0, true));
  ASSERT_EQ(peer_.Ask("db.ttunlock 1"), "ok 1");
  EXPECT_TRUE(t.Table->LockTable(session_.SessionID, tlWrite, 1, 0, true));
  EXPECT_EQ(peer_.Ask("db.ttlock 1"), "ok 0");
  EXPECT_TRUE(t.Table->UnlockTable(session_.SessionID, tlWrite, false));
  // Once nobody else has it open, the rename goes through.
  driver_.reset();
  ASSERT_EQ(peer_.Ask("db.tclose"), "ok");
  {
    TKMRDiskTableData table(db_.get());
    TKMRCursor cursor;
    cursor.Session = &session_;
    cursor.TableName = "T";
    table.RenameTable("U", cursor);
    EXPECT_FALSE(cursor.Exclusive);
  }
  EXPECT_GT(db_->FindTableEntry("U").TableID, 0);
  EXPECT_EQ(NativeErrorOf([&] { db_->FindTableEntry("T"); }), 30396);
}

TEST_F(DiskTableMultiUserTest, RecordLocksAcrossProcesses) {
  PeerInserts({1, 2});
  DiskTableDriver& t = Open();
  const TKMRRecordID one = t.Find(1), two = t.Find(2);
  ASSERT_EQ(peer_.Ask("db.trlock 1"), "ok 1");
  EXPECT_TRUE(t.Table->IsRecordLocked(session_.SessionID, one));
  EXPECT_FALSE(t.Table->IsRecordLocked(session_.SessionID, two));
  EXPECT_FALSE(t.Table->LockRecord(session_.SessionID, one, 2, 0));
  ASSERT_TRUE(t.Table->LockRecord(session_.SessionID, two, 1, 0));
  EXPECT_EQ(peer_.Ask("db.trunlock 1"), "ok 1");
  EXPECT_EQ(peer_.Ask("db.trlock 2"), "ok 0");
  EXPECT_TRUE(t.Table->UnlockRecord(session_.SessionID, two));
  EXPECT_TRUE(t.Table->LockRecord(session_.SessionID, one, 1, 0));
  EXPECT_TRUE(t.Table->UnlockRecord(session_.SessionID, one));
}

TEST(DiskTableSingleUser, LockCallsAnswerAtOnce) {
  storagetest::TempDir dir;
  const std::string path = dir.File("single.KMR");
  TKMRDiskDatabaseData(path, MakePassword(""), 10).CreateDatabase();
  TKMRDiskDatabaseData db(path, MakePassword(""));
  TestSession session(false, false);
  db.ConnectSession(session);
  {
    DiskTableDriver t(db, session);
    t.Create("T");
    t.Open("T");
    ASSERT_TRUE(t.Insert(1, "a", 0));
    const TKMRRecordID id = t.Find(1);
    for (TKMRTableLockType type : {tlOpen, tlRead, tlEdit, tlPendingWrite, tlWrite, tlExclusive}) {
      EXPECT_TRUE(t.Table->LockTable(session.SessionID, type, 1, 0, false)) << int(type);
      EXPECT_TRUE(t.Table->UnlockTable(session.SessionID, type, false)) << int(type);
    }
    EXPECT_TRUE(t.Table->LockRecord(session.SessionID, id, 1, 0));
    EXPECT_FALSE(t.Table->IsRecordLocked(session.SessionID, id));
    EXPECT_TRUE(t.Table->UnlockRecord(session.SessionID, id));
    EXPECT_EQ(Joined(t.Keys()), "1");
  }
  db.DisconnectSession(session);
}

}  // namespace
