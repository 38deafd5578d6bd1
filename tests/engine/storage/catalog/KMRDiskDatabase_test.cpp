// The disk database object on real files: the catalog a new file holds, byte for byte; the table
// list kept current between objects (each object of a file acts as another process); slots,
// modes and the failures that must leave nothing behind.
#include "engine/storage/catalog/KMRDiskDatabaseData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/catalog/KMRCatalogWaits.h"
#include "engine/storage/file/KMRDatabaseFile.h"
#include "engine/storage/file/KMRRetry.h"
#include "platform/os/DurableReplace.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::AddStandInTable;
using storagetest::HashFile;
using storagetest::InstantSleeps;
using storagetest::MakePassword;
using storagetest::NativeErrorOf;
using storagetest::ReadFileBytes;
using storagetest::TestSession;

constexpr int64_t kPageSize = 4096;

int64_t PageOffset(int32_t page) { return 380 + page * kPageSize; }

class DiskDatabaseTest : public ::testing::Test {
 protected:
  std::string Create(const std::string& password = "", int32_t slots = 500, const std::string& name = "db.KMR") {
    std::string path = dir_.File(name);
    TKMRDiskDatabaseData db(path, MakePassword(password), slots);
    db.CreateDatabase();
    EXPECT_EQ(db.DiskPageManager, nullptr);
    return path;
  }
  storagetest::TempDir dir_;
  InstantSleeps sleeps_;
};

TEST_F(DiskDatabaseTest, NewFileCatalogGoldenBytes) {
  for (const std::string password : {"", "secret"}) {
    std::string path = Create(password, 500, password.empty() ? "plain.KMR" : "crypt.KMR");
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    // Page 2: the system directory, its stream header and {2, sessions}{1, table list}.
    const uint8_t* page2 = bytes.data() + PageOffset(2);
    EXPECT_EQ(kmr_le::Get<uint16_t>(page2 + 8), ptFileSystemDirectory);
    // Page 3: the sessions file, plain in both files and without CRC.
    const uint8_t* page3 = bytes.data() + PageOffset(3);
    EXPECT_EQ(kmr_le::Get<uint16_t>(page3 + 8), ptActiveSessionList);
    EXPECT_EQ(kmr_le::Get<int32_t>(page3 + 10), -1);
    EXPECT_EQ(kmr_le::Get<uint32_t>(page3 + 14), 0u) << password;
    const uint8_t sessionsHeader[10] = {10, 0xF4, 0x01, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(page3 + 40, sessionsHeader, 10), 0) << password;
    EXPECT_EQ(kmr_le::Get<uint16_t>(bytes.data() + PageOffset(4) + 8), ptTableList);
    const uint8_t directory[20] = {10, 10, 0, 0, 0, 10, 0, 0, 0, 0, 2, 3, 0, 0, 0, 1, 4, 0, 0, 0};
    if (password.empty()) {
      EXPECT_EQ(std::memcmp(page2 + 40, directory, 20), 0);
      const uint8_t emptyList[10] = {10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      EXPECT_EQ(std::memcmp(bytes.data() + PageOffset(4) + 40, emptyList, 10), 0);
    } else {
      EXPECT_NE(std::memcmp(page2 + 40, directory, 20), 0);  // encrypted
    }
    // Read back through the engine, the encrypted directory says the same.
    TKMRDiskDatabaseData db(path, MakePassword(password));
    TestSession s;
    db.ConnectSession(s);
    ASSERT_EQ(db.SystemDirectory->Entries.size(), 2u);
    EXPECT_EQ(db.SystemDirectory->Entries[0].Kind, 2);
    EXPECT_EQ(db.SystemDirectory->Entries[0].StartPageNo, 3);
    EXPECT_EQ(db.SystemDirectory->Entries[1].Kind, 1);
    EXPECT_EQ(db.SystemDirectory->Entries[1].StartPageNo, 4);
    EXPECT_EQ(db.MaxConnections, 500);
    EXPECT_EQ(db.SessionsFile->File->FileSize, 4046);  // one page counts as a whole page
    db.DisconnectSession(s);
    EXPECT_EQ(db.DiskPageManager, nullptr);
  }
}

// The file's bytes with each page's modification counter cleared: a new page starts from a
// random one.
std::vector<uint8_t> BytesWithoutCounters(const std::string& path) {
  std::vector<uint8_t> bytes = ReadFileBytes(path);
  for (size_t at = PageOffset(0) + 4; at + 4 <= bytes.size(); at += kPageSize) std::memset(&bytes[at], 0, 4);
  return bytes;
}

TEST_F(DiskDatabaseTest, NewNameAndReplacedFileGiveTheSameBytesAndNothingBeside) {
  // A new name gets a file built aside and linked into place; an existing name is rewritten in
  // place with a journaled commit. Both make the same file (but for the random counters new pages
  // start from), and leave nothing else in the folder.
  const std::string fresh = Create("", 20, "fresh.KMR");
  const std::string replaced = dir_.File("replaced.KMR");
  storagetest::WriteFileBytes(replaced, std::vector<uint8_t>(100000, 0x5A));
  Create("", 20, "replaced.KMR");
  EXPECT_EQ(BytesWithoutCounters(fresh), BytesWithoutCounters(replaced));
  // A journal left by an older file of the new name, and a building file left by a creation cut
  // short, are gone once the new file has the name.
  const std::string again = dir_.File("again.KMR");
  storagetest::WriteFileBytes(TKMRJournal::PathFor(again), std::vector<uint8_t>(10, 1));
  storagetest::WriteFileBytes(TKMRDiskDatabaseData::BuildingFileName(again), std::vector<uint8_t>(10, 2));
  Create("", 20, "again.KMR");
  EXPECT_EQ(BytesWithoutCounters(fresh), BytesWithoutCounters(again));
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"fresh.KMR", "replaced.KMR", "again.KMR"}));
  // A creation that fails names the caller's file.
  std::string message;
  const std::string missing = dir_.File("no-such-folder") + "/x.KMR";
  EXPECT_EQ(NativeErrorOf(
                [&] {
                  TKMRDiskDatabaseData db(missing, MakePassword(""));
                  db.CreateDatabase();
                },
                &message),
            30361);
  EXPECT_NE(message.find("x.KMR'"), std::string::npos) << message;
  // The new files open, clean, with the slots they were made with.
  for (const std::string& path : {fresh, again}) {
    TKMRDiskDatabaseData db(path, MakePassword(""));
    TestSession s;
    db.ConnectSession(s);
    EXPECT_FALSE(s.NeedsRepair);
    EXPECT_EQ(db.MaxConnections, 20);
    db.DisconnectSession(s);
  }
}

// An unflushed creation (a file its creator flushes before it means anything) makes the same file
// as a durable one, with no flush of the file or its folder when the name is new; a name that
// holds something, or a journal left by an older file of the name, is dealt with as a durable
// creation does. Nothing is left beside the file.
TEST_F(DiskDatabaseTest, UnflushedCreationMakesTheSameFileWithoutFlushingANewName) {
  const std::string fresh = Create("", 20, "fresh.KMR");
  struct Case {
    const char* name;
    std::vector<uint8_t> existing;  // the bytes under the name before; empty: nothing
    bool staleJournal;
    bool flushes;  // whether the creation flushes anything
  };
  const Case cases[] = {
      {"new.KMR", {}, false, false},
      {"journal.KMR", {}, true, false},
      {"replaced.KMR", std::vector<uint8_t>(100000, 0x5A), false, true},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.File(c.name);
    if (!c.existing.empty()) storagetest::WriteFileBytes(path, c.existing);
    if (c.staleJournal) storagetest::WriteFileBytes(TKMRJournal::PathFor(path), std::vector<uint8_t>(10, 1));
    int flushes = 0;
    SetDatabaseFileObserver([&](TKMRFileEvent event, int64_t, int64_t) {
      flushes += event == TKMRFileEvent::Flush || event == TKMRFileEvent::JournalFlush ||
                 event == TKMRFileEvent::FolderFlush;
    });
    os::SetReplaceObserver([&](os::ReplaceEvent event, const std::string&) {
      flushes += event == os::ReplaceEvent::Flush || event == os::ReplaceEvent::FolderFlush;
    });
    {
      TKMRDiskDatabaseData db(path, MakePassword(""), 20);
      db.CreateUnflushedDatabase();
      EXPECT_EQ(db.DiskPageManager, nullptr) << c.name;
    }
    SetDatabaseFileObserver(nullptr);
    os::SetReplaceObserver(nullptr);
    EXPECT_EQ(flushes > 0, c.flushes) << c.name;
    EXPECT_EQ(BytesWithoutCounters(fresh), BytesWithoutCounters(path)) << c.name;
    TKMRDiskDatabaseData db(path, MakePassword(""));
    TestSession s;
    db.ConnectSession(s);
    EXPECT_FALSE(s.NeedsRepair) << c.name;
    db.DisconnectSession(s);
  }
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) names.insert(entry.path().filename());
  EXPECT_EQ(names, (std::set<std::string>{"fresh.KMR", "new.KMR", "journal.KMR", "replaced.KMR"}));
}

TEST_F(DiskDatabaseTest, TableListGoldenBytesAfterAddsRenameDeleteAndLongName) {
  std::string path = Create();
  TKMRDiskDatabaseData db(path, MakePassword(""), 100);
  TestSession s;
  db.ConnectSession(s);
  const std::string longName(300, 'x');
  AddStandInTable(db, "alumnos");
  AddStandInTable(db, "centro");
  AddStandInTable(db, longName);
  db.RenameTableEntry("CENTRO", "Centro2");
  db.DeleteTableEntry("ALUMNOS");
  std::vector<std::string> names;
  db.GetTableNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Centro2", std::string(255, 'x')}));
  EXPECT_EQ(db.FindTableEntry(std::string(255, 'X') + "yyy").TableLocksStart,
            db.FindTableEntry(longName).TableLocksStart);
  TKMRTableListEntry centro = db.FindTableEntry("centro2");
  db.DisconnectSession(s);

  std::vector<uint8_t> bytes = ReadFileBytes(path);
  const uint8_t* list = bytes.data() + PageOffset(4) + 40;
  EXPECT_EQ(list[0], 10);
  EXPECT_EQ(kmr_le::Get<int32_t>(list + 1), 2 * 272);
  EXPECT_EQ(kmr_le::Get<int32_t>(list + 5), 2 * 272);
  EXPECT_EQ(list[9], 0);
  const uint8_t* e0 = list + 10;
  EXPECT_EQ(e0[0], 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(e0 + 1), 7), "Centro2");
  for (int i = 8; i < 256; ++i) ASSERT_EQ(e0[i], 0) << i;
  EXPECT_EQ(kmr_le::Get<int32_t>(e0 + 256), centro.TableID);
  EXPECT_EQ(kmr_le::Get<int32_t>(e0 + 260), -1);
  EXPECT_EQ(kmr_le::Get<int32_t>(e0 + 264), -1);
  EXPECT_EQ(kmr_le::Get<int32_t>(e0 + 268), centro.TableLocksStart);
  const uint8_t* e1 = e0 + 272;
  EXPECT_EQ(e1[0], 255);
}

// The only writer of a file trusts the list it read while no page changed; any change of the
// list's pages in this process, through another object too, is seen at the next lookup.
TEST_F(DiskDatabaseTest, OnlyWriterSeesEveryChangeOfTheListPagesMadeInTheProcess) {
  struct Case {
    const char* what;
    bool commit;
    bool rollback;
    std::vector<std::string> names;
  } cases[] = {
      {"committed", true, false, {"alumnos", "centro"}},
      {"left to the system session's commit", false, false, {"alumnos", "centro"}},
      {"rolled back", false, true, {"alumnos"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string path = Create("", 100, "only" + std::to_string(n++) + ".KMR");
    TKMRDiskDatabaseData db(path, MakePassword(""), 100);
    TestSession s;
    db.ConnectSession(s);
    ASSERT_TRUE(db.DiskPageManager->OnlyWriter()) << c.what;
    AddStandInTable(db, "alumnos");
    const int32_t id = db.FindTableEntry("alumnos").TableID;
    // Another object of the list writes the same pages, as the system session.
    TKMRTableListFile other(db.DiskPageManager.get());
    other.OpenFile(db.SystemDirectory->FindEntry(kDirectoryTableList));
    other.LoadEntries();
    other.AddTable(id + 1, "centro", -1, -1, -1);
    other.SaveEntries();
    if (c.commit) db.DiskPageManager->Commit(-2);
    if (c.rollback) db.DiskPageManager->Rollback(-2);
    std::vector<std::string> names;
    db.GetTableNames(names);
    EXPECT_EQ(names, c.names) << c.what;
    EXPECT_EQ(NativeErrorOf([&] { db.FindTableEntry("centro"); }), c.names.size() == 2 ? 0 : 30396) << c.what;
    // Taken back afterwards: the list reads as before the change again.
    if (!c.commit && !c.rollback) {
      db.DiskPageManager->Rollback(-2);
      db.GetTableNames(names);
      EXPECT_EQ(names, std::vector<std::string>{"alumnos"}) << c.what;
    }
    db.DisconnectSession(s);
  }
}

TEST_F(DiskDatabaseTest, ConcurrentCatalogChangesOfTwoObjectsLoseNothing) {
  std::string path = Create();
  TKMRDiskDatabaseData a(path, MakePassword("")), b(path, MakePassword(""));
  TestSession sa(true), sb(true);
  a.ConnectSession(sa);
  b.ConnectSession(sb);
  EXPECT_EQ(sa.SessionID, 0);
  EXPECT_EQ(sb.SessionID, 1);
  std::map<std::string, int> model;
  std::mt19937 rng(5);
  for (int step = 0; step < 60; ++step) {
    TKMRDiskDatabaseData& db = rng() % 2 ? a : b;
    std::string name = "T" + std::to_string(rng() % 8);
    std::string other = "T" + std::to_string(rng() % 8);
    int op = static_cast<int>(rng() % 3);
    int32_t code = 0;
    if (op == 0) {
      code = NativeErrorOf([&] { AddStandInTable(db, name); });
      EXPECT_EQ(code, model.count(name) ? 30395 : 0) << step;
      if (!code) model[name] = 1;
    } else if (op == 1) {
      code = NativeErrorOf([&] { db.DeleteTableEntry(name); });
      EXPECT_EQ(code, model.count(name) ? 0 : 30405) << step;
      model.erase(name);
    } else {
      code = NativeErrorOf([&] { db.RenameTableEntry(name, other); });
      int32_t expected = !model.count(name) ? 30397 : (model.count(other) && other != name) ? 30451 : 0;
      EXPECT_EQ(code, expected) << step;
      if (!code) {
        model.erase(name);
        model[other] = 1;
      }
    }
    std::vector<std::string> names;
    (rng() % 2 ? a : b).GetTableNames(names);
    std::vector<std::string> expected;
    for (auto& [n, v] : model) expected.push_back(n);
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names, expected) << step;
  }
  a.DisconnectSession(sa);
  b.DisconnectSession(sb);
}

TEST_F(DiskDatabaseTest, CatalogLockNestsAndIsRefusedWhileAnotherHolds) {
  std::string path = Create();
  TKMRDiskDatabaseData a(path, MakePassword("")), b(path, MakePassword(""));
  TestSession sa(true), sb(true);
  a.ConnectSession(sa);
  b.ConnectSession(sb);
  EXPECT_TRUE(a.LockTables());
  EXPECT_TRUE(a.LockTables());
  AddStandInTable(a, "t1");  // nested inside the held lock
  int64_t before = sleeps_.Count();
  EXPECT_EQ(NativeErrorOf([&] { b.LockTables(); }), 20210);
  EXPECT_EQ(sleeps_.Count() - before, 200);
  EXPECT_EQ(NativeErrorOf([&] { b.FindTableEntry("t1"); }), 20210);
  a.UnlockTables();
  EXPECT_EQ(NativeErrorOf([&] { b.LockTables(); }), 20210);
  a.UnlockTables();
  EXPECT_EQ(NativeErrorOf([&] { a.UnlockTables(); }), 20211);
  EXPECT_EQ(b.FindTableEntry("T1").TableID, a.FindTableEntry("t1").TableID);
  a.DisconnectSession(sa);
  b.DisconnectSession(sb);
}

TEST_F(DiskDatabaseTest, SlotsModesAndIdentity) {
  std::string path = Create("", 2);
  std::filesystem::create_directory(dir_.File("sub"));
  std::filesystem::create_symlink(path, dir_.File("link.KMR"));
  TKMRDiskDatabaseData a(dir_.File("sub/../db.KMR"), MakePassword("")), b(dir_.File("link.KMR"), MakePassword("")),
      c(path, MakePassword(""));
  EXPECT_EQ(a.FileName, b.FileName);
  EXPECT_EQ(a.FileName, c.FileName);
  TestSession s1(true), s2(true), s3(true), s4(true), single;
  a.ConnectSession(s1);
  a.ConnectSession(s2);
  EXPECT_EQ(s1.SessionID, 0);
  EXPECT_EQ(s2.SessionID, 1);
  EXPECT_EQ(NativeErrorOf([&] { b.ConnectSession(s3); }), 20094);
  EXPECT_EQ(b.DiskPageManager, nullptr);  // the failed connect closed what it opened
  a.DisconnectSession(s1);
  b.ConnectSession(s3);
  EXPECT_EQ(s3.SessionID, 0);
  // A single-user session beside multi-user ones: mode clash on the object, read-only elsewhere.
  EXPECT_EQ(NativeErrorOf([&] { a.ConnectSession(single); }), 20235);
  EXPECT_EQ(a.Sessions.size(), 1u);
  c.ConnectSession(single);
  EXPECT_TRUE(c.ReadOnly);
  EXPECT_FALSE(c.AllSlotsClaimed);
  c.DisconnectSession(single);
  a.DisconnectSession(s2);
  b.DisconnectSession(s3);
  // Now alone: the claim succeeds and keeps multi-user connections out.
  TestSession single2;
  c.ReadOnly = false;
  c.ConnectSession(single2);
  EXPECT_TRUE(c.AllSlotsClaimed);
  EXPECT_FALSE(c.ReadOnly);
  EXPECT_EQ(NativeErrorOf([&] { a.ConnectSession(s4); }), 20094);
  c.DisconnectSession(single2);
  a.ConnectSession(s4);
  a.DisconnectSession(s4);
}

TEST_F(DiskDatabaseTest, SlotsAgainstAModelOfFreeSlots) {
  std::string path = Create("", 6);
  TKMRDiskDatabaseData a(path, MakePassword("")), b(path, MakePassword(""));
  std::vector<std::unique_ptr<TestSession>> sessions(8);
  std::vector<TKMRDiskDatabaseData*> owner(8);
  std::set<int32_t> free = {0, 1, 2, 3, 4, 5};
  std::mt19937 rng(3);
  for (int step = 0; step < 200; ++step) {
    size_t i = rng() % sessions.size();
    if (sessions[i]) {
      free.insert(sessions[i]->SessionID);
      owner[i]->DisconnectSession(*sessions[i]);
      sessions[i].reset();
      continue;
    }
    auto s = std::make_unique<TestSession>(true);
    TKMRDiskDatabaseData* db = rng() % 2 ? &a : &b;
    if (free.empty()) {
      ASSERT_EQ(NativeErrorOf([&] { db->ConnectSession(*s); }), 20094) << step;
      continue;
    }
    db->ConnectSession(*s);
    ASSERT_EQ(s->SessionID, *free.begin()) << step;  // the lowest free slot
    free.erase(free.begin());
    owner[i] = db;
    sessions[i] = std::move(s);
  }
  for (size_t i = 0; i < sessions.size(); ++i) {
    if (sessions[i]) owner[i]->DisconnectSession(*sessions[i]);
  }
}

TEST_F(DiskDatabaseTest, SessionsShareTheObjectAndTheLastOneClosesIt) {
  std::string path = Create("", 500);
  TKMRDiskDatabaseData db(path, MakePassword(""), 100);
  TestSession first, second;
  db.ConnectSession(first);
  EXPECT_EQ(db.MaxConnections, 500);  // the file's count, not the session's
  db.ConnectSession(second);
  EXPECT_TRUE(db.AllSlotsClaimed);
  db.DisconnectSession(first);
  EXPECT_NE(db.DiskPageManager, nullptr);
  EXPECT_TRUE(db.AllSlotsClaimed);  // released only with the last session
  second.InTransaction = true;
  db.DisconnectSession(second);
  EXPECT_EQ(second.Rollbacks, 1);
  EXPECT_EQ(db.DiskPageManager, nullptr);
  EXPECT_FALSE(db.AllSlotsClaimed);
  // Commit in single-user mode touches no table locks.
  TestSession third;
  db.ConnectSession(third);
  AddStandInTable(db, "t");
  db.Commit(0, true);
  for (const auto& l : db.TableLockManager->Lists) EXPECT_TRUE(l.Empty());
  db.DisconnectSession(third);
}

TEST_F(DiskDatabaseTest, SessionsFileLockHeldElsewhere) {
  std::string path = Create("", 4);
  TKMRDiskDatabaseData holder(path, MakePassword("")), other(path, MakePassword(""));
  TestSession h(true), h2(true), m(true), single;
  holder.ConnectSession(h);
  holder.ConnectSession(h2);
  ASSERT_TRUE(holder.SessionsFile->File->LockFile());
  // Without the sessions lock a connect takes nothing and fails, after the engine's 4500 waits.
  int64_t before = sleeps_.Count(), millis = sleeps_.Millis();
  EXPECT_EQ(NativeErrorOf([&] { other.ConnectSession(m); }), 20094);
  EXPECT_EQ(sleeps_.Count() - before, 4500);
  EXPECT_EQ(sleeps_.Millis() - millis, 4500 * 20);
  EXPECT_EQ(other.DiskPageManager, nullptr);
  // A single-user claim answers false: read-only.
  other.ReadOnly = false;
  other.ConnectSession(single);
  EXPECT_TRUE(other.ReadOnly);
  EXPECT_FALSE(other.AllSlotsClaimed);
  other.DisconnectSession(single);
  // A disconnect without the lock frees its own slot and reports nothing.
  EXPECT_EQ(NativeErrorOf([&] { holder.DisconnectSession(h2); }), 0);
  holder.SessionsFile->File->UnlockFile();
  other.ConnectSession(m);
  EXPECT_EQ(m.SessionID, 1);
  other.DisconnectSession(m);
  holder.DisconnectSession(h);
}

TEST_F(DiskDatabaseTest, FailedOpenLeavesFileUntouchedAndNothingOpen) {
  std::string path = Create();
  struct Damage {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> apply;
  };
  auto page = [](std::vector<uint8_t>& b, int32_t p) { return b.data() + PageOffset(p); };
  const Damage damages[] = {
      {"directory page type", [&](auto& b) { kmr_le::Put<uint16_t>(page(b, 2) + 8, 9); }},
      {"partial directory entry", [&](auto& b) { page(b, 2)[41] = 11, page(b, 2)[45] = 11; }},
      {"directory entry missing", [&](auto& b) { page(b, 2)[41] = 5, page(b, 2)[45] = 5; }},
      {"entry beyond the file", [&](auto& b) { kmr_le::Put<int32_t>(page(b, 2) + 51, 99999); }},
      {"huge directory size", [&](auto& b) { kmr_le::Put<int32_t>(page(b, 2) + 41, 1 << 30); }},
      {"partial list entry", [&](auto& b) { page(b, 4)[41] = 100, page(b, 4)[45] = 100; }},
      {"sessions page type", [&](auto& b) { kmr_le::Put<uint16_t>(page(b, 3) + 8, 6); }},
      {"sessions size negative", [&](auto& b) { kmr_le::Put<int32_t>(page(b, 3) + 41, -7); }},
      {"list algorithm 4", [&](auto& b) { page(b, 4)[49] = 4; }},
  };
  const std::vector<uint8_t> good = ReadFileBytes(path);
  for (const Damage& d : damages) {
    std::vector<uint8_t> bytes = good;
    d.apply(bytes);
    storagetest::WriteFileBytes(path, bytes);
    uint64_t hash = HashFile(path);
    TKMRDiskDatabaseData db(path, MakePassword(""));
    TestSession s;
    std::string message;
    int32_t code = NativeErrorOf([&] { db.ConnectSession(s); }, &message);
    EXPECT_NE(code, 0) << d.name;
    EXPECT_EQ(db.DiskPageManager, nullptr) << d.name;
    EXPECT_EQ(HashFile(path), hash) << d.name;
    // No handle is left: a single-user open of another object claims every slot.
    storagetest::WriteFileBytes(path, good);
    TKMRDiskDatabaseData next(path, MakePassword(""));
    TestSession t;
    next.ConnectSession(t);
    EXPECT_TRUE(next.AllSlotsClaimed) << d.name;
    EXPECT_FALSE(next.ReadOnly) << d.name;
    next.DisconnectSession(t);
  }
}

TEST_F(DiskDatabaseTest, RandomBytesOverTheCatalogPagesGiveCodesNeverHangs) {
  std::string path = Create();
  const std::vector<uint8_t> good = ReadFileBytes(path);
  std::mt19937 rng(77);
  for (int round = 0; round < 60; ++round) {
    std::vector<uint8_t> bytes = good;
    int32_t p = 2 + static_cast<int32_t>(rng() % 3);
    for (int i = 0; i < 8; ++i) bytes[PageOffset(p) + rng() % 80] = static_cast<uint8_t>(rng());
    storagetest::WriteFileBytes(path, bytes);
    uint64_t hash = HashFile(path);
    TKMRDiskDatabaseData db(path, MakePassword(""));
    TestSession s;
    int32_t code = NativeErrorOf([&] {
      db.ConnectSession(s);
      std::vector<std::string> names;
      db.GetTableNames(names);
      db.DisconnectSession(s);
    });
    if (code != 0) {
      EXPECT_EQ(db.DiskPageManager, nullptr) << round;
    }
    EXPECT_EQ(HashFile(path), hash) << round;
  }
}

TEST_F(DiskDatabaseTest, CloseReportsLocksLeftAfterFinishing) {
  std::string path = Create();
  TKMRDiskDatabaseData db(path, MakePassword(""));
  TestSession s(true);
  db.ConnectSession(s);
  AddStandInTable(db, "t");
  TKMRTableLocksFile locks(db.DiskPageManager.get());
  locks.OpenFile(db.FindTableEntry("t").TableLocksStart);
  ASSERT_TRUE(db.TableLockManager->LockTable(0, tlOpen, locks, 1, 0, false, false));
  locks.CloseFile();
  EXPECT_EQ(NativeErrorOf([&] { db.DisconnectSession(s); }), 20201);
  EXPECT_EQ(db.DiskPageManager, nullptr);
  // Session -2 has no lock list: its calls answer true.
  TKMRDiskDatabaseData again(path, MakePassword(""));
  TestSession t(true);
  again.ConnectSession(t);
  TKMRTableLocksFile l2(again.DiskPageManager.get());
  l2.OpenFile(again.FindTableEntry("t").TableLocksStart);
  EXPECT_TRUE(again.TableLockManager->LockTable(-2, tlExclusive, l2, 1, 0, false, false));
  EXPECT_TRUE(again.TableLockManager->UnlockTable(-2, tlExclusive, l2, false, false));
  again.DisconnectSession(t);
}

TEST(CatalogWaits, EngineDefaults) {
  TKMRStorageWaits storage;
  TKMRCatalogWaits catalog;
  struct Row {
    const char* what;
    int32_t value, expected;
  } rows[] = {
      {"sessions and lock releases: tries", storage.LockTries, 4500},
      {"sessions and lock releases: ms", storage.LockSleepMs, 20},
      {"catalog lock: tries", catalog.TablesLockTries, 200},
      {"catalog lock: ms", catalog.TablesLockSleepMs, 20},
      {"table open", kLockUseOpenTries, 50},
      {"read", kLockUseReadTries, 2250},
      {"edit", kLockUseEditTries, 900},
      {"commit", kLockUseCommitTries, 900},
      {"record", kLockUseRecordTries, 15},
  };
  for (const Row& r : rows) EXPECT_EQ(r.value, r.expected) << r.what;
  // Retry pauses: half the base plus a random part below half the base.
  std::set<int32_t> seen100, seen40;
  for (int i = 0; i < 2000; ++i) {
    seen100.insert(RandomHalfWait(100));
    seen40.insert(RandomHalfWait(40));
  }
  EXPECT_EQ(*seen100.begin(), 50);
  EXPECT_EQ(*seen100.rbegin(), 99);
  EXPECT_EQ(*seen40.begin(), 20);
  EXPECT_EQ(*seen40.rbegin(), 39);
  EXPECT_EQ(RandomHalfWait(0), 0);
  EXPECT_EQ(RandomHalfWait(1), 0);
}

}  // namespace
