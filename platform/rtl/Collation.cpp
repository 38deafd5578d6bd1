#include "platform/rtl/Collation.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uloc.h>
#include <unicode/uset.h>

#include <bit>
#include <cstdint>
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

// The length of the common prefix of two byte ranges of n bytes, eight bytes at a time.
size_t CommonBytes(const char* a, const char* b, size_t n) {
  size_t p = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; p + 8 <= n; p += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + p, 8);
      std::memcpy(&y, b + p, 8);
      if (x != y) return p + static_cast<size_t>(std::countr_zero(x ^ y)) / 8;
    }
  }
  while (p < n && a[p] == b[p]) ++p;
  return p;
}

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

namespace {

// Where two 8-bit texts first differ, at p (ca / cb: the bytes there, -1 where a text ended; not
// both): the order when those bytes decide it, else 0, with p moved back to the start of a
// sequence the difference lies in.
int DecideAtDifference(const char* a, int ca, int cb, size_t& p) {
  if ((ca >= 0 && unsafeBackward[ca]) || (cb >= 0 && unsafeBackward[cb])) {
    // The first difference lies inside a sequence: compare from the sequence's start.
    while (p > 0 && unsafeBackward[static_cast<unsigned char>(a[--p])]) {
    }
    return 0;
  }
  if (ca >= 0 && cb >= 0) {
    const uint32_t pa = leadPrimary[ca], pb = leadPrimary[cb];
    return pa != 0 && pb != 0 && pa != pb ? (pa < pb ? -1 : 1) : 0;
  }
  // One text is the other's prefix (up to case when ignoring it). A next character of the longer
  // one with a primary weight gives it one more primary weight: it sorts after.
  if (ca >= 0) return leadPrimary[ca] != 0 ? 1 : 0;
  return leadPrimary[cb] != 0 ? -1 : 0;
}

// The comparison by ICU of the texts from p on (everything before weighs the same).
[[gnu::noinline]] int CompareFrom(std::string_view a, std::string_view b, bool ignoreCase, size_t p) {
  UCollator* coll = Collator(ignoreCase);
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

inline bool SameFold(char x, char y) {
  return secondaryFold[static_cast<unsigned char>(x)] == secondaryFold[static_cast<unsigned char>(y)];
}

// The first position where two texts differ at the levels compared: before it the bytes are equal
// or, ignoring case, of one fold, so they weigh the same at every level compared.
size_t FirstDifference(std::string_view a, std::string_view b, bool ignoreCase) {
  const size_t shorter = a.size() < b.size() ? a.size() : b.size();
  size_t p = CommonBytes(a.data(), b.data(), shorter);
  if (ignoreCase) {
    while (p < shorter && SameFold(a[p], b[p])) ++p;
  }
  return p;
}

}  // namespace

int CollateCompare(std::string_view a, std::string_view b, bool ignoreCase) {
  Collator(ignoreCase);  // the tables are made with the first collator
  size_t p = FirstDifference(a, b, ignoreCase);
  if (p == a.size() && p == b.size()) return 0;
  const int ca = p < a.size() ? static_cast<unsigned char>(a[p]) : -1;
  const int cb = p < b.size() ? static_cast<unsigned char>(b[p]) : -1;
  const int decided = DecideAtDifference(a.data(), ca, cb, p);
  return decided != 0 ? decided : CompareFrom(a, b, ignoreCase, p);
}

int CollateCompareTerminated(const char* a, const char* b, size_t bound, bool ignoreCase) {
  Collator(ignoreCase);
  // The first byte where the texts differ or a ends, eight bytes at a time.
  size_t p = 0;
  bool found = false;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    auto zeroBytes = [](uint64_t v) { return ~(((v & kLow7) + kLow7) | v | kLow7); };  // 0x80 per zero byte
    for (; p + 8 <= bound; p += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + p, 8);
      std::memcpy(&y, b + p, 8);
      const uint64_t stops = zeroBytes(x) | (~zeroBytes(x ^ y) & ~kLow7);
      if (stops != 0) {
        p += static_cast<size_t>(std::countr_zero(stops)) / 8;
        found = true;
        break;
      }
    }
  }
  if (!found) {
    while (p < bound && a[p] == b[p] && a[p] != 0) ++p;
  }
  if (ignoreCase) {
    while (p < bound && a[p] != 0 && b[p] != 0 && SameFold(a[p], b[p])) ++p;
  }
  const int ca = p < bound && a[p] != 0 ? static_cast<unsigned char>(a[p]) : -1;
  const int cb = p < bound && b[p] != 0 ? static_cast<unsigned char>(b[p]) : -1;
  if (ca < 0 && cb < 0) return 0;
  const int decided = DecideAtDifference(a, ca, cb, p);
  if (decided != 0) return decided;
  return CompareFrom(std::string_view(a, strnlen(a, bound)), std::string_view(b, strnlen(b, bound)), ignoreCase, p);
}

namespace {

// The primary weights of a text in order, one at a time (elements without one, such as those of
// ignorable characters, skipped); -1 at the end. An element comes as a 32-bit value with the high
// half of its primary weight, followed by a continuation (marked 0xC0 in its low byte) with the
// low half when that is not 0.
class TPrimaryWeights {
 public:
  TPrimaryWeights(UCollator* coll, std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    it_.reset(ucol_openElements(coll, reinterpret_cast<const UChar*>(text.data()), Len32(text.size()), &status));
    if (U_FAILURE(status)) RaiseIcu("reading the collation elements", status);
    next_ = Read();
  }
  int64_t Next() {
    while (next_ != UCOL_NULLORDER) {
      uint32_t primary = static_cast<uint32_t>(next_) & 0xFFFF0000u;
      next_ = Read();
      if (next_ != UCOL_NULLORDER && (next_ & 0xC0) == 0xC0) {
        primary |= static_cast<uint32_t>(next_) >> 16;
        next_ = Read();
      }
      if (primary != 0) return primary;
    }
    return -1;
  }

 private:
  int32_t Read() {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t e = ucol_next(it_.get(), &status);
    if (U_FAILURE(status)) RaiseIcu("reading the collation elements", status);
    return e;
  }
  std::unique_ptr<UCollationElements, ElementsCloser> it_;
  int32_t next_;  // the element read ahead
};

// CollateCompareCut from the primary weights: the first pair that differs decides; a text whose
// weights end first sorts before when it is whole, and leaves the order open when cut.
int ComparePrimariesCut(std::u16string_view a, bool aCut, std::u16string_view b, bool bCut, bool ignoreCase) {
  UCollator* coll = Collator(ignoreCase);
  TPrimaryWeights wa(coll, a), wb(coll, b);
  for (;;) {
    const int64_t x = wa.Next(), y = wb.Next();
    if (x < 0 && y < 0) return 0;
    if (x < 0) return aCut ? 0 : -1;
    if (y < 0) return bCut ? 0 : 1;
    if (x != y) return x < y ? -1 : 1;
  }
}

}  // namespace

int CollateCompareCut(std::u16string_view a, bool aCut, std::u16string_view b, bool bCut, bool ignoreCase) {
  if (!aCut && !bCut) return CollateCompare(a, b, ignoreCase);
  return ComparePrimariesCut(a, aCut, b, bCut, ignoreCase);
}

int CollateCompareCut(std::string_view a, bool aCut, std::string_view b, bool bCut, bool ignoreCase) {
  if (!aCut && !bCut) return CollateCompare(a, b, ignoreCase);
  Collator(ignoreCase);  // the tables are made with the first collator
  size_t p = FirstDifference(a, b, ignoreCase);
  if (p == a.size() && p == b.size()) return 0;
  const int ca = p < a.size() ? static_cast<unsigned char>(a[p]) : -1;
  const int cb = p < b.size() ? static_cast<unsigned char>(b[p]) : -1;
  if ((ca < 0 || !unsafeBackward[ca]) && (cb < 0 || !unsafeBackward[cb])) {
    // Two characters of different primary weights decide, whatever follows; a whole text ending
    // where the other goes on with a primary weight sorts before it.
    if (ca >= 0 && cb >= 0) {
      const uint32_t pa = leadPrimary[ca], pb = leadPrimary[cb];
      if (pa != 0 && pb != 0 && pa != pb) return pa < pb ? -1 : 1;
    } else if (ca < 0 && !aCut && leadPrimary[cb] != 0) {
      return -1;
    } else if (cb < 0 && !bCut && leadPrimary[ca] != 0) {
      return 1;
    }
  } else {
    while (p > 0 && unsafeBackward[static_cast<unsigned char>(a[--p])]) {
    }
  }
  a.remove_prefix(p);
  b.remove_prefix(p);
  std::u16string wa(a.size(), u'\0'), wb(b.size(), u'\0');
  AnsiToWideBuffer(a, wa.data());
  AnsiToWideBuffer(b, wb.data());
  return ComparePrimariesCut(wa, aCut, wb, bCut, ignoreCase);
}

}  // namespace rtl
