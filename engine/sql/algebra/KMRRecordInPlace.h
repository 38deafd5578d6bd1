// Rows read straight into a read-only table's one record buffer: an operator that reads a table
// row by row needs none of the dataset's scrolling, buffer rotation or events, only the row in
// the buffer its fields are read from. A row put there holds what the dataset's own read of it
// would leave: the record's data, its id and the current-row flag.
#pragma once

#include <cstdint>

#include "engine/values/cursor/KMRCursor.h"

class TKMRTable;

// The table's record buffer a row may be put in directly: the table is browsing with one record
// buffer, no calculated field, and stands on a row (it is not empty); nil otherwise.
uint8_t* InPlaceRecordBuffer(TKMRTable& table);
// Marks buffer, holding the data of the row of id, as the dataset marks a row it read.
void StampInPlace(const TKMRCursor& cursor, uint8_t* buffer, const TKMRRecordID& id);
// The cursor's record read in mode (grmCurrent, grmNext or grmPrior) into buffer, marked when read.
TKMRGetRecordResult ReadInPlace(TKMRCursor& cursor, uint8_t* buffer, TKMRGetRecordMode mode);
