#include "engine/sql/dml/KMRDirectColumn.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/data/Field.h"

namespace {

bool IsWholeNumber(TKMRBaseFieldType type) { return type >= bftShortInt && type <= bftCardinal; }

template <typename T>
void Put(uint8_t* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

// The whole number a value of a whole type holds, read where it lies when its bytes are the
// type's own, else as the value converts it.
int64_t WholeValue(const TKMRVariant& value) {
  const auto read = [&](auto native) -> int64_t {
    if (value.DataSize != static_cast<int32_t>(sizeof native)) return value.GetAsLargeInt();
    std::memcpy(&native, value.Data, sizeof native);
    return static_cast<int64_t>(native);
  };
  switch (value.DataType) {
    case bftShortInt: return read(int8_t{});
    case bftSmallInt: return read(int16_t{});
    case bftInteger: return read(int32_t{});
    case bftLargeInt: return read(int64_t{});
    case bftByte: return read(uint8_t{});
    case bftWord: return read(uint16_t{});
    case bftCardinal: return read(uint32_t{});
    default: return value.GetAsLargeInt();
  }
}

}  // namespace

TKMRDirectColumn::TKMRDirectColumn(const db::TField& field, const TKMRCursor& cursor) {
  const int32_t visible = field.FieldNo() - 1;
  if (field.FieldKind() != db::TFieldKind::fkData || visible < 0 || visible >= cursor.VisibleFieldDefs.GetCount())
    return;
  physical_ = cursor.VisibleFieldDefs.GetItem(visible)->FieldNo;
  const TKMRFieldDef& def = *cursor.FieldDefs.GetItem(physical_);
  offset_ = def.MemoryOffset;
  memorySize_ = def.MemorySize;
  if (IsAutoincAdvancedType(def.AdvancedType)) return;
  // The field object's type and the stored type must agree on the bytes: the field's native value
  // is copied as it is into the record.
  const auto fits = [&](TKMRBaseFieldType base, int32_t size) { return def.BaseType == base && memorySize_ == size; };
  switch (field.DataType()) {
    case db::ftSmallint: if (fits(bftSmallInt, 2)) kind_ = Kind::Int16; break;
    case db::ftInteger: if (fits(bftInteger, 4)) kind_ = Kind::Int32; break;
    case db::ftLargeint: if (fits(bftLargeInt, 8)) kind_ = Kind::Int64; break;
    case db::ftWord: if (fits(bftWord, 2)) kind_ = Kind::Word; break;
    case db::ftFloat: if (fits(bftFloat, 8)) kind_ = Kind::Float; break;
    case db::ftString:
    case db::ftFixedChar:
      // The field's native buffer (its size and a terminator) is the record's field, bytes for bytes.
      if ((def.BaseType == bftString || def.BaseType == bftChar) && field.Size() > 0 &&
          field.DataSize() == memorySize_ && field.Size() < memorySize_) {
        kind_ = Kind::Text;
        textLimit_ = field.Size();
      }
      break;
    default: break;
  }
}

bool TKMRDirectColumn::IsNull(const uint8_t* record) const { return IsNullBit(physical_, record); }

bool TKMRDirectColumn::Store(const TKMRVariant& value, uint8_t* record) const {
  if (value.IsNull()) {
    // A cleared field: the NULL bit alone, the bytes behind it stay.
    if (kind_ == Kind::FieldObjectOnly) return false;
    SetNullBit(true, physical_, record);
    return true;
  }
  uint8_t* p = record + offset_;
  const auto whole = [&](int64_t low, int64_t high, int64_t& out) {
    if (!IsWholeNumber(value.DataType)) return false;
    out = WholeValue(value);
    return out >= low && out <= high;
  };
  int64_t n = 0;
  switch (kind_) {
    case Kind::FieldObjectOnly: return false;
    case Kind::Int16:
      if (!whole(std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), n)) return false;
      Put(p, static_cast<int16_t>(n));
      break;
    case Kind::Int32:
      if (!whole(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), n)) return false;
      Put(p, static_cast<int32_t>(n));
      break;
    case Kind::Int64:
      // A CARDINAL's value is whole and below 2^32: every whole type fits.
      if (!whole(std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), n)) return false;
      Put(p, n);
      break;
    case Kind::Word:
      if (!whole(0, std::numeric_limits<uint16_t>::max(), n)) return false;
      Put(p, static_cast<uint16_t>(n));
      break;
    case Kind::Float: {
      double d = 0;
      if (IsWholeNumber(value.DataType))
        d = static_cast<double>(WholeValue(value));
      else if (value.DataType == bftFloat)
        d = value.GetAsFloat();
      else
        return false;
      if (!std::isfinite(d)) return false;
      Put(p, d);
      break;
    }
    case Kind::Text: {
      if (value.DataType != bftString && value.DataType != bftChar) return false;
      // A STRING value's bytes are read where they lie (up to its first zero, as the text it
      // gives); a CHAR value is converted.
      std::string converted;
      std::string_view text;
      if (value.DataType == bftString) {
        const auto* bytes = static_cast<const char*>(value.Data);
        text = std::string_view(bytes, strnlen(bytes, static_cast<size_t>(value.DataSize)));
      } else {
        converted = value.GetAsString();
        text = converted;
      }
      if (text.empty()) {
        SetNullBit(true, physical_, record);
        return true;
      }
      const size_t kept = std::min(text.size(), static_cast<size_t>(textLimit_));
      std::memcpy(p, text.data(), kept);
      std::memset(p + kept, 0, static_cast<size_t>(memorySize_) - kept);
      break;
    }
  }
  SetNullBit(false, physical_, record);
  return true;
}
