/*
 * Converts a value buffer from one storage type to another and returns a newly allocated block
 * with its byte count. ConvertBuffer calls Convert, which refuses targets without rules, reads the
 * source into a wide working form (64-bit integer, long double, text or day and time) and hands it
 * to the rule function for that source. The rule picks the target and builds the block through the
 * shared writers. Two error codes leave here: 30052 when no rule joins the types, 30051 when a
 * rule exists but the value does not pass it. The source pointer is not tested for null, so
 * callers must settle NULL values first.
 */
#include "engine/values/variant/KMRVariantConvert.h"

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRFieldTypesDateTime.h"
#include "engine/values/variant/KMRFieldTypesISODate.h"
#include "platform/rtl/DateTimeText.h"
#include "platform/rtl/Extended.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TextEncoding.h"

// The caller picks the code; the text is the same for a missing rule and for a value that failed.
void RaiseCannotCast(int32_t nativeError, TKMRBaseFieldType fromType, TKMRBaseFieldType toType) {
  RaiseKMR(nativeError, "Cannot cast from '%s' to '%s'", {BaseTypeName(fromType), BaseTypeName(toType)});
}

namespace {

// A range test on the enumerators: the integer types must stay contiguous from bftShortInt to
// bftCardinal, and the floats below from bftSingle to bftExtended. A type inserted between them
// would be taken for one of the group.
constexpr bool IsIntegerType(TKMRBaseFieldType t) { return t >= bftShortInt && t <= bftCardinal; }
constexpr bool IsFloatType(TKMRBaseFieldType t) { return t >= bftSingle && t <= bftExtended; }
constexpr bool IsText8(TKMRBaseFieldType t) { return t == bftChar || t == bftString; }

// ---- Reading the source ----------------------------------------------------------------------

std::string_view ReadText8(const void* src, int32_t size) {
  const char* p = static_cast<const char*>(src);
  // The text ends at its first zero byte, or at the size if none comes earlier.
  size_t n = size < 0 ? std::strlen(p) : strnlen(p, static_cast<size_t>(size));
  return {p, n};
}

std::string_view ReadMemo8(const void* src, int32_t size) {
  const char* p = static_cast<const char*>(src);
  // A memo's size is its length, so zero bytes inside it stay part of the text; a terminator is
  // looked for only when the size is unknown.
  return {p, size < 0 ? std::strlen(p) : static_cast<size_t>(size)};
}

// Wide text up to its zero character (within the size when known); wide memos over their size.
std::u16string ReadWide(const void* src, int32_t size, bool terminated) {
  const auto* p = static_cast<const uint8_t*>(src);
  std::u16string s;
  // Counted in 16-bit units, so an odd last byte is ignored.
  size_t limit = size < 0 ? SIZE_MAX : static_cast<size_t>(size) / 2;
  for (size_t i = 0; i < limit; ++i) {
    char16_t c;
    std::memcpy(&c, p + 2 * i, 2);
    // With units A, 0, B and a size of 6, a terminated text gives "A" and a memo gives all three.
    // When the size is unknown the zero is the only possible end, also for a memo.
    if (c == 0 && (terminated || size < 0)) break;
    s.push_back(c);
  }
  return s;
}

// Any platform error inside a rule becomes 30051; this one stands for a value out of range.
[[noreturn]] void RaiseOutOfRange() { throw rtl::EConvertError("Value out of range"); }

template <typename T>
T ReadFixed(const void* src, int32_t size) {
  // A short buffer is reported as a conversion failure and so reaches the caller as 30051, unlike
  // the 20056 of the comparison code.
  if (size >= 0 && static_cast<size_t>(size) < sizeof(T)) RaiseOutOfRange();
  T v;
  std::memcpy(&v, src, sizeof(T));
  return v;
}

long double ReadExtended(const void* src, int32_t size) {
  // Checked against the stored length, since sizeof(long double) can differ from it.
  if (size >= 0 && size < rtl::kExtendedSize) RaiseOutOfRange();
  return rtl::LoadExtended(src);
}

// Each type is read at its own width and sign and then widened, so a CARDINAL of 4294967295 stays
// positive. The type must be one of the integer types, as the default reads four unsigned bytes.
int64_t ReadInteger(const void* src, int32_t size, TKMRBaseFieldType t) {
  switch (t) {
    case bftShortInt: return ReadFixed<int8_t>(src, size);
    case bftSmallInt: return ReadFixed<int16_t>(src, size);
    case bftInteger: return ReadFixed<int32_t>(src, size);
    case bftLargeInt: return ReadFixed<int64_t>(src, size);
    case bftByte: return ReadFixed<uint8_t>(src, size);
    case bftWord: return ReadFixed<uint16_t>(src, size);
    default: return ReadFixed<uint32_t>(src, size);  // CARDINAL
  }
}

long double ReadFloat(const void* src, int32_t size, TKMRBaseFieldType t) {
  switch (t) {
    case bftSingle: return ReadFixed<float>(src, size);
    case bftFloat: return ReadFixed<double>(src, size);
    default: return ReadExtended(src, size);
  }
}

// A float truncated toward zero to 64 bits; not a number or outside the range fails.
int64_t TruncToInt64(long double x) {
  long double t = std::trunc(x);
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
  // upper bound is exclusive because 2^63 itself does not fit, while -2^63 does. Without the test
  // the cast would be undefined.
  if (!(t >= -9223372036854775808.0L && t < 9223372036854775808.0L)) RaiseOutOfRange();
  return static_cast<int64_t>(t);
}

// ---- Writing the result ----------------------------------------------------------------------

TKMRMemoryBlock Bytes(const void* bytes, int32_t n, int32_t& outSize) {
  TKMRMemoryBlock block(n);
  std::memcpy(block.Get(), bytes, static_cast<size_t>(n));
  // Set only after the block has been filled, so a failed conversion leaves the caller's size as
  // it was.
  outSize = n;
  return block;
}

template <typename T>
TKMRMemoryBlock Fixed(T v, int32_t& outSize) {
  return Bytes(&v, sizeof(T), outSize);
}

TKMRMemoryBlock Text8Out(std::string_view s, int32_t& outSize) {
  // The reported size includes the terminator: "ab" gives a block and an outSize of 3.
  auto n = static_cast<int32_t>(s.size());
  TKMRMemoryBlock block(static_cast<int64_t>(n) + 1);
  std::memcpy(block.Get(), s.data(), s.size());
  block.Bytes()[n] = 0;
  outSize = n + 1;
  return block;
}

TKMRMemoryBlock WideOut(std::u16string_view s, int32_t& outSize) {
  // Counted in bytes with a two-byte terminator: two characters give 6.
  int64_t bytes = (static_cast<int64_t>(s.size()) + 1) * 2;
  TKMRMemoryBlock block(bytes);
  std::memcpy(block.Get(), s.data(), s.size() * 2);
  std::memset(block.Bytes() + s.size() * 2, 0, 2);
  outSize = static_cast<int32_t>(bytes);
  return block;
}

// Text in the form the target text type (or BLOB) holds.
TKMRMemoryBlock TextOut(std::string_view s, TKMRBaseFieldType to, int32_t& outSize) {
  // The source text is 8-bit here, so wide targets are widened and the others copied.
  if (IsWideBaseType(to)) return WideOut(rtl::AnsiToWide(s), outSize);
  return Text8Out(s, outSize);
}

TKMRMemoryBlock IntegerOut(int64_t v, TKMRBaseFieldType to, int32_t& outSize) {
  // Narrowing keeps the low bits and raises no error: 300 becomes 44 as BYTE, 200 becomes -56 as
  // SHORTINT and -1 becomes 4294967295 as CARDINAL. Going through unsigned makes the cut explicit.
  const auto u = static_cast<uint64_t>(v);
  switch (to) {
    case bftShortInt: return Fixed(static_cast<int8_t>(static_cast<uint8_t>(u)), outSize);
    case bftSmallInt: return Fixed(static_cast<int16_t>(static_cast<uint16_t>(u)), outSize);
    case bftInteger: return Fixed(static_cast<int32_t>(static_cast<uint32_t>(u)), outSize);
    case bftLargeInt: return Fixed(v, outSize);
    case bftByte: return Fixed(static_cast<uint8_t>(u), outSize);
    case bftWord: return Fixed(static_cast<uint16_t>(u), outSize);
    default: return Fixed(static_cast<uint32_t>(u), outSize);  // CARDINAL
  }
}

// A float rounded to the target's precision (CURRENCY is a binary64 amount). A finite value that
// does not fit a narrower type fails instead of becoming an infinity.
TKMRMemoryBlock FloatOut(long double x, TKMRBaseFieldType to, int32_t& outSize) {
  switch (to) {
    case bftSingle: {
      auto f = static_cast<float>(x);
      // 1e39 is finite but too large for SINGLE and fails; a source that is already infinite
      // passes through as infinity.
      if (std::isinf(f) && std::isfinite(x)) RaiseOutOfRange();
      return Fixed(f, outSize);
    }
    case bftExtended: {
      // Built in a byte array because the stored form is not the memory layout of long double.
      uint8_t bytes[rtl::kExtendedSize];
      rtl::StoreExtended(bytes, x);
      return Bytes(bytes, rtl::kExtendedSize, outSize);
    }
    default: {  // FLOAT, CURRENCY
      auto d = static_cast<double>(x);
      if (std::isinf(d) && std::isfinite(x)) RaiseOutOfRange();
      return Fixed(d, outSize);
    }
  }
}

// True is written as -1, all bits set; readers of LOGICAL test for nonzero and not for a
// particular value.
TKMRMemoryBlock LogicalOut(bool b, int32_t& outSize) { return Fixed<int16_t>(b ? -1 : 0, outSize); }

TKMRMemoryBlock DateTimeOut(int32_t day, int32_t ms, int32_t& outSize) {
  return Fixed(TKMRStoredDateTime{day, ms}, outSize);
}

// Keeps the low 32 bits without a range check: 4294967301 becomes 5.
int32_t Low32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// ---- Rules by source -------------------------------------------------------------------------

enum class TextKind { Text8, Wide, Memo, WideMemo };

// From any text type. `text` is the 8-bit text to parse (narrowed for the wide kinds).
TKMRMemoryBlock FromText(TextKind kind, std::string_view text, const std::u16string* wide,
                         TKMRBaseFieldType from, TKMRBaseFieldType to, int32_t& outSize) {
  // ISO dates and times are tried only for CHAR and STRING sources; wide texts and memos go
  // directly to the platform parsers.
  const bool isoForms = kind == TextKind::Text8;
  // Memos are parsed for LARGEINT with the same StrToInt as the narrower integers; the other texts
  // use StrToInt64.
  const bool parse64 = kind == TextKind::Text8 || kind == TextKind::Wide;
  switch (to) {
    case bftChar:
    case bftString:
      return Text8Out(text, outSize);
    case bftWideChar:
    case bftWideString:
      // The original wide text is written when there is one, so characters lost in the narrowed
      // copy survive here.
      return wide ? WideOut(*wide, outSize) : WideOut(rtl::AnsiToWide(text), outSize);
    case bftShortInt:
    case bftSmallInt:
    case bftInteger:
    case bftByte:
    case bftWord:
    case bftCardinal:
      // The number is parsed first and then cut to the target's width, so "300" to BYTE gives 44,
      // while text that is no number fails.
      return IntegerOut(rtl::StrToInt(text), to, outSize);
    case bftLargeInt:
      return IntegerOut(parse64 ? rtl::StrToInt64(text) : rtl::StrToInt(text), to, outSize);
    case bftSingle:
    case bftFloat:
      // The decimal separator is a point whatever the locale.
      return FloatOut(rtl::StrToFloat(text, '.'), to, outSize);
    case bftExtended:
      return FloatOut(rtl::StrToExtended(text, '.'), to, outSize);
    case bftCurrency:
      return Fixed(rtl::StrToCurr(text), outSize);
    case bftDate: {
      rtl::TDateTime v;
      // The order matters: ISO with a time, then a plain ISO date, and only then the platform
      // form, whose exception becomes the 30051. The Try functions answer false instead of
      // throwing, so each can hand on to the next.
      if (!(isoForms && (TryParseISODateTime(text, v) || TryParseISODate(text, v)))) v = rtl::StrToDate(text);
      // Only the day is stored, even when the text also carried a time.
      return Fixed(DateTimeToDate(v), outSize);
    }
    case bftTime: {
      rtl::TDateTime v;
      if (!(isoForms && TryParseISOTime(text, v))) v = rtl::StrToTime(text);
      return Fixed(DateTimeToTime(v), outSize);
    }
    case bftDateTime: {
      rtl::TDateTime v;
      // Same order as for DATE, but the time part is kept in the stored value.
      if (!(isoForms && (TryParseISODateTime(text, v) || TryParseISODate(text, v)))) v = rtl::StrToDateTime(text);
      TKMRStoredDateTime st;
      DateTimeToStoredDateTime(v, st);
      return Fixed(st, outSize);
    }
    case bftLogical: {
      std::string upper(text);
      // Only the letters a to z are raised, so the result does not depend on a locale.
      for (auto& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      // Any other text, the empty one included, is false and not an error: "yes" gives 0.
      return LogicalOut(upper == "1" || upper == "TRUE", outSize);
    }
    case bftBlob:
      // The text with its terminator, wide texts as UTF-16.
      return wide ? WideOut(*wide, outSize) : Text8Out(text, outSize);
    default:
      RaiseCannotCast(30052, from, to);
  }
}

TKMRMemoryBlock FromInteger(int64_t v, TKMRBaseFieldType from, TKMRBaseFieldType to, int32_t& outSize) {
  if (IsStringBaseType(to)) return TextOut(std::to_string(v), to, outSize);
  if (IsIntegerType(to)) return IntegerOut(v, to, outSize);
  if (IsFloatType(to) || to == bftCurrency) {
    // The exact value rounded once to the target's precision.
    if (to == bftSingle) return Fixed(static_cast<float>(v), outSize);
    if (to == bftExtended) return FloatOut(static_cast<long double>(v), to, outSize);
    return Fixed(static_cast<double>(v), outSize);
  }
  switch (to) {
    // The number is taken as it stands, as a day for DATE and as milliseconds for TIME.
    case bftDate:
    case bftTime: return Fixed(Low32(v), outSize);
    // The integer is the day and the time is zero.
    case bftDateTime: return DateTimeOut(Low32(v), 0, outSize);
    case bftLogical: return LogicalOut(v != 0, outSize);
    default: RaiseCannotCast(30052, from, to);
  }
}

TKMRMemoryBlock FromFloat(long double x, TKMRBaseFieldType from, TKMRBaseFieldType to, int32_t& outSize) {
  if (IsStringBaseType(to)) return TextOut(rtl::ExtendedToStr(x), to, outSize);
  // The fraction is cut, not rounded, and the integer rules then narrow the rest: 3.9 gives 3 and
  // 300.5 to BYTE gives 44.
  if (IsIntegerType(to)) return IntegerOut(TruncToInt64(x), to, outSize);
  if (IsFloatType(to) || to == bftCurrency) return FloatOut(x, to, outSize);
  switch (to) {
    case bftDate: return Fixed(Low32(TruncToInt64(x)), outSize);
    // The whole part counts milliseconds and is reduced to one day: 86400001.5 gives 1.
    case bftTime: return Fixed(Low32(TruncToInt64(x) % MSecsPerDay), outSize);
    // The whole part is the day and the fraction a share of a day: 2.75 gives day 2 and 64800000
    // ms, which is 18:00.
    case bftDateTime: {
      int64_t day = TruncToInt64(x);
      long double ms = (x - std::trunc(x)) * MSecsPerDay;
      return DateTimeOut(Low32(day), Low32(TruncToInt64(ms)), outSize);
    }
    case bftLogical: return LogicalOut(x != 0, outSize);
    default: RaiseCannotCast(30052, from, to);
  }
}

TKMRMemoryBlock FromDate(int32_t d, TKMRBaseFieldType from, TKMRBaseFieldType to, int32_t& outSize) {
  // NullDateDay stands for an empty date: it becomes an empty text and, below, a false LOGICAL.
  // The numeric targets pass it on as a plain number.
  if (IsStringBaseType(to))
    return TextOut(d == NullDateDay ? std::string() : rtl::DateToStr(DateToDateTime(d)), to, outSize);
  if (IsIntegerType(to)) return IntegerOut(d, to, outSize);
  if (IsFloatType(to) || to == bftCurrency) return FloatOut(d, to, outSize);
  switch (to) {
    case bftDate: return Fixed(d, outSize);
    case bftTime: return Fixed(d % MSecsPerDay, outSize);
    case bftDateTime: return DateTimeOut(d, 0, outSize);
    case bftLogical: return LogicalOut(d != NullDateDay, outSize);
    default: RaiseCannotCast(30052, from, to);
  }
}

TKMRMemoryBlock FromTime(int32_t m, TKMRBaseFieldType from, TKMRBaseFieldType to, int32_t& outSize) {
  // Zero plays the part of an empty time, so midnight becomes an empty text and a false LOGICAL.
  if (IsStringBaseType(to))
    return TextOut(m == 0 ? std::string() : rtl::TimeToStr(TimeToDateTime(m)), to, outSize);
  if (IsIntegerType(to)) return IntegerOut(m, to, outSize);
  if (IsFloatType(to) || to == bftCurrency) return FloatOut(m, to, outSize);
  switch (to) {
    case bftDate:
    case bftTime: return Fixed(m, outSize);
    // The day is marked empty and not set to a real one, which lets FromDateTime recognise a value
    // that is only a time.
    case bftDateTime: return DateTimeOut(NullDateDay, m, outSize);
    case bftLogical: return LogicalOut(m != 0, outSize);
    default: RaiseCannotCast(30052, from, to);
  }
}

TKMRMemoryBlock FromDateTime(const TKMRStoredDateTime& v, TKMRBaseFieldType from, TKMRBaseFieldType to,
                             int32_t& outSize) {
  // Empty needs both parts: a time without a day still gives text and a true LOGICAL.
  const bool empty = v.Date == NullDateDay && v.Time == 0;
  if (IsStringBaseType(to))
    return TextOut(empty ? std::string() : rtl::DateTimeToStr(StoredDateTimeToDateTime(v)), to, outSize);
  // Only the day goes into an integer; the time is dropped.
  if (IsIntegerType(to)) return IntegerOut(v.Date, to, outSize);
  if (IsFloatType(to) || to == bftCurrency) {
    // The day plus the time as a share of it: day 10 at 21600000 ms gives 10.25. An empty day is
    // left out, so the same time alone gives 0.25 and not a number shifted by the marker.
    long double sum = 0;
    if (v.Date != NullDateDay) sum += v.Date;
    if (v.Time != 0) sum += static_cast<long double>(v.Time) / MSecsPerDay;
    // CURRENCY is rounded to its own scale because the share of a day is rarely an exact amount.
    if (to == bftCurrency) return Fixed(rtl::RoundToCurrency(static_cast<double>(sum)), outSize);
    return FloatOut(sum, to, outSize);
  }
  switch (to) {
    case bftDate: return Fixed(v.Date, outSize);
    case bftTime: return Fixed(v.Time, outSize);
    case bftDateTime: return Fixed(v, outSize);
    case bftLogical: return LogicalOut(!empty, outSize);
    default: RaiseCannotCast(30052, from, to);
  }
}

TKMRMemoryBlock FromLogical(int16_t raw, TKMRBaseFieldType from, TKMRBaseFieldType to, int32_t& outSize) {
  const bool b = raw != 0;
  if (IsStringBaseType(to)) return TextOut(b ? "True" : "False", to, outSize);
  // Numbers get 1 for true and not the stored -1, so an unsigned target does not turn into its
  // largest value.
  if (IsIntegerType(to)) return IntegerOut(b ? 1 : 0, to, outSize);
  if (IsFloatType(to)) return FloatOut(b ? 1.0L : 0.0L, to, outSize);
  // Copied unchanged: a source that holds 1 for true keeps it and is not rewritten to -1.
  if (to == bftLogical) return Fixed(raw, outSize);
  // Dates, times and CURRENCY have no rule from LOGICAL and end here.
  RaiseCannotCast(30052, from, to);
}

TKMRMemoryBlock FromCurrency(double c, TKMRBaseFieldType from, TKMRBaseFieldType to, int32_t& outSize) {
  if (IsStringBaseType(to)) return TextOut(rtl::CurrToStr(c), to, outSize);
  // Cut toward zero: 10.75 gives 10 and -10.75 gives -10.
  if (IsIntegerType(to)) return IntegerOut(TruncToInt64(c), to, outSize);
  if (IsFloatType(to) || to == bftCurrency) return FloatOut(c, to, outSize);
  if (to == bftLogical) return LogicalOut(c != 0, outSize);
  // An amount is never read as a day or a time, unlike the plain floats.
  RaiseCannotCast(30052, from, to);
}

TKMRMemoryBlock Convert(const void* src, int32_t size, TKMRBaseFieldType from, TKMRBaseFieldType to,
                        int32_t& outSize) {
  // Nothing converts to a memo; BLOB, BYTES and VARBYTES have no rules at all.
  if (to == bftMemo || to == bftWideMemo || to == bftBytes || to == bftVarBytes || to == bftUnknown ||
      to > bftLast)
    RaiseCannotCast(30052, from, to);
  // The target has been checked, so the source type now decides how the bytes are read and which
  // rule function takes over. The binary types have no case and reach the default.
  switch (from) {
    case bftChar:
    case bftString:
      return FromText(TextKind::Text8, ReadText8(src, size), nullptr, from, to, outSize);
    case bftMemo:
      return FromText(TextKind::Memo, ReadMemo8(src, size), nullptr, from, to, outSize);
    case bftWideChar:
    case bftWideString:
    case bftWideMemo: {
      const bool memo = from == bftWideMemo;
      // Wide memos are read over their full size, zero characters included; other wide texts end
      // at the first zero.
      std::u16string wide = ReadWide(src, size, !memo);
      // The narrowed copy serves parsing and 8-bit targets; the wide original goes along for wide
      // targets and BLOB.
      std::string narrow = rtl::WideToAnsi(wide);
      return FromText(memo ? TextKind::WideMemo : TextKind::Wide, narrow, &wide, from, to, outSize);
    }
    case bftShortInt:
    case bftSmallInt:
    case bftInteger:
    case bftLargeInt:
    case bftByte:
    case bftWord:
    case bftCardinal:
      return FromInteger(ReadInteger(src, size, from), from, to, outSize);
    case bftSingle:
    case bftFloat:
    case bftExtended:
      return FromFloat(ReadFloat(src, size, from), from, to, outSize);
    case bftDate: return FromDate(ReadFixed<int32_t>(src, size), from, to, outSize);
    case bftTime: return FromTime(ReadFixed<int32_t>(src, size), from, to, outSize);
    case bftDateTime: return FromDateTime(ReadFixed<TKMRStoredDateTime>(src, size), from, to, outSize);
    case bftLogical: return FromLogical(ReadFixed<int16_t>(src, size), from, to, outSize);
    case bftCurrency: return FromCurrency(ReadFixed<double>(src, size), from, to, outSize);
    default: RaiseCannotCast(30052, from, to);
  }
}

}  // namespace

TKMRMemoryBlock ConvertBuffer(const void* source, int32_t sourceSize, TKMRBaseFieldType fromType,
                              TKMRBaseFieldType toType, int32_t& outSize) {
  try {
    // sourceSize is a copy, so a caller may pass one variable as both source size and outSize, as
    // the comparison code does.
    return Convert(source, sourceSize, fromType, toType, outSize);
  } catch (const EKMRException&) {
    // Passed on untouched so that a 30052 raised by a rule keeps its code and is not replaced by
    // the 30051 below.
    throw;
  } catch (const rtl::Exception&) {
    // Parser failures and values out of range meet here; their own message is dropped and the two
    // type names are reported instead.
    RaiseCannotCast(30051, fromType, toType);
  }
}

TKMRMemoryBlock ConvertBuffer(const void* source, int32_t sourceSize, TKMRBaseFieldType fromType,
                              TKMRBaseFieldType toType) {
  // For callers that do not need the length; it is computed all the same and discarded.
  int32_t outSize = 0;
  return ConvertBuffer(source, sourceSize, fromType, toType, outSize);
}
