/*
 * Builds, converts and compares a tagged value. The type code in vt_ decides which field holds the
 * content: i_ for signed integers and scaled currency, u_ for unsigned integers, items_ for
 * arrays, and a field of its own kind for floats, booleans and texts. Factories set code and field
 * together; the As methods switch on the code and mostly go through NumberOf or IntegerOf. A kind
 * with no rule for the target throws EVariantTypeCastError, and the range checks on numbers throw
 * EVariantOverflowError.
 */
#include "platform/rtl/OleVariant.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/DateTimeText.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/TextEncoding.h"

namespace rtl {

// The array flag is split off first, so an array of bytes reads "Array Byte".
std::string VarTypeAsText(VarTypeCode vt) {
  std::string prefix = (vt & varArray) ? "Array " : "";
  switch (vt & varTypeMask) {
    case varEmpty: return prefix + "Empty";
    case varNull: return prefix + "Null";
    case varSmallint: return prefix + "Smallint";
    case varInteger: return prefix + "Integer";
    case varSingle: return prefix + "Single";
    case varDouble: return prefix + "Double";
    case varCurrency: return prefix + "Currency";
    case varDate: return prefix + "Date";
    case varOleStr: return prefix + "OleStr";
    case varDispatch: return prefix + "Dispatch";
    case varError: return prefix + "Error";
    case varBoolean: return prefix + "Boolean";
    case varVariant: return prefix + "Variant";
    case varUnknown: return prefix + "Unknown";
    case varShortInt: return prefix + "ShortInt";
    case varByte: return prefix + "Byte";
    case varWord: return prefix + "Word";
    case varLongWord: return prefix + "LongWord";
    case varInt64: return prefix + "Int64";
    case varUInt64: return prefix + "UInt64";
    case varString: return prefix + "String";
    // A code not listed above is shown as "$" and at least four hexadecimal digits.
    default: return prefix + "$" + Format("%.4x", {vt & varTypeMask});
  }
}

EVariantTypeCastError::EVariantTypeCastError(VarTypeCode from, VarTypeCode to)
    : EVariantError(Format("Could not convert variant of type (%s) into type (%s)",
                           {VarTypeAsText(from), VarTypeAsText(to)})) {}

EVariantOverflowError::EVariantOverflowError(VarTypeCode from, VarTypeCode to)
    : EVariantError(Format("Overflow while converting variant of type (%s) into type (%s)",
                           {VarTypeAsText(from), VarTypeAsText(to)})) {}

// ---- construction -----------------------------------------------------------------------------

OleVariant OleVariant::Null() { return OleVariant(varNull); }

// The two macros differ in the field they fill. The conversions read i_ or u_ according to the
// kind, so a new kind must use the macro that matches the case labels it is added to.
#define QV_SIGNED(Name, Kind, Type)         \
  OleVariant OleVariant::Name(Type v) {     \
    OleVariant r(Kind);                     \
    r.i_ = v;                               \
    return r;                               \
  }
#define QV_UNSIGNED(Name, Kind, Type)       \
  OleVariant OleVariant::Name(Type v) {     \
    OleVariant r(Kind);                     \
    r.u_ = v;                               \
    return r;                               \
  }
QV_SIGNED(FromSmallInt, varSmallint, int16_t)
QV_SIGNED(FromInteger, varInteger, int32_t)
QV_SIGNED(FromShortInt, varShortInt, int8_t)
QV_SIGNED(FromInt64, varInt64, int64_t)
QV_SIGNED(FromCurrencyScaled, varCurrency, int64_t)
QV_UNSIGNED(FromByte, varByte, uint8_t)
QV_UNSIGNED(FromWord, varWord, uint16_t)
QV_UNSIGNED(FromLongWord, varLongWord, uint32_t)
QV_UNSIGNED(FromUInt64, varUInt64, uint64_t)
#undef QV_SIGNED
#undef QV_UNSIGNED

OleVariant OleVariant::FromSingle(float v) {
  OleVariant r(varSingle);
  r.f_ = v;
  return r;
}

OleVariant OleVariant::FromDouble(double v) {
  OleVariant r(varDouble);
  r.d_ = v;
  return r;
}

// Rounds to ten-thousandths before storing; NaN or an amount out of range raises EConvertError.
OleVariant OleVariant::FromCurrency(double amount) { return FromCurrencyScaled(FloatToCurrScaled(amount)); }

// Shares d_ with doubles, so only the type code tells a date from a number.
OleVariant OleVariant::FromDate(TDateTime v) {
  OleVariant r(varDate);
  r.d_ = v;
  return r;
}

OleVariant OleVariant::FromOleStr(std::u16string v) {
  OleVariant r(varOleStr);
  r.w_ = std::move(v);
  return r;
}

OleVariant OleVariant::FromBoolean(bool v) {
  OleVariant r(varBoolean);
  r.b_ = v;
  return r;
}

OleVariant OleVariant::FromString(std::string v) {
  OleVariant r(varString);
  r.s_ = std::move(v);
  return r;
}

OleVariant OleVariant::ArrayOf(std::vector<OleVariant> items) {
  OleVariant r(varArray | varVariant);
  r.items_ = std::move(items);
  return r;
}

// Each byte becomes a full variant element, which takes far more room than the raw data; AsBytes
// is the way back. With size 0 the data pointer is not read.
OleVariant OleVariant::ByteArray(const void* data, size_t size) {
  OleVariant r(varArray | varByte);
  r.items_.reserve(size);
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; ++i) r.items_.push_back(FromByte(p[i]));
  return r;
}

// ---- conversion -------------------------------------------------------------------------------

void OleVariant::CastError(VarTypeCode to) const { throw EVariantTypeCastError(vt_, to); }

// The target type serves only the error text. Empty counts as 0, while Null and arrays match no
// case and raise the cast error.
double OleVariant::NumberOf(VarTypeCode to, const FormatSettings& settings) const {
  switch (vt_) {
    case varEmpty: return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    // Integers beyond 2^53 may be rounded here, since a double has 53 bits of precision.
    case varInt64: return static_cast<double>(i_);
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64: return static_cast<double>(u_);
    case varSingle: return f_;
    case varDouble:
    case varDate: return d_;
    case varCurrency: return CurrScaledToFloat(i_);
    // True is -1 as a number, here and in IntegerOf.
    case varBoolean: return b_ ? -1.0 : 0.0;
    case varString:
    case varOleStr: {
      double v;
      if (!TextToFloat(vt_ == varString ? s_ : WideToAnsi(w_), v, settings.DecimalSeparator)) CastError(to);
      return v;
    }
    default: CastError(to);
  }
}

// Numeric and text kinds end in the common range check at the bottom. Empty and Boolean return
// before it, so True gives -1 for any target and AsByte turns that into 255.
int64_t OleVariant::IntegerOf(VarTypeCode to, int64_t min, int64_t max) const {
  int64_t v;
  switch (vt_) {
    case varEmpty: return 0;
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varInt64:
    case varCurrency:
      v = i_;
      if (vt_ == varCurrency) {
        // Ten-thousandths to a whole amount, ties to even.
        int64_t q = i_ / 10000, r = i_ % 10000;
        // The remainder has the sign of i_, so at most one of the two adjustments applies. 2,5 is
        // 25000, with q 2 and r 5000, and stays 2; 3,5 becomes 4 and -3,5 becomes -4.
        if (r > 5000 || (r == 5000 && (q & 1))) ++q;
        if (r < -5000 || (r == -5000 && (q & 1))) --q;
        v = q;
      }
      break;
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64:
      // Must come before the cast, which would turn a larger value negative and hide the overflow
      // from the final check.
      if (u_ > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) throw EVariantOverflowError(vt_, to);
      v = static_cast<int64_t>(u_);
      break;
    case varBoolean: return b_ ? -1 : 0;
    case varString:
    case varOleStr: {
      std::string text = vt_ == varString ? s_ : WideToAnsi(w_);
      // The integer parse comes first because it keeps all 64 bits and accepts hexadecimal. Other
      // text goes through a double, so "2,5" becomes 2, always with the program's own separator.
      if (TryStrToInt64(text, v)) break;
      double d;
      if (!TextToFloat(text, d, ProgramFormatSettings().DecimalSeparator)) CastError(to);
      d = std::nearbyint(d);
      if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) throw EVariantOverflowError(vt_, to);
      v = static_cast<int64_t>(d);
      break;
    }
    case varSingle:
    case varDouble:
    case varDate: {
      // Ties go to the even number under the default rounding mode. A date is rounded to the
      // nearest whole day, so 1.75 becomes 2.
      double d = std::nearbyint(vt_ == varSingle ? static_cast<double>(f_) : d_);
      // The negated form also catches NaN, for which every comparison is false. The upper bound is
      // excluded because 2^63 does not fit int64.
      if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) throw EVariantOverflowError(vt_, to);
      v = static_cast<int64_t>(d);
      break;
    }
    default: CastError(to);
  }
  if (v < min || v > max) throw EVariantOverflowError(vt_, to);
  return v;
}

int16_t OleVariant::AsSmallInt() const { return static_cast<int16_t>(IntegerOf(varSmallint, INT16_MIN, INT16_MAX)); }
int32_t OleVariant::AsInteger() const { return static_cast<int32_t>(IntegerOf(varInteger, INT32_MIN, INT32_MAX)); }
int64_t OleVariant::AsInt64() const { return IntegerOf(varInt64, INT64_MIN, INT64_MAX); }
int8_t OleVariant::AsShortInt() const { return static_cast<int8_t>(IntegerOf(varShortInt, INT8_MIN, INT8_MAX)); }
uint8_t OleVariant::AsByte() const { return static_cast<uint8_t>(IntegerOf(varByte, 0, UINT8_MAX)); }
uint16_t OleVariant::AsWord() const { return static_cast<uint16_t>(IntegerOf(varWord, 0, UINT16_MAX)); }
uint32_t OleVariant::AsLongWord() const { return static_cast<uint32_t>(IntegerOf(varLongWord, 0, UINT32_MAX)); }

// Unsigned kinds bypass IntegerOf, whose signed result could not carry values above INT64_MAX. For
// the other kinds a negative number is an overflow, except True, which yields all bits set.
uint64_t OleVariant::AsUInt64() const {
  if (vt_ == varByte || vt_ == varWord || vt_ == varLongWord || vt_ == varUInt64) return u_;
  return static_cast<uint64_t>(IntegerOf(varUInt64, 0, INT64_MAX));
}

float OleVariant::AsSingle(const FormatSettings& settings) const {
  if (vt_ == varSingle) return f_;
  double d = NumberOf(varSingle, settings);
  // Only finite values can overflow; infinities and NaN pass through to the float.
  if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) throw EVariantOverflowError(vt_, varSingle);
  return static_cast<float>(d);
}

double OleVariant::AsDouble(const FormatSettings& settings) const { return NumberOf(varDouble, settings); }

// A currency value returns its stored count without passing through a double.
int64_t OleVariant::AsCurrencyScaled(const FormatSettings& settings) const {
  switch (vt_) {
    case varCurrency: return i_;
    case varString:
    case varOleStr: {
      double amount;
      // Text is rounded by its decimal digits. Text beyond the currency range ends as a cast
      // error, whereas a number beyond it is an overflow.
      if (!TryStrToCurr(vt_ == varString ? s_ : WideToAnsi(w_), amount, settings)) CastError(varCurrency);
      return FloatToCurrScaled(amount);
    }
    default: {
      int64_t scaled;
      if (!TryFloatToCurrScaled(NumberOf(varCurrency, settings), scaled)) throw EVariantOverflowError(vt_, varCurrency);
      return scaled;
    }
  }
}

double OleVariant::AsCurrency(const FormatSettings& settings) const {
  return CurrScaledToFloat(AsCurrencyScaled(settings));
}

// Text is parsed as a date and time; other kinds supply the date's numeric value directly.
TDateTime OleVariant::AsDate(const FormatSettings& settings) const {
  if (vt_ == varString || vt_ == varOleStr) {
    TDateTime v;
    if (!TryStrToDateTime(vt_ == varString ? s_ : WideToAnsi(w_), v, settings)) CastError(varDate);
    return v;
  }
  return NumberOf(varDate, settings);
}

bool OleVariant::AsBoolean() const {
  switch (vt_) {
    case varBoolean: return b_;
    case varString:
    case varOleStr: {
      // Upper-casing makes the two words match in any case and leaves number text readable, since
      // the parser takes "E" as well as "e".
      std::string t = AnsiUpperCase(vt_ == varString ? s_ : WideToAnsi(w_));
      if (t == "TRUE") return true;
      if (t == "FALSE") return false;
      // Any other text counts by its number: "0" is false, "2,5" is true.
      double d;
      if (!TextToFloat(t, d, ProgramFormatSettings().DecimalSeparator)) CastError(varBoolean);
      return d != 0;
    }
    // Empty is false, and Null or an array raises the cast error.
    default: return NumberOf(varBoolean, ProgramFormatSettings()) != 0;
  }
}

std::string OleVariant::AsString(const FormatSettings& settings) const {
  switch (vt_) {
    case varEmpty: return {};
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varInt64: return std::to_string(i_);
    case varByte:
    case varWord:
    case varLongWord:
    case varUInt64: return std::to_string(u_);
    // Widening exposes the single's own rounding error: 0.1 held as a single appears as
    // "0,100000001490116" in 15 digits.
    case varSingle: return FloatToStr(static_cast<double>(f_), settings);
    case varDouble: return FloatToStr(d_, settings);
    case varCurrency: return CurrToStr(CurrScaledToFloat(i_), settings);
    case varDate: return DateTimeToStr(d_, settings);
    // AsBoolean accepts both words back.
    case varBoolean: return b_ ? "True" : "False";
    case varString: return s_;
    case varOleStr: return WideToAnsi(w_);
    default: CastError(varString);
  }
}

std::u16string OleVariant::AsOleStr(const FormatSettings& settings) const {
  // Wide text is returned as it is, without a round trip through the narrow encoding.
  if (vt_ == varOleStr) return w_;
  // Checked here so that the error names OleStr as the target; AsString would name String.
  if (vt_ == varNull || IsArray()) CastError(varOleStr);
  return AnsiToWide(AsString(settings));
}

// ---- arrays -----------------------------------------------------------------------------------

namespace {
[[noreturn]] void NotArray() { throw EVariantError("Variant is not an array"); }
}  // namespace

int OleVariant::ArrayLowBound() const {
  if (!IsArray()) NotArray();
  return 0;
}

// An empty array gives -1, so a loop from the low to the high bound does not run.
int OleVariant::ArrayHighBound() const {
  if (!IsArray()) NotArray();
  return static_cast<int>(items_.size()) - 1;
}

VarTypeCode OleVariant::ArrayElementType() const {
  if (!IsArray()) NotArray();
  return vt_ & varTypeMask;
}

// The index is unsigned, so a negative one wraps to a huge value and fails the bound check. The
// reference points into this variant's own storage.
const OleVariant& OleVariant::operator[](size_t index) const {
  if (!IsArray()) NotArray();
  if (index >= items_.size()) throw EVariantError("Variant array index out of bounds");
  return items_[index];
}

const std::vector<OleVariant>& OleVariant::Items() const {
  if (!IsArray()) NotArray();
  return items_;
}

// Each element is converted by AsByte, so an array of other kinds works too, but a number outside
// 0..255 raises the overflow error.
std::vector<uint8_t> OleVariant::AsBytes() const {
  if (!IsArray()) NotArray();
  std::vector<uint8_t> out;
  out.reserve(items_.size());
  for (const OleVariant& v : items_) out.push_back(v.AsByte());
  return out;
}

// Type codes must match exactly: an Integer 1 and an Int64 1 are not equal.
bool operator==(const OleVariant& a, const OleVariant& b) {
  if (a.vt_ != b.vt_) return false;
  switch (a.vt_ & ~varArray) {
    case varEmpty:
    case varNull: break;
    case varSingle:
      // Either test suffices: the byte comparison makes a NaN equal to the same NaN, and == makes
      // 0 equal to -0.
      if (!a.IsArray()) return std::memcmp(&a.f_, &b.f_, sizeof a.f_) == 0 || a.f_ == b.f_;
      break;
    case varDouble:
    case varDate:
      if (!a.IsArray()) return a.d_ == b.d_ || std::memcmp(&a.d_, &b.d_, sizeof a.d_) == 0;
      break;
    case varBoolean:
      if (!a.IsArray()) return a.b_ == b.b_;
      break;
    case varString:
      if (!a.IsArray()) return a.s_ == b.s_;
      break;
    case varOleStr:
      if (!a.IsArray()) return a.w_ == b.w_;
      break;
    default:
      if (!a.IsArray()) return a.i_ == b.i_;
      break;
  }
  // Arrays compare element by element through this same operator. Two Empty or two Null values
  // arrive here with no items and are equal.
  return a.items_ == b.items_;
}

// Null becomes an empty text here, where AsString alone would raise.
std::string VarToStr(const OleVariant& v, const FormatSettings& settings) {
  return v.IsNull() ? std::string() : v.AsString(settings);
}

std::u16string VarToWideStr(const OleVariant& v, const FormatSettings& settings) {
  return v.IsNull() ? std::u16string() : v.AsOleStr(settings);
}

}  // namespace rtl
