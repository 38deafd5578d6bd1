// TKMRBoundField: a field of a dataset bound straight to its cursor's record buffer, so that an
// operator reads its value in place: where the field lies in the buffer, its NULL bit and its type,
// taken once from the cursor's physical field definitions. Only a plain field binds (any type but
// a BLOB or memo, whose value the dataset reads through its stream); a binding holds for the
// cursor it was made for, whose field definitions stay as they are while it is open.
//
// Read gives what the dataset's ReadFieldValue gives for a plain field: the bytes borrowed from the
// record, or NULL of the field's type.
#pragma once

#include <cstdint>

#include "engine/values/variant/KMRFieldTypes.h"

class TKMRCursor;
class TKMROperandTable;
class TKMRVariant;

struct TKMRBoundField {
  const TKMRCursor* Cursor = nullptr;  // the cursor the binding was made for; nil: none yet
  int32_t FieldNo = -1;                // physical field number, also its NULL bit
  int32_t Offset = 0;                  // of the value in the record buffer
  int32_t Size = 0;                    // bytes the value takes in the record buffer
  TKMRBaseFieldType BaseType = bftUnknown;
  bool Plain = false;  // bound: not a BLOB or memo, inside the cursor's fields

  // Binds to physical field fieldNo of cursor.
  void Bind(const TKMRCursor& cursor, int32_t fieldNo);
  // Plain, and bound to the dataset's current cursor (bound anew when it changed).
  bool BindTo(TKMROperandTable& dataset, int32_t fieldNo);
  // The value of the field in record (a record buffer of the bound cursor), borrowing its bytes.
  void Read(const void* record, TKMRVariant& value) const;
};

// Reads field fieldNo of dataset's current row in place when it is plain (binding it first); false,
// and value untouched, when the dataset shows no row or must read it itself (a BLOB or memo, no
// cursor or no current record buffer).
bool ReadBoundField(TKMRBoundField& bound, TKMROperandTable& dataset, int32_t fieldNo, TKMRVariant& value);
