/*
 * Computes arithmetic, negation, text equality and LIKE on plain values; a false return means "not
 * taken", while the answer itself goes to the target or the out parameter. Arithmetic copies both
 * operands into plain numbers, looks up the result type, computes, narrows to that type's width
 * and writes the target last, so a refusal leaves it unchanged. The text paths work on views of
 * the bytes and need printable ASCII on both sides, except that identical bytes are equal at once.
 * The only state kept between calls is the table of result types.
 */
#include "engine/values/expressions/KMRExprFastPath.h"

#include <array>
#include <cmath>
#include <limits>

#include "engine/values/variant/KMRFieldTypesLike.h"
#include "engine/values/variant/KMRVariantResultType.h"

namespace {

// The integer bits in the width of a signed type (wrapping), or false for another type.
bool Narrow(TKMRBaseFieldType type, uint64_t bits, int64_t& value) {
  // Keeps the low bits and reads them as signed: 200 in a SHORTINT is the byte 0xC8, which gives
  // -56.
  switch (type) {
    case bftShortInt: value = static_cast<int8_t>(static_cast<uint8_t>(bits)); return true;
    case bftSmallInt: value = static_cast<int16_t>(static_cast<uint16_t>(bits)); return true;
    case bftInteger: value = static_cast<int32_t>(static_cast<uint32_t>(bits)); return true;
    case bftLargeInt: value = static_cast<int64_t>(bits); return true;
    default: return false;
  }
}

// Overwrites an own buffer of the type's size in place; otherwise SetData.
template <typename T>
void StoreNative(TKMRVariant& target, TKMRBaseFieldType type, T v) {
  // A borrowed buffer belongs to a record or to constant bytes, so writing through it would change
  // data outside this value.
  if (target.DataType == type && target.Data != nullptr && target.Borrowed == 0 &&
      target.DataSize == static_cast<int32_t>(sizeof(T))) {
    std::memcpy(target.Data, &v, sizeof(T));
    target.NullFlag = 0;
    return;
  }
  target.SetData(&v, static_cast<int32_t>(sizeof(T)), true, type);
}

void Store(TKMRVariant& target, TKMRBaseFieldType type, int64_t i, double d) {
  switch (type) {
    case bftShortInt: StoreNative(target, type, static_cast<int8_t>(i)); break;
    case bftSmallInt: StoreNative(target, type, static_cast<int16_t>(i)); break;
    case bftInteger: StoreNative(target, type, static_cast<int32_t>(i)); break;
    case bftLargeInt: StoreNative(target, type, i); break;
    default: StoreNative(target, bftFloat, d); break;
  }
}

// The engine's arithmetic result type of two storage types, looked up once per pair.
TKMRBaseFieldType ArithmeticResultType(TKMRBaseFieldType a, TKMRBaseFieldType b) {
  using Row = std::array<TKMRBaseFieldType, bftLast + 1>;
  // Filled once, on the first call; C++ makes other threads wait until a local static is
  // initialised.
  static const std::array<Row, bftLast + 1> kTable = [] {
    std::array<Row, bftLast + 1> table{};
    for (int x = 0; x <= bftLast; ++x)
      for (int y = 0; y <= bftLast; ++y)
        table[x][y] = GetResultBaseType(static_cast<TKMRBaseFieldType>(x), static_cast<TKMRBaseFieldType>(y),
                                        rtmArithmetic);
    return table;
  }();
  return kTable[a][b];
}

char Fold(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameText(std::string_view a, std::string_view b, bool caseInsensitive) {
  if (a.size() != b.size()) return false;
  if (!caseInsensitive) return a == b;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

std::string_view Text8(const TKMRVariant& v) {
  const char* p = static_cast<const char*>(v.Data);
  // The text ends at its first zero byte or at DataSize, whichever comes first, so a buffer
  // without a terminator is not overrun.
  return {p, strnlen(p, static_cast<size_t>(v.DataSize < 0 ? 0 : v.DataSize))};
}

}  // namespace

bool IsPrintableAscii(std::string_view text) {
  for (char c : text)
    if (!IsPrintableAsciiChar(c)) return false;
  return true;
}

bool FastTextsEqual(const TKMRVariant& a, const TKMRVariant& b, bool caseInsensitive, bool partial, bool& equal) {
  auto is8 = [](const TKMRVariant& v) {
    return (v.DataType == bftString || v.DataType == bftChar) && v.NullFlag == 0 && v.Data != nullptr;
  };
  if (!is8(a) || !is8(b)) return false;
  std::string_view x = Text8(a), y = Text8(b);
  if (partial) {
    // One byte of b's size is left for the terminator. If b is "ABC" with DataSize 4, the limit is
    // 3 and "ABCDE" is cut to "ABC", which is equal; with DataSize 11 nothing is cut and the two
    // differ.
    const size_t limit = static_cast<size_t>(b.DataSize > 0 ? b.DataSize - 1 : 0);
    if (x.size() > limit) x = x.substr(0, limit);
    if (y.size() > limit) y = y.substr(0, limit);
  }
  return FastTextBytesEqual(x, y, caseInsensitive, equal);
}

bool FastTextBytesEqual(std::string_view x, std::string_view y, bool caseInsensitive, bool& equal) {
  if (x == y) {
    equal = true;
    return true;
  }
  // The bytes differ here, and outside printable ASCII only the collation can tell whether they
  // still count as equal.
  if (!IsPrintableAscii(x) || !IsPrintableAscii(y)) return false;
  equal = caseInsensitive && SameText(x, y, true);
  return true;
}

bool FastArithmetic(TKMRVariant& target, const TKMRVariant& a, const TKMRVariant& b, TKMRExprOperator op) {
  // Both operands are copied out before anything is stored, which is what lets target be one of
  // them.
  TKMRExprFastNumber x, y;
  if (!ReadFastNumber(a, x) || !ReadFastNumber(b, y)) return false;
  const TKMRBaseFieldType type = ArithmeticResultType(x.Type, y.Type);
  if (type == bftFloat) {
    const double p = x.AsDouble(), q = y.AsDouble();
    double r;
    switch (op) {
      case eoAdd: r = p + q; break;
      case eoMultiply: r = p * q; break;
      case eoDivide:
        if (q == 0) return false;
        r = p / q;
        break;
      default: return false;
    }
    // An overflow to infinity or a NaN is caught before the store, while target still holds its
    // old value.
    if (!std::isfinite(r)) return false;
    Store(target, bftFloat, 0, r);
    return true;
  }
  if (x.IsFloat || y.IsFloat) return false;
  uint64_t bits;
  switch (op) {
    // Unsigned, because signed overflow is undefined in C++; Narrow then wraps the sum to the
    // result's width.
    case eoAdd: bits = static_cast<uint64_t>(x.I) + static_cast<uint64_t>(y.I); break;
    case eoMultiply: bits = static_cast<uint64_t>(x.I) * static_cast<uint64_t>(y.I); break;
    case eoDivide: {
      // The smallest int64 divided by -1 does not fit int64, which is undefined in C++ just like
      // dividing by zero.
      if (y.I == 0 || (x.I == std::numeric_limits<int64_t>::min() && y.I == -1)) return false;
      const int64_t quotient = x.I / y.I;
      // An INTEGER quotient is refused rather than wrapped: -2147483648 / -1 gives 2147483648, one
      // above the largest int32.
      if (type == bftInteger && (quotient < std::numeric_limits<int32_t>::min() ||
                                 quotient > std::numeric_limits<int32_t>::max()))
        return false;
      bits = static_cast<uint64_t>(quotient);
      break;
    }
    default: return false;
  }
  int64_t value;
  if (!Narrow(type, bits, value)) return false;
  Store(target, type, value, 0);
  return true;
}

bool FastNegate(TKMRVariant& target, const TKMRVariant& a) {
  TKMRExprFastNumber x;
  if (!ReadFastNumber(a, x)) return false;
  if (x.IsFloat) {
    Store(target, bftFloat, 0, -x.D);
    return true;
  }
  // These two values have no positive counterpart in their width, so negating them would give the
  // same negative number back.
  if ((x.Type == bftInteger && x.I == std::numeric_limits<int32_t>::min()) ||
      (x.Type == bftLargeInt && x.I == std::numeric_limits<int64_t>::min()))
    return false;
  int64_t value;
  // Subtracting as unsigned keeps the wrap defined: 5 becomes 2^64 - 5, whose low bits read as -5
  // in each width.
  if (!Narrow(x.Type, 0 - static_cast<uint64_t>(x.I), value)) return false;
  Store(target, x.Type, value, 0);
  return true;
}

bool LikeBytes(std::string_view text, std::string_view pattern, bool useEscape, char escape, bool caseInsensitive) {
  // The comparison is chosen once, outside the matching, so a case-sensitive LIKE does no folding.
  if (caseInsensitive)
    return MatchLikeWith(text, pattern, useEscape, escape, [](char a, char b) { return Fold(a) == Fold(b); });
  return MatchLikeWith(text, pattern, useEscape, escape, [](char a, char b) { return a == b; });
}

bool FastLike(std::string_view text, std::string_view pattern, bool useEscape, char escape, bool caseInsensitive,
              bool& match) {
  if (!IsPrintableAscii(text) || !IsPrintableAscii(pattern)) return false;
  match = LikeBytes(text, pattern, useEscape, escape, caseInsensitive);
  return true;
}
