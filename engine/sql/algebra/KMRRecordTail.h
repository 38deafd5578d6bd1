// The tail the engine's datasets keep behind a record buffer's data, at the cursor's
// RecordIDOffset: the record id of the row and its bookmark flag. Every reader that puts a row
// into such a buffer without the dataset marks it here as the dataset itself would.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/values/cursor/KMRCursor.h"
#include "platform/data/DataSetTypes.h"

// buffer holds the data of the row of id, read from the table.
inline void MarkReadRecord(const TKMRCursor& cursor, uint8_t* buffer, const TKMRRecordID& id) {
  std::memcpy(buffer + cursor.RecordIDOffset, &id, sizeof(TKMRRecordID));
  buffer[cursor.RecordIDOffset + sizeof(TKMRRecordID)] = db::bfCurrent;
}

// buffer holds a new row, not yet in the table: no record id.
inline void MarkNewRecord(const TKMRCursor& cursor, uint8_t* buffer) {
  TKMRRecordID none{};
  none.PageNo = -1;
  none.SlotNo = 0xFFFF;
  std::memcpy(buffer + cursor.RecordIDOffset, &none, sizeof none);
  buffer[cursor.RecordIDOffset + sizeof none] = db::bfInserted;
}
