/*
 * Reads rows through the cursor straight into the one record buffer of a browsing, non-empty
 * table, then writes the row's id and current flag behind the data.
 */
#include "engine/sql/algebra/KMRRecordInPlace.h"

#include <cstring>

#include "engine/sql/components/KMRCursorBufferScope.h"
#include "engine/sql/components/KMRTable.h"

uint8_t* InPlaceRecordBuffer(TKMRTable& table) {
  if (table.State() != db::TDataSetState::dsBrowse || table.BufferCount() != 1 || table.CalcFieldsSize() != 0 ||
      table.IsEmpty())
    return nullptr;
  return static_cast<uint8_t*>(table.ActiveRecordBuffer());
}

void StampInPlace(const TKMRCursor& cursor, uint8_t* buffer, const TKMRRecordID& id) {
  std::memcpy(buffer + cursor.RecordIDOffset, &id, sizeof(TKMRRecordID));
  buffer[cursor.RecordIDOffset + sizeof(TKMRRecordID)] = db::bfCurrent;
}

TKMRGetRecordResult ReadInPlace(TKMRCursor& cursor, uint8_t* buffer, TKMRGetRecordMode mode) {
  TKMRGetRecordResult result;
  {
    TKMRCursorBufferScope scope(cursor, buffer);
    result = cursor.GetRecord(mode);
  }
  // Only a successful read is stamped, with the id the cursor now stands on; any other result is
  // just returned.
  if (result == grOK) StampInPlace(cursor, buffer, cursor.CurrentRecordID);
  return result;
}
