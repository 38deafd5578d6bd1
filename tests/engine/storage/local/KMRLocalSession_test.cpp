// Local sessions: one database object per database (path spellings, MEMORY and TEMP, letter
// case), passwords with the failed connect leaving nothing behind, creation over an open file,
// transactions.
#include "engine/storage/local/KMRLocalSession.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/local/KMRDatabaseDataList.h"
#include "engine/storage/memory/KMRMemoryDatabaseData.h"
#include "engine/storage/temp/KMRTemporaryDatabaseData.h"
#include "engine/values/cursor/KMRCursor.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

using storagetest::HashFile;
using storagetest::MakePassword;
using storagetest::NativeErrorOf;

namespace {

// Connects local sessions to database files in a temporary directory and to the process-wide
// MEMORY and TEMP databases. Session prepares an unconnected session, Create uses one to make a
// file, and the tests then connect and compare the DatabaseData pointers to see which sessions
// share an object. The list of database objects belongs to the whole process, so its state carries
// over from test to test; TearDown therefore checks that no disk object is left in it.
class LocalSessionTest : public testing::Test {
 protected:
  // Only fills in the settings; the database is chosen when the session connects or creates. That
  // lets a test change the password, the user mode or the session name beforehand.
  std::unique_ptr<TKMRLocalSession> Session(const std::string& file, const std::string& password = "",
                                            const std::string& name = "db") {
    auto s = std::make_unique<TKMRLocalSession>();
    s->DatabaseName = name;
    s->DatabaseFileName = file;
    s->Password = MakePassword(password);
    s->MaxConnections = 10;
    return s;
  }
  // CreateDatabase leaves the session unconnected, so the file is free when the caller opens it by
  // the returned path.
  std::string Create(const std::string& file, const std::string& password = "") {
    auto s = Session(dir_.File(file), password);
    s->CreateDatabase();
    EXPECT_FALSE(s->GetConnected());
    return dir_.File(file);
  }
  // The disk objects in the list.
  static int32_t DiskObjects() {
    // The lock is held during the whole loop, so the list can't change while it is counted.
    std::lock_guard<std::recursive_mutex> guard(DatabaseDataList().LockObject());
    int32_t n = 0;
    // The cast picks out the disk objects; MEMORY and TEMP are of other types and don't count.
    for (TKMRDatabaseData* d : DatabaseDataList().Items()) n += dynamic_cast<TKMRDiskDatabaseData*>(d) ? 1 : 0;
    return n;
  }
  // Runs when the local sessions of the test body are already destroyed, while dir_ still exists.
  void TearDown() override { EXPECT_EQ(DiskObjects(), 0); }

  storagetest::TempDir dir_;
};

}  // namespace

TEST_F(LocalSessionTest, SpellingsOfOnePathShareOneObjectAndCaseMakesAnotherFile) {
  std::string path = Create("db.KMR");
  // Differs from the first file only in case and must become a file of its own, which takes a file
  // system that respects case.
  Create("DB.KMR");
  ASSERT_EQ(symlink(path.c_str(), dir_.File("link.KMR").c_str()), 0);
  auto a = Session(path), b = Session(dir_.File("sub/../db.KMR")), c = Session(dir_.File("link.KMR")),
       d = Session(dir_.File("DB.KMR"));
  ::mkdir(dir_.File("sub").c_str(), 0700);
  // The directory sub has been made just before, because the system can follow a path through
  // sub/.. only if sub exists.
  for (auto* s : {a.get(), b.get(), c.get(), d.get()}) s->SetConnected(true);
  EXPECT_EQ(a->DatabaseData(), b->DatabaseData());
  EXPECT_EQ(a->DatabaseData(), c->DatabaseData());
  EXPECT_NE(a->DatabaseData(), d->DatabaseData());
  // Four sessions give two objects: a, b and c share one, d has the other.
  EXPECT_EQ(DiskObjects(), 2);

  TKMRDatabaseData* shared = a->DatabaseData();
  a->SetConnected(true);  // connected already: nothing
  EXPECT_EQ(a->DatabaseData(), shared);
  a->SetConnected(false);
  // A session that has left its database has the id -1; valid ids start at 0.
  EXPECT_EQ(a->SessionID, -1);
  EXPECT_EQ(b->DatabaseData(), shared);  // the others keep the object open
  EXPECT_TRUE(b->TableExists("nothing") == false);
  for (auto* s : {b.get(), c.get(), d.get()}) s->SetConnected(false);
}

TEST_F(LocalSessionTest, MemoryAndTempAreTheProcessWideObjects) {
  struct Case {
    const char* databaseName;
    const char* fileName;
    bool disk;
  };
  // A real file for the third case, which must open it although its name spells MEMORY in lower
  // case.
  std::string file = Create("memory");
  const Case cases[] = {
      {"MEMORY", "whatever.KMR", false},
      {"TEMP", "", false},
      {"memory", "memory", true},  // lower case names a file
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.databaseName);
    auto s = Session(c.fileName[0] ? dir_.File(c.fileName) : "", "", c.databaseName);
    s->SetConnected(true);
    // Each round connects a single session and disconnects it again, so the id is 0 every time.
    EXPECT_EQ(s->SessionID, 0);
    TKMRDatabaseData* d = s->DatabaseData();
    if (c.disk) {
      EXPECT_NE(dynamic_cast<TKMRDiskDatabaseData*>(d), nullptr);
    } else if (std::string(c.databaseName) == "MEMORY") {
      EXPECT_EQ(d, DatabaseDataList().MemoryDatabase());
    } else {
      EXPECT_EQ(d, DatabaseDataList().TemporaryDatabase());
    }
    s->SetConnected(false);
  }
  // Both objects outlive their last session, unlike the disk objects.
  EXPECT_NE(DatabaseDataList().MemoryDatabase(), nullptr);
  EXPECT_NE(DatabaseDataList().TemporaryDatabase(), nullptr);
  int32_t id = DatabaseDataList().MemoryDatabase()->GetNextObjectID();
  EXPECT_EQ(DatabaseDataList().MemoryDatabase()->GetNextObjectID(), id + 1);
}

// A wrong first password used to leave an object with the rejected password in the list, so
// that every later connect failed on it.
TEST_F(LocalSessionTest, WrongPasswordsLeaveNothingBehind) {
  std::string path = Create("crypt.KMR", "secret");
  uint64_t before = HashFile(path);

  auto first = Session(path, "wrong");
  // Here no object exists yet and the password is refused while the file is being opened. The
  // second session below meets an object that is already open and gets another code, 20298.
  EXPECT_EQ(NativeErrorOf([&] { first->SetConnected(true); }), 30445);
  EXPECT_FALSE(first->GetConnected());
  EXPECT_EQ(first->SessionID, -1);
  EXPECT_EQ(DiskObjects(), 0);
  // The unchanged hash shows that a refused connect writes nothing to the file.
  EXPECT_EQ(HashFile(path), before);
  // The same session object can try again once its password is corrected.
  first->Password = MakePassword("secret");
  first->SetConnected(true);
  EXPECT_TRUE(first->GetConnected());

  auto second = Session(path, "other");
  EXPECT_EQ(NativeErrorOf([&] { second->SetConnected(true); }), 20298);
  EXPECT_FALSE(second->GetConnected());
  // The refused session must not stay registered with the shared object; only the first one is in
  // its list.
  EXPECT_EQ(first->DatabaseData()->Sessions.size(), 1u);
  second->Password = MakePassword("secret");
  second->SetConnected(true);
  EXPECT_EQ(second->DatabaseData(), first->DatabaseData());
  second->SetConnected(false);
  first->SetConnected(false);
}

TEST_F(LocalSessionTest, CreatingAnOpenDatabaseIsRefused) {
  std::string path = Create("db.KMR");
  auto open = Session(path);
  open->SetConnected(true);
  uint64_t before = HashFile(path);
  // Another spelling of the same path, so the refusal can't rest on comparing the names as text.
  auto creator = Session(dir_.File("./db.KMR"));
  EXPECT_EQ(NativeErrorOf([&] { creator->CreateDatabase(); }), 20092);
  // The refusal has to come before the file is touched, or the open database would lose its
  // contents.
  EXPECT_EQ(HashFile(path), before);
  EXPECT_EQ(DiskObjects(), 1);
  open->SetConnected(false);
}

TEST_F(LocalSessionTest, TransactionsNeedAStart) {
  auto s = Session(Create("db.KMR"));
  s->SetConnected(true);
  // Without a started transaction, Commit and Rollback fail with the same code.
  EXPECT_EQ(NativeErrorOf([&] { s->Commit(true); }), 20229);
  EXPECT_EQ(NativeErrorOf([&] { s->Rollback(); }), 20229);
  s->StartTransaction();
  s->Commit(false);
  EXPECT_FALSE(s->InTransaction);
  s->StartTransaction();
  s->Rollback();
  EXPECT_FALSE(s->InTransaction);
  s->StartTransaction();
  s->SetConnected(false);  // the last session leaves inside a transaction: rolled back
  EXPECT_FALSE(s->InTransaction);
}

TEST_F(LocalSessionTest, MultiUserSessionNamesMakeObjectsOfTheirOwn) {
  std::string path = Create("db.KMR");
  auto session = [&](const std::string& name) {
    auto s = Session(path);
    s->MultiUser = true;
    // The name has to be set before connecting, since in multi-user mode it takes part in choosing
    // the database object.
    s->SessionName = name;
    s->SetConnected(true);
    return s;
  };
  auto a = session("alpha"), b = session("beta"), c = session("ALPHA");
  EXPECT_NE(a->DatabaseData(), b->DatabaseData());
  EXPECT_EQ(a->DatabaseData(), c->DatabaseData());  // session names compare upper-cased
  // The ids differ although the sessions belong to different objects, so they can't simply count
  // from 0 in each object here.
  EXPECT_NE(a->SessionID, b->SessionID);
  // One file and three sessions give two objects, because ALPHA joins alpha.
  EXPECT_EQ(DiskObjects(), 2);
  for (auto* s : {a.get(), b.get(), c.get()}) s->SetConnected(false);
}

// MEMORY and TEMP live until the engine is shut down explicitly; afterwards a session naming
// them is refused instead of opening a file of that name.
TEST_F(LocalSessionTest, ShutdownEndsMemoryAndTemp) {
  TKMRCursor cursor;
  cursor.TableName = "Kept";
  // Asking the memory database for the table data of an unknown name creates the table; no session
  // is involved.
  DatabaseDataList().MemoryDatabase()->GetTableData(cursor);
  auto s = Session(dir_.File("MEMORY"), "", "MEMORY");
  s->SetConnected(true);
  s->SetConnected(false);
  EXPECT_TRUE(DatabaseDataList().MemoryDatabase()->TableExists("Kept"));  // no session: still there
  DatabaseDataList().Shutdown();
  // After the shutdown the accessor returns null, so callers can't count on a memory database at
  // all times.
  EXPECT_EQ(DatabaseDataList().MemoryDatabase(), nullptr);
  EXPECT_EQ(NativeErrorOf([&] { s->SetConnected(true); }), kEngineShutDownCode);
  EXPECT_FALSE(s->GetConnected());
  // The list is shared by the whole process, so tests that run later need MEMORY and TEMP back.
  DatabaseDataList().Restart();
  s->SetConnected(true);
  // The restart brings a new, empty memory database; the old tables don't return.
  EXPECT_FALSE(s->TableExists("Kept"));
  s->SetConnected(false);
}
