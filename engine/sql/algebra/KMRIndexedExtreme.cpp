#include "engine/sql/algebra/KMRIndexedExtreme.h"

#include <cstring>
#include <string>

#include "engine/sql/components/KMRTable.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/CaseMapping.h"

namespace {

// The name of an ascending, permanent index leading with field that keys whole values of it;
// empty when there is none.
// The cursor's own definitions are the table's as it opened (the statement's read lock keeps
// them so): nothing is copied from the table again.
std::string LeadingIndex(const TKMRCursor& cursor, const TKMRFieldDef& field) {
  const TKMRIndexDefs& defs = cursor.IndexDefs;
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const TKMRIndexDef* index = defs.GetItem(i);
    if (index == nullptr || index->IsTemporary() || index->GetColumnCount() < 1) continue;
    const TKMRIndexColumn* column = index->GetColumn(0);
    if (!rtl::AnsiSameText(column->FieldName, field.Name) || column->Descending != 0) continue;
    if (IsStringBaseType(field.BaseType) && column->MaxIndexedSize < field.Size) continue;
    return index->Name;
  }
  return "";
}

bool SameBytes(const TKMRVariant& a, const TKMRVariant& b) {
  return a.DataType == b.DataType && a.DataSize == b.DataSize &&
         (a.DataSize <= 0 || std::memcmp(a.Data, b.Data, static_cast<size_t>(a.DataSize)) == 0);
}

}  // namespace

TKMRIndexedExtreme SeekIndexedExtreme(TKMRTable& table, int32_t fieldNo, bool largest) {
  TKMRCursor* cursor = table.Cursor();
  if (cursor == nullptr || cursor->IsFiltered() || fieldNo < 0 || fieldNo >= cursor->FieldDefs.Count())
    return TKMRIndexedExtreme::Unproven;
  const TKMRFieldDef& field = *cursor->FieldDefs.GetItem(fieldNo);
  const bool text = field.BaseType == bftChar || field.BaseType == bftString;
  if (!text && !IsNumericBaseType(field.BaseType) && !IsDateTimeBaseType(field.BaseType))
    return TKMRIndexedExtreme::Unproven;
  const std::string index = LeadingIndex(*cursor, field);
  if (index.empty()) return TKMRIndexedExtreme::Unproven;

  const std::string before = table.IndexName();
  table.SetIndexName(index);
  auto step = [&] { largest ? table.Prior() : table.Next(); };
  auto atEnd = [&] { return largest ? table.Bof() : table.Eof(); };
  // From the end the answer lies at, to the first non-NULL value (NULL keys sort first: only MIN
  // meets them, before every value).
  auto seek = [&](TKMRVariant& value) {
    if (largest) table.Last(); else table.First();
    for (; !atEnd() && !table.IsEmpty(); step()) {
      table.ReadFieldValue(value, fieldNo, true);
      if (!value.IsNull()) return true;
    }
    return false;
  };
  TKMRVariant value, other;
  if (!seek(value)) {
    table.SetIndexName(before);
    return TKMRIndexedExtreme::NoValue;
  }
  TKMRVariant answer;
  answer.Assign(value, true);
  // Rows stepped past the answer's; the walk ends on a row of another value or at the end.
  int32_t walked = 0;
  for (step(); !atEnd(); step()) {
    ++walked;
    table.ReadFieldValue(other, fieldNo, true);
    if (other.IsNull() || other.Compare(answer, false, true, false) != crEqual) break;
    if (!SameBytes(other, answer)) {
      table.SetIndexName(before);
      return TKMRIndexedExtreme::Unproven;
    }
  }
  // Back on a row holding the answer: the walk left the table past it. From a row of another
  // value the same number of steps back reach the answer's row (a unique index: one step); past
  // the end the table is sought again.
  if (!atEnd()) {
    for (int32_t i = 0; i < walked; ++i) largest ? table.Next() : table.Prior();
  } else {
    seek(value);
  }
  return TKMRIndexedExtreme::Positioned;
}
