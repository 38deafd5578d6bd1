// Compression throughput: CompressBuffer / DecompressBuffer for ZLIB, BZIP and PPM at modes 1,
// 5 and 9 on a text corpus and on random bytes, and PPM against 7-Zip's PPMd method (the
// "7zz" command of Debian's 7zip package) at the same model order and memory on the same data in
// the same run. After the Google Benchmark table a summary prints MB/s (of uncompressed bytes per
// CPU second) per codec and, for PPM, the ratio of its speed and its compressed size to 7-Zip's.
//
//   bench_compression --benchmark_repetitions=3 [--benchmark_filter=...]
//
// Our figures are the median CPU time of the repetitions. The 7-Zip figures are the user CPU times
// of whole 7zz runs (median of three) less those of the same runs on one byte (process start and
// archive handling). The run is bounded: about 40 benchmarks of at least 0.5 s each per
// repetition, and 7zz runs each limited by a timeout; only the PPM rows that ran are anchored.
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

// The median of three runs, as the figures of our own side are with --benchmark_repetitions=3.
double Median(const std::string& cmd) {
  double s[3];
  for (double& x : s)
    if ((x = CpuSeconds(cmd)) < 0) return -1;
  std::sort(std::begin(s), std::end(s));
  return s[1];
}

struct SevenZip {
  double compressMBs = 0, decompressMBs = 0;
  int64_t packed = 0;
};

// Packs the data with PPMd of the given order and memory and unpacks it again. The data reaches
// 7zz through a pipe: given a file, 7-Zip would cut the model memory to suit the file's size.
// Each figure is the median of three runs less that of three runs on one byte (process start,
// archive handling); every run is bounded by a timeout.
SevenZip RunSevenZip(const Bytes& data, int order, int memMB, const fs::path& dir) {
  SevenZip r;
  const fs::path in = dir / "data", one = dir / "one", arc = dir / "data.7z", arcOne = dir / "one.7z";
  {
    std::ofstream f(in, std::ios::binary);
    f.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    std::ofstream g(one, std::ios::binary);
    g.put('x');
  }
  const std::string method = "-m0=PPMd:o=" + std::to_string(order) + ":mem=" + std::to_string(memMB) + "m";
  auto pack = [&](const fs::path& src, const fs::path& a) {
    return "rm -f " + a.string() + " && cat " + src.string() + " | timeout 300 7zz a -bso0 -bse0 -bsp0 -mmt=1 -sidata " +
           method + " " + a.string();
  };
  auto unpack = [&](const fs::path& a) {
    return "timeout 300 7zz e -so -mmt=1 " + a.string() + " > /dev/null 2>&1";
  };
  const double c = Median(pack(in, arc)), c0 = Median(pack(one, arcOne));
  const double d = Median(unpack(arc)), d0 = Median(unpack(arcOne));
  if (c < 0 || c0 < 0 || d < 0 || d0 < 0) return r;
  r.compressMBs = static_cast<double>(data.size()) / 1e6 / std::max(c - c0, 1e-6);
  r.decompressMBs = static_cast<double>(data.size()) / 1e6 / std::max(d - d0, 1e-6);
  // The packed size of the PPMd stream, from the archive's listing.
  const std::string listing = (dir / "list.txt").string();
  if (std::system(("timeout 60 7zz l -slt " + arc.string() + " > " + listing).c_str()) == 0) {
    std::ifstream f(listing);
    std::string line;
    while (std::getline(f, line))
      if (line.rfind("Packed Size = ", 0) == 0) r.packed = std::stoll(line.substr(14));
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
  std::printf("\nPPM against 7-Zip's PPMd (variant H) at the same order and memory, same data, CPU time\n");
  std::printf("%-7s %4s %-14s %9s %9s %7s %9s %9s %7s %10s %10s %7s\n", "data", "mode", "7z method", "ours c.",
              "7z c.", "ratio", "ours d.", "7z d.", "ratio", "ours size", "7z size", "ratio");
  for (int data = 0; data < 2; ++data)
    for (const auto& l : levels) {
      const auto* c = reporter.Find(RunName("Compress", "PPM", data, l.mode));
      const auto* d = reporter.Find(RunName("Decompress", "PPM", data, l.mode));
      if (c == nullptr) continue;
      const Bytes& in = Data(data);
      const double oc = MBs(in.size(), c->cpuNs), od = d ? MBs(in.size(), d->cpuNs) : 0.0;
      const SevenZip z = RunSevenZip(in, l.order, l.mem, dir);
      const std::string method = "o=" + std::to_string(l.order) + ":mem=" + std::to_string(l.mem) + "m";
      std::printf("%-7s %4d %-14s %9.2f %9.2f %7.2f %9.2f %9.2f %7.2f %10.0f %10lld %7.3f\n", DataName(data), l.mode,
                  method.c_str(), oc, z.compressMBs, z.compressMBs > 0 ? oc / z.compressMBs : 0.0, od,
                  z.decompressMBs, z.decompressMBs > 0 ? od / z.decompressMBs : 0.0, c->packed,
                  static_cast<long long>(z.packed), z.packed > 0 ? c->packed / static_cast<double>(z.packed) : 0.0);
    }
  fs::remove_all(dir, ec);
  return 0;
}
