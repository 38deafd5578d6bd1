#include "platform/rtl/Collation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/rtl/Exception.h"
#include "platform/rtl/TextEncoding.h"

namespace rtl {
namespace {

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

[[noreturn]] void RaiseIcu(const char* what, UErrorCode status) {
  throw Exception(std::string("Collation: ") + what + " failed: " + u_errorName(status));
}

// The process's prototype collators, opened once; threads clone them.
const UCollator* Prototype(bool ignoreCase) {
  static CollatorPtr protos[2];
  static std::once_flag once;
  std::call_once(once, [] {
    for (int i = 0; i < 2; ++i) {
      UErrorCode status = U_ZERO_ERROR;
      CollatorPtr c(ucol_open("es", &status));
      if (U_FAILURE(status)) RaiseIcu("opening the Spanish collation", status);
      // A fallback to another locale would make the order depend on the machine.
      status = U_ZERO_ERROR;
      const char* actual = ucol_getLocaleByType(c.get(), ULOC_ACTUAL_LOCALE, &status);
      if (U_FAILURE(status) || actual == nullptr || std::strncmp(actual, "es", 2) != 0)
        throw Exception("Collation: the Spanish collation data is missing");
      status = U_ZERO_ERROR;
      ucol_setAttribute(c.get(), UCOL_STRENGTH, i == 0 ? UCOL_TERTIARY : UCOL_SECONDARY, &status);
      ucol_setAttribute(c.get(), UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &status);
      ucol_setAttribute(c.get(), UCOL_NORMALIZATION_MODE, UCOL_ON, &status);
      if (U_FAILURE(status)) RaiseIcu("setting the collation strength", status);
      protos[i] = std::move(c);
    }
  });
  return protos[ignoreCase ? 1 : 0].get();
}

struct ThreadCollators {
  CollatorPtr c[2];
  UCollator* Get(bool ignoreCase) {
    CollatorPtr& slot = c[ignoreCase ? 1 : 0];
    if (!slot) {
      UErrorCode status = U_ZERO_ERROR;
      slot.reset(ucol_clone(Prototype(ignoreCase), &status));
      if (U_FAILURE(status)) RaiseIcu("cloning the collation", status);
    }
    return slot.get();
  }
};

thread_local ThreadCollators tlsCollators;

int Sign(UCollationResult r) { return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0); }

int32_t Len32(size_t n) {
  if (n > static_cast<size_t>(INT32_MAX)) throw Exception("Collation: text too long");
  return static_cast<int32_t>(n);
}

}  // namespace

UCollator* ThreadCollator(bool ignoreCase) { return tlsCollators.Get(ignoreCase); }

int CollateCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  UCollator* coll = tlsCollators.Get(ignoreCase);
  return Sign(ucol_strcoll(coll, reinterpret_cast<const UChar*>(a.data()), Len32(a.size()),
                           reinterpret_cast<const UChar*>(b.data()), Len32(b.size())));
}

int CollateCompare(std::string_view a, std::string_view b, bool ignoreCase) {
  UCollator* coll = tlsCollators.Get(ignoreCase);
  // Texts that are byte-equal are equal under every strength; skip the widening.
  if (a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0) return 0;
  char16_t stackA[kCollationStackChars];
  char16_t stackB[kCollationStackChars];
  std::vector<char16_t> heapA, heapB;
  char16_t* wa = stackA;
  char16_t* wb = stackB;
  if (a.size() > kCollationStackChars) {
    heapA.resize(a.size());
    wa = heapA.data();
  }
  if (b.size() > kCollationStackChars) {
    heapB.resize(b.size());
    wb = heapB.data();
  }
  AnsiToWideBuffer(a, wa);
  AnsiToWideBuffer(b, wb);
  return Sign(ucol_strcoll(coll, reinterpret_cast<const UChar*>(wa), Len32(a.size()),
                           reinterpret_cast<const UChar*>(wb), Len32(b.size())));
}

}  // namespace rtl
