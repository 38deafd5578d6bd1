/*
 * Fixes once where a field lies in a cursor's record buffer, then reads it row after row from
 * there. ReadBoundField takes the shown record, lets BindTo renew the binding if the cursor or
 * field changed, and has Read borrow the bytes.
 */
#include "engine/sql/algebra/KMRBoundField.h"

#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"

void TKMRBoundField::Bind(const TKMRCursor& cursor, int32_t fieldNo) {
  Cursor = &cursor;
  FieldNo = fieldNo;
  Plain = false;
  // An early return leaves Offset, Size and BaseType from an earlier binding, so they count only
  // while Plain is true.
  if (fieldNo < 0 || fieldNo >= cursor.FieldDefs.GetCount()) return;
  const TKMRFieldDef& f = *cursor.FieldDefs.GetItem(fieldNo);
  if (IsBlobAdvancedType(f.AdvancedType)) return;
  Offset = f.MemoryOffset;
  Size = f.MemorySize;
  BaseType = f.BaseType;
  Plain = true;
}

bool TKMRBoundField::BindTo(TKMROperandTable& dataset, int32_t fieldNo) {
  const TKMRCursor* cursor = dataset.Cursor();
  if (cursor == nullptr) return false;
  // Bind records cursor and field even when it refuses, so a BLOB is not looked up again for every
  // row.
  if (cursor != Cursor || fieldNo != FieldNo) Bind(*cursor, fieldNo);
  return Plain;
}

void TKMRBoundField::Read(const void* record, TKMRVariant& value) const {
  if (IsNullBit(FieldNo, record)) {
    value.Clear(BaseType);
    return;
  }
  value.SetData(static_cast<const uint8_t*>(record) + Offset, Size, false, BaseType);
}

bool ReadBoundField(TKMRBoundField& bound, TKMROperandTable& dataset, int32_t fieldNo, TKMRVariant& value) {
  const uint8_t* record = dataset.ShownRecord();
  if (record == nullptr || !bound.BindTo(dataset, fieldNo)) return false;
  bound.Read(record, value);
  return true;
}
