// Torn writes under a table: commits that re-use freed pages, grow the file and change the
// free-space maps are cut at each file event by a power loss that keeps a torn prefix of the
// newest write (a few bytes, half a page, all but a few bytes), with 1 KB and 4 KB pages, plain
// and encrypted. After each cut the file opens without a repair, every row reads as one of the
// states the commits left, 100 rows with index keys and BLOBs go in, and the table passes its
// table, index and BLOB checks, also after one more open.
//
// By default a sample of the cuts runs (one event in 23, at a different place for each layout and
// prefix); QUORVEL_FULL_CRASH_MATRIX=1 runs every event with every prefix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/file/KMRDatabaseFile.h"
#include "tests/engine/storage/support/CatalogTestSupport.h"
#include "tests/engine/storage/support/DiskTableDriver.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace {

using storagetest::DiskTableDriver;
using storagetest::MakePassword;
using storagetest::TestSession;

bool FullMatrix() {
  const char* v = std::getenv("QUORVEL_FULL_CRASH_MATRIX");
  return v && std::string(v) == "1";
}

struct Layout {
  int32_t pageSize;
  std::string password;
};

std::string LayoutName(const Layout& l) {
  return std::to_string(l.pageSize) + (l.password.empty() ? " plain" : " encrypted");
}

// A database object with its session and the table "T" open; Abandon drops it as a crashed
// process would (the files frozen: nothing it does reaches them).
struct OpenTable {
  OpenTable(const std::string& path, const Layout& l) : db(path, MakePassword(l.password), 20, l.pageSize) {
    db.ConnectSession(session);
    table = std::make_unique<DiskTableDriver>(db, session);
    table->Open("T");
  }
  // Drops the objects, swallowing what the frozen files refuse.
  void Abandon() {
    try {
      table->Close();
    } catch (const std::exception&) {
      table->Table = nullptr;  // owned by the database object, which frees it
    }
    table.reset();
    try {
      db.DisconnectSession(session);
    } catch (const std::exception&) {
      // The database object closes quietly below.
    }
  }
  void Transaction(const std::function<void(DiskTableDriver&)>& body) {
    session.InTransaction = true;
    try {
      body(*table);
    } catch (...) {
      session.InTransaction = false;
      throw;
    }
    db.Commit(session.SessionID, true);
    session.InTransaction = false;
  }

  TKMRDiskDatabaseData db;
  TestSession session;
  std::unique_ptr<DiskTableDriver> table;
};

void Require(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error(what);
}

// Blob sizes in pages of the layout, so that rows own pages of their own.
int32_t Pages(const Layout& l, double n) { return static_cast<int32_t>(n * l.pageSize); }

// The starting file: 40 rows, every other one with a BLOB of two pages, then every fifth row
// deleted, so that freed record and BLOB pages lie inside the file.
void MakeStartingFile(const std::string& path, const Layout& l) {
  TKMRDiskDatabaseData(path, MakePassword(l.password), 20, l.pageSize).CreateDatabase();
  TKMRDiskDatabaseData db(path, MakePassword(l.password), 20, l.pageSize);
  TestSession s;
  db.ConnectSession(s);
  {
    DiskTableDriver t(db, s);
    t.Create("T");
    t.Open("T");
    s.InTransaction = true;
    for (int32_t k = 0; k < 40; ++k) Require(t.Insert(k, "row" + std::to_string(k), k % 2 ? 100 : Pages(l, 2)), "insert");
    db.Commit(s.SessionID, true);
    for (int32_t k = 0; k < 40; k += 5) Require(t.Delete(k), "delete");
    db.Commit(s.SessionID, true);
    s.InTransaction = false;
  }
  db.DisconnectSession(s);
}

// The commits the cuts fall into: a transaction that re-uses the freed pages and frees others,
// an insert that grows the file, a delete that frees a long BLOB.
std::vector<std::function<void(OpenTable&)>> Commits(const Layout& l) {
  return {
      [l](OpenTable& o) {
        o.Transaction([&](DiskTableDriver& t) {
          for (int32_t k = 100; k < 106; ++k) Require(t.Insert(k, "new" + std::to_string(k), Pages(l, 2.5)), "insert");
          Require(t.Delete(1) && t.Delete(2), "delete");
        });
      },
      [l](OpenTable& o) { Require(o.table->Insert(200, "long", Pages(l, 12)), "insert"); },
      [](OpenTable& o) { Require(o.table->Delete(4), "delete"); },
  };
}

void RunCommits(OpenTable& o, const Layout& l) {
  for (const auto& commit : Commits(l)) commit(o);
}

// Contents before the commits and after each.
std::vector<std::string> States(const std::string& start, const std::string& path, const Layout& l) {
  std::filesystem::copy_file(start, path, std::filesystem::copy_options::overwrite_existing);
  OpenTable o(path, l);
  std::vector<std::string> states{o.table->Contents()};
  for (const auto& commit : Commits(l)) {
    commit(o);
    states.push_back(o.table->Contents());
  }
  return states;
}

// The number of file events of RunCommits.
int CountEvents(const std::string& start, const std::string& path, const Layout& l) {
  std::filesystem::copy_file(start, path, std::filesystem::copy_options::overwrite_existing);
  OpenTable o(path, l);
  int events = 0;
  SetDatabaseFileObserver([&](TKMRFileEvent, int64_t, int64_t) { ++events; });
  RunCommits(o, l);
  SetDatabaseFileObserver(nullptr);
  return events;
}

// Ends "the process" at the k-th file event after Arm: the power cut keeps prefix bytes of the
// newest write, the files freeze, and the exception unwinds through the engine.
class PowerCut {
 public:
  struct Crash {};
  PowerCut(int k, int64_t prefix) {
    SetPowerLossRecording(true);
    SetDatabaseFileObserver([this, k, prefix](TKMRFileEvent, int64_t, int64_t) {
      if (!armed_ || ++events_ != k) return;
      SimulatePowerLoss(prefix);
      FreezeDatabaseFiles(true);
      crashed = true;
      throw Crash();
    });
  }
  ~PowerCut() {
    SetDatabaseFileObserver(nullptr);
    FreezeDatabaseFiles(false);
    SetPowerLossRecording(false);
  }
  void Arm() { armed_ = true; }
  bool crashed = false;

 private:
  bool armed_ = false;
  int events_ = 0;
};

int CountRows(const std::string& contents) { return static_cast<int>(std::count(contents.begin(), contents.end(), ';')); }

// One cut: the commits crash at event k; answers "" when the file then works, else what failed.
std::string RunCut(const std::string& start, const std::string& path, const Layout& l, int k, int64_t prefix,
                   const std::vector<std::string>& states) {
  std::filesystem::copy_file(start, path, std::filesystem::copy_options::overwrite_existing);
  bool crashed = false;
  {
    PowerCut cut(k, prefix);
    OpenTable o(path, l);
    cut.Arm();
    try {
      RunCommits(o, l);
    } catch (const PowerCut::Crash&) {
    } catch (const EKMRException&) {
      // The frozen files refused what the engine tried after the cut.
    }
    crashed = cut.crashed;
    o.Abandon();
  }
  try {
    std::string now, after;
    {
      OpenTable o(path, l);
      Require(!o.session.NeedsRepair, "the open asks for a repair");
      now = o.table->Contents();
      const bool known = std::find(states.begin(), states.end(), now) != states.end();
      Require(known, "rows of no commit: " + now);
      Require(crashed || now == states.back(), "the last commit lost");
      o.Transaction([&](DiskTableDriver& t) {
        for (int32_t i = 0; i < 100; ++i) {
          const int32_t size = i % 10 == 0 ? Pages(l, 3.5) : 50 + 37 * i;
          Require(t.Insert(1000 + i, "after" + std::to_string(i), size), "insert " + std::to_string(i) + " refused");
        }
      });
      after = o.table->Contents();
      Require(CountRows(after) == CountRows(now) + 100, "rows after the inserts");
      // A live page the maps called free means a page the commit overwrote was not given back.
      const std::vector<int32_t>& live = o.db.DiskPageManager->PagesFoundLive;
      Require(live.empty(), live.empty() ? "" : "page " + std::to_string(live.front()) + " live though free");
    }
    OpenTable again(path, l);
    Require(again.table->Contents() == after, "the inserts did not last");
    return "";
  } catch (const std::exception& e) {
    return e.what();
  }
}

TEST(TornWriteMatrix, CommitsThatReuseGrowAndFreeLeaveAWorkingFile) {
  storagetest::TempDir dir;
  storagetest::InstantSleeps sleeps;
  const bool full = FullMatrix();
  int cuts = 0;
  std::vector<std::string> failures;
  const Layout layouts[] = {{1024, ""}, {1024, "pw"}, {4096, ""}, {4096, "pw"}};
  constexpr int kStride = 23;
  int offset = 0;  // where the sample of one layout and prefix begins
  for (const Layout& l : layouts) {
    const std::string start = dir.File("start.KMR"), path = dir.File("cut.KMR");
    MakeStartingFile(start, l);
    const std::vector<std::string> states = States(start, path, l);
    ASSERT_EQ(states.size(), 4u);
    const int events = CountEvents(start, path, l);
    ASSERT_GT(events, 10);
    const int64_t prefixes[] = {5, l.pageSize / 2, l.pageSize - 5};
    for (int64_t prefix : prefixes) {
      offset = (offset + 5) % kStride;
      for (int k = 1; k <= events; ++k) {
        if (!full && k % kStride != offset) continue;
        ++cuts;
        std::string failure = RunCut(start, path, l, k, prefix, states);
        if (!failure.empty()) {
          failures.push_back(LayoutName(l) + ", torn at " + std::to_string(prefix) + ", event " + std::to_string(k) +
                             ": " + failure);
        }
      }
    }
  }
  std::cout << "torn-write cuts run: " << cuts << ", failed: " << failures.size() << std::endl;
  for (size_t i = 0; i < failures.size() && i < 10; ++i) ADD_FAILURE() << failures[i];
  EXPECT_TRUE(failures.empty());
}

}  // namespace
