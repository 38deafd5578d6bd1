// Page manager throughput against raw file I/O on the same file system in the same run.
// For 1000 pages of 4096 bytes: allocation (new pages through the free-space maps), commit of
// changed pages (State 1, pages, State 2, two flushes), and reading them back through a cold
// cache, unencrypted and encrypted with cipher 0. The anchors use pwrite/pread on the same file
// system: allocation is set against writing the same number of pages with one fdatasync; a commit
// against the same sync points as a durable commit (a header write and fdatasync, the pages and
// fdatasync, a header write); reading back against pread of the pages. Each figure is reported as
// pages per second and as a ratio to its anchor ("vs_raw").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/KMRDiskPageManager.h"

namespace {

constexpr int kPages = 1000;
constexpr int kPageSize = 4096;

std::string TempFolder() {
  static std::string folder = [] {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  return folder;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

enum class RawKind { Write, Commit, Read };

constexpr int kRawHeaderSize = 76;
constexpr off_t kRawFirstPage = 380;

void RawHeaderWrite(int fd, char state) {
  char header[kRawHeaderSize];
  std::memset(header, state, sizeof header);
  if (pwrite(fd, header, sizeof header, 0) != kRawHeaderSize) std::abort();
}

// Best of a few runs of kPages raw page writes (with one flush), commits (the header and a flush,
// the pages and a flush, the header again) or reads.
double RawPagesPerSecond(RawKind kind) {
  std::string path = TempFolder() + "/raw.bin";
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  std::vector<char> page(kPageSize, 'r');
  double best = 1e30;
  for (int run = 0; run < 5; ++run) {
    auto start = std::chrono::steady_clock::now();
    if (kind == RawKind::Commit) {
      RawHeaderWrite(fd, 1);
      fdatasync(fd);
    }
    for (int i = 0; i < kPages; ++i) {
      off_t at = kRawFirstPage + static_cast<off_t>(i) * kPageSize;
      ssize_t n = kind == RawKind::Read ? pread(fd, page.data(), kPageSize, at) : pwrite(fd, page.data(), kPageSize, at);
      if (n != kPageSize) std::abort();
    }
    if (kind != RawKind::Read) fdatasync(fd);
    if (kind == RawKind::Commit) RawHeaderWrite(fd, 2);
    best = std::min(best, Seconds(start));
  }
  close(fd);
  return kPages / best;
}

double RawWriteRate() {
  static double rate = RawPagesPerSecond(RawKind::Write);
  return rate;
}
double RawCommitRate() {
  static double rate = (RawWriteRate(), RawPagesPerSecond(RawKind::Commit));
  return rate;
}
double RawReadRate() {
  static double rate = (RawCommitRate(), RawPagesPerSecond(RawKind::Read));
  return rate;
}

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

void Report(benchmark::State& state, double seconds, double anchor) {
  double rate = kPages * static_cast<double>(state.iterations()) / seconds;
  state.counters["pages_per_s"] = rate;
  state.counters["raw_pages_per_s"] = anchor;
  state.counters["vs_raw"] = rate / anchor;
}

void BM_Allocate(benchmark::State& state) {
  bool encrypted = state.range(0) != 0;
  double total = 0;
  for (auto _ : state) {
    auto pm = NewDatabase(TempFolder() + "/alloc.KMR", encrypted);
    auto start = std::chrono::steady_clock::now();
    AddPages(*pm);
    total += Seconds(start);
    pm->Rollback(0);
  }
  Report(state, total, RawWriteRate());
}

void BM_Commit(benchmark::State& state) {
  bool encrypted = state.range(0) != 0;
  auto pm = NewDatabase(TempFolder() + "/commit.KMR", encrypted);
  std::vector<int32_t> numbers = AddPages(*pm);
  pm->Commit(0);
  double total = 0;
  int round = 0;
  for (auto _ : state) {
    ++round;
    auto start = std::chrono::steady_clock::now();
    for (int32_t n : numbers) {
      TKMRPage* p = pm->GetPage(0, n, false, ptTableRecord);
      p->GetData()[0] = static_cast<uint8_t>(round);
      p->IsDirty = true;
      pm->PutPage(p);
    }
    pm->Commit(0);
    total += Seconds(start);
  }
  Report(state, total, RawCommitRate());
}

void BM_ReadBack(benchmark::State& state) {
  bool encrypted = state.range(0) != 0;
  std::string path = TempFolder() + "/read.KMR";
  std::vector<int32_t> numbers;
  {
    auto pm = NewDatabase(path, encrypted);
    numbers = AddPages(*pm);
    pm->Commit(0);
  }
  double total = 0;
  for (auto _ : state) {
    auto pm = OpenDatabase(path, encrypted);  // a cold cache every time
    auto start = std::chrono::steady_clock::now();
    for (int32_t n : numbers) pm->PutPage(pm->GetPage(0, n, false, ptTableRecord));
    total += Seconds(start);
  }
  Report(state, total, RawReadRate());
}

BENCHMARK(BM_Allocate)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Commit)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_ReadBack)->Arg(0)->Arg(1)->ArgName("encrypted")->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(TempFolder(), ec);
  return 0;
}
