// TParam / TParams: the parameters of an SQL text. A parameter has a name, a data type (set by
// the As... setters, or by hand), a value and Bound (set when a value was assigned). ParamByName
// raises "Parameter '%s' not found"; names compare without regard to ASCII case.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/FieldType.h"
#include "platform/data/NamedList.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/OleVariant.h"

namespace db {

class TField;

enum class TParamType : uint8_t { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };

class TParam {
 public:
  std::string Name;
  TFieldType DataType = ftUnknown;
  TParamType ParamType = TParamType::ptUnknown;
  bool Bound = false;

  const rtl::OleVariant& Value() const { return value_; }
  void SetValue(const rtl::OleVariant& value);  // keeps DataType; Bound := true
  bool IsNull() const { return value_.IsEmptyOrNull(); }
  void Clear();  // Null, not bound

  std::string AsString() const { return rtl::VarToStr(value_); }
  int32_t AsInteger() const { return IsNull() ? 0 : value_.AsInteger(); }
  int64_t AsLargeInt() const { return IsNull() ? 0 : value_.AsInt64(); }
  double AsFloat() const { return IsNull() ? 0 : value_.AsDouble(); }
  bool AsBoolean() const { return IsNull() ? false : value_.AsBoolean(); }
  rtl::TDateTime AsDateTime() const { return IsNull() ? 0 : value_.AsDate(); }

  void SetAsString(std::string_view v);
  void SetAsInteger(int32_t v);
  void SetAsLargeInt(int64_t v);
  void SetAsFloat(double v);
  void SetAsCurrency(double v);
  void SetAsBoolean(bool v);
  void SetAsDate(rtl::TDateTime v);
  void SetAsTime(rtl::TDateTime v);
  void SetAsDateTime(rtl::TDateTime v);
  // Takes the field's type, name (when unnamed) and current value.
  void AssignField(const TField& field);
  void Assign(const TParam& other);

 private:
  rtl::OleVariant value_ = rtl::OleVariant::Null();
};

class TParams : public TNamedList<TParam> {
 public:
  TParam& CreateParam(TFieldType type, const std::string& name, TParamType paramType = TParamType::ptUnknown);
  TParam* FindParam(std::string_view name) const { return Find(name); }
  TParam& ParamByName(std::string_view name) const;
  // Copies the values (and types) of the parameters of `other` with the same names.
  void AssignValues(const TParams& other);
  // Reads the markers of sql (ParamParser.h); with doCreate the list becomes one parameter per
  // distinct name in order of first appearance, keeping the values of names it had before.
  // Returns the text with every marker replaced by "?".
  std::string ParseSQL(std::string_view sql, bool doCreate);
};

}  // namespace db
