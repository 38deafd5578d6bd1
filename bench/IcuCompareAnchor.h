// The anchor of the collation benchmarks: ICU's own comparison of two UTF-16 texts with the
// collator the run-time library is meant to match (Spanish, tertiary strength, punctuation not
// ignored), with nothing of ours in the loop.
#pragma once

#include <benchmark/benchmark.h>
#include <unicode/ucol.h>

#include <string>

#include "platform/rtl/TextEncoding.h"

namespace bench {

// Times ucol_strcoll on the pair of Windows-1252 texts a8 and b8, widened once before the loop.
inline void IcuRawCompare(benchmark::State& state, const std::string& a8, const std::string& b8) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* coll = ucol_open("es", &status);
  ucol_setAttribute(coll, UCOL_STRENGTH, UCOL_TERTIARY, &status);
  ucol_setAttribute(coll, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
  std::u16string a = rtl::AnsiToWide(a8), b = rtl::AnsiToWide(b8);
  for (auto _ : state) {
    benchmark::DoNotOptimize(ucol_strcoll(coll, reinterpret_cast<const UChar*>(a.data()),
                                          static_cast<int32_t>(a.size()), reinterpret_cast<const UChar*>(b.data()),
                                          static_cast<int32_t>(b.size())));
  }
  ucol_close(coll);
}

}  // namespace bench
