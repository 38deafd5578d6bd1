// TField: one column of a dataset as the program reads and writes it. A field's value lives in
// the dataset's record buffers in its native form (FieldType.h); the field moves it through the
// dataset's GetFieldData / SetFieldData and converts between that form and the program's kinds
// with the program's format settings ("0,5" reads as 0.5), never the process locale.
//
// Reading: Null reads as "", 0, false, an empty byte list and a Null value. A read that does not
// fit (a text that does not parse, a value outside the target's range, NaN) raises
// rtl::EConvertError. Writing: a Null value clears the field; "" written to a text field is
// Null, and "" written to any other non-BLOB field clears it as well. The setters leave the state
// check to the dataset's SetFieldData. Native buffers are zero-filled before every read and write.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/Component.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/FieldType.h"
#include "platform/rtl/BlockRecycler.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/OleVariant.h"

namespace db {

class TDataSet;

// A dataset makes and frees its fields at every open and close: their blocks are kept for the next.
class TField : public TComponent, public rtl::TRecycledObject<TField> {
 public:
  TField(TComponent* owner, TFieldType type);
  ~TField() override;

  TFieldType DataType() const { return dataType_; }
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(std::string name);
  const std::string& DisplayName() const { return displayLabel_.empty() ? fieldName_ : displayLabel_; }
  std::string DisplayLabel() const { return displayLabel_; }
  void SetDisplayLabel(std::string label) { displayLabel_ = std::move(label); }

  // Declared size: characters for texts, bytes for byte fields, 0 otherwise.
  int32_t Size() const { return size_; }
  void SetSize(int32_t size);
  int32_t DataSize() const { return NativeDataSize(dataType_, size_); }
  // The number of the field definition it is bound to (1-based); 0 for calculated fields.
  int32_t FieldNo() const { return fieldNo_; }
  TFieldKind FieldKind() const { return kind_; }
  void SetFieldKind(TFieldKind kind);
  bool Calculated() const { return kind_ == TFieldKind::fkCalculated || kind_ == TFieldKind::fkLookup; }
  bool IsBlob() const { return IsBlobFieldType(dataType_); }
  // Offset of the has-value byte in the dataset's calculated-field area (calculated fields).
  int32_t Offset() const { return offset_; }

  bool Required = false;
  bool ReadOnly = false;
  std::function<void(TField&)> OnValidate;  // before a value is stored (data fields)
  std::function<void(TField&)> OnChange;    // after a value was stored

  TDataSet* DataSet() const { return dataSet_; }
  // Adds the field to the dataset's field list (nullptr removes it); the dataset must be closed.
  void SetDataSet(TDataSet* dataSet);

  bool IsNull() const;
  // The native value into buffer (DataSize bytes); false for Null. buffer may be nullptr.
  bool GetData(void* buffer) const;
  // Stores a native value (nullptr: Null).
  void SetData(const void* buffer);

  std::string AsString() const;
  std::u16string AsWideString() const;
  int32_t AsInteger() const;
  int64_t AsLargeInt() const;
  double AsFloat() const;
  double AsCurrency() const;
  bool AsBoolean() const;
  rtl::TDateTime AsDateTime() const;
  std::vector<uint8_t> AsBytes() const;
  rtl::OleVariant Value() const;
  std::string Text() const { return AsString(); }

  void SetAsString(std::string_view value);
  void SetAsWideString(std::u16string_view value);
  void SetAsInteger(int32_t value);
  void SetAsLargeInt(int64_t value);
  void SetAsFloat(double value);
  void SetAsCurrency(double value);
  void SetAsBoolean(bool value);
  void SetAsDateTime(rtl::TDateTime value);
  void SetAsBytes(const std::vector<uint8_t>& value);
  void SetValue(const rtl::OleVariant& value);
  void Clear() { SetData(nullptr); }

  // The value a native buffer of this field's type holds (not for BLOB fields).
  rtl::OleVariant ValueFromNative(const void* native) const { return FromNative(static_cast<const uint8_t*>(native)); }

  // The native form of a value for this field (DataSize bytes, zero-filled by the caller); false
  // when the value stores as Null. Raises as the setters do for a value that does not fit.
  bool NativeFromValue(const rtl::OleVariant& value, void* native) const {
    return ToNative(value, static_cast<uint8_t*>(native));
  }

  // Called by the dataset before it stores a value of this field.
  void Validate(const void* buffer);
  // Called by the dataset after a value of this field changed.
  void Change();

 protected:
  // Final: a field ignores its siblings' insertion and removal (see IgnoreSiblingNotifications).
  void Notification(TComponent* component, TOperation operation) final;

 private:
  friend class TDataSet;
  // The native bytes of v for this field's type; false when v is Null (or "" for a non-text type).
  bool ToNative(const rtl::OleVariant& v, uint8_t* out) const;
  rtl::OleVariant FromNative(const uint8_t* in) const;
  // A plain number's native value (whole numbers of every width, or a float), read straight from
  // the record without a variant: AsInteger and AsFloat read each row's values through it. False
  // for Null (the value is then untouched) and for the other types.
  struct PlainNumber {
    int64_t Whole = 0;
    double Float = 0;
    bool IsFloat = false;
  };
  bool ReadPlainNumber(PlainNumber& number) const;
  std::string BlobContent() const;
  void SetBlobContent(std::string_view bytes);
  [[noreturn]] void AccessError(const char* typeName) const;

  TFieldType dataType_;
  std::string fieldName_;
  std::string displayLabel_;
  int32_t size_ = 0;
  int32_t fieldNo_ = 0;
  int32_t offset_ = 0;
  TFieldKind kind_ = TFieldKind::fkData;
  TDataSet* dataSet_ = nullptr;
};

}  // namespace db
