/*
 * Chooses the setter by the field's type and not the value's, leaving conversions to the value's
 * own getters; NULL is handled before any of them is called.
 */
#include "engine/sql/dml/KMRAssignVariantToField.h"

#include <string>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/data/Field.h"

void AssignVariantToField(const TKMRVariant* value, db::TField& field) {
  if (value == nullptr) RaiseKMR(30359, "Value is Null");
  if (value->IsNull()) {
    field.Clear();
    return;
  }
  switch (field.DataType()) {
    case db::ftInteger: field.SetAsInteger(value->GetAsInteger()); break;
    case db::ftLargeint: field.SetAsLargeInt(value->GetAsLargeInt()); break;
    case db::ftDate: field.SetAsDateTime(value->GetAsDate()); break;
    case db::ftTime: field.SetAsDateTime(value->GetAsTime()); break;
    case db::ftDateTime:
    case db::ftTimeStamp: field.SetAsDateTime(value->GetAsDateTime()); break;
    case db::ftBlob:
    case db::ftGraphic:
    case db::ftMemo:
    case db::ftFmtMemo: {
      // Single-byte text goes through the string getter because its stored bytes can include a
      // terminator; wide text and other types are copied below as DataSize raw bytes.
      if (value->IsString() && !value->IsWide()) {
        field.SetAsString(value->GetAsString());
        break;
      }
      std::string bytes(static_cast<size_t>(value->DataSize), '\0');
      if (!bytes.empty()) value->GetData(bytes.data(), -1);
      field.SetAsString(bytes);
      break;
    }
    default: field.SetValue(value->GetAsVariant()); break;
  }
}
