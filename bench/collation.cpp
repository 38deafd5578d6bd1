// Collation speed: the raw ICU comparison of two 20-character UTF-16 texts (the anchor) against the
// run-time's Collation unit on the same pair, 8-bit (Windows-1252, widened on the stack) and wide,
// with and without case. Prints each as a ratio to the anchor of the same run.
#include <benchmark/benchmark.h>
#include <unicode/ucol.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/rtl/Collation.h"
#include "platform/rtl/TextEncoding.h"

namespace {

// Two Spanish names of 20 characters that differ near the end, so the comparison walks the text.
const std::string kA = "Mu\xF1oz Garc\xEDa, Jos\xE9 Ma";
const std::string kB = "Mu\xF1oz Garc\xEDa, Jos\xE9 Mi";
static_assert(sizeof("Mu\xF1oz Garc\xEDa, Jos\xE9 Ma") - 1 == 20);

void BM_IcuRawCompare(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* coll = ucol_open("es", &status);
  ucol_setAttribute(coll, UCOL_STRENGTH, UCOL_TERTIARY, &status);
  ucol_setAttribute(coll, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  std::u16string a = rtl::AnsiToWide(kA), b = rtl::AnsiToWide(kB);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ucol_strcoll(coll, reinterpret_cast<const UChar*>(a.data()), 20,
                                          reinterpret_cast<const UChar*>(b.data()), 20));
  }
  ucol_close(coll);
}
BENCHMARK(BM_IcuRawCompare);

void BM_CollateCompareAnsi(benchmark::State& state) {
  std::string_view a = kA, b = kB;
  for (auto _ : state) benchmark::DoNotOptimize(rtl::CollateCompare(a, b, false));
}
BENCHMARK(BM_CollateCompareAnsi);

void BM_CollateCompareAnsiIgnoreCase(benchmark::State& state) {
  std::string_view a = kA, b = kB;
  for (auto _ : state) benchmark::DoNotOptimize(rtl::CollateCompare(a, b, true));
}
BENCHMARK(BM_CollateCompareAnsiIgnoreCase);

void BM_CollateCompareWide(benchmark::State& state) {
  std::u16string a = rtl::AnsiToWide(kA), b = rtl::AnsiToWide(kB);
  std::u16string_view va = a, vb = b;
  for (auto _ : state) benchmark::DoNotOptimize(rtl::CollateCompare(va, vb, false));
}
BENCHMARK(BM_CollateCompareWide);

// Records the time per iteration of each run so that main can print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.iterations > 0) nsPerOp[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> nsPerOp;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto anchor = reporter.nsPerOp.find("BM_IcuRawCompare");
  if (anchor != reporter.nsPerOp.end() && anchor->second > 0) {
    std::printf("\nRatio to the raw ICU compare (%.1f ns):\n", anchor->second);
    for (const auto& [name, ns] : reporter.nsPerOp)
      std::printf("  %-36s %6.2fx\n", name.c_str(), ns / anchor->second);
  }
  benchmark::Shutdown();
  return 0;
}
