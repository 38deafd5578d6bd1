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

int32_t NativeDataSize(TFieldType t, int32_t size) {
  if (size < 0) DatabaseErrorFmt(kSInvalidFieldSize, {size});
  switch (t) {
    case ftString: case ftFixedChar: return rtl::CheckedAdd(size, 1);
    case ftGuid: return kGuidSize + 1;
    case ftWideString: return rtl::CheckedMul(rtl::CheckedAdd(size, 1), 2);
    case ftSmallint: case ftWord: case ftBoolean: return 2;
    case ftInteger: case ftAutoInc: case ftDate: case ftTime: return 4;
    case ftLargeint: case ftFloat: case ftCurrency: case ftBCD: case ftDateTime: return 8;
    case ftTimeStamp: return 16;
    case ftBytes: case ftVarBytes: return rtl::CheckedAdd(size, 1);
    default: return 0;
  }
}

std::string FieldTypeName(TFieldType t) {
  static const std::array<const char*, 38> kNames{
      "Unknown", "String", "Smallint", "Integer", "Word", "Boolean", "Float", "Currency", "BCD",
      "Date", "Time", "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic",
      "FmtMemo", "ParadoxOle", "DBaseOle", "TypedBinary", "Cursor", "FixedChar", "WideString",
      "Largeint", "ADT", "Array", "Reference", "DataSet", "OraBlob", "OraClob", "Variant",
      "Interface", "IDispatch", "Guid", "TimeStamp", "FMTBcd"};
  return t < kNames.size() ? kNames[t] : "Unknown";
}

}  // namespace db
