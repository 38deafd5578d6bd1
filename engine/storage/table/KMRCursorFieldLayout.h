// TKMRCursorFieldLayout: the field definitions and record layout a cursor of a table loads as it
// binds, made once by the first cursor and then handed to every later one while the table's field
// list stays the same, instead of each cursor taking the list and working out its layout again.
//
// The layout holds what the making cursor ended up with: its field list (the table's items, each
// with its buffer offsets set), its visible list of all the fields, the record-buffer sizes and
// offsets, and whether a field is a BLOB. It serves a cursor while the table's field list holds
// the very items it was made from, in the same order: it keeps references to those items, so
// that none of them can change or go (an item held twice is never changed, see TKMRSharedDef)
// and the same addresses mean the same definitions. A list changed in any way (an item edited,
// added, removed, moved, the list reloaded) holds other items, and the next cursor makes the
// layout anew.
//
// Not synchronised: the owning table reads and changes it under its database object's lock.
#pragma once

#include <cstdint>

#include "engine/values/definitions/KMRFieldDefs.h"

class TKMRCursor;

class TKMRCursorFieldLayout {
 public:
  // Whether the layout was made from exactly these items in this order.
  bool Serves(const TKMRFieldDefs& tableFields) const;
  // Keeps what cursor loaded from tableFields (its field and visible lists share their items with
  // the layout). A cursor with a projection has no visible list of all the fields: nothing is kept.
  void Keep(const TKMRFieldDefs& tableFields, const TKMRCursor& cursor, bool noBlobs);
  // The kept lists and layout into cursor (its visible list only without a projection); whether
  // the table has no BLOB field. For a layout that Serves the table's list.
  bool LoadInto(TKMRCursor& cursor) const;

 private:
  bool kept_ = false;
  // The table's items the layout was made from (shared: kept unchanged while the layout holds them).
  TKMRFieldDefs source_;
  TKMRFieldDefs fields_;
  TKMRFieldDefs visible_;
  bool noBlobs_ = false;
  int32_t recordBufferSize_ = 0;
  int32_t recordCompareSize_ = 0;
  int32_t keyBufferSize_ = 0;
  int32_t dataEnd_ = 0;
  int32_t dataOffset_ = 0;
  int32_t calcFieldsOffset_ = 0;
  int32_t recordIDOffset_ = 0;
};
