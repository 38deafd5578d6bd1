// Page manager throughput against raw file I/O on the same file system in the same run.
// For 1000 pages of 4096 bytes, unencrypted and encrypted with cipher 0:
//  - Allocate: new pages through the free-space maps (AddPage), against pwrite of as many pages
//    and one fdatasync;
//  - Commit: the pages changed through the cache (GetPage, change, PutPage: "written") and
//    committed (State 1 and a flush, the pages and a flush, State 2), against pwrite of the pages
//    with the same sync points (a header write and fdatasync, the pages and fdatasync, a header
//    write);
//  - ReadBack: every page read through a cold cache, against pread of the pages;
//  - JournaledCommit: every page changed in place and committed through the journal (the
//    case the journal costs most: one before-image per page), against pwrite of the pages
//    with the same three flushes (the journal's, two of the file), against the same commit
//    without the journal but with the two flushes of the commit before the journal existed
//    ("unjournaled"), and against SQLite (journal_mode=DELETE, synchronous=FULL, 4096-byte
//    pages) updating as many rows of one page each in one transaction.
// Allocation includes the check of every page the maps hand out again (one 40-byte read); a
// growth of this single-user file leaves its header count to the next commit (no flush).
// Every iteration runs the raw anchor and the engine back to back on files in one folder, so
// that both see the same state of a shared machine; each figure is pages per second, and vs_raw
// is the engine's rate divided by the anchor's over the same iterations.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/TempFolder.h"
#include "engine/storage/file/KMRDiskPageManager.h"

namespace {

constexpr int kPages = 1000;
constexpr int kPageSize = 4096;

class Stopwatch {
 public:
  double Seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }

 private:
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// The anchor: a file of kPages pages after a 380-byte preamble, written and read with
// pwrite/pread and flushed with fdatasync.
class RawFile {
 public:
  RawFile() : page_(kPageSize, 'r') {
    fd_ = open((bench::TempFolder() + "/raw.bin").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) std::abort();
    WritePages();
    Sync();
  }
  ~RawFile() { close(fd_); }

  // Pages written, then one flush.
  double Write() {
    Stopwatch watch;
    WritePages();
    Sync();
    return watch.Seconds();
  }
  // The sync points of a durable commit.
  double Commit() {
    Stopwatch watch;
    WriteHeader(1);
    Sync();
    WritePages();
    Sync();
    WriteHeader(2);
    return watch.Seconds();
  }
  // The flushes of a journaled commit, without the journal's writes.
  double JournaledCommit() {
    Stopwatch watch;
    Sync();  // where the journal is flushed
    WriteHeader(1);
    WritePages();
    Sync();
    WriteHeader(2);
    Sync();
    return watch.Seconds();
  }
  double Read() {
    Stopwatch watch;
    for (int i = 0; i < kPages; ++i) {
      if (pread(fd_, page_.data(), kPageSize, Offset(i)) != kPageSize) std::abort();
    }
    return watch.Seconds();
  }

 private:
  static off_t Offset(int i) { return 380 + static_cast<off_t>(i) * kPageSize; }
  void WritePages() {
    for (int i = 0; i < kPages; ++i) {
      page_[0] = static_cast<char>(i);
      if (pwrite(fd_, page_.data(), kPageSize, Offset(i)) != kPageSize) std::abort();
    }
  }
  void WriteHeader(char state) {
    char header[76];
    std::memset(header, state, sizeof header);
    if (pwrite(fd_, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) std::abort();
  }
  void Sync() {
    if (fdatasync(fd_) != 0) std::abort();
  }

  int fd_;
  std::vector<char> page_;
};

TKMRPassword PasswordFor(bool encrypted) {
  TKMRPassword p;
  p.Password = encrypted ? "bench password" : "";
  p.CryptoAlgorithm = 0;
  return p;
}

std::unique_ptr<TKMRDiskPageManager> NewDatabase(const std::string& path, bool encrypted) {
  auto pm = std::make_unique<TKMRDiskPageManager>();
  pm->CreateDatabaseFile(path, PasswordFor(encrypted), 8, kPageSize);
  return pm;
}

std::unique_ptr<TKMRDiskPageManager> OpenDatabase(const std::string& path, bool encrypted) {
  auto pm = std::make_unique<TKMRDiskPageManager>();
  bool readOnly = false, repair = false, multiUser = false;
  pm->OpenDatabaseFile(path, PasswordFor(encrypted), readOnly, repair, true, multiUser);
  return pm;
}

std::vector<int32_t> AddPages(TKMRDiskPageManager& pm) {
  std::vector<int32_t> numbers;
  for (int i = 0; i < kPages; ++i) {
    TKMRPage* p = pm.AddPage(0, ptTableRecord);
    std::memset(p->GetData(), i & 0xFF, pm.PageDataSize);
    numbers.push_back(p->PageNo);
    pm.PutPage(p);
  }
  return numbers;
}

void Report(benchmark::State& state, const char* name, double seconds, double rawSeconds) {
  double pages = kPages * static_cast<double>(state.iterations());
  state.counters[std::string(name) + "_pages_per_s"] = pages / seconds;
  state.counters["raw_pages_per_s"] = pages / rawSeconds;
  state.counters["vs_raw"] = rawSeconds / seconds;
}

void BM_Allocate(benchmark::State& state) {
  bool encrypted = state.range(0) != 0;
  RawFile raw;
  double total = 0, rawTotal = 0;
  for (auto _ : state) {
    rawTotal += raw.Write();
    auto pm = NewDatabase(bench::TempFolder() + "/alloc.KMR", encrypted);
    Stopwatch watch;
    AddPages(*pm);
    total += watch.Seconds();
    pm->Rollback(0);
  }
  Report(state, "allocated", total, rawTotal);
}

void BM_Commit(benchmark::State& state) {
  bool encrypted = state.range(0) != 0;
  RawFile raw;
  auto pm = NewDatabase(bench::TempFolder() + "/commit.KMR", encrypted);
  std::vector<int32_t> numbers = AddPages(*pm);
  pm->Commit(0);
  double written = 0, total = 0, rawTotal = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    rawTotal += raw.Commit();
    Stopwatch watch;
    for (int32_t n : numbers) {
      TKMRPage* p = pm->GetPage(0, n, false, ptTableRecord);
      p->GetData()[0] = static_cast<uint8_t>(round);
      p->IsDirty = true;
      pm->PutPage(p);
    }
    written += watch.Seconds();
    pm->Commit(0);
    total += watch.Seconds();
  }
  state.counters["written_pages_per_s"] = kPages * static_cast<double>(state.iterations()) / written;
  Report(state, "committed", total, rawTotal);
}

void BM_ReadBack(benchmark::State& state) {
  bool encrypted = state.range(0) != 0;
  RawFile raw;
  std::string path = bench::TempFolder() + "/read.KMR";
  std::vector<int32_t> numbers;
  {
    auto pm = NewDatabase(path, encrypted);
    numbers = AddPages(*pm);
    pm->Commit(0);
  }
  double total = 0, rawTotal = 0;
  for (auto _ : state) {
    rawTotal += raw.Read();
    auto pm = OpenDatabase(path, encrypted);  // a cold cache every time
    Stopwatch watch;
    for (int32_t n : numbers) pm->PutPage(pm->GetPage(0, n, false, ptTableRecord));
    total += watch.Seconds();
  }
  Report(state, "read", total, rawTotal);
}

// SQLite updating kPages rows whose record fills one 4096-byte page each, in one transaction.
class SQLiteTable {
 public:
  SQLiteTable() : blob_(3900, 's') {
    std::string path = bench::TempFolder() + "/sqlite.db";
    std::filesystem::remove(path);
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) std::abort();
    Exec("PRAGMA page_size=4096");
    Exec("PRAGMA journal_mode=DELETE");
    Exec("PRAGMA synchronous=FULL");
    Exec("PRAGMA cache_size=4000");
    Exec("CREATE TABLE t(id INTEGER PRIMARY KEY, b BLOB)");
    Exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db_, "INSERT INTO t VALUES(?, ?)", -1, &insert, nullptr);
    for (int i = 0; i < kPages; ++i) {
      sqlite3_bind_int(insert, 1, i);
      sqlite3_bind_blob(insert, 2, blob_.data(), static_cast<int>(blob_.size()), SQLITE_STATIC);
      if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Exec("COMMIT");
    sqlite3_prepare_v2(db_, "UPDATE t SET b = ? WHERE id = ?", -1, &update_, nullptr);
  }
  ~SQLiteTable() {
    sqlite3_finalize(update_);
    sqlite3_close(db_);
  }
  double Commit(int round) {
    Stopwatch watch;
    Exec("BEGIN");
    blob_[0] = static_cast<char>(round);
    for (int i = 0; i < kPages; ++i) {
      sqlite3_bind_blob(update_, 1, blob_.data(), static_cast<int>(blob_.size()), SQLITE_STATIC);
      sqlite3_bind_int(update_, 2, i);
      if (sqlite3_step(update_) != SQLITE_DONE) std::abort();
      sqlite3_reset(update_);
    }
    Exec("COMMIT");
    return watch.Seconds();
  }

 private:
  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* update_ = nullptr;
  std::string blob_;
};

void ChangePages(TKMRDiskPageManager& pm, const std::vector<int32_t>& numbers, int round) {
  for (int32_t n : numbers) {
    TKMRPage* p = pm.GetPage(0, n, false, ptTableRecord);
    p->GetData()[0] = static_cast<uint8_t>(round);
    p->IsDirty = true;
    pm.PutPage(p);
  }
}

void BM_JournaledCommit(benchmark::State& state) {
  bool encrypted = state.range(0) != 0;
  RawFile raw;
  SQLiteTable sqlite;
  auto journaled = NewDatabase(bench::TempFolder() + "/journaled.KMR", encrypted);
  std::vector<int32_t> numbers = AddPages(*journaled);
  journaled->Commit(0);
  auto unjournaled = NewDatabase(bench::TempFolder() + "/unjournaled.KMR", encrypted);
  std::vector<int32_t> others = AddPages(*unjournaled);
  unjournaled->Commit(0);
  unjournaled->Journaled = false;
  double total = 0, rawTotal = 0, sqliteTotal = 0, unjournaledTotal = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    rawTotal += raw.JournaledCommit();
    sqliteTotal += sqlite.Commit(round);
    {
      Stopwatch watch;
      ChangePages(*unjournaled, others, round);
      unjournaled->Commit(0);
      unjournaled->File->FlushFileBuffers();
      unjournaled->File->FlushFileBuffers();
      unjournaledTotal += watch.Seconds();
    }
    Stopwatch watch;
    ChangePages(*journaled, numbers, round);
    journaled->Commit(0);
    total += watch.Seconds();
  }
  Report(state, "committed", total, rawTotal);
  double pages = kPages * static_cast<double>(state.iterations());
  state.counters["sqlite_pages_per_s"] = pages / sqliteTotal;
  state.counters["vs_sqlite"] = sqliteTotal / total;
  state.counters["unjournaled_pages_per_s"] = pages / unjournaledTotal;
  state.counters["vs_unjournaled"] = unjournaledTotal / total;
}

BENCHMARK(BM_Allocate)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Commit)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ReadBack)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_JournaledCommit)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::RemoveTempFolder();
  return 0;
}
