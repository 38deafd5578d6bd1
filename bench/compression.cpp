// Compression throughput: CompressBuffer / DecompressBuffer for ZLIB, BZIP and PPM at modes 1,
// 5 and 9 on a text corpus and on random bytes, and PPM against 7-Zip's PPMd method (the
// "7zz" command of Debian's 7zip package) at the same model order and memory on the same data in
// the same run. After the Google Benchmark table a summary prints MB/s (of uncompressed bytes)
// per codec and, for PPM, the ratio of its speed and its compressed size to 7-Zip's.
//
//   bench_compression [--benchmark_filter=...]
//
// The 7-Zip figures are the wall-clock times of whole 7zz runs on a file of the data less the
// time of the same run on a one-byte file (process start and archive handling), best of five.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "engine/foundation/KMRCompression.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

constexpr size_t kTextSize = 3u << 20;
constexpr size_t kRandomSize = 1u << 20;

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

void Compress(benchmark::State& state, TKMRCompressionAlgorithm alg) {
  const Bytes& in = Data(static_cast<int>(state.range(1)));
  const auto mode = static_cast<uint8_t>(state.range(0));
  int32_t outSize = 0;
  for (auto _ : state) {
    TKMRCompressionBuffer out;
    if (!CompressBuffer(alg, mode, in.data(), static_cast<int32_t>(in.size()), out, outSize))
      state.SkipWithError("compression failed");
    benchmark::DoNotOptimize(out.Bytes());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
  state.counters["packed"] = outSize;
}

void Decompress(benchmark::State& state, TKMRCompressionAlgorithm alg) {
  const Bytes& in = Data(static_cast<int>(state.range(1)));
  const auto mode = static_cast<uint8_t>(state.range(0));
  TKMRCompressionBuffer packed;
  int32_t packedSize = 0;
  if (!CompressBuffer(alg, mode, in.data(), static_cast<int32_t>(in.size()), packed, packedSize)) {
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

// A BLOB of many 64 KB blocks at PPM mode 9: the 100 MB model memory is kept between blocks.
void PPMSmallBlocks(benchmark::State& state) {
  const Bytes& in = TextCorpus();
  constexpr int32_t kBlock = 65536;
  for (auto _ : state) {
    for (size_t off = 0; off + kBlock <= (1u << 20); off += kBlock) {
      TKMRCompressionBuffer out;
      int32_t outSize = 0;
      if (!CompressBuffer(caPPM, 9, in.data() + off, kBlock, out, outSize)) state.SkipWithError("compression failed");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}

void Register() {
  const struct {
    const char* name;
    TKMRCompressionAlgorithm alg;
  } algs[] = {{"ZLIB", caZlib}, {"BZIP", caBZip}, {"PPM", caPPM}};
  for (const auto& a : algs) {
    const TKMRCompressionAlgorithm alg = a.alg;
    for (int data = 0; data < 2; ++data)
      for (int mode : {1, 5, 9}) {
        const std::string suffix = std::string(a.name) + "/" + DataName(data) + "/" + std::to_string(mode);
        benchmark::RegisterBenchmark(("Compress/" + suffix).c_str(), [alg](benchmark::State& s) { Compress(s, alg); })
            ->Args({mode, data})
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
        benchmark::RegisterBenchmark(("Decompress/" + suffix).c_str(),
                                     [alg](benchmark::State& s) { Decompress(s, alg); })
            ->Args({mode, data})
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.5);
      }
  }
  benchmark::RegisterBenchmark("PPMSmallBlocks/64KB/9", PPMSmallBlocks)->Unit(benchmark::kMillisecond)->MinTime(0.5);
}

// ---- 7-Zip anchor ----

double Seconds(const std::string& cmd) {
  const auto t0 = std::chrono::steady_clock::now();
  if (std::system(cmd.c_str()) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double Best(const std::string& cmd, int runs = 5) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    const double s = Seconds(cmd);
    if (s < 0) return -1;
    best = std::min(best, s);
  }
  return best;
}

struct SevenZip {
  double compressMBs = 0, decompressMBs = 0;
  int64_t packed = 0;
};

// Packs the data with PPMd of the given order and memory and unpacks it again.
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
    return "rm -f " + a.string() + " && 7zz a -bso0 -bsp0 -mmt=1 " + method + " " + a.string() + " " + src.string();
  };
  auto unpack = [&](const fs::path& a) { return "7zz e -so -mmt=1 " + a.string() + " > /dev/null 2>&1"; };
  const double c = Best(pack(in, arc)), c0 = Best(pack(one, arcOne));
  const double d = Best(unpack(arc)), d0 = Best(unpack(arcOne));
  if (c < 0 || c0 < 0 || d < 0 || d0 < 0) return r;
  r.compressMBs = static_cast<double>(data.size()) / 1e6 / std::max(c - c0, 1e-6);
  r.decompressMBs = static_cast<double>(data.size()) / 1e6 / std::max(d - d0, 1e-6);
  // The packed size of the stream, from the archive's listing.
  const std::string listing = (dir / "list.txt").string();
  if (std::system(("7zz l -slt " + arc.string() + " > " + listing).c_str()) == 0) {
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
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ns = reporter.Results();
  auto mbps = [&](const std::string& name, size_t bytes) {
    auto it = ns.find(name);
    return it == ns.end() || it->second <= 0 ? 0.0 : static_cast<double>(bytes) / 1e3 / it->second;
  };

  std::printf("\nThroughput in MB/s of uncompressed data (text %zu bytes, random %zu bytes)\n", kTextSize, kRandomSize);
  std::printf("%-6s %-7s %4s %10s %10s %10s\n", "codec", "data", "mode", "compress", "decomp.", "packed");
  for (const char* alg : {"ZLIB", "BZIP", "PPM"})
    for (int data = 0; data < 2; ++data)
      for (int mode : {1, 5, 9}) {
        const std::string suffix = std::string(alg) + "/" + DataName(data) + "/" + std::to_string(mode);
        TKMRCompressionBuffer out;
        int32_t packed = 0;
        const Bytes& in = Data(data);
        CompressBuffer(CompressionAlgorithmFromName(alg), static_cast<uint8_t>(mode), in.data(),
                       static_cast<int32_t>(in.size()), out, packed);
        std::printf("%-6s %-7s %4d %10.2f %10.2f %10d\n", alg, DataName(data), mode,
                    mbps("Compress/" + suffix + "/" + std::to_string(mode) + "/" + std::to_string(data), in.size()),
                    mbps("Decompress/" + suffix + "/" + std::to_string(mode) + "/" + std::to_string(data), in.size()),
                    packed);
      }

  if (std::system("command -v 7zz >/dev/null 2>&1") != 0) {
    std::printf("\n7zz not found: no 7-Zip anchor.\n");
    return 0;
  }
  std::error_code ec;
  const fs::path dir = fs::temp_directory_path() / ("bench_compression_" + std::to_string(::getpid()));
  fs::create_directories(dir, ec);
  std::printf("\nPPM against 7-Zip's PPMd (variant H) at the same order and memory, same data\n");
  std::printf("%-7s %4s %-14s %9s %9s %7s %9s %9s %7s %10s %10s %7s\n", "data", "mode", "7z method", "ours c.",
              "7z c.", "ratio", "ours d.", "7z d.", "ratio", "ours size", "7z size", "ratio");
  const struct {
    int mode, order, mem;
  } levels[] = {{1, 2, 2}, {5, 7, 22}, {9, 16, 100}};
  for (int data = 0; data < 2; ++data)
    for (const auto& l : levels) {
      const Bytes& in = Data(data);
      const std::string suffix =
          std::string("PPM/") + DataName(data) + "/" + std::to_string(l.mode) + "/" + std::to_string(l.mode) + "/" +
          std::to_string(data);
      const double oc = mbps("Compress/" + suffix, in.size()), od = mbps("Decompress/" + suffix, in.size());
      TKMRCompressionBuffer out;
      int32_t packed = 0;
      CompressBuffer(caPPM, static_cast<uint8_t>(l.mode), in.data(), static_cast<int32_t>(in.size()), out, packed);
      const SevenZip z = RunSevenZip(in, l.order, l.mem, dir);
      const std::string method = "o=" + std::to_string(l.order) + ":mem=" + std::to_string(l.mem) + "m";
      std::printf("%-7s %4d %-14s %9.2f %9.2f %7.2f %9.2f %9.2f %7.2f %10d %10lld %7.3f\n", DataName(data), l.mode,
                  method.c_str(), oc, z.compressMBs, z.compressMBs > 0 ? oc / z.compressMBs : 0.0, od, z.decompressMBs,
                  z.decompressMBs > 0 ? od / z.decompressMBs : 0.0, packed, static_cast<long long>(z.packed),
                  z.packed > 0 ? static_cast<double>(packed) / static_cast<double>(z.packed) : 0.0);
    }
  fs::remove_all(dir, ec);
  return 0;
}
