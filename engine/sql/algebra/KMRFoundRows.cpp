/*
 * Packs row ids and, when Clear finds no BLOB field, their record bytes in matching order, so Show
 * can copy a row back instead of resyncing the table.
 */
#include "engine/sql/algebra/KMRFoundRows.h"

#include <algorithm>
#include <cstring>

#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/algebra/KMRRecordInPlace.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

size_t DataSize(const TKMRCursor& cursor) { return static_cast<size_t>(std::max(cursor.DataEnd, 0)); }

}  // namespace

void TKMRFoundRows::Clear(size_t room) {
  const TKMRCursor& cursor = *table_.Cursor();
  rows_.clear();
  records_.clear();
  keepsRecords_ = true;
  for (int32_t f = 0; f < cursor.FieldDefs.Count() && keepsRecords_; ++f)
    keepsRecords_ = !IsBlobBaseType(cursor.FieldDefs.GetItem(f)->BaseType);
  rows_.reserve(room);
  if (keepsRecords_) records_.reserve(room * DataSize(cursor));
}

void TKMRFoundRows::Add(const TKMRRecordID& id, const uint8_t* record) {
  rows_.push_back(id);
  if (keepsRecords_) records_.insert(records_.end(), record, record + DataSize(*table_.Cursor()));
}

void TKMRFoundRows::Show(size_t i) {
  TKMRCursor& cursor = *table_.Cursor();
  cursor.CurrentRecordID = rows_[i];
  cursor.Bof = false;
  cursor.Eof = false;
  uint8_t* buffer = keepsRecords_ ? InPlaceRecordBuffer(table_) : nullptr;
  // Without kept bytes or an in-place buffer, the table reads the row again by the record id set
  // above.
  if (buffer == nullptr) {
    table_.Resync({true, true});
    return;
  }
  const size_t dataSize = DataSize(cursor);
  // Slots are dataSize bytes each, so with 40-byte records row 3 starts at byte 120; DataEnd must
  // stay the same from Add to Show.
  std::memcpy(buffer, records_.data() + i * dataSize, dataSize);
  ShowInPlace(table_, cursor, buffer, rows_[i]);
}
