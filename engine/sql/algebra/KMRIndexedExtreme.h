// SeekIndexedExtreme: MIN or MAX of one field of a whole table read from an index instead of from
// every row. MIN and MAX compare ignoring case and keep, of the values that compare equal, the
// first the table's scan gives; the index finds the smallest or largest value, and the answer is
// taken only when it is provably the scan's:
//   - the index's first column is the field, ascending, not temporary, and (for a text field)
//     holds the whole value (a key cut to a prefix would not order longer values);
//   - the field is a number, a date or time, or an 8-bit text (a case-sensitive index orders such
//     texts within the order that ignores case);
//   - every other row whose value compares equal ignoring case holds the very same bytes, so that
//     whichever of them the scan meets first gives the same value.
// NULL values are skipped (they sort first in an ascending index). Otherwise the table is put
// back on the index it had and the caller reads every row.
#pragma once

#include <cstdint>
#include <string>

class TKMROperandTable;

enum class TKMRIndexedExtreme : uint8_t {
  Unproven,    // the table is as it was: read every row
  NoValue,     // no row holds a non-NULL value: the aggregate stays NULL
  Positioned,  // the table is on a row holding the answer
};

// fieldNo: the physical field number in the table's cursor. Unproven and NoValue put the cursor
// back on the index it had when called; Positioned leaves it on the index it read.
TKMRIndexedExtreme SeekIndexedExtreme(TKMROperandTable& table, int32_t fieldNo, bool largest);

// Puts the table's cursor (only the cursor, as a seek does) on the index named indexName: after
// several seeks, the index the table's scan goes by.
void PutCursorOnIndex(TKMROperandTable& table, const std::string& indexName);
