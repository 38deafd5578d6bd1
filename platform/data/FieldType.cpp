/*
 * Groups field types into BLOB and text kinds and names them for messages; the groups overlap, as
 * Memo and FmtMemo are in both, while OraClob is only a BLOB.
 */
#include "platform/data/FieldType.h"

#include <array>

#include "platform/data/DatabaseError.h"
#include "platform/rtl/Checked.h"

namespace db {

bool IsBlobFieldType(TFieldType t) {
  switch (t) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: case ftOraBlob: case ftOraClob:
      return true;
    default:
      return false;
  }
}

bool IsTextFieldType(TFieldType t) {
  return t == ftString || t == ftFixedChar || t == ftWideString || t == ftGuid || t == ftMemo || t == ftFmtMemo;
}

void InvalidFieldSize(int32_t size) { DatabaseErrorFmt(kSInvalidFieldSize, {size}); }

std::string FieldTypeName(TFieldType t) {
  // Indexed by the enum's value, so the order must follow TFieldType: ftGuid is 35 and finds
  // "Guid". A type added to the enum needs its name at the same place.
  static const std::array<const char*, 38> kNames{
      "Unknown", "String", "Smallint", "Integer", "Word", "Boolean", "Float", "Currency", "BCD",
      "Date", "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic",
      "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString",
      "Largeint", "ADT", "Array", "Reference", "DataSet", "OraBlob", "OraClob", "Variant",
      "Interface", "IDispatch", "Guid", "TimeStamp", "FMTBcd"};
  return t < kNames.size() ? kNames[t] : "Unknown";
}

}  // namespace db
