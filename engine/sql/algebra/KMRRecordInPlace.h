// Rows read straight into a read-only table's one record buffer: an operator that reads a table
// row by row needs none of the dataset's scrolling, buffer rotation or events, only the row in
// the buffer its fields are read from. A row put there holds what the dataset's own read of it
// would leave: the record's data, its id and the current-row flag. Inline: a scan calls these
// once per row.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/algebra/KMRRecordTail.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRCursorBufferScope.h"

// The table's record buffer a row may be put in directly: the table is browsing with one record
// buffer and no calculated field; nil otherwise. It may show no row yet (an operator's table
// reads none at open): a row put there is then shown (ShowInPlace).
inline uint8_t* InPlaceRecordBuffer(TKMROperandTable& table) {
  if (table.CalcFieldsSize() != 0) return nullptr;
  return static_cast<uint8_t*>(table.SingleRecordBuffer());
}

// Marks buffer (the table's InPlaceRecordBuffer), holding the data of the row of id, as the
// dataset marks a row it read, and makes the table show it if it showed none.
inline void ShowInPlace(TKMROperandTable& table, const TKMRCursor& cursor, uint8_t* buffer, const TKMRRecordID& id) {
  MarkReadRecord(cursor, buffer, id);
  if (table.IsEmpty()) table.ShowReadRecord();
}

// The cursor's record read in mode (grmCurrent, grmNext or grmPrior) into buffer (the table's
// InPlaceRecordBuffer), shown when read.
inline TKMRGetRecordResult ReadInPlace(TKMROperandTable& table, TKMRCursor& cursor, uint8_t* buffer,
                                       TKMRGetRecordMode mode) {
  TKMRGetRecordResult result;
  {
    TKMRCursorBufferScope scope(cursor, buffer);
    result = cursor.GetRecord(mode);
  }
  if (result == grOK) ShowInPlace(table, cursor, buffer, cursor.CurrentRecordID);
  return result;
}
