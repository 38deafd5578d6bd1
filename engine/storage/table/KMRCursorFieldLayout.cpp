/*
 * Takes a bound cursor's field lists and buffer layout and hands them to later cursors, sharing
 * the list items. LoadInto checks nothing itself, so Serves must have accepted the table's list
 * first; otherwise a cursor works out its own layout and Keep takes that.
 */
#include "engine/storage/table/KMRCursorFieldLayout.h"

#include "engine/values/cursor/KMRCursor.h"

bool TKMRCursorFieldLayout::Serves(const TKMRFieldDefs& tableFields) const {
  return kept_ && tableFields.CurrentStamp() == sourceStamp_;
}

void TKMRCursorFieldLayout::Keep(const TKMRFieldDefs& tableFields, const TKMRCursor& cursor, bool noBlobs) {
  // Cleared first, so a cursor with a projection also discards any earlier layout, and set again
  // only when every part has been taken.
  kept_ = false;
  if (cursor.ProjectionActive) return;
  source_.ShareItems(tableFields);
  sourceStamp_ = tableFields.CurrentStamp();
  fields_.ShareItems(cursor.FieldDefs);
  visible_.ShareItems(cursor.VisibleFieldDefs);
  noBlobs_ = noBlobs;
  recordBufferSize_ = cursor.RecordBufferSize;
  recordCompareSize_ = cursor.RecordCompareSize;
  keyBufferSize_ = cursor.KeyBufferSize;
  dataEnd_ = cursor.DataEnd;
  dataOffset_ = cursor.DataOffset;
  calcFieldsOffset_ = cursor.CalcFieldsOffset;
  recordIDOffset_ = cursor.RecordIDOffset;
  kept_ = true;
}

bool TKMRCursorFieldLayout::LoadInto(TKMRCursor& cursor) const {
  cursor.FieldDefs.ShareItems(fields_);
  if (!cursor.ProjectionActive) cursor.VisibleFieldDefs.ShareItems(visible_);
  cursor.RecordBufferSize = recordBufferSize_;
  cursor.RecordCompareSize = recordCompareSize_;
  cursor.KeyBufferSize = keyBufferSize_;
  cursor.DataEnd = dataEnd_;
  cursor.DataOffset = dataOffset_;
  cursor.CalcFieldsOffset = calcFieldsOffset_;
  cursor.RecordIDOffset = recordIDOffset_;
  return noBlobs_;
}
