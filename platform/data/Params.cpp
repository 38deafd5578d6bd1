/*
 * Fills parameters with typed values and turns an SQL text with named markers into one with `?`
 * placeholders. The typed setters and AssignField set DataType and then go through SetValue, which
 * marks the parameter bound. ParseSQL gets its markers from FindParamMarkers and can rebuild the
 * list from them, carrying over what parameters of the same name held.
 */
#include "platform/data/Params.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/NameText.h"
#include "platform/data/ParamParser.h"

namespace db {

void TParam::SetValue(const rtl::OleVariant& value) {
  value_ = value;
  Bound = true;
}

// DataType stays as it was, so a cleared parameter still tells its type.
void TParam::Clear() {
  value_ = rtl::OleVariant::Null();
  Bound = false;
}

void TParam::SetAsString(std::string_view v) {
  DataType = ftString;
  SetValue(rtl::OleVariant::FromString(std::string(v)));
}

void TParam::SetAsInteger(int32_t v) {
  DataType = ftInteger;
  SetValue(rtl::OleVariant::FromInteger(v));
}

void TParam::SetAsLargeInt(int64_t v) {
  DataType = ftLargeint;
  SetValue(rtl::OleVariant::FromInt64(v));
}

void TParam::SetAsFloat(double v) {
  DataType = ftFloat;
  SetValue(rtl::OleVariant::FromDouble(v));
}

void TParam::SetAsCurrency(double v) {
  DataType = ftCurrency;
  SetValue(rtl::OleVariant::FromCurrency(v));
}

void TParam::SetAsBoolean(bool v) {
  DataType = ftBoolean;
  SetValue(rtl::OleVariant::FromBoolean(v));
}

void TParam::SetAsDate(rtl::TDateTime v) {
  DataType = ftDate;
  SetValue(rtl::OleVariant::FromDate(v));
}

// Dates, times and date-times all go through FromDate; only DataType tells them apart.
void TParam::SetAsTime(rtl::TDateTime v) {
  DataType = ftTime;
  SetValue(rtl::OleVariant::FromDate(v));
}

void TParam::SetAsDateTime(rtl::TDateTime v) {
  DataType = ftDateTime;
  SetValue(rtl::OleVariant::FromDate(v));
}

void TParam::AssignField(const TField& field) {
  DataType = field.DataType();
  if (Name.empty()) Name = field.FieldName();
  SetValue(field.Value());
}

void TParam::Assign(const TParam& other) {
  Name = other.Name;
  DataType = other.DataType;
  ParamType = other.ParamType;
  Bound = other.Bound;
  value_ = other.value_;
}

TParam& TParams::CreateParam(TFieldType type, const std::string& name, TParamType paramType) {
  auto p = std::make_unique<TParam>();
  p->Name = name;
  p->DataType = type;
  p->ParamType = paramType;
  return Append(std::move(p));
}

TParam& TParams::ParamByName(std::string_view name) const {
  TParam* p = FindParam(name);
  if (p == nullptr) DatabaseErrorFmt(kSParamNotFound, {name});
  return *p;
}

// Names missing here are skipped, not created. An unbound source clears its target, so no earlier
// value stays behind.
void TParams::AssignValues(const TParams& other) {
  for (const auto& src : other.items_) {
    TParam* dst = FindParam(src->Name);
    if (dst == nullptr) continue;
    dst->DataType = src->DataType;
    if (src->Bound)
      dst->SetValue(src->Value());
    else
      dst->Clear();
  }
}

// `a=:x and b=:X` gives `a=? and b=?`, yet with doCreate only one parameter, x, as names compare
// without case; placeholders can outnumber parameters.
std::string TParams::ParseSQL(std::string_view sql, bool doCreate) {
  const auto markers = FindParamMarkers(sql);
  std::string parsed;
  size_t at = 0;
  for (const auto& m : markers) {
    parsed.append(sql.substr(at, m.Start - at));
    parsed += '?';
    at = m.Start + m.Length;
  }
  parsed.append(sql.substr(at));
  if (doCreate) {
    std::vector<std::unique_ptr<TParam>> next;
    for (const auto& m : markers) {
      bool seen = false;
      for (const auto& p : next) seen = seen || SameName(p->Name, m.Name);
      if (seen) continue;
      auto p = std::make_unique<TParam>();
      p->Name = m.Name;
      // This searches the old list, which is replaced only after the loop. Assign also copies the
      // old name, so the marker's spelling is put back.
      if (TParam* old = FindParam(m.Name)) {
        p->Assign(*old);
        p->Name = m.Name;
      }
      next.push_back(std::move(p));
    }
    items_ = std::move(next);
  }
  return parsed;
}

}  // namespace db
