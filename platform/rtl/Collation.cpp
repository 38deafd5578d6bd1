#include "platform/rtl/Collation.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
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

// What the comparison of two 8-bit texts may take for granted about single bytes, found once from
// the collation itself. Windows-1252 has no combining marks, so only contractions and mappings
// that depend on the character before (the middle dot after "l" or "L") tie a character to its
// neighbours.
//
// unsafeBackward: the character continues a contraction or depends on the one before it. Where two
//   texts first differ at such a character, the comparison backs up over the common prefix to the
//   start of the sequence instead of skipping all of it.
// leadPrimary: the leading 16 bits of the first primary weight of a character in no such sequence
//   whose first collation element has a primary weight (its further elements, such as an accent's,
//   come after it); 0 for every other byte. Where two texts first differ in two such characters of
//   different leading weights, those decide the order at every strength: everything before weighs
//   the same, and the primary level is compared first.
// secondaryFold: the smallest byte whose elements weigh the same as this byte's at the primary and
//   secondary levels (the byte itself for bytes in sequences). Ignoring case, two texts that agree
//   byte for byte under it weigh the same up to there, so the comparison skips that prefix.
bool unsafeBackward[256];
uint32_t leadPrimary[256];
unsigned char secondaryFold[256];

struct SetCloser {
  void operator()(USet* s) const { uset_close(s); }
};
struct ElementsCloser {
  void operator()(UCollationElements* e) const { ucol_closeElements(e); }
};

std::vector<int32_t> Elements(UCollationElements* it, const UChar* text, int32_t length) {
  UErrorCode status = U_ZERO_ERROR;
  ucol_setText(it, text, length, &status);
  std::vector<int32_t> out;
  for (int32_t e; U_SUCCESS(status) && (e = ucol_next(it, &status)) != UCOL_NULLORDER;) out.push_back(e);
  if (U_FAILURE(status)) RaiseIcu("reading the collation elements", status);
  return out;
}

void FindContextBytes(const UCollator* coll) {
  bool inSequence[256] = {};
  // Contractions made only of characters that have a byte.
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
    for (int32_t k = 0; k < len && all8Bit; ++k) all8Bit = AnsiCharToWide(WideCharToAnsi(text[k])) == text[k];
    if (!all8Bit) continue;
    for (int32_t k = 0; k < len; ++k) {
      const auto b = static_cast<unsigned char>(WideCharToAnsi(text[k]));
      inSequence[b] = true;
      if (k > 0) unsafeBackward[b] = true;
    }
  }
  // Mappings that depend on the character before are not listed with the contractions: every pair
  // of bytes whose elements are not those of its two characters one after the other is one.
  status = U_ZERO_ERROR;
  std::unique_ptr<UCollationElements, ElementsCloser> it(ucol_openElements(coll, nullptr, 0, &status));
  if (U_FAILURE(status)) RaiseIcu("reading the collation elements", status);
  std::vector<int32_t> single[256];
  UChar wide[256];
  for (int b = 0; b < 256; ++b) {
    wide[b] = AnsiCharToWide(static_cast<char>(b));
    single[b] = Elements(it.get(), &wide[b], 1);
  }
  for (int x = 0; x < 256; ++x) {
    for (int y = 0; y < 256; ++y) {
      const UChar pair[2] = {wide[x], wide[y]};
      std::vector<int32_t> apart = single[x];
      apart.insert(apart.end(), single[y].begin(), single[y].end());
      if (Elements(it.get(), pair, 2) == apart) continue;
      inSequence[x] = inSequence[y] = true;
      unsafeBackward[y] = true;
    }
  }
  for (int b = 0; b < 256; ++b)
    leadPrimary[b] = !inSequence[b] && !single[b].empty() ? ucol_primaryOrder(single[b][0]) : 0;
  // The elements without their tertiary bits (case included); a continuation element keeps its mark.
  std::vector<int32_t> upToSecondary[256];
  for (int b = 0; b < 256; ++b) {
    for (int32_t e : single[b])
      upToSecondary[b].push_back(static_cast<int32_t>((static_cast<uint32_t>(e) & 0xFFFFFF00u) |
                                                      ((e & 0xC0) == 0xC0 ? 1u : 0u)));
  }
  for (int b = 0; b < 256; ++b) {
    secondaryFold[b] = static_cast<unsigned char>(b);
    if (inSequence[b]) continue;
    for (int c = 0; c < b; ++c) {
      if (!inSequence[c] && upToSecondary[c] == upToSecondary[b]) {
        secondaryFold[b] = static_cast<unsigned char>(c);
        break;
      }
    }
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
    FindContextBytes(protos[0].get());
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
  // Skip the common prefix: equal characters weigh the same at every level, and ignoring case
  // characters of one fold weigh the same at the levels compared.
  size_t p = 0;
  const size_t shorter = a.size() < b.size() ? a.size() : b.size();
  if (ignoreCase) {
    while (p < shorter && secondaryFold[static_cast<unsigned char>(a[p])] == secondaryFold[static_cast<unsigned char>(b[p])])
      ++p;
  } else {
    while (p < shorter && a[p] == b[p]) ++p;
  }
  if (p == a.size() && p == b.size()) return 0;
  auto unsafe = [](std::string_view s, size_t i) {
    return i < s.size() && unsafeBackward[static_cast<unsigned char>(s[i])];
  };
  if (unsafe(a, p) || unsafe(b, p)) {
    // The first difference lies inside a sequence: compare from the sequence's start.
    while (p > 0 && unsafe(a, --p)) {
    }
  } else if (p < shorter) {
    const uint32_t pa = leadPrimary[static_cast<unsigned char>(a[p])];
    const uint32_t pb = leadPrimary[static_cast<unsigned char>(b[p])];
    if (pa != 0 && pb != 0 && pa != pb) return pa < pb ? -1 : 1;
  }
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
