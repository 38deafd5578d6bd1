// One field class per framework type the engine's catalog yields, and the factory that makes the
// default field of a definition. The classes differ only in their type; the conversions live in
// TField and follow the native form of the type (FieldType.h).
#pragma once

#include "platform/data/Field.h"

namespace db {

template <TFieldType Type>
class TTypedField : public TField {
 public:
  explicit TTypedField(TComponent* owner = nullptr) : TField(owner, Type) {}
};

using TStringField = TTypedField<ftString>;
using TFixedCharField = TTypedField<ftFixedChar>;
using TWideStringField = TTypedField<ftWideString>;
using TGuidField = TTypedField<ftGuid>;
using TSmallintField = TTypedField<ftSmallint>;
using TIntegerField = TTypedField<ftInteger>;
using TWordField = TTypedField<ftWord>;
using TAutoIncField = TTypedField<ftAutoInc>;
using TLargeintField = TTypedField<ftLargeint>;
using TBooleanField = TTypedField<ftBoolean>;
using TFloatField = TTypedField<ftFloat>;
using TCurrencyField = TTypedField<ftCurrency>;
using TBCDField = TTypedField<ftBCD>;
using TDateField = TTypedField<ftDate>;
using TTimeField = TTypedField<ftTime>;
using TDateTimeField = TTypedField<ftDateTime>;
using TSQLTimeStampField = TTypedField<ftTimeStamp>;
using TBytesField = TTypedField<ftBytes>;
using TVarBytesField = TTypedField<ftVarBytes>;
using TBlobField = TTypedField<ftBlob>;
using TGraphicField = TTypedField<ftGraphic>;
using TMemoField = TTypedField<ftMemo>;
using TFmtMemoField = TTypedField<ftFmtMemo>;

// A field of the type's class owned by `owner`; a type without a class raises
// "Field '%s' is of an unknown type" (with the type's name).
TField* CreateField(TComponent* owner, TFieldType type);

}  // namespace db
