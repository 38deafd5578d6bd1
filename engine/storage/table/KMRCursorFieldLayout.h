// TKMRCursorFieldLayout: the field definitions and record layout a cursor of a table loads as it
// binds, made once by the first cursor and then handed to every later one while the table's field
// list stays the same, instead of each cursor taking the list and working out its layout again.
//
// The layout holds what the making cursor ended up with: its field list (the table's items, each
// with its buffer offsets set), its visible list of all the fields, the record-buffer sizes and
// offsets, and whether a field is a BLOB. It serves a cursor while the table's field list is the
// very list object it was made from, unchanged since (its stamp, TKMRMetaObjectDefs::Stamp): it
// keeps references to the list's items, so that none of them can change in place (an item held
// twice is never changed, see TKMRSharedDef) and an edit replaces the item, which changes the
// stamp. A list changed in any way (an item edited, added, removed, moved, the list reloaded or
// replaced by another list object) has another stamp, and the next cursor makes the layout anew.
//
// Not synchronised: the owning table reads and changes it under its database object's lock.
#pragma once

#include <cstdint>

#include "engine/values/definitions/KMRFieldDefs.h"

class TKMRCursor;

class TKMRCursorFieldLayout {
 public:
  // Whether the layout was made from this list object as it stands (no change since).
  bool Serves(const TKMRFieldDefs& tableFields) const;
  // Keeps what cursor loaded from tableFields (its field and visible lists share their items with
  // the layout). A cursor with a projection has no visible list of all the fields: nothing is kept.
  void Keep(const TKMRFieldDefs& tableFields, const TKMRCursor& cursor, bool noBlobs);
  // The kept lists and layout into cursor (its visible list only without a projection); whether
  // the table has no BLOB field. For a layout that Serves the table's list.
  bool LoadInto(TKMRCursor& cursor) const;

 private:
  bool kept_ = false;
  // The table's items the layout was made from (shared: kept unchanged while the layout holds them)
  // and the stamp of the table's list then.
  TKMRFieldDefs source_;
  TKMRMetaObjectDefs::Stamp sourceStamp_;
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
