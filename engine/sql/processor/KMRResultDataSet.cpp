/*
 * Serves a result's rows and fields by passing calls on to one table. First, Next, the field reads
 * and both searches share that table's current row, so a search moves the row a caller was
 * walking. Fields are addressed by their position among the visible ones, and a name is turned
 * into such a position first.
 */
#include "engine/sql/processor/KMRResultDataSet.h"

#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "engine/values/expressions/KMRExprOperator.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/CaseMapping.h"

void TKMRResultDataSet::First() { table_.First(); }

void TKMRResultDataSet::Next() { table_.Next(); }

bool TKMRResultDataSet::Eof() { return table_.Eof(); }

int64_t TKMRResultDataSet::RecordCount() { return table_.RecordCount(); }

int32_t TKMRResultDataSet::FieldCount() { return table_.Cursor()->VisibleFieldDefs.Count(); }

std::string TKMRResultDataSet::FieldName(int32_t n) { return table_.Cursor()->VisibleFieldDefs.GetItem(n)->Name; }

// Case is ignored, and when two fields bear the same name the lower position wins.
int32_t TKMRResultDataSet::FieldIndex(const std::string& fieldName) {
  const std::string upper = rtl::AnsiUpperCase(fieldName);
  const TKMRFieldDefs& fields = table_.Cursor()->VisibleFieldDefs;
  for (int32_t i = 0; i < fields.Count(); ++i)
    if (rtl::AnsiUpperCase(fields.GetItem(i)->Name) == upper) return i;
  return 0;
}

void TKMRResultDataSet::ReadFieldValue(int32_t n, TKMRVariant& value) {
  TKMRVariant read;  // may borrow the table's record buffer
  table_.ReadFieldValue(read, n, false);
  CopyVariant(value, read);
}

// Scans from the first row, whatever the current one. On true the table stays on the match, ready
// for ReadFieldValue; on false it is at the end, and the earlier position is lost either way.
bool TKMRResultDataSet::Locate(const std::string& fieldName, const rtl::OleVariant& value) {
  TKMRVariant key;
  key.SetAsVariant(value);
  const int32_t field = FieldIndex(fieldName);
  TKMRVariant read;
  for (table_.First(); !table_.Eof(); table_.Next()) {
    table_.ReadFieldValue(read, field, false);
    // Not raw: a NULL key finds a row whose field is NULL.
    if (read.Compare(key, false, false, false) == crEqual) return true;
  }
  return false;
}

bool TKMRResultDataSet::LocateValue(const std::string& fieldName, uint8_t op, const TKMRVariant& value) {
  const int32_t field = FieldIndex(fieldName);
  TKMRVariant read;
  for (table_.First(); !table_.Eof(); table_.Next()) {
    table_.ReadFieldValue(read, field, false);
    const TKMRCompareResult c = read.Compare(value, false, false, false);
    // The field is the left operand: a less-than operator with value 5 stops at a row holding 3,
    // not at one holding 7.
    if (ComparisonHolds(op, c)) return true;
  }
  return false;
}
