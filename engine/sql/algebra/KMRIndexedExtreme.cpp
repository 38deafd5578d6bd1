#include "engine/sql/algebra/KMRIndexedExtreme.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/algebra/KMRRecordInPlace.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRCursorBufferScope.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/CaseMapping.h"

namespace {

// The ascending, permanent index leading with field that keys whole values of it; nil when there
// is none.
// The cursor's own definitions are the table's as it opened (the statement's read lock keeps
// them so): nothing is copied from the table again.
const TKMRIndexDef* LeadingIndex(const TKMRCursor& cursor, const TKMRFieldDef& field) {
  const TKMRIndexDefs& defs = cursor.IndexDefs;
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const TKMRIndexDef* index = defs.GetItem(i);
    if (index == nullptr || index->IsTemporary() || index->GetColumnCount() < 1) continue;
    const TKMRIndexColumn* column = index->GetColumn(0);
    if (!rtl::AnsiSameText(column->FieldName, field.Name) || column->Descending != 0) continue;
    if (IsStringBaseType(field.BaseType) && column->MaxIndexedSize < field.Size) continue;
    return index;
  }
  return nullptr;
}

// Puts the cursor on index, one of its own definitions, as SetIndexName would by its name
// (without looking the name up again).
void PutCursorOnIndexDef(TKMRCursor& cursor, const TKMRIndexDef& index) {
  cursor.IndexName = index.Name;
  cursor.IndexID = index.ObjectID;
  cursor.ResetRecordBitmap();
}

// Puts the cursor back on the record it stands on when made, on every way out: the walk moves the
// cursor underneath the table, whose row stays the one it read.
class TKMRCursorPlaceScope {
 public:
  explicit TKMRCursorPlaceScope(TKMRCursor& cursor)
      : cursor_(cursor), at_(cursor.CurrentRecordID), bof_(cursor.Bof), eof_(cursor.Eof) {}
  ~TKMRCursorPlaceScope() {
    cursor_.CurrentRecordID = at_;
    cursor_.Bof = bof_;
    cursor_.Eof = eof_;
  }
  TKMRCursorPlaceScope(const TKMRCursorPlaceScope&) = delete;
  TKMRCursorPlaceScope& operator=(const TKMRCursorPlaceScope&) = delete;

 private:
  TKMRCursor& cursor_;
  TKMRRecordID at_;
  bool bof_, eof_;
};

// The zeroed record the walk past the answer reads into: on the stack when it fits (a walk most
// often reads one row, of a table of few fields).
class TKMRWalkRecord {
 public:
  explicit TKMRWalkRecord(size_t size) {
    if (size > sizeof(local_)) heap_.resize(size);
    std::memset(Data(), 0, std::min(size, sizeof(local_)));
  }
  uint8_t* Data() { return heap_.empty() ? local_ : heap_.data(); }

 private:
  alignas(16) uint8_t local_[512];
  std::vector<uint8_t> heap_;
};

bool SameBytes(const TKMRVariant& a, const TKMRVariant& b) {
  return a.DataType == b.DataType && a.DataSize == b.DataSize &&
         (a.DataSize <= 0 || std::memcmp(a.Data, b.Data, static_cast<size_t>(a.DataSize)) == 0);
}

}  // namespace

void PutCursorOnIndex(TKMROperandTable& table, const std::string& indexName) {
  TKMRCursor* cursor = table.Cursor();
  if (cursor == nullptr) return;
  cursor->SetIndexName(indexName);
  cursor->ResetRecordBitmap();
}

TKMRIndexedExtreme SeekIndexedExtreme(TKMROperandTable& table, int32_t fieldNo, bool largest) {
  TKMRCursor* cursor = table.Cursor();
  if (cursor == nullptr || cursor->IsFiltered() || fieldNo < 0 || fieldNo >= cursor->FieldDefs.Count())
    return TKMRIndexedExtreme::Unproven;
  const TKMRFieldDef& field = *cursor->FieldDefs.GetItem(fieldNo);
  const bool text = field.BaseType == bftChar || field.BaseType == bftString;
  if (!text && !IsNumericBaseType(field.BaseType) && !IsDateTimeBaseType(field.BaseType))
    return TKMRIndexedExtreme::Unproven;
  const TKMRIndexDef* index = LeadingIndex(*cursor, field);
  // The walk past the answer reads from the cursor itself: with one record buffer the cursor
  // stands on the row the table shows.
  if (index == nullptr || table.BufferCount() != 1) return TKMRIndexedExtreme::Unproven;

  // Only the cursor is put on the index: the table component keeps its own index setting (and
  // reads nothing again for a switch); its steps below go in the cursor's order.
  const std::string before = cursor->IndexName;
  auto useIndex = [&table](const std::string& name) { PutCursorOnIndex(table, name); };
  PutCursorOnIndexDef(*cursor, *index);
  auto step = [&] { largest ? table.Prior() : table.Next(); };
  auto atEnd = [&] { return largest ? table.Bof() : table.Eof(); };
  // From the end the answer lies at, to the first non-NULL value (NULL keys sort first: only MIN
  // meets them, before every value): where it may, straight from the cursor into the table's
  // record buffer, the table then showing the row read last; else (and when that meets no value
  // or a read fails) through the table.
  uint8_t* buffer = InPlaceRecordBuffer(table);
  auto seek = [&](TKMRVariant& value) {
    if (buffer != nullptr) {
      cursor->Bof = !largest;
      cursor->Eof = largest;
      while (ReadInPlace(table, *cursor, buffer, largest ? grmPrior : grmNext) == grOK) {
        {
          TKMRCursorBufferScope scope(*cursor, buffer);
          cursor->GetFieldValue(value, fieldNo, true);
        }
        if (!value.IsNull()) return true;
      }
    }
    if (largest) table.Last(); else table.First();
    for (; !atEnd() && !table.IsEmpty(); step()) {
      table.ReadFieldValue(value, fieldNo, true);
      if (!value.IsNull()) return true;
    }
    return false;
  };
  // The answer as the table's record buffer holds it: the walk below leaves that buffer alone.
  TKMRVariant answer;
  if (!seek(answer)) {
    useIndex(before);
    return TKMRIndexedExtreme::NoValue;
  }
  // The rows past the answer's are read straight from the cursor into a record of its own, the
  // table staying on the answer's row: the walk ends on a row of another value or at the end.
  TKMRIndexedExtreme result = TKMRIndexedExtreme::Positioned;
  {
    const TKMRCursorPlaceScope place(*cursor);
    TKMRWalkRecord record(static_cast<size_t>(std::max(cursor->RecordBufferSize, 0)));
    TKMRVariant other;
    for (;;) {
      TKMRGetRecordResult read;
      {
        TKMRCursorBufferScope scope(*cursor, record.Data());
        read = cursor->GetRecord(largest ? grmPrior : grmNext);
        if (read == grOK) cursor->GetFieldValue(other, fieldNo, true);
      }
      if (read != grOK) {
        // Only the end of the table ends the walk; any other answer leaves the value unproven.
        if (read != (largest ? grBOF : grEOF)) result = TKMRIndexedExtreme::Unproven;
        break;
      }
      if (other.IsNull() || other.Compare(answer, false, true, false) != crEqual) break;
      if (!SameBytes(other, answer)) {
        result = TKMRIndexedExtreme::Unproven;
        break;
      }
    }
  }
  if (result == TKMRIndexedExtreme::Unproven) useIndex(before);
  return result;
}
