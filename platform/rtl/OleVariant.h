// OleVariant: the OLE Automation variant that the data-access framework and the engine hand each
// other: field values, parameters, locate keys (a variant array holds one value per key field) and
// the engine value's bridge (SetAsVariant / GetAsVariant). A variant holds one value of one kind
// (its VarType); arrays hold elements of one declared element kind (varVariant for mixed ones, or
// varByte for byte data) with a low bound of 0.
//
// The As... accessors read the value converting it as the run-time does: numbers between each
// other (floats to integers rounding half to even, with range checks), texts parsed and formatted
// with the settings passed (the program's pinned Spanish setting by default), booleans as 0 / -1.
// Empty reads as 0, the empty text or false; Null and arrays convert to nothing and raise
// EVariantTypeCastError "Could not convert variant of type (%s) into type (%s)", and so does a
// text that does not parse; a number out of the target's range raises EVariantOverflowError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/FormatSettings.h"

namespace rtl {

using VarTypeCode = uint16_t;

inline constexpr VarTypeCode varEmpty = 0x0000;
inline constexpr VarTypeCode varNull = 0x0001;
inline constexpr VarTypeCode varSmallint = 0x0002;
inline constexpr VarTypeCode varInteger = 0x0003;
inline constexpr VarTypeCode varSingle = 0x0004;
inline constexpr VarTypeCode varDouble = 0x0005;
inline constexpr VarTypeCode varCurrency = 0x0006;
inline constexpr VarTypeCode varDate = 0x0007;
inline constexpr VarTypeCode varOleStr = 0x0008;
inline constexpr VarTypeCode varDispatch = 0x0009;
inline constexpr VarTypeCode varError = 0x000A;
inline constexpr VarTypeCode varBoolean = 0x000B;
inline constexpr VarTypeCode varVariant = 0x000C;
inline constexpr VarTypeCode varUnknown = 0x000D;
inline constexpr VarTypeCode varShortInt = 0x0010;
inline constexpr VarTypeCode varByte = 0x0011;
inline constexpr VarTypeCode varWord = 0x0012;
inline constexpr VarTypeCode varLongWord = 0x0013;
inline constexpr VarTypeCode varInt64 = 0x0014;
inline constexpr VarTypeCode varUInt64 = 0x0015;
inline constexpr VarTypeCode varString = 0x0100;  // the run-time's 8-bit string kind
inline constexpr VarTypeCode varTypeMask = 0x0FFF;
inline constexpr VarTypeCode varArray = 0x2000;

class EVariantError : public Exception {
 public:
  using Exception::Exception;
};

class EVariantTypeCastError : public EVariantError {
 public:
  EVariantTypeCastError(VarTypeCode from, VarTypeCode to);
};

class EVariantOverflowError : public EVariantError {
 public:
  EVariantOverflowError(VarTypeCode from, VarTypeCode to);
};

// "Empty", "Null", "Smallint", "Integer", "Single", "Double", "Currency", "Date", "OleStr",
// "Boolean", "ShortInt", "Byte", "Word", "LongWord", "Int64", "UInt64", "String", ...; an array
// kind reads "Array " followed by its element kind.
std::string VarTypeAsText(VarTypeCode vt);

class OleVariant {
 public:
  OleVariant() = default;  // Empty

  static OleVariant Null();
  static OleVariant FromSmallInt(int16_t v);
  static OleVariant FromInteger(int32_t v);
  static OleVariant FromSingle(float v);
  static OleVariant FromDouble(double v);
  // The amount rounded to four decimals (ties to even); out of the currency range raises.
  static OleVariant FromCurrency(double amount);
  static OleVariant FromCurrencyScaled(int64_t tenThousandths);
  static OleVariant FromDate(TDateTime v);
  static OleVariant FromOleStr(std::u16string v);
  static OleVariant FromBoolean(bool v);
  static OleVariant FromShortInt(int8_t v);
  static OleVariant FromByte(uint8_t v);
  static OleVariant FromWord(uint16_t v);
  static OleVariant FromLongWord(uint32_t v);
  static OleVariant FromInt64(int64_t v);
  static OleVariant FromUInt64(uint64_t v);
  static OleVariant FromString(std::string v);  // 8-bit (Windows-1252) text, varString
  // varArray | varVariant holding the items, bounds 0 .. size - 1.
  static OleVariant ArrayOf(std::vector<OleVariant> items);
  // varArray | varByte holding the bytes.
  static OleVariant ByteArray(const void* data, size_t size);

  VarTypeCode VarType() const { return vt_; }
  bool IsEmpty() const { return vt_ == varEmpty; }
  bool IsNull() const { return vt_ == varNull; }
  bool IsEmptyOrNull() const { return vt_ == varEmpty || vt_ == varNull; }
  bool IsArray() const { return (vt_ & varArray) != 0; }

  // Converting readers (see the top of this file).
  int16_t AsSmallInt() const;
  int32_t AsInteger() const;
  int64_t AsInt64() const;
  int8_t AsShortInt() const;
  uint8_t AsByte() const;
  uint16_t AsWord() const;
  uint32_t AsLongWord() const;
  uint64_t AsUInt64() const;
  float AsSingle(const FormatSettings& settings = ProgramFormatSettings()) const;
  double AsDouble(const FormatSettings& settings = ProgramFormatSettings()) const;
  double AsCurrency(const FormatSettings& settings = ProgramFormatSettings()) const;  // the amount
  int64_t AsCurrencyScaled(const FormatSettings& settings = ProgramFormatSettings()) const;
  TDateTime AsDate(const FormatSettings& settings = ProgramFormatSettings()) const;
  bool AsBoolean() const;
  std::string AsString(const FormatSettings& settings = ProgramFormatSettings()) const;
  std::u16string AsOleStr(const FormatSettings& settings = ProgramFormatSettings()) const;

  // Arrays: element count, element kind (varVariant, varByte, ...) and elements; on a variant that
  // is not an array ArrayLength is 0 and the rest raise EVariantError "Variant is not an array".
  size_t ArrayLength() const { return items_.size(); }
  int ArrayLowBound() const;
  int ArrayHighBound() const;
  VarTypeCode ArrayElementType() const;
  const OleVariant& operator[](size_t index) const;  // raises "Variant array index out of bounds"
  const std::vector<OleVariant>& Items() const;
  std::vector<uint8_t> AsBytes() const;  // a varByte array's bytes

  // Same kind and same content (array elements compared in turn); no conversion.
  friend bool operator==(const OleVariant& a, const OleVariant& b);

 private:
  explicit OleVariant(VarTypeCode vt) : vt_(vt) {}
  [[noreturn]] void CastError(VarTypeCode to) const;
  // The value as a double for the numeric conversions; texts parsed with the settings.
  double NumberOf(VarTypeCode to, const FormatSettings& settings) const;
  int64_t IntegerOf(VarTypeCode to, int64_t min, int64_t max) const;

  VarTypeCode vt_ = varEmpty;
  union {
    int64_t i_ = 0;
    uint64_t u_;
    double d_;
    float f_;
    bool b_;
  };
  std::string s_;
  std::u16string w_;
  std::vector<OleVariant> items_;
};

// The value as text, Null and Empty giving the empty text.
std::string VarToStr(const OleVariant& v, const FormatSettings& settings = ProgramFormatSettings());
std::u16string VarToWideStr(const OleVariant& v, const FormatSettings& settings = ProgramFormatSettings());

}  // namespace rtl
