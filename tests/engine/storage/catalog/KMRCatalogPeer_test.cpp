// A second process on the same database file (the storage peer): connection modes, slots and
// locks freed by the death of the holder, the catalog lock, and catalog changes from both sides.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "platform/os/File.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/DiskTableDriver.h"
#include "tests/engine/storage/support/PeerProcess.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::AddStandInTable;
using storagetest::InstantSleeps;
using storagetest::MakePassword;
using storagetest::NativeErrorOf;
using storagetest::TestSession;

// A peer process whose wait settings are in place before its first database command. The check is
// an EXPECT because googletest's fatal ASSERT macros return from the function, which a constructor
// does not allow.
class Peer : public storagetest::PeerProcess {
 public:
  Peer() : PeerProcess(STORAGE_PEER) { EXPECT_EQ(Ask("waits 3 1"), "ok"); }
};

class CatalogPeerTest : public ::testing::Test {
 protected:
  // Makes the database file and lets go of it without connecting a session, so each test decides
  // who connects first. Slots is the number of sessions that fit at once: with 3, the fourth
  // multi-user connection is refused.
  void Create(int32_t slots) {
    path_ = dir_.File("peer.KMR");
    TKMRDiskDatabaseData db(path_, MakePassword("pw"), slots);
    db.CreateDatabase();
  }
  // Answers "ok", the session number the peer got and 1 if its open is read-only: "ok 0 1" is
  // session 0, read-only. A refused open answers with "err".
  std::string Connect(Peer& peer, bool multi, bool exclusive) {
    return peer.Ask("db.connect " + path_ + " pw " + (multi ? "1" : "0") + (exclusive ? " 1" : " 0"));
  }
  storagetest::TempDir dir_;
  // Held for the whole of every test on this fixture; CatalogPeerConcurrent stands outside it and
  // so runs with real waits.
  InstantSleeps sleeps_;
  std::string path_;
};

// The peer connects first in each row, so the expected result is always that of the second process
// to arrive.
TEST_F(CatalogPeerTest, SecondProcessRows) {
  Create(3);
  struct Row {
    const char* name;
    bool peerMulti, peerExclusive, multi, exclusive;
    // 0 means the connection succeeded, and only then is readOnly compared.
    int32_t code;
    bool readOnly;
  };
  const Row rows[] = {
      {"single-user beside single-user works read-only", false, false, false, false, 0, true},
      {"multi-user beside single-user", false, false, true, false, 20094, false},
      {"multi-user beside multi-user", true, false, true, false, 0, false},
      {"anything beside an exclusive open", false, true, false, false, 30364, false},
      {"multi-user beside an exclusive open", false, true, true, false, 30364, false},
      {"exclusive beside a shared open goes read-only", false, false, false, true, 0, true},
  };
  for (const Row& r : rows) {
    // Declared inside the loop, so each row starts with a new process and nothing is carried over
    // from the row before.
    Peer peer;
    ASSERT_EQ(Connect(peer, r.peerMulti, r.peerExclusive).substr(0, 2), "ok") << r.name;
    TKMRDiskDatabaseData db(path_, MakePassword("pw"));
    TestSession s(r.multi, r.exclusive);
    EXPECT_EQ(NativeErrorOf([&] { db.ConnectSession(s); }), r.code) << r.name;
    if (r.code == 0) {
      EXPECT_EQ(db.ReadOnly, r.readOnly) << r.name;
      db.DisconnectSession(s);
    } else {
      // A refused connection must leave no page manager behind, which is also why this branch has
      // no session to disconnect.
      EXPECT_EQ(db.DiskPageManager, nullptr) << r.name;
    }
    EXPECT_EQ(peer.Ask("db.disconnect"), "ok") << r.name;
  }
}

// While another process holds the catalog byte: the file's only writer still reads its catalog
// (a lookup, a table's open) without it, but never changes the catalog without it; any open that
// is not the only writer waits for the byte to read as well.
TEST_F(CatalogPeerTest, CatalogReadsWhileAnotherProcessHoldsTheCatalogByte) {
  Create(3);
  {
    TKMRDiskDatabaseData maker(path_, MakePassword("pw"));
    TestSession s;
    maker.ConnectSession(s);
    storagetest::DiskTableDriver(maker, s).Create("t");
    maker.DisconnectSession(s);
  }
  struct Row {
    const char* name;
    // The order decides the roles: of two single-user connections the first becomes the writer and
    // the second goes read-only.
    bool peerFirst, peerMulti, multi, exclusive;
    int32_t readCode;  // of a lookup and of a table's open
  };
  const Row rows[] = {
      {"single-user writer beside a read-only reader", false, false, false, false, 0},
      {"exclusive writer beside a read-only reader", false, false, false, true, 0},
      {"multi-user beside multi-user", true, true, true, false, 20210},
      {"read-only beside a single-user writer", true, false, false, false, 20210},
  };
  for (const Row& r : rows) {
    Peer peer;
    TKMRDiskDatabaseData db(path_, MakePassword("pw"));
    TestSession s(r.multi, r.exclusive);
    if (r.peerFirst) {
      ASSERT_EQ(Connect(peer, r.peerMulti, false).substr(0, 2), "ok") << r.name;
    }
    // Comes after the peer's connection in the peerFirst rows and before it in the others, so db
    // is the writer in the latter.
    db.ConnectSession(s);
    // An exclusive open shuts the peer out entirely: it cannot take the byte at all.
    if (!r.peerFirst) {
      const std::string answer = Connect(peer, r.peerMulti, false);
      if (r.exclusive) {
        EXPECT_EQ(answer.substr(0, 3), "err") << r.name;
        db.DisconnectSession(s);
        // With no peer connected there is nobody to hold the catalog byte, so the exclusive row
        // ends here.
        continue;
      }
      ASSERT_EQ(answer, "ok 0 1") << r.name;
    }
    // A read-only peer can take the byte too: in the first row it has just answered "ok 0 1" and
    // still gets the lock.
    ASSERT_EQ(peer.Ask("db.locktables"), "ok 1") << r.name;
    EXPECT_EQ(NativeErrorOf([&] { db.FindTableEntry("t"); }), r.readCode) << r.name;
    {
      storagetest::DiskTableDriver table(db, s);
      EXPECT_EQ(NativeErrorOf([&] { table.Open("t"); }), r.readCode) << r.name;
      if (r.readCode == 0) {
        EXPECT_TRUE(table.Keys().empty()) << r.name;
      }
    }
    // In the first row the reads above succeed while this add is refused with 20210: being the
    // only writer excuses a process from the byte for reading, not for changing.
    if (!db.ReadOnly) {
      EXPECT_EQ(NativeErrorOf([&] { AddStandInTable(db, "u"); }), 20210) << r.name;
    }
    EXPECT_EQ(peer.Ask("db.unlocktables"), "ok 1") << r.name;
    // The same lookup works once the byte is free, so the earlier 20210 came from the peer's lock
    // and did not spoil the connection.
    EXPECT_EQ(NativeErrorOf([&] { db.FindTableEntry("t"); }), 0) << r.name;
    db.DisconnectSession(s);
    EXPECT_EQ(peer.Ask("db.disconnect"), "ok") << r.name;
  }
}

// Session numbers are shared by all processes on the file: the peer holds 0, so the sessions of a
// get 1 and 2 and the three slots are full. When the peer leaves, b's second attempt gets the
// freed number 0.
TEST_F(CatalogPeerTest, MultiUserSlotsUpToMaxConnections) {
  Create(3);
  Peer peer;
  EXPECT_EQ(Connect(peer, true, false), "ok 0 0");
  TKMRDiskDatabaseData a(path_, MakePassword("pw")), b(path_, MakePassword("pw"));
  TestSession s1(true), s2(true), s3(true);
  a.ConnectSession(s1);
  a.ConnectSession(s2);
  EXPECT_EQ(s1.SessionID, 1);
  EXPECT_EQ(s2.SessionID, 2);
  EXPECT_EQ(NativeErrorOf([&] { b.ConnectSession(s3); }), 20094);
  EXPECT_EQ(peer.Ask("db.disconnect"), "ok");
  b.ConnectSession(s3);
  EXPECT_EQ(s3.SessionID, 0);
  b.DisconnectSession(s3);
  a.DisconnectSession(s2);
  a.DisconnectSession(s1);
}

// The session asks for multi-user; connecting overrides that and writes the mode actually given
// back into the session as well as the database object.
TEST_F(CatalogPeerTest, ReadOnlyAttributeMeansReadOnlySingleUser) {
  Create(3);
  ASSERT_TRUE(os::MakeReadOnly(path_));
  TKMRDiskDatabaseData db(path_, MakePassword("pw"));
  TestSession s(true);
  db.ConnectSession(s);
  EXPECT_TRUE(db.ReadOnly);
  EXPECT_FALSE(db.MultiUser);
  EXPECT_FALSE(s.MultiUser);
  db.DisconnectSession(s);
  // Windows refuses to delete a file with the read-only attribute, so it is cleared before the
  // fixture's directory goes away.
  os::MakeWritable(path_);
}

// The peer holds slot 0, a table lock, a record lock and the catalog byte, and is then killed
// without releasing them. Each of the four is then tried from this process.
TEST_F(CatalogPeerTest, KilledPeerLeavesNoSlotOrLock) {
  Create(2);
  {
    TKMRDiskDatabaseData db(path_, MakePassword("pw"));
    TestSession s;
    db.ConnectSession(s);
    AddStandInTable(db, "t");
    db.DisconnectSession(s);
  }
  Peer peer;
  EXPECT_EQ(Connect(peer, true, false), "ok 0 0");
  EXPECT_EQ(peer.Ask("db.tlock t 0"), "ok 1");
  EXPECT_EQ(peer.Ask("db.rlock t 5 5"), "ok 1");
  EXPECT_EQ(peer.Ask("db.locktables"), "ok 1");
  TKMRDiskDatabaseData db(path_, MakePassword("pw"));
  TestSession s(true);
  db.ConnectSession(s);
  EXPECT_EQ(s.SessionID, 1);
  TKMRTableLocksFile locks(db.DiskPageManager.get());
  // Shows the peer really holds the catalog byte; without this the lookup after the kill would
  // prove nothing.
  EXPECT_EQ(NativeErrorOf([&] { db.FindTableEntry("t"); }), 20210);
  peer.Kill();
  // This lookup needs the catalog byte, so it succeeds only if the byte was freed by the kill. It
  // also supplies the place of the table's locks for the checks below.
  locks.OpenFile(db.FindTableEntry("t").TableLocksStart);
  EXPECT_FALSE(db.TableLockManager->IsRecordLocked(1, locks, {5, 5}));
  EXPECT_TRUE(db.TableLockManager->LockTable(1, tlExclusive, locks, 1, 0, false, false));
  EXPECT_TRUE(db.TableLockManager->UnlockTable(1, tlExclusive, locks, false, false));
  TKMRDiskDatabaseData other(path_, MakePassword("pw"));
  TestSession t(true);
  other.ConnectSession(t);
  // Session s still holds 1, so getting 0 means the dead peer's slot was free again.
  EXPECT_EQ(t.SessionID, 0);
  other.DisconnectSession(t);
  // The locks file was built on db's page manager, so it is closed while the session is still
  // connected.
  locks.CloseFile();
  db.DisconnectSession(s);
}

// Both processes add tables at the same time, with the engine's own catalog waits: no entry is
// lost.
TEST(CatalogPeerConcurrent, SimultaneousAddsLoseNoEntry) {
  storagetest::TempDir dir;
  const std::string path = dir.File("busy.KMR");
  {
    TKMRDiskDatabaseData maker(path, MakePassword("pw"), 4);
    maker.CreateDatabase();
  }
  Peer peer;
  ASSERT_EQ(peer.Ask("db.connect " + path + " pw 1 0"), "ok 0 0");
  TKMRDiskDatabaseData db(path, MakePassword("pw"));
  TestSession s(true);
  db.ConnectSession(s);
  std::string answer;
  // Ask waits for the peer's answer, so it runs on its own thread while this one adds the Q
  // tables. The answer is read only after the join.
  std::thread other([&] { answer = peer.Ask("db.addmany P 25"); });
  for (int i = 0; i < 25; ++i) AddStandInTable(db, "Q" + std::to_string(i));
  other.join();
  EXPECT_EQ(answer, "ok");
  std::vector<std::string> names;
  db.GetTableNames(names);
  std::set<std::string> got(names.begin(), names.end()), expected;
  for (int i = 0; i < 25; ++i) {
    expected.insert("P" + std::to_string(i));
    expected.insert("Q" + std::to_string(i));
  }
  EXPECT_EQ(got, expected);
  // The set comparison would hide a table listed twice; the count of 25 + 25 names does not.
  EXPECT_EQ(names.size(), 50u);
  db.DisconnectSession(s);
}

// Each step picks an operation and the process that runs it, and its success must match what the
// model predicts. The fixed seed repeats the same steps on every run, and only six names are used
// so that duplicates and missing tables come up often.
TEST_F(CatalogPeerTest, CatalogChangesFromTwoProcessesEndWithTheModelsList) {
  Create(4);
  Peer peer;
  EXPECT_EQ(Connect(peer, true, false), "ok 0 0");
  TKMRDiskDatabaseData db(path_, MakePassword("pw"));
  TestSession s(true);
  db.ConnectSession(s);
  std::set<std::string> model;
  std::mt19937 rng(9);
  for (int step = 0; step < 40; ++step) {
    std::string name = "T" + std::to_string(rng() % 6), other = "T" + std::to_string(rng() % 6);
    int op = static_cast<int>(rng() % 3);
    bool here = rng() % 2;
    bool ok = false;
    if (op == 0) {
      ok = here ? NativeErrorOf([&] { AddStandInTable(db, name); }) == 0 : peer.Ask("db.add " + name) == "ok";
      EXPECT_EQ(ok, !model.count(name)) << step;
      // Needs no test of ok: after a refused add the name is already in the model, and inserting
      // it again changes nothing. The erase after a delete works the same way.
      model.insert(name);
    } else if (op == 1) {
      ok = here ? NativeErrorOf([&] { db.DeleteTableEntry(name); }) == 0 : peer.Ask("db.delete " + name) == "ok";
      EXPECT_EQ(ok, model.count(name) == 1) << step;
      model.erase(name);
    } else {
      ok = here ? NativeErrorOf([&] { db.RenameTableEntry(name, other); }) == 0
                : peer.Ask("db.rename " + name + " " + other) == "ok";
      // Renaming a table to its own name counts as success. With T1 and T4 present, T1 to T1 must
      // work and T1 to T4 must fail.
      bool expected = model.count(name) && (name == other || !model.count(other));
      EXPECT_EQ(ok, expected) << step;
      if (ok) {
        // Erase comes before insert, since the other order would lose the table when both names
        // are equal.
        model.erase(name);
        model.insert(other);
      }
    }
  }
  std::string expected = "ok ";
  std::vector<std::string> names;
  db.GetTableNames(names);
  std::set<std::string> mine(names.begin(), names.end());
  EXPECT_EQ(mine, model);
  std::string theirs = peer.Ask("db.names");
  std::set<std::string> peerNames;
  // Skips the three characters of "ok " and splits the rest at commas: "ok T0,T3" gives T0 and T3.
  // The peer's list is held against the model separately, so a stale view on either side shows.
  std::stringstream in(theirs.substr(3));
  for (std::string n; std::getline(in, n, ',');) peerNames.insert(n);
  EXPECT_EQ(peerNames, model);
  db.DisconnectSession(s);
}

}  // namespace
