// TKMRVariant: the engine's one value type, a typed buffer that may be NULL. Defaults and check
// limits of field definitions, SQL parameters, literals and results of expressions, keys and
// field values read from record buffers all travel in it.
//
// A value either owns its buffer (a block of EngineMemoryManager(), freed with the value, that may
// be larger than DataSize: setting a value again reuses its block when it fits) or
// borrows someone else's bytes without copying them (Borrowed = 0xFF); a borrowed buffer must
// outlive the value and is never written through: an operation that changes the value in place
// (the arithmetic) first takes an own copy.
//
// Rules the engine relies on:
// - NULL is NullFlag != 0 or Data == nullptr; a NULL value keeps its DataType.
// - Text values (CHAR, WIDECHAR, STRING, WIDESTRING) hold their zero terminator and DataSize
//   counts it; MEMO and WIDEMEMO hold none. Setting an empty text through the typed setters leaves
//   the value NULL: the engine keeps no empty strings.
// - LOGICAL holds 16 bits; the engine writes true as -1 and reads any non-zero value as true.
// - A value that has a type keeps it: the typed setters convert into the value's own type (setting
//   the text 12 into an INTEGER value stores 12); only Clear, ConvertTo, ChangeType, Assign,
//   SetData and LoadFromStream change the type.
//
// Conversions between storage types, the result-type matrix, arithmetic and comparison follow the
// engine's fixed rules (KMRVariantConvert.h, KMRVariantResultType.h, KMRVariantCompare.h).
// Errors are EKMRException: 30016 "Value is Null", 20056 "Buffer size exceeded", 30051/30052
// "Cannot cast from '%s' to '%s'", 30113/30114 "Unsupported Variant Type %s", and the codes of
// the arithmetic and comparison. A value is used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/values/variant/KMRFieldTypes.h"
#include "engine/values/variant/KMRFieldTypesDateTime.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/DateTime.h"

namespace rtl {
class OleVariant;
class TStream;
}  // namespace rtl

// Outcome of a comparison. Without raw codes, Compare maps 3 to 1, 4 to 2 and 5 to 0: NULL sorts
// before every value and equals NULL.
using TKMRCompareResult = uint8_t;
inline constexpr TKMRCompareResult crEqual = 0;
inline constexpr TKMRCompareResult crLess = 1;
inline constexpr TKMRCompareResult crGreater = 2;
inline constexpr TKMRCompareResult crFirstNull = 3;
inline constexpr TKMRCompareResult crSecondNull = 4;
inline constexpr TKMRCompareResult crBothNull = 5;

class TKMRVariant {
 public:
  static constexpr uint8_t kBorrowed = 0xFF;
  static constexpr uint8_t kNull = 255;

  TKMRBaseFieldType DataType = bftUnknown;
  int32_t DataSize = 0;
  void* Data = nullptr;
  uint8_t Borrowed = 0;
  uint8_t NullFlag = kNull;

  // A NULL value of the given type, without a buffer.
  explicit TKMRVariant(TKMRBaseFieldType dataType = bftUnknown) : DataType(dataType) {}
  TKMRVariant(const TKMRVariant&) = delete;
  TKMRVariant& operator=(const TKMRVariant&) = delete;
  virtual ~TKMRVariant();

  // Releases an owned buffer; afterwards no buffer, owned, NULL, of the given type.
  void Clear(TKMRBaseFieldType dataType);
  // NULL; the buffer and the type are kept.
  void SetNull() { NullFlag = kNull; }
  bool IsNull() const { return NullFlag != 0 || Data == nullptr; }
  // Raises 30016 "Value is Null" when NULL.
  void CheckNotNull() const;

  // Takes source's type, size, NULL flag and bytes: an own copy, or source's buffer borrowed.
  // A NULL source gives a NULL value without a buffer.
  void Assign(const TKMRVariant& source, bool copy);
  // Sets raw bytes of the given type, copied or borrowed; not NULL afterwards. An own block that
  // holds size bytes is reused.
  void SetData(const void* buffer, int32_t size, bool copy, TKMRBaseFieldType dataType);
  // Copies the DataSize bytes to dest. False when NULL or for an empty text (only the terminator);
  // a limit other than -1 below DataSize raises 20056 "Buffer size exceeded".
  bool GetData(void* dest, int32_t limit) const;
  // Characters of a text value without the terminator; -1 for NULL or a type that is no text.
  int32_t CharLength() const;

  bool IsNumeric() const;
  bool IsString() const;
  bool IsWide() const;
  bool IsBlob() const;
  bool IsDateTime() const;

  // The generic typed access behind the typed setters and getters. For CHAR and STRING native
  // points to a std::string, for WIDECHAR and WIDESTRING to a std::u16string; for every other
  // type to the native value itself (int32_t for INTEGER, TKMRStoredDateTime for DATETIME,
  // int16_t for LOGICAL, a 10-byte x87 value for EXTENDED, ...).
  void SetDataOfType(const void* native, TKMRBaseFieldType type);
  void GetDataOfType(void* native, TKMRBaseFieldType type) const;

  void SetAsShortInt(int8_t v);
  int8_t GetAsShortInt() const;
  void SetAsSmallInt(int16_t v);
  int16_t GetAsSmallInt() const;
  void SetAsInteger(int32_t v);
  int32_t GetAsInteger() const;
  void SetAsLargeInt(int64_t v);
  int64_t GetAsLargeInt() const;
  void SetAsByte(uint8_t v);
  uint8_t GetAsByte() const;
  void SetAsWord(uint16_t v);
  uint16_t GetAsWord() const;
  void SetAsCardinal(uint32_t v);
  uint32_t GetAsCardinal() const;
  void SetAsString(const std::string& v);
  std::string GetAsString() const;
  void SetAsWideString(const std::u16string& v);
  std::u16string GetAsWideString() const;
  void SetAsSingle(float v);
  float GetAsSingle() const;
  void SetAsFloat(double v);
  double GetAsFloat() const;
  void SetAsExtended(long double v);
  long double GetAsExtended() const;
  void SetAsDateDay(int32_t day);
  int32_t GetAsDateDay() const;
  void SetAsDate(rtl::TDateTime v);
  rtl::TDateTime GetAsDate() const;
  void SetAsTimeMs(int32_t ms);
  int32_t GetAsTimeMs() const;
  void SetAsTime(rtl::TDateTime v);
  rtl::TDateTime GetAsTime() const;
  void SetAsStoredDateTime(const TKMRStoredDateTime& v);
  TKMRStoredDateTime GetAsStoredDateTime() const;
  void SetAsDateTime(rtl::TDateTime v);
  rtl::TDateTime GetAsDateTime() const;
  void SetAsLogical(bool v);
  bool GetAsLogical() const;
  void SetAsCurrency(double v);
  double GetAsCurrency() const;

  // The bridge to the OLE Automation variant (Empty and Null give NULL, a NULL value Null).
  void SetAsVariant(const rtl::OleVariant& v);
  rtl::OleVariant GetAsVariant() const;

  // Changes the value's own storage type. ConvertTo raises when the value does not convert and
  // then leaves it unchanged; ChangeType makes it a NULL of the new type instead.
  void ConvertTo(TKMRBaseFieldType type);
  void ChangeType(TKMRBaseFieldType type);

  // Arithmetic in place (KMRVariantArithmetic.cpp): integer sums, products and quotients wrap
  // around; negating the smallest INTEGER or LARGEINT or a non-zero CARDINAL raises
  // "Integer overflow"; a failed division raises 30128 "Division error: %s".
  void Negate();
  void Add(const TKMRVariant& other);
  void Multiply(const TKMRVariant& other);
  void Divide(const TKMRVariant& other);

  // Compares with other by the engine's comparison (KMRVariantCompare.h). With partial a text is
  // compared only over the other value's length; raw codes keep the NULL results 3 to 5. Two
  // non-NULL numbers of the same fixed-size type, and two 8-bit texts of one type, are compared
  // inline (the inner loop of indexes).
  TKMRCompareResult Compare(const TKMRVariant& other, bool rawCodes, bool caseInsensitive, bool partial) const {
    if (DataType == other.DataType && (NullFlag | other.NullFlag) == 0 && Data != nullptr && other.Data != nullptr) {
      // INTEGER, DATE and TIME first: one test of the type, one of both sizes.
      if ((DataType == bftInteger || DataType == bftDate || DataType == bftTime) &&
          ((DataSize ^ 4) | (other.DataSize ^ 4)) == 0)
        return Order(Load<int32_t>(Data), Load<int32_t>(other.Data));
      switch (DataType) {
        case bftLargeInt:
          if (DataSize == 8 && other.DataSize == 8) return Order(Load<int64_t>(Data), Load<int64_t>(other.Data));
          break;
        case bftSmallInt:
          if (DataSize == 2 && other.DataSize == 2) return Order(Load<int16_t>(Data), Load<int16_t>(other.Data));
          break;
        case bftCardinal:
          if (DataSize == 4 && other.DataSize == 4) return Order(Load<uint32_t>(Data), Load<uint32_t>(other.Data));
          break;
        case bftString:
        case bftChar:
          if (!partial) return TextOrder(other, caseInsensitive);
          break;
        default: break;
      }
    }
    return CompareValues(other, rawCodes, caseInsensitive, partial);
  }

  // The stored form: type byte, NULL byte, and when not NULL the size (int32) and the bytes.
  // Part of the table metadata in the database file; the layout never changes.
  void SaveToStream(rtl::TStream& stream) const;
  void LoadFromStream(rtl::TStream& stream);

 private:
  template <typename T>
  void SetNative(const T& v, TKMRBaseFieldType type) {
    // Inline, the common case of SetDataOfType: an own buffer of this type and size (the native
    // type's size is the storage type's for every type but EXTENDED) is overwritten.
    if constexpr (sizeof(T) <= 8) {
      if (DataType == type && Data != nullptr && Borrowed == 0 && DataSize == static_cast<int32_t>(sizeof(T))) {
        std::memcpy(Data, &v, sizeof(T));
        NullFlag = 0;
        return;
      }
    }
    SetDataOfType(&v, type);
  }
  template <typename T>
  T GetNative(TKMRBaseFieldType type) const {
    T v{};
    GetDataOfType(&v, type);
    return v;
  }
  // Record buffers hold their fields unaligned.
  template <typename T>
  static T Load(const void* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
  }
  template <typename T>
  static TKMRCompareResult Order(T a, T b) {
    return a < b ? crLess : (b < a ? crGreater : crEqual);
  }
  // Two 8-bit texts by the collation, each up to its terminator within its size.
  TKMRCompareResult TextOrder(const TKMRVariant& other, bool caseInsensitive) const {
    const char* a = static_cast<const char*>(Data);
    const char* b = static_cast<const char*>(other.Data);
    const int r = rtl::CollateCompare(std::string_view(a, strnlen(a, static_cast<size_t>(DataSize))),
                                      std::string_view(b, strnlen(b, static_cast<size_t>(other.DataSize))),
                                      caseInsensitive);
    return r < 0 ? crLess : (r > 0 ? crGreater : crEqual);
  }
  TKMRCompareResult CompareValues(const TKMRVariant& other, bool rawCodes, bool caseInsensitive, bool partial) const;
  // Replaces the buffer by an own block of the engine memory manager (taken over), not NULL.
  void TakeBuffer(void* block, int32_t size, TKMRBaseFieldType type);
  // Whether the value's own block can take size bytes in place (and is not far larger).
  bool OwnBufferHolds(int32_t size) const;
  // A text's size bytes (its terminator included) into the own block when it holds them, else
  // into a new block with room to spare; the value becomes that text of that type.
  void SetOwnText(const void* bytes, int32_t size, TKMRBaseFieldType type);
};
