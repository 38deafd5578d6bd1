#include "platform/rtl/Collation.h"

#include <unicode/ucol.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>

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

// Windows-1252 bytes whose character takes part in a contraction made only of such characters.
// Comparing two 8-bit texts skips their common prefix, backing up over these bytes so that no
// contraction is cut; Windows-1252 has no combining marks, so nothing else can reorder.
bool unsafeBytes[256];

void FindUnsafeBytes(const UCollator* coll) {
  struct SetCloser {
    void operator()(USet* s) const { uset_close(s); }
  };
  std::unique_ptr<USet, SetCloser> contractions(uset_openEmpty());
  UErrorCode status = U_ZERO_ERROR;
  ucol_getContractionsAndExpansions(coll, contractions.get(), nullptr, false, &status);
  if (U_FAILURE(status)) RaiseIcu("listing the contractions", status);
  const int32_t items = uset_getItemCount(contractions.get());
  for (int32_t i = 0; i < items; ++i) {
    UChar32 start, end;
    UChar text[64];
    status = U_ZERO_ERROR;
    int32_t len = uset_getItem(contractions.get(), i, &start, &end, text, 64, &status);
    if (len <= 0 || U_FAILURE(status)) continue;  // a range of single characters, or too long
    bool all8Bit = true;
    for (int32_t k = 0; k < len && all8Bit; ++k) {
      char b = WideCharToAnsi(text[k]);
      all8Bit = AnsiCharToWide(b) == text[k];
    }
    if (!all8Bit) continue;
    for (int32_t k = 0; k < len; ++k) unsafeBytes[static_cast<unsigned char>(WideCharToAnsi(text[k]))] = true;
  }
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
      if (U_FAILURE(status)) RaiseIcu("setting the collation strength", status);
      protos[i] = std::move(c);
    }
    FindUnsafeBytes(protos[0].get());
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
// The thread's collators as plain pointers: reading them needs no initialisation check.
thread_local UCollator* tlsFast[2] = {nullptr, nullptr};

inline UCollator* Collator(bool ignoreCase) {
  UCollator* c = tlsFast[ignoreCase ? 1 : 0];
  if (c == nullptr) c = tlsFast[ignoreCase ? 1 : 0] = tlsCollators.Get(ignoreCase);
  return c;
}

int Sign(UCollationResult r) { return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0); }

int32_t Len32(size_t n) {
  if (n > static_cast<size_t>(INT32_MAX)) throw Exception("Collation: text too long");
  return static_cast<int32_t>(n);
}

}  // namespace

UCollator* ThreadCollator(bool ignoreCase) { return Collator(ignoreCase); }

int CollateCompare(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  UCollator* coll = Collator(ignoreCase);
  return Sign(ucol_strcoll(coll, reinterpret_cast<const UChar*>(a.data()), Len32(a.size()),
                           reinterpret_cast<const UChar*>(b.data()), Len32(b.size())));
}

int CollateCompare(std::string_view a, std::string_view b, bool ignoreCase) {
  UCollator* coll = Collator(ignoreCase);
  // Skip the common prefix: equal characters weigh the same at every level.
  size_t p = 0;
  const size_t shorter = a.size() < b.size() ? a.size() : b.size();
  while (p < shorter && a[p] == b[p]) ++p;
  if (p == a.size() && p == b.size()) return 0;
  auto unsafe = [](std::string_view s, size_t i) {
    return i < s.size() && unsafeBytes[static_cast<unsigned char>(s[i])];
  };
  while (p > 0 && (unsafe(a, p - 1) || unsafe(a, p) || unsafe(b, p))) --p;
  a.remove_prefix(p);
  b.remove_prefix(p);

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
