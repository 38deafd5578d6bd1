// Compression throughput: CompressBuffer / DecompressBuffer for ZLIB, BZIP and PPM at modes 1,
// 5 and 9 on a text corpus and on random bytes, and PPM against 7-Zip's PPMd method (the
// "7zz" command of Debian's 7zip package) at the same model order and memory on the same data in
// the same run. After the Google Benchmark table a summary prints MB/s (of uncompressed bytes per
// CPU second) per codec and, for PPM, the ratio of its speed and its compressed size to 7-Zip's.
//
//   bench_compression --benchmark_repetitions=3 [--benchmark_filter=...]
//
// The table's figures are the median CPU time of the repetitions. The comparison with 7-Zip runs
// after it, our codec and 7zz in turns (see RunAnchor), for the PPM rows that ran. The run is
// bounded: about 40 benchmarks of at least 0.5 s each per repetition, five rounds per anchored
// row, and every 7zz run limited by a timeout.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/KMRCompression.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr size_t kTextSize = 3u << 20;
constexpr size_t kRandomSize = 1u << 20;
constexpr int32_t kBlocksBytes = 1 << 20;

// Text: the licence and copyright files of the system (plain English text with some structure),
// in a fixed order, repeated up to the size; a generated text when there are none.
const Bytes& TextCorpus() {
  static const Bytes text = [] {
    Bytes b;
    std::vector<fs::path> files;
    std::error_code ec;
    for (const char* dir : {"/usr/share/common-licenses"})
      for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file()) files.push_back(e.path());
    for (const auto& e : fs::directory_iterator("/usr/share/doc", ec)) {
      const fs::path p = e.path() / "copyright";
      if (fs::is_regular_file(p, ec)) files.push_back(p);
    }
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
      std::ifstream f(p, std::ios::binary);
      b.insert(b.end(), std::istreambuf_iterator<char>(f), {});
      if (b.size() >= kTextSize) break;
    }
    if (b.empty()) {
      std::mt19937 rng(1);
      static const char* const words[] = {"alumno ", "centro ", "grupo ", "curso ", "nota\n", "examen "};
      while (b.size() < kTextSize)
        for (const char* w = words[rng() % 6]; *w; ++w) b.push_back(static_cast<uint8_t>(*w));
    }
    const size_t n = b.size();
    while (b.size() < kTextSize) b.push_back(b[b.size() - n]);
    b.resize(kTextSize);
    return b;
  }();
  return text;
}

const Bytes& RandomData() {
  static const Bytes data = [] {
    std::mt19937 rng(2);
    Bytes b(kRandomSize);
    for (auto& x : b) x = static_cast<uint8_t>(rng());
    return b;
  }();
  return data;
}

const Bytes& Data(int which) { return which == 0 ? TextCorpus() : RandomData(); }
const char* DataName(int which) { return which == 0 ? "text" : "random"; }

void Compress(benchmark::State& state, TKMRCompressionAlgorithm alg, int mode, int data) {
  const Bytes& in = Data(data);
  int32_t outSize = 0;
  for (auto _ : state) {
    TKMRCompressionBuffer out;
    if (!CompressBuffer(alg, static_cast<uint8_t>(mode), in.data(), static_cast<int32_t>(in.size()), out, outSize))
      state.SkipWithError("compression failed");
    benchmark::DoNotOptimize(out.Bytes());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
  state.counters["packed"] = outSize;
}

void Decompress(benchmark::State& state, TKMRCompressionAlgorithm alg, int mode, int data) {
  const Bytes& in = Data(data);
  TKMRCompressionBuffer packed;
  int32_t packedSize = 0;
  if (!CompressBuffer(alg, static_cast<uint8_t>(mode), in.data(), static_cast<int32_t>(in.size()), packed, packedSize)) {
    state.SkipWithError("compression failed");
    return;
  }
  for (auto _ : state) {
    TKMRCompressionBuffer out;
    int32_t size = static_cast<int32_t>(in.size());
    if (!DecompressBuffer(alg, packed.Bytes(), packedSize, out, size) || size != static_cast<int32_t>(in.size()))
      state.SkipWithError("decompression failed");
    benchmark::DoNotOptimize(out.Bytes());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// A BLOB of many small blocks at PPM mode 9 against the same megabyte as one block: the 100 MB
// model memory is kept between calls, so small blocks must not pay for it again and again.
void PPMBlocks(benchmark::State& state) {
  const Bytes& in = TextCorpus();
  const auto block = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    for (int32_t off = 0; off + block <= kBlocksBytes; off += block) {
      TKMRCompressionBuffer out;
      int32_t outSize = 0;
      if (!CompressBuffer(caPPM, 9, in.data() + off, block, out, outSize)) state.SkipWithError("compression failed");
      benchmark::DoNotOptimize(out.Bytes());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBlocksBytes);
}

constexpr const char* kAlgNames[] = {"ZLIB", "BZIP", "PPM"};
constexpr int kModes[] = {1, 5, 9};

std::string RunName(const char* what, const char* alg, int data, int mode) {
  return std::string(what) + "/" + alg + "/" + DataName(data) + "/" + std::to_string(mode);
}

void Register() {
  for (const char* name : kAlgNames) {
    const TKMRCompressionAlgorithm alg = CompressionAlgorithmFromName(name);
    for (int data = 0; data < 2; ++data)
      for (int mode : kModes) {
        benchmark::RegisterBenchmark(RunName("Compress", name, data, mode).c_str(),
                                     [=](benchmark::State& s) { Compress(s, alg, mode, data); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(RunName("Decompress", name, data, mode).c_str(),
                                     [=](benchmark::State& s) { Decompress(s, alg, mode, data); })
            ->Unit(benchmark::kMillisecond);
      }
  }
  benchmark::RegisterBenchmark("PPMBlocks/9", PPMBlocks)->Arg(65536)->Arg(kBlocksBytes)->Unit(benchmark::kMillisecond);
}

// Keeps the CPU time per iteration of every run (the median when runs are repeated) and the
// "packed" counter, by run name. CPU time rather than wall-clock time, so that a machine shared
// with other work disturbs both sides of a ratio alike.
class CpuReporter : public benchmark::ConsoleReporter {
 public:
  struct Figure {
    double cpuNs = 0;
    double packed = 0;
  };
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type == Run::RT_Aggregate && !median) continue;
      if (!median && (r.iterations <= 0 || medians_.count(r.run_name.str()) > 0)) continue;
      Figure f;
      f.cpuNs = r.GetAdjustedCPUTime();
      const auto c = r.counters.find("packed");
      if (c != r.counters.end()) f.packed = c->second.value;
      figures_[r.run_name.str()] = f;
      if (median) medians_.insert(r.run_name.str());
    }
  }
  // Nullptr when the benchmark did not run (filtered out or failed).
  const Figure* Find(const std::string& name) const {
    const auto it = figures_.find(name);
    return it == figures_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Figure> figures_;
  std::set<std::string> medians_;
};

double MBs(size_t bytes, double ns) { return ns > 0 ? static_cast<double>(bytes) / 1e3 / ns : 0.0; }

// ---- 7-Zip anchor ----

// The user CPU seconds that a shell command and its children take, or -1 when it fails. System
// time is left out: a new 7zz process pays the page faults of its model memory on every run,
// where our codec keeps its memory between calls; leaving them out favours 7-Zip.
double CpuSeconds(const std::string& cmd) {
  auto cpu = [] {
    rusage u{};
    getrusage(RUSAGE_CHILDREN, &u);
    return static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) / 1e6;
  };
  const double before = cpu();
  if (std::system(cmd.c_str()) != 0) return -1;
  return cpu() - before;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The user CPU seconds of the calling thread.
double ThreadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) / 1e6;
}

struct AnchorFigures {
  double oursCompress = 0, oursDecompress = 0, zipCompress = 0, zipDecompress = 0;  // MB/s
  int64_t oursPacked = 0, zipPacked = 0;
};

// PPM at one mode against 7-Zip's PPMd at the matching order and memory, on the same data. Our
// codec and 7zz run in turns, five rounds, so that a machine shared with other work weighs on
// both sides alike; each figure is the median of its rounds. The 7-Zip figures are 7zz runs less
// the same runs on one byte (process start, archive handling). The data reaches 7zz through a
// pipe: given a file, 7-Zip would cut the model memory to suit the file's size. Every 7zz run is
// bounded by a timeout; a failed one leaves the 7-Zip figures at 0.
AnchorFigures RunAnchor(const Bytes& data, int mode, int order, int memMB, const fs::path& dir) {
  AnchorFigures r;
  const fs::path in = dir / "data", one = dir / "one", arc = dir / "data.7z", arcOne = dir / "one.7z";
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    std::ofstream g(one, std::ios::binary);
    g.put('x');
  }
  const std::string method = "-m0=PPMd:o=" + std::to_string(order) + ":mem=" + std::to_string(memMB) + "m";
  auto pack = [&](const fs::path& src, const fs::path& a) {
    return "rm -f " + a.string() + " && cat " + src.string() +
           " | timeout 300 7zz a -bso0 -bse0 -bsp0 -mmt=1 -sidata " + method + " " + a.string();
  };
  auto unpack = [&](const fs::path& a) { return "timeout 300 7zz e -so -mmt=1 " + a.string() + " > /dev/null 2>&1"; };
  const auto size = static_cast<int32_t>(data.size());
  std::vector<double> oc, od, zc, zc0, zd, zd0;
  bool zipOk = true;
  for (int round = 0; round < 5; ++round) {
    TKMRCompressionBuffer packed, out;
    int32_t packedSize = 0, outSize = size;
    double t = ThreadCpuSeconds();
    const bool ok = CompressBuffer(caPPM, static_cast<uint8_t>(mode), data.data(), size, packed, packedSize);
    oc.push_back(ThreadCpuSeconds() - t);
    t = ThreadCpuSeconds();
    if (!ok || !DecompressBuffer(caPPM, packed.Bytes(), packedSize, out, outSize) || outSize != size) return {};
    od.push_back(ThreadCpuSeconds() - t);
    r.oursPacked = packedSize;
    for (auto [cmd, v] : {std::pair{pack(in, arc), &zc}, std::pair{pack(one, arcOne), &zc0},
                          std::pair{unpack(arc), &zd}, std::pair{unpack(arcOne), &zd0}}) {
      const double c = zipOk ? CpuSeconds(cmd) : -1;
      zipOk = zipOk && c >= 0;
      v->push_back(c);
    }
  }
  const double mb = static_cast<double>(data.size()) / 1e6;
  r.oursCompress = mb / std::max(Median(oc), 1e-6);
  r.oursDecompress = mb / std::max(Median(od), 1e-6);
  if (!zipOk) return r;
  r.zipCompress = mb / std::max(Median(zc) - Median(zc0), 1e-6);
  r.zipDecompress = mb / std::max(Median(zd) - Median(zd0), 1e-6);
  // The packed size of the PPMd stream, from the archive's listing.
  const std::string listing = (dir / "list.txt").string();
  if (std::system(("timeout 60 7zz l -slt " + arc.string() + " > " + listing).c_str()) == 0) {
    std::ifstream f(listing);
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("Packed Size = ", 0) == 0) r.zipPacked = std::stoll(line.substr(14));
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Register();
  CpuReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nMB/s of uncompressed data per CPU second (text %zu bytes, random %zu bytes)\n", kTextSize,
              kRandomSize);
  std::printf("%-6s %-7s %4s %10s %10s %10s\n", "codec", "data", "mode", "compress", "decomp.", "packed");
  for (const char* alg : kAlgNames)
    for (int data = 0; data < 2; ++data)
      for (int mode : kModes) {
        const auto* c = reporter.Find(RunName("Compress", alg, data, mode));
        const auto* d = reporter.Find(RunName("Decompress", alg, data, mode));
        if (c == nullptr && d == nullptr) continue;
        const size_t n = Data(data).size();
        std::printf("%-6s %-7s %4d %10.2f %10.2f %10.0f\n", alg, DataName(data), mode, c ? MBs(n, c->cpuNs) : 0.0,
                    d ? MBs(n, d->cpuNs) : 0.0, c ? c->packed : 0.0);
      }
  const auto* small = reporter.Find("PPMBlocks/9/65536");
  const auto* whole = reporter.Find("PPMBlocks/9/" + std::to_string(kBlocksBytes));
  if (small != nullptr && whole != nullptr)
    std::printf("\nPPM mode 9, 1 MB of text in blocks of 64 KB: %.2f MB/s, as one block: %.2f MB/s (ratio %.2f)\n",
                MBs(kBlocksBytes, small->cpuNs), MBs(kBlocksBytes, whole->cpuNs), whole->cpuNs / small->cpuNs);

  const struct {
    int mode, order, mem;
  } levels[] = {{1, 2, 2}, {5, 7, 22}, {9, 16, 100}};
  bool anyPPM = false;
  for (int data = 0; data < 2; ++data)
    for (const auto& l : levels) anyPPM = anyPPM || reporter.Find(RunName("Compress", "PPM", data, l.mode)) != nullptr;
  if (!anyPPM) return 0;
  if (std::system("command -v 7zz >/dev/null 2>&1") != 0) {
    std::printf("\n7zz not found (Debian package 7zip): no 7-Zip anchor.\n");
    return 0;
  }
  std::error_code ec;
  const fs::path dir = fs::temp_directory_path() / ("bench_compression_" + std::to_string(::getpid()));
  fs::create_directories(dir, ec);
  std::printf("\nPPM against 7-Zip's PPMd (variant H) at the same order and memory, same data, in turns; "
              "MB/s per user CPU second\n");
  std::printf("%-7s %4s %-14s %9s %9s %7s %9s %9s %7s %10s %10s %7s\n", "data", "mode", "7z method", "ours c.",
              "7z c.", "ratio", "ours d.", "7z d.", "ratio", "ours size", "7z size", "ratio");
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  for (int data = 0; data < 2; ++data)
    for (const auto& l : levels) {
      if (reporter.Find(RunName("Compress", "PPM", data, l.mode)) == nullptr) continue;
      const AnchorFigures f = RunAnchor(Data(data), l.mode, l.order, l.mem, dir);
      const std::string method = "o=" + std::to_string(l.order) + ":mem=" + std::to_string(l.mem) + "m";
      std::printf("%-7s %4d %-14s %9.2f %9.2f %7.2f %9.2f %9.2f %7.2f %10lld %10lld %7.3f\n", DataName(data), l.mode,
                  method.c_str(), f.oursCompress, f.zipCompress, ratio(f.oursCompress, f.zipCompress),
                  f.oursDecompress, f.zipDecompress, ratio(f.oursDecompress, f.zipDecompress),
                  static_cast<long long>(f.oursPacked), static_cast<long long>(f.zipPacked),
                  ratio(static_cast<double>(f.oursPacked), static_cast<double>(f.zipPacked)));
    }
  fs::remove_all(dir, ec);
  return 0;
}
