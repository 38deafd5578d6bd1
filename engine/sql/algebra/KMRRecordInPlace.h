// Rows read straight into a read-only table's one record buffer: an operator that reads a table
// row by row needs none of the dataset's scrolling, buffer rotation or events, only the row in
// the buffer its fields are read from. A row put there holds what the dataset's own read of it
// would leave: the record's data, its id and the current-row flag. Inline: a scan calls these
// once per row.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/sql/components/KMRCursorBufferScope.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/values/cursor/KMRCursor.h"

// The table's record buffer a row may be put in directly: the table is browsing with one record
// buffer, no calculated field, and stands on a row (it is not empty); nil otherwise.
inline uint8_t* InPlaceRecordBuffer(TKMRTable& table) {
  if (table.State() != db::TDataSetState::dsBrowse || table.BufferCount() != 1 || table.CalcFieldsSize() != 0 ||
      table.IsEmpty())
    return nullptr;
  return static_cast<uint8_t*>(table.ActiveRecordBuffer());
}

// Marks buffer, holding the data of the row of id, as the dataset marks a row it read.
inline void StampInPlace(const TKMRCursor& cursor, uint8_t* buffer, const TKMRRecordID& id) {
  std::memcpy(buffer + cursor.RecordIDOffset, &id, sizeof(TKMRRecordID));
  buffer[cursor.RecordIDOffset + sizeof(TKMRRecordID)] = db::bfCurrent;
}

// The cursor's record read in mode (grmCurrent, grmNext or grmPrior) into buffer, marked when read.
inline TKMRGetRecordResult ReadInPlace(TKMRCursor& cursor, uint8_t* buffer, TKMRGetRecordMode mode) {
  TKMRGetRecordResult result;
  {
    TKMRCursorBufferScope scope(cursor, buffer);
    result = cursor.GetRecord(mode);
  }
  if (result == grOK) StampInPlace(cursor, buffer, cursor.CurrentRecordID);
  return result;
}
