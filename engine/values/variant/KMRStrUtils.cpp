/*
 * Changes the case of UTF-16 strings by copying the input and letting a run-time routine convert
 * the copy in place, so the caller's string stays untouched; both directions share one helper and
 * differ only in the mapping passed.
 */
#include "engine/values/variant/KMRStrUtils.h"

#include "platform/rtl/CaseMapping.h"

namespace {

// Constant-initialised, so they are set before any code of the engine runs.
constinit const TKMRWideCaseMapping kUpper = &rtl::WideUpperBuffer;
constinit const TKMRWideCaseMapping kLower = &rtl::WideLowerBuffer;

std::u16string Mapped(const std::u16string& s, TKMRWideCaseMapping map) {
  std::u16string r = s;
  if (!r.empty()) map(r.data(), r.size());
  return r;
}

}  // namespace

TKMRWideCaseMapping KMRWideUpperMapping() { return kUpper; }
TKMRWideCaseMapping KMRWideLowerMapping() { return kLower; }

std::u16string WideUpperCase(const std::u16string& s) { return Mapped(s, kUpper); }
std::u16string WideLowerCase(const std::u16string& s) { return Mapped(s, kLower); }
