/*
 * Allocates the field object for a type, handing back each class as a plain TField.
 */
#include "platform/data/FieldClasses.h"

#include "platform/data/DatabaseError.h"

namespace db {

TField* CreateField(TComponent* owner, TFieldType type) {
  switch (type) {
    case ftString: return new TStringField(owner);
    case ftFixedChar: return new TFixedCharField(owner);
    case ftWideString: return new TWideStringField(owner);
    case ftGuid: return new TGuidField(owner);
    case ftSmallint: return new TSmallintField(owner);
    case ftInteger: return new TIntegerField(owner);
    case ftWord: return new TWordField(owner);
    case ftAutoInc: return new TAutoIncField(owner);
    case ftLargeint: return new TLargeintField(owner);
    case ftBoolean: return new TBooleanField(owner);
    case ftFloat: return new TFloatField(owner);
    case ftCurrency: return new TCurrencyField(owner);
    case ftBCD: return new TBCDField(owner);
    case ftDate: return new TDateField(owner);
    case ftTime: return new TTimeField(owner);
    case ftDateTime: return new TDateTimeField(owner);
    case ftTimeStamp: return new TSQLTimeStampField(owner);
    case ftBytes: return new TBytesField(owner);
    case ftVarBytes: return new TVarBytesField(owner);
    // Only ftBlob in this group has a class of its own. The others get a plain TField carrying
    // their type, which is all that sets the classes apart, so IsBlob still answers true for them.
    case ftBlob: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: case ftOraBlob: case ftOraClob:
      return type == ftBlob ? new TBlobField(owner) : new TField(owner, type);
    case ftGraphic: return new TGraphicField(owner);
    case ftMemo: return new TMemoField(owner);
    case ftFmtMemo: return new TFmtMemoField(owner);
    // ftUnknown, ftCursor and ftVariant, for example, end here. No return follows the switch, so
    // the raise must not come back.
    default: DatabaseErrorFmt(kSUnknownFieldType, {FieldTypeName(type)});
  }
}

}  // namespace db
