// Value comparison speed, the inner loop of every index: TKMRVariant::Compare of two STRING values
// of 20 characters against a raw ICU collation of the same pair (Spanish, tertiary, punctuation not
// ignored, UTF-16), and of two INTEGER values against a plain integer comparison, in the same run.
// Prints each as a ratio to its anchor (goals: within 1.5x of ICU, within 5x of the plain compare).
// Run: bench_variant_compare --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/IcuCompareAnchor.h"
#include "bench/RatioReporter.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/Collation.h"

namespace {

// Pairs of Spanish names of 20 characters: /0 differ at the last character (the comparison walks
// the whole text), /1 at the first.
const std::string kPairs[2][2] = {
    {"Mu\xF1oz Garc\xED" "a, Pepe A", "Mu\xF1oz Garc\xED" "a, Pepe B"},
    {"Mu\xF1oz Garc\xED" "a, Pepe A", "Nu\xF1" "ez Garc\xED" "a, Pepe A"},
};
static_assert(sizeof("Mu\xF1oz Garc\xED" "a, Pepe A") - 1 == 20);

void BM_IcuRawCompare(benchmark::State& state) {
  bench::IcuRawCompare(state, kPairs[state.range(0)][0], kPairs[state.range(0)][1]);
}
BENCHMARK(BM_IcuRawCompare)->Arg(0)->Arg(1);

void BM_VariantCompareString(benchmark::State& state) {
  TKMRVariant a, b;
  a.SetAsString(kPairs[state.range(0)][0]);
  b.SetAsString(kPairs[state.range(0)][1]);
  for (auto _ : state) benchmark::DoNotOptimize(a.Compare(b, false, false, false));
}
BENCHMARK(BM_VariantCompareString)->Arg(0)->Arg(1);

// The run-time's collation entry for 8-bit texts alone, to show what the value adds to it.
void BM_RtlCollateCompare(benchmark::State& state) {
  std::string_view a = kPairs[state.range(0)][0], b = kPairs[state.range(0)][1];
  for (auto _ : state) benchmark::DoNotOptimize(rtl::CollateCompare(a, b, false));
}
BENCHMARK(BM_RtlCollateCompare)->Arg(0)->Arg(1);

// The anchor of the integer comparison: a three-way compare of two int32 read from memory.
void BM_PlainIntCompare(benchmark::State& state) {
  int32_t a = 12345, b = 12346;
  for (auto _ : state) {
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
    int r = a < b ? 1 : (a > b ? 2 : 0);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_PlainIntCompare);

void BM_VariantCompareInteger(benchmark::State& state) {
  TKMRVariant a, b;
  a.SetAsInteger(12345);
  b.SetAsInteger(12346);
  for (auto _ : state) {
    benchmark::DoNotOptimize(a.Data);
    benchmark::DoNotOptimize(a.Compare(b, false, false, false));
  }
}
BENCHMARK(BM_VariantCompareInteger);

void PrintRatio(const std::map<std::string, double>& results, const std::string& name, const std::string& anchor,
                double goal) {
  auto r = results.find(name), a = results.find(anchor);
  if (r == results.end() || a == results.end() || a->second <= 0) return;
  std::printf("  %-30s %7.2f ns  %7.1f M/s  %5.2fx of %-22s (goal %.1fx)\n", name.c_str(), r->second,
              1e3 / r->second, r->second / a->second, anchor.c_str(), goal);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto results = reporter.Results();
  std::printf("\nComparisons against their anchors of the same run:\n");
  PrintRatio(results, "BM_VariantCompareString/0", "BM_IcuRawCompare/0", 1.5);
  PrintRatio(results, "BM_VariantCompareString/1", "BM_IcuRawCompare/1", 1.5);
  PrintRatio(results, "BM_VariantCompareInteger", "BM_PlainIntCompare", 5.0);
  benchmark::Shutdown();
  return 0;
}
