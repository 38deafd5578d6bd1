/*
 * Orders two values and answers with a result code. NULL flags are settled first; then buffers of
 * one type go straight to a switch over that type, while differing types and memos are first
 * converted to a common type and enter the same switch with their new sizes. Texts end in the
 * collation, and everything else is copied out of its buffer as a number and ordered with
 * less-than. The variant method and the sign function sit on top and fold the NULL codes into an
 * ordinary order. No state is kept between calls.
 */
#include "engine/values/variant/KMRVariantCompare.h"

#include <cstring>
#include <string_view>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryBlock.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariantConvert.h"
#include "engine/values/variant/KMRVariantResultType.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Extended.h"

namespace {

template <typename T>
T Load(const void* p, int32_t size) {
  // A negative size means unknown and skips the check; a buffer longer than the type is accepted
  // and only its first bytes are read.
  if (size >= 0 && static_cast<size_t>(size) < sizeof(T)) RaiseKMR(20056, "Buffer size exceeded");
  T v;
  // Copying instead of casting the pointer lets the value start at any address, aligned or not.
  std::memcpy(&v, p, sizeof(T));
  return v;
}

template <typename T>
TKMRCompareResult Order(T a, T b) {
  // Only less-than is used, so two values of which neither is smaller count as equal, as 0.0 and
  // -0.0 do.
  if (a < b) return crLess;
  if (b < a) return crGreater;
  return crEqual;
}

template <typename T>
TKMRCompareResult CompareAs(const void* a, const void* b, int32_t sa, int32_t sb) {
  return Order(Load<T>(a, sa), Load<T>(b, sb));
}

TKMRCompareResult FromSign(int r) { return r < 0 ? crLess : (r > 0 ? crGreater : crEqual); }

std::string_view Text8(const void* p, int32_t size, int32_t limit) {
  const char* s = static_cast<const char*>(p);
  // Without a size the text must have a terminator. With one, reading stops at the first zero byte
  // or at the size, so a full buffer needs no terminator.
  size_t n = size < 0 ? std::strlen(s) : strnlen(s, static_cast<size_t>(size));
  // The limit only shortens: "Martinez" with limit 3 becomes "Mar", while "Ma" stays whole. It
  // counts bytes here and UTF-16 units in Wide.
  if (limit >= 0 && static_cast<size_t>(limit) < n) n = static_cast<size_t>(limit);
  return {s, n};
}

// Wide texts are compared in place when aligned; otherwise through a copy.
std::u16string_view Wide(const void* p, int32_t size, int32_t limit, std::u16string& copy) {
  const auto* bytes = static_cast<const uint8_t*>(p);
  // Halving drops an odd last byte: a size of 5 allows two units.
  size_t max = size < 0 ? SIZE_MAX : static_cast<size_t>(size) / 2;
  size_t n = 0;
  for (; n < max; ++n) {
    char16_t c;
    std::memcpy(&c, bytes + 2 * n, 2);
    if (c == 0) break;
  }
  if (limit >= 0 && static_cast<size_t>(limit) < n) n = static_cast<size_t>(limit);
  // The view points either into the caller's buffer or into copy, so both must outlive it.
  if (reinterpret_cast<uintptr_t>(p) % alignof(char16_t) == 0) return {static_cast<const char16_t*>(p), n};
  copy.resize(n);
  std::memcpy(copy.data(), p, n * 2);
  return copy;
}

}  // namespace

namespace {

// The comparison of two buffers of the common type c.
TKMRCompareResult CompareAsType(const void* buf1, const void* buf2, TKMRBaseFieldType c, int32_t limit,
                                bool caseInsensitive, int32_t size1, int32_t size2) {
  switch (c) {
    case bftChar:
    case bftString:
    case bftBytes:
      return FromSign(rtl::CollateCompare(Text8(buf1, size1, limit), Text8(buf2, size2, limit), caseInsensitive));
    case bftWideChar:
    case bftWideString: {
      // Declared here and not inside Wide because the views may point into them until the
      // collation call has returned.
      std::u16string copy1, copy2;
      return FromSign(
          rtl::CollateCompare(Wide(buf1, size1, limit, copy1), Wide(buf2, size2, limit, copy2), caseInsensitive));
    }
    case bftShortInt: return CompareAs<int8_t>(buf1, buf2, size1, size2);
    case bftSmallInt: return CompareAs<int16_t>(buf1, buf2, size1, size2);
    // DATE and TIME are held as 32-bit numbers, a day and a count of milliseconds, so they order
    // like INTEGER.
    case bftInteger:
    case bftDate:
    case bftTime: return CompareAs<int32_t>(buf1, buf2, size1, size2);
    case bftLargeInt: return CompareAs<int64_t>(buf1, buf2, size1, size2);
    case bftByte: return CompareAs<uint8_t>(buf1, buf2, size1, size2);
    case bftWord: return CompareAs<uint16_t>(buf1, buf2, size1, size2);
    case bftCardinal: return CompareAs<uint32_t>(buf1, buf2, size1, size2);
    case bftSingle: return CompareAs<float>(buf1, buf2, size1, size2);
    case bftFloat:
    case bftCurrency: return CompareAs<double>(buf1, buf2, size1, size2);
    // The stored form has its own length, kExtendedSize, which need not be the size of a C++ type;
    // hence the separate size check and loader in place of Load.
    case bftExtended: {
      if ((size1 >= 0 && size1 < rtl::kExtendedSize) || (size2 >= 0 && size2 < rtl::kExtendedSize))
        RaiseKMR(20056, "Buffer size exceeded");
      return Order(rtl::LoadExtended(buf1), rtl::LoadExtended(buf2));
    }
    case bftDateTime: {
      auto a = Load<TKMRStoredDateTime>(buf1, size1);
      auto b = Load<TKMRStoredDateTime>(buf2, size2);
      // The time counts only within one day: day 100 at 5 ms is less than day 100 at 7 ms, but any
      // time on day 99 comes before both.
      if (a.Date != b.Date) return Order(a.Date, b.Date);
      return Order(a.Time, b.Time);
    }
    // Both sides are reduced to zero or nonzero first, so a stored 1 and a stored -1 are equal.
    case bftLogical: return Order(Load<int16_t>(buf1, size1) != 0, Load<int16_t>(buf2, size2) != 0);
    default: RaiseKMR(30047, "Unknown DataType: '%s'", {BaseTypeName(c)});
  }
}

// Two types that differ (or two memos): both buffers are brought to the common comparison type.
TKMRCompareResult CompareConverted(const void* buf1, const void* buf2, TKMRBaseFieldType type1,
                                   TKMRBaseFieldType type2, int32_t limit, bool caseInsensitive, int32_t size1,
                                   int32_t size2) {
  const TKMRBaseFieldType c = GetResultBaseType(type1, type2, rtmCompare);
  if (c == bftUnknown)
    RaiseKMR(30044, "Cannot compare Incompatible DataTypes: '%s' and '%s'", {BaseTypeName(type1), BaseTypeName(type2)});
  // These blocks own the converted bytes that buf1 and buf2 may point to below, so they must live
  // until the comparison returns.
  TKMRMemoryBlock converted1, converted2;
  if (type1 != c) {
    // size1 goes in as the source length and comes back as the converted length. CompareAsType
    // needs the new one: a SMALLINT of 2 bytes brought to LARGEINT must be checked as 8.
    converted1 = ConvertBuffer(buf1, size1, type1, c, size1);
    buf1 = converted1.Get();
  }
  if (type2 != c) {
    converted2 = ConvertBuffer(buf2, size2, type2, c, size2);
    buf2 = converted2.Get();
  }
  // CompareBuffers has already refused missing sources; this test covers the pointers taken from
  // the converted blocks.
  if (buf1 == nullptr || buf2 == nullptr) RaiseKMR(30140, "Value is Null");
  return CompareAsType(buf1, buf2, c, limit, caseInsensitive, size1, size2);
}

}  // namespace

TKMRCompareResult CompareBuffers(const void* buf1, const void* buf2, TKMRBaseFieldType type1,
                                 TKMRBaseFieldType type2, bool null1, bool null2, int32_t limit,
                                 bool caseInsensitive, uint32_t /*locale*/, int32_t size1, int32_t size2) {
  // Decided before the buffers are looked at, so a NULL side may come with a null pointer.
  if (null1 || null2) return null1 && null2 ? crBothNull : (null1 ? crFirstNull : crSecondNull);
  if (buf1 == nullptr || buf2 == nullptr) RaiseKMR(30140, "Value is Null");
  // Memos take the converting path even when both types agree, because CompareAsType has no case
  // for them and would raise 30047.
  if (type1 != type2 || type1 == bftMemo || type1 == bftWideMemo)
    return CompareConverted(buf1, buf2, type1, type2, limit, caseInsensitive, size1, size2);
  return CompareAsType(buf1, buf2, type1, limit, caseInsensitive, size1, size2);
}

int CompareBuffersSign(const void* buf1, const void* buf2, TKMRBaseFieldType type1, TKMRBaseFieldType type2,
                       bool null1, bool null2, int32_t limit, bool caseInsensitive, uint32_t locale, int32_t size1,
                       int32_t size2) {
  // NULL sorts before every value and two NULLs are equal, the same order CompareValues gives
  // without rawCodes.
  switch (CompareBuffers(buf1, buf2, type1, type2, null1, null2, limit, caseInsensitive, locale, size1, size2)) {
    case crLess:
    case crFirstNull: return -1;
    case crGreater:
    case crSecondNull: return 1;
    default: return 0;
  }
}

TKMRCompareResult TKMRVariant::CompareValues(const TKMRVariant& other, bool rawCodes, bool caseInsensitive,
                                             bool partial) const {
  // Two 8-bit texts of one type: straight to the collation (keys of text indexes).
  if (DataType == other.DataType && (DataType == bftString || DataType == bftChar) && !IsNull() && !other.IsNull()) {
    // The length of the other value is the limit for both sides, so a partial key matches:
    // "Garcia" against "Gar" compares "Gar" with "Gar" and is equal. The result depends on which
    // side is the partial one.
    const int32_t limit = partial ? other.CharLength() : -1;
    return FromSign(rtl::CollateCompare(Text8(Data, DataSize, limit), Text8(other.Data, other.DataSize, limit),
                                        caseInsensitive));
  }
  const int32_t limit = partial ? other.CharLength() : -1;
  TKMRCompareResult r = CompareBuffers(Data, other.Data, DataType, other.DataType, IsNull(), other.IsNull(), limit,
                                       caseInsensitive, kLocaleUserDefault, DataSize, other.DataSize);
  // With rawCodes the caller can still tell which side was NULL; otherwise the three NULL codes
  // are folded below.
  if (rawCodes) return r;
  switch (r) {
    case crFirstNull: return crLess;
    case crSecondNull: return crGreater;
    case crBothNull: return crEqual;
    default: return r;
  }
}
