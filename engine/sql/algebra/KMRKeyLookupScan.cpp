/*
 * Turns a list of key values into the rows holding them, one index seek per distinct value, and
 * then serves those rows as a small scan. Plan only chooses an index and leaves the cursor alone;
 * the first Find switches the cursor over. For each key, Find fills search_, seeks, reads the
 * candidate into record_ and adds it to found_ once its bytes and the filter agree. First and Next
 * move through found_ by way of Show, and Restore ends the service and drops the rows.
 */
#include "engine/sql/algebra/KMRKeyLookupScan.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/algebra/KMRSameName.h"
#include "engine/values/cursor/KMRCursorBufferScope.h"
#include "engine/values/cursor/KMRScanCondition.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

bool IsText(TKMRBaseFieldType type) { return type == bftString || type == bftChar; }
// A range test on the order of the enumeration: the integer types have to stay together between
// these two.
bool IsInteger(TKMRBaseFieldType type) { return type >= bftShortInt && type <= bftCardinal; }

// The bytes of a text value up to its terminator.
size_t TextLength(const char* text, int32_t size) { return size <= 0 ? 0 : strnlen(text, static_cast<size_t>(size)); }

}  // namespace

TKMRKeyLookupScan::TKMRKeyLookupScan(TKMROperandTable& table, int32_t fieldNo, std::string index,
                                     TKMRExpression* filter)
    : table_(table), fieldNo_(fieldNo), index_(std::move(index)), filter_(filter), found_(table) {}

// Leaves the cursor as it stands, so a scan that has served needs Restore before it is destroyed.
TKMRKeyLookupScan::~TKMRKeyLookupScan() = default;

std::unique_ptr<TKMRKeyLookupScan> TKMRKeyLookupScan::Plan(TKMROperandTable& table, int32_t fieldNo,
                                                           TKMRExpression* filter) {
  TKMRCursor* cursor = table.Cursor();
  if (cursor == nullptr || fieldNo < 0 || fieldNo >= cursor->FieldDefs.Count()) return nullptr;
  // Find takes off only the filter condition and tests it itself. Other restrictions would still
  // apply or be lost, so a cursor that has one is declined.
  if (cursor->IsRangeSet() || cursor->IsDistinct() || cursor->FilterExpression || cursor->FilterCallback ||
      (cursor->FilterCondition != nullptr && cursor->FilterCondition != filter))
    return nullptr;
  const TKMRFieldDef& field = *cursor->FieldDefs.GetItem(fieldNo);
  if (!IsText(field.BaseType) && !IsInteger(field.BaseType)) return nullptr;
  const TKMRIndexDefs& defs = cursor->IndexDefs;
  for (int32_t i = 0; i < defs.Count(); ++i) {
    const TKMRIndexDef* index = defs.GetItem(i);
    // One seek per value is enough only if a value has at most one row, hence a unique or primary
    // index with no second column.
    if (index == nullptr || index->IsTemporary() || (index->Unique == 0 && index->Primary == 0) ||
        index->GetColumnCount() != 1)
      continue;
    const TKMRIndexColumn& column = *index->GetColumn(0);
    if (column.Descending != 0 || !SameName(column.FieldName, field.Name)) continue;
    // With 10 characters indexed of a 20 character field, two values that share their first 10
    // would have the same key, and one seek could not tell them apart.
    if (IsText(field.BaseType) && column.MaxIndexedSize < field.Size) continue;
    // The cursor finds an index by its name: the first of that name must be this one.
    if (defs.FindByName(index->Name) != index) continue;
    return std::unique_ptr<TKMRKeyLookupScan>(new TKMRKeyLookupScan(table, fieldNo, index->Name, filter));
  }
  return nullptr;
}

// Needs search_ already sized to a record by Find. False means that no row can hold the key, and
// Find passes on to the next one.
bool TKMRKeyLookupScan::SetSearchKey(const TKMRVariant& key) {
  const TKMRCursor& cursor = *table_.Cursor();
  const TKMRFieldDef& field = *cursor.FieldDefs.GetItem(fieldNo_);
  if (key.IsNull() || key.DataType != field.BaseType || key.Data == nullptr) return false;
  // The zeros end a text, whose terminator is not copied, and clear the previous key: "ab" after
  // "abcd" would otherwise leave "cd" behind it. Find also relies on them when it compares whole
  // fields for duplicates.
  std::fill(search_.begin(), search_.end(), 0);
  SetNullBit(false, fieldNo_, search_.data());
  uint8_t* at = search_.data() + field.MemoryOffset;
  if (IsText(field.BaseType)) {
    const size_t length = TextLength(static_cast<const char*>(key.Data), key.DataSize);
    // The field holds at most MemorySize - 1 bytes and its terminator.
    if (length >= static_cast<size_t>(field.MemorySize)) return false;
    std::memcpy(at, key.Data, length);
    return true;
  }
  if (key.DataSize != field.MemorySize) return false;
  std::memcpy(at, key.Data, static_cast<size_t>(key.DataSize));
  return true;
}

bool TKMRKeyLookupScan::HoldsSearchKey() const {
  const TKMRCursor& cursor = *table_.Cursor();
  const TKMRFieldDef& field = *cursor.FieldDefs.GetItem(fieldNo_);
  if (IsNullBit(fieldNo_, record_.data())) return false;
  const uint8_t* mine = record_.data() + field.MemoryOffset;
  const uint8_t* wanted = search_.data() + field.MemoryOffset;
  if (!IsText(field.BaseType)) return std::memcmp(mine, wanted, static_cast<size_t>(field.MemorySize)) == 0;
  // Texts are compared up to their terminator only, since the bytes behind it in a stored record
  // need not be zero as they are in search_.
  const size_t length = TextLength(reinterpret_cast<const char*>(mine), field.MemorySize);
  return length == TextLength(reinterpret_cast<const char*>(wanted), field.MemorySize) &&
         std::memcmp(mine, wanted, length) == 0;
}

// May be called again with other keys: the cursor is switched once, while the buffers and found_
// start afresh each time. The scan stands at its end afterwards, until First is called.
void TKMRKeyLookupScan::Find(const std::deque<TKMRVariant>& keys) {
  TKMRCursor& cursor = *table_.Cursor();
  if (!serving_) {
    // Saved on the first call only; a later one would save the scan's own index and Restore could
    // not go back.
    before_ = cursor.IndexName;
    cursor.SetFilterCondition(nullptr, nullptr, nullptr);
    cursor.SetIndexName(index_);
    cursor.ResetRecordBitmap();
    serving_ = true;
  }
  search_.assign(static_cast<size_t>(cursor.RecordBufferSize), 0);
  record_.assign(static_cast<size_t>(cursor.RecordBufferSize), 0);
  found_.Clear();
  const TKMRFieldDef& field = *cursor.FieldDefs.GetItem(fieldNo_);
  // A value given twice finds its row once.
  std::unordered_set<std::string> searched;
  for (const TKMRVariant& key : keys) {
    if (!SetSearchKey(key)) continue;
    // The whole field is the duplicate key, padding included. "a" and "A" count as two values,
    // each checked against its own bytes later.
    if (!searched.emplace(reinterpret_cast<const char*>(search_.data() + field.MemoryOffset),
                          static_cast<size_t>(field.MemorySize))
             .second)
      continue;
    // The row the seek lands on is only a candidate; HoldsSearchKey decides whether it is the one
    // wanted.
    if (!SeekKeyFor(cursor, search_.data(), 1, scanGreaterOrEqual)) continue;
    TKMRGetRecordResult result;
    {
      // The read goes into record_, where the byte test and the filter look, and the cursor has
      // its own buffer back before either runs.
      TKMRCursorBufferScope scope(cursor, record_.data());
      result = cursor.GetRecord(grmCurrent);
    }
    // The index names the record: one that cannot be read is a failed read of the table.
    if (result != grOK) throw EKMRException(10026, "Cannot retrieve record");
    if (!HoldsSearchKey()) continue;
    if (filter_ != nullptr) {
      filter_->SetRecordBuffer(record_.data(), false);
      if (!filter_->GetBoolean()) continue;
    }
    found_.Add(cursor.CurrentRecordID, record_.data());
  }
  at_ = 0;
  eof_ = true;
}

// Does nothing when Find was never called or the cursor is already back. The rows found are
// discarded, so they must be used before this.
void TKMRKeyLookupScan::Restore() {
  if (!serving_) return;
  serving_ = false;
  TKMRCursor& cursor = *table_.Cursor();
  cursor.SetIndexName(before_);
  if (filter_ != nullptr) cursor.SetFilterCondition(filter_, nullptr, nullptr);
  cursor.ResetRecordBitmap();
  found_.Clear();
  eof_ = true;
}

// An i at or past the number of rows only sets the end, so First after a Find without rows is at
// the end at once.
void TKMRKeyLookupScan::Show(size_t i) {
  at_ = i;
  eof_ = i >= found_.Size();
  if (!eof_) found_.Show(i);
}
