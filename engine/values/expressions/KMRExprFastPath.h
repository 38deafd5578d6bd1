// Fast paths of expression evaluation for the common cases of a filter over many rows: each gives
// exactly the engine value's result (KMRVariant.h, KMRVariantCompare.h) for the cases it takes and
// answers false for every other case, which the caller then computes the general way.
//
//   logicals          read in place; written in place into a node's own LOGICAL buffer, else
//                     as a borrow of constant bytes (no allocation)
//   numbers           SHORTINT, SMALLINT, INTEGER, LARGEINT and FLOAT compared by value and
//                     combined by +, -, *, / in the result type of the engine's matrix (integer
//                     results wrap in their width); NULLs, other types, a division by zero, the
//                     negation of a smallest integer and results that are not finite are left to
//                     the general way
//   8-bit texts       equality of two texts of printable ASCII characters (0x20 to 0x7E) without
//                     the collation: the collation orders every two such characters apart (ignoring
//                     case, exactly the ASCII letters of one letter are equal), so equal bytes are
//                     equal texts and different bytes different ones; LIKE over such texts likewise
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/values/expressions/KMRExprOperator.h"
#include "engine/values/variant/KMRVariant.h"

inline bool ReadLogical(const TKMRVariant& v) {
  if (v.DataType == bftLogical && v.NullFlag == 0 && v.Data != nullptr && v.DataSize == 2) {
    int16_t b;
    std::memcpy(&b, v.Data, 2);
    return b != 0;
  }
  return v.GetAsLogical();
}

// Makes v a borrowed value over size bytes of a record buffer.
inline void BorrowBytes(TKMRVariant& v, void* bytes, int32_t size, TKMRBaseFieldType type) {
  if (v.Data != nullptr && v.Borrowed == 0) v.Clear(bftUnknown);
  v.Data = bytes;
  v.DataSize = size;
  v.DataType = type;
  v.Borrowed = TKMRVariant::kBorrowed;
  v.NullFlag = 0;
}

// The stored forms of false and true, which a LOGICAL result borrows (never written through).
inline constexpr int16_t kLogicalBytes[2] = {0, -1};

// v := the LOGICAL value, without allocating: an own LOGICAL buffer is overwritten, else v borrows
// the constant bytes of the truth.
inline void SetLogical(TKMRVariant& v, bool value) {
  if (v.DataType == bftLogical && v.Data != nullptr && v.Borrowed == 0 && v.DataSize == 2) {
    std::memcpy(v.Data, &kLogicalBytes[value ? 1 : 0], 2);
    v.NullFlag = 0;
    return;
  }
  BorrowBytes(v, const_cast<int16_t*>(&kLogicalBytes[value ? 1 : 0]), 2, bftLogical);
}

template <typename T>
T FastLoad(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

template <typename T>
TKMRCompareResult FastOrder(T a, T b) {
  return a < b ? crLess : (b < a ? crGreater : crEqual);
}

// A number of the fast paths: a signed integer or a FLOAT.
struct TKMRExprFastNumber {
  TKMRBaseFieldType Type = bftUnknown;
  bool IsFloat = false;
  int64_t I = 0;
  double D = 0;

  double AsDouble() const { return IsFloat ? D : static_cast<double>(I); }
};

// A number of type over size bytes at data; false for another type or too few bytes.
inline bool ReadFastNumberBytes(TKMRBaseFieldType type, const void* data, int32_t size, TKMRExprFastNumber& n) {
  n.Type = type;
  switch (type) {
    case bftShortInt:
      if (size < 1) return false;
      n.I = FastLoad<int8_t>(data);
      return true;
    case bftSmallInt:
      if (size < 2) return false;
      n.I = FastLoad<int16_t>(data);
      return true;
    case bftInteger:
      if (size < 4) return false;
      n.I = FastLoad<int32_t>(data);
      return true;
    case bftLargeInt:
      if (size < 8) return false;
      n.I = FastLoad<int64_t>(data);
      return true;
    case bftFloat:
      if (size < 8) return false;
      n.IsFloat = true;
      n.D = FastLoad<double>(data);
      return true;
    default: return false;
  }
}

inline bool ReadFastNumber(const TKMRVariant& v, TKMRExprFastNumber& n) {
  if (v.NullFlag != 0 || v.Data == nullptr) return false;
  return ReadFastNumberBytes(v.DataType, v.Data, v.DataSize, n);
}

// The comparison of two non-NULL numbers (crEqual, crLess, crGreater); false when it is not taken.
inline bool FastCompareNumbers(const TKMRVariant& a, const TKMRVariant& b, TKMRCompareResult& result) {
  TKMRExprFastNumber x, y;
  if (!ReadFastNumber(a, x) || !ReadFastNumber(b, y)) return false;
  result = (x.IsFloat || y.IsFloat) ? FastOrder(x.AsDouble(), y.AsDouble()) : FastOrder(x.I, y.I);
  return true;
}

// Whether two non-NULL 8-bit texts are equal (over the second's length with partial); false when
// the fast path cannot tell.
bool FastTextsEqual(const TKMRVariant& a, const TKMRVariant& b, bool caseInsensitive, bool partial, bool& equal);
// The same over the texts' bytes (up to their terminating zero).
bool FastTextBytesEqual(std::string_view x, std::string_view y, bool caseInsensitive, bool& equal);

// target := a op b for op eoAdd, eoMultiply, eoDivide (target may be a itself); false when not
// taken (target unchanged).
bool FastArithmetic(TKMRVariant& target, const TKMRVariant& a, const TKMRVariant& b, TKMRExprOperator op);
// target := -a; false when not taken.
bool FastNegate(TKMRVariant& target, const TKMRVariant& a);

// LIKE over printable ASCII texts and pattern; false when not taken.
bool FastLike(std::string_view text, std::string_view pattern, bool useEscape, char escape, bool caseInsensitive,
              bool& match);
// The engine's LIKE rule over bytes, with ASCII case folding when asked (exposed for the tests).
bool LikeBytes(std::string_view text, std::string_view pattern, bool useEscape, char escape, bool caseInsensitive);
// Whether a byte / every byte is a printable ASCII character.
inline bool IsPrintableAsciiChar(char c) {
  return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
}
bool IsPrintableAscii(std::string_view text);
