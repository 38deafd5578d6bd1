// The catalog and the multi-user locks against anchors measured in the same run:
//  - Open: opening a 100-table, 500-slot database file, a single-user connect (claiming every
//    slot) and the close, against SQLite opening a 100-table database and reading its schema;
//  - ReadLock: tlRead lock/unlock pairs on a table another open of the file holds tlOpen and
//    tlRead on, against a raw F_OFD_SETLK lock and unlock of one byte;
//  - CacheHit: a cached page handed out to a multi-user session whose stamp is current, against
//    the same hit in single-user mode, both in every iteration (the last run's figures are
//    printed).
// Each ratio is the anchor's time per operation divided by the engine's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/RatioReporter.h"
#include "bench/TempFolder.h"
#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/catalog/KMRTableLocksFile.h"
#include "engine/values/cursor/KMRBaseSession.h"

namespace {

class Session : public TKMRBaseSession {
 public:
  explicit Session(bool multiUser) { MultiUser = multiUser; }
};

TKMRPassword NoPassword() { return TKMRPassword{}; }

// A 100-table, 500-slot database (each table a catalog entry with its table-locks file).
std::string EngineFile() {
  static std::string path = [] {
    std::string p = bench::TempFolder() + "/catalog.KMR";
    TKMRDiskDatabaseData maker(p, NoPassword(), 500);
    maker.CreateDatabase();
    TKMRDiskDatabaseData db(p, NoPassword());
    Session s(false);
    db.ConnectSession(s);
    db.LockTables();
    for (int i = 0; i < 100; ++i) {
      TKMRTableLocksFile locks(db.DiskPageManager.get());
      db.AddTableEntry(db.GetNextObjectID(), "Table" + std::to_string(i), -1, -1, locks.CreateFile(db.MaxConnections));
    }
    db.DiskPageManager->Commit(-2);
    db.UnlockTables();
    db.DisconnectSession(s);
    return p;
  }();
  return path;
}

std::string SqliteFile() {
  static std::string path = [] {
    std::string p = bench::TempFolder() + "/schema.sqlite";
    sqlite3* db = nullptr;
    sqlite3_open(p.c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 0; i < 100; ++i) {
      std::string sql = "CREATE TABLE Table" + std::to_string(i) + " (id INTEGER PRIMARY KEY, name TEXT, value REAL)";
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return p;
  }();
  return path;
}

void BM_EngineOpen(benchmark::State& state) {
  const std::string path = EngineFile();
  for (auto _ : state) {
    TKMRDiskDatabaseData db(path, NoPassword());
    Session s(false);
    db.ConnectSession(s);
    benchmark::DoNotOptimize(db.TableListFile->Entries.size());
    db.DisconnectSession(s);
  }
}
BENCHMARK(BM_EngineOpen);

void BM_SqliteOpen(benchmark::State& state) {
  const std::string path = SqliteFile();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master", -1, &stmt, nullptr);
    sqlite3_step(stmt);
    benchmark::DoNotOptimize(sqlite3_column_int(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
  }
}
BENCHMARK(BM_SqliteOpen);

void BM_EngineReadLock(benchmark::State& state) {
  const std::string path = EngineFile();
  TKMRDiskDatabaseData mine(path, NoPassword()), other(path, NoPassword());
  Session s(true), o(true);
  mine.ConnectSession(s);
  other.ConnectSession(o);
  const int32_t start = mine.FindTableEntry("Table7").TableLocksStart;
  TKMRTableLocksFile locks(mine.DiskPageManager.get()), otherLocks(other.DiskPageManager.get());
  locks.OpenFile(start);
  otherLocks.OpenFile(start);
  other.TableLockManager->LockTable(o.SessionID, tlOpen, otherLocks, 1, 0, false, false);
  other.TableLockManager->LockTable(o.SessionID, tlRead, otherLocks, 1, 0, false, false);
  auto& manager = *mine.TableLockManager;
  for (auto _ : state) {
    if (!manager.LockTable(s.SessionID, tlRead, locks, 1, 0, false, false)) state.SkipWithError("refused");
    manager.UnlockTable(s.SessionID, tlRead, locks, false, false);
  }
  other.TableLockManager->UnlockTable(o.SessionID, tlRead, otherLocks, false, false);
  other.TableLockManager->UnlockTable(o.SessionID, tlOpen, otherLocks, false, false);
  locks.CloseFile();
  otherLocks.CloseFile();
  mine.DisconnectSession(s);
  other.DisconnectSession(o);
}
BENCHMARK(BM_EngineReadLock);

void BM_RawLockByte(benchmark::State& state) {
  int fd = open(EngineFile().c_str(), O_RDWR | O_CLOEXEC);
  struct flock fl {};
  fl.l_whence = SEEK_SET;
  fl.l_start = 100000;
  fl.l_len = 1;
  for (auto _ : state) {
    fl.l_type = F_WRLCK;
    fcntl(fd, F_OFD_SETLK, &fl);
    fl.l_type = F_UNLCK;
    fcntl(fd, F_OFD_SETLK, &fl);
  }
  close(fd);
}
BENCHMARK(BM_RawLockByte);

// A cached page handed out again and again (the directory page, read once). The multi-user
// session holds a counted read lock on its current table, whose counter the page's stamp matches.
class CacheHitter {
 public:
  explicit CacheHitter(bool multiUser) {
    bool readOnly = false, repair = false, multi = multiUser;
    pm_.OpenDatabaseFile(EngineFile(), NoPassword(), readOnly, repair, false, multi);
    auto& c = *pm_.PagesCacheManager;
    c.RegisterReadLock(0, 7);
    c.SetChangeCounter(0, 7, 1);
    c.PushTable(0, 7);
    pm_.PutPage(pm_.GetPage(0, 2, true, ptFileSystemDirectory));
  }
  // Seconds for count hits.
  double Run(int count) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
      TKMRPage* p = pm_.GetPage(0, 2, true, ptFileSystemDirectory);
      benchmark::DoNotOptimize(p->GetData()[0]);
      pm_.PutPage(p);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  TKMRDiskPageManager pm_;
};

// Both kinds of hit back to back in every iteration, so that both see the same machine.
double g_multiNs = 0, g_singleNs = 0;
void BM_CacheHit(benchmark::State& state) {
  CacheHitter multi(true), single(false);
  constexpr int kBatch = 2000;
  double m = 0, s = 0;
  int64_t n = 0;
  for (auto _ : state) {
    m += multi.Run(kBatch);
    s += single.Run(kBatch);
    n += kBatch;
  }
  g_multiNs = m * 1e9 / static_cast<double>(n);
  g_singleNs = s * 1e9 / static_cast<double>(n);
  state.counters["multi_ns"] = g_multiNs;
  state.counters["single_ns"] = g_singleNs;
  state.counters["vs_single"] = s / m;
}
BENCHMARK(BM_CacheHit);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  EngineFile();
  SqliteFile();
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto r = reporter.Results();
  struct Ratio {
    const char* what;
    const char* engine;
    const char* anchor;
    double goal;
  } ratios[] = {
      {"open, connect, close vs SQLite schema open", "BM_EngineOpen", "BM_SqliteOpen", 1.5},
      {"tlRead lock/unlock pair vs raw byte lock", "BM_EngineReadLock", "BM_RawLockByte", 0.15},
  };
  std::printf("\nAnchor time / engine time in the same run:\n");
  for (const Ratio& x : ratios) {
    auto e = r.find(x.engine), a = r.find(x.anchor);
    if (e == r.end() || a == r.end() || e->second <= 0) continue;
    std::printf("  %-45s engine %10.0f ns  anchor %10.0f ns  %6.2fx (goal >= %.2fx)\n", x.what, e->second, a->second,
                a->second / e->second, x.goal);
  }
  if (g_multiNs > 0) {
    std::printf("  %-45s engine %10.1f ns  anchor %10.1f ns  %6.2fx (goal >= 0.90x)\n",
                "multi-user cache hit vs single-user hit", g_multiNs, g_singleNs, g_singleNs / g_multiNs);
  }
  benchmark::Shutdown();
  bench::RemoveTempFolder();
  return 0;
}
