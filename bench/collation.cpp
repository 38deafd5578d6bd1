// Collation speed: the raw ICU comparison of two 20-character UTF-16 texts (the anchor) against the
// run-time's Collation unit on the same pair, 8-bit (Windows-1252, widened on the stack) and wide,
// with and without case. Prints each as a ratio to the anchor of the same run and pair.
// Run: bench_collation --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/IcuCompareAnchor.h"
#include "bench/RatioReporter.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/TextEncoding.h"

namespace {

// Pairs of Spanish names of 20 characters: /0 differ at the last character (the comparison walks
// the whole text), /1 at the first.
const std::string kPairs[2][2] = {
    {"Mu\xF1oz Garc\xED" "a, Josefa", "Mu\xF1oz Garc\xED" "a, Josefo"},
    {"Mu\xF1oz Garc\xED" "a, Josefa", "Nu\xF1" "ez Garc\xED" "a, Josefa"},
};
static_assert(sizeof("Mu\xF1oz Garc\xED" "a, Josefa") - 1 == 20);

void BM_IcuRawCompare(benchmark::State& state) {
  bench::IcuRawCompare(state, kPairs[state.range(0)][0], kPairs[state.range(0)][1]);
}
BENCHMARK(BM_IcuRawCompare)->Arg(0)->Arg(1);

void BM_CollateCompareAnsi(benchmark::State& state) {
  std::string_view a = kPairs[state.range(0)][0], b = kPairs[state.range(0)][1];
  for (auto _ : state) benchmark::DoNotOptimize(rtl::CollateCompare(a, b, false));
}
BENCHMARK(BM_CollateCompareAnsi)->Arg(0)->Arg(1);

void BM_CollateCompareAnsiIgnoreCase(benchmark::State& state) {
  std::string_view a = kPairs[state.range(0)][0], b = kPairs[state.range(0)][1];
  for (auto _ : state) benchmark::DoNotOptimize(rtl::CollateCompare(a, b, true));
}
BENCHMARK(BM_CollateCompareAnsiIgnoreCase)->Arg(0)->Arg(1);

void BM_CollateCompareWide(benchmark::State& state) {
  std::u16string a = rtl::AnsiToWide(kPairs[state.range(0)][0]), b = rtl::AnsiToWide(kPairs[state.range(0)][1]);
  std::u16string_view va = a, vb = b;
  for (auto _ : state) benchmark::DoNotOptimize(rtl::CollateCompare(va, vb, false));
}
BENCHMARK(BM_CollateCompareWide)->Arg(0)->Arg(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Each run against the raw ICU compare of the same pair (same argument).
  const std::map<std::string, double> results = reporter.Results();
  std::printf("\nRatio to the raw ICU compare of the same pair:\n");
  for (const auto& [name, ns] : results) {
    auto slash = name.find('/');
    std::string arg = slash == std::string::npos ? "" : name.substr(slash);
    auto anchor = results.find("BM_IcuRawCompare" + arg);
    if (anchor == results.end() || anchor->second <= 0) continue;
    std::printf("  %-36s %7.1f ns %6.2fx\n", name.c_str(), ns, ns / anchor->second);
  }
  benchmark::Shutdown();
  return 0;
}
