// The bridge between engine values and the OLE Automation variant of the data-access framework.
#include <string>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/OleVariant.h"

// The variant's kind code alone picks the setter, so a value takes the type the caller's variant
// had, not the type it held before. Empty and Null both end in SetNull, so the difference between
// them is lost.
void TKMRVariant::SetAsVariant(const rtl::OleVariant& v) {
  const rtl::VarTypeCode kind = v.VarType();
  switch (kind) {
    case rtl::varEmpty:
    case rtl::varNull: SetNull(); return;
    case rtl::varSmallint: SetAsSmallInt(v.AsSmallInt()); return;
    case rtl::varInteger: SetAsInteger(v.AsInteger()); return;
    case rtl::varSingle: SetAsSingle(v.AsSingle()); return;
    case rtl::varDouble: SetAsFloat(v.AsDouble()); return;
    case rtl::varCurrency: SetAsCurrency(v.AsCurrency()); return;
    // The variant has one date kind for dates, times and both together, so a DATE or TIME handed
    // out by GetAsVariant comes back through the DATETIME setter.
    case rtl::varDate: SetAsDateTime(v.AsDate()); return;
    case rtl::varOleStr: SetAsWideString(v.AsOleStr()); return;
    case rtl::varBoolean: SetAsLogical(v.AsBoolean()); return;
    case rtl::varShortInt: SetAsShortInt(v.AsShortInt()); return;
    case rtl::varByte: SetAsByte(v.AsByte()); return;
    case rtl::varWord: SetAsWord(v.AsWord()); return;
    case rtl::varLongWord: SetAsCardinal(v.AsLongWord()); return;
    case rtl::varInt64: SetAsLargeInt(v.AsInt64()); return;
    default:
      // 256 to 287: the run-time's 8-bit string kinds.
      if (kind >= rtl::varString && kind <= rtl::varString + 31) {
        SetAsString(v.AsString());
        return;
      }
      // The message shows the kind by its number; GetAsVariant, which refuses engine types, names
      // them by their catalog text.
      RaiseKMR(30113, "Unsupported Variant Type %s", {std::to_string(kind)});
  }
}

// NULL is tested before the type, so a NULL of a storage type that the switch refuses still gives
// a Null variant and not error 30114.
rtl::OleVariant TKMRVariant::GetAsVariant() const {
  if (IsNull()) return rtl::OleVariant::Null();
  switch (DataType) {
    case bftChar:
    case bftString: return rtl::OleVariant::FromString(GetAsString());
    case bftWideChar:
    case bftWideString: return rtl::OleVariant::FromOleStr(GetAsWideString());
    case bftShortInt: return rtl::OleVariant::FromShortInt(GetAsShortInt());
    case bftSmallInt: return rtl::OleVariant::FromSmallInt(GetAsSmallInt());
    case bftInteger: return rtl::OleVariant::FromInteger(GetAsInteger());
    case bftLargeInt: return rtl::OleVariant::FromInt64(GetAsLargeInt());
    case bftByte: return rtl::OleVariant::FromByte(GetAsByte());
    case bftWord: return rtl::OleVariant::FromWord(GetAsWord());
    case bftCardinal: return rtl::OleVariant::FromLongWord(GetAsCardinal());
    // These four share the double kind. EXTENDED digits beyond the precision of a double are lost,
    // and a CURRENCY passed back through SetAsVariant arrives in SetAsFloat, not in SetAsCurrency.
    case bftSingle:
    case bftFloat:
    case bftExtended:
    case bftCurrency: return rtl::OleVariant::FromDouble(GetAsFloat());
    case bftDate: return rtl::OleVariant::FromDate(GetAsDate());
    case bftTime: return rtl::OleVariant::FromDate(GetAsTime());
    case bftDateTime: return rtl::OleVariant::FromDate(GetAsDateTime());
    case bftLogical: return rtl::OleVariant::FromBoolean(GetAsLogical());
    case bftBlob: return rtl::OleVariant::FromString(GetAsString());  // a BLOB converts to nothing: 30052
    // MEMO, WIDEMEMO, BYTES and VARBYTES values that are not NULL end here.
    default: RaiseKMR(30114, "Unsupported Variant Type %s", {BaseTypeName(DataType)});
  }
}
