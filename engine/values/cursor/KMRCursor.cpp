/*
 * Implements the cursor work that depends only on the definitions and the buffers: field access,
 * record layout, projection, ranges and saved positions. Access by visible number goes through
 * VisibleFieldDefs to a physical number, which then selects the NULL bit and the memory offset in
 * FieldDefs. CalculateRecordLayout has to run before a record or key buffer is allocated, because
 * it sets their sizes. Operations that need stored data raise the abstract-call error until a
 * descendant overrides them.
 */
#include "engine/values/cursor/KMRCursor.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/definitions/KMRRecordLayoutFieldBuffer.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/Exception.h"

namespace {
constexpr const char* kInvalidFieldNumber = "Invalid field number - FieldNo = %d, FieldCount = %d";

uint8_t* At(void* buffer, int32_t offset) { return static_cast<uint8_t*>(buffer) + offset; }

// Out of line: the message's temporary string would cost every field read and write its frame.
[[noreturn, gnu::noinline, gnu::cold]] void RaiseNilRecordBuffer() { RaiseKMR(10003, "Nil pointer occured"); }
}  // namespace

// The blocks go straight back to the memory manager. A call to FreeRecordBuffer from here would
// reach only the base version, since the descendant part is already destroyed.
TKMRCursor::~TKMRCursor() {
  EngineMemoryManager().FreeAndNillMem(RecordBuffer);
  EngineMemoryManager().FreeAndNillMem(OldRecordBuffer);
  EngineMemoryManager().FreeAndNillMem(PreviousKeyBuffer);
}

// ---- Slots without a base behaviour.

void TKMRCursor::CreateTable(TKMRFieldDefs&, TKMRIndexDefs&, TKMRConstraintDefs&) { rtl::AbstractError(); }
void TKMRCursor::DeleteTable() { rtl::AbstractError(); }
void TKMRCursor::EmptyTable() { rtl::AbstractError(); }
void TKMRCursor::RenameTable(const std::string&) { rtl::AbstractError(); }
void TKMRCursor::InitFieldDefs() { rtl::AbstractError(); }
void TKMRCursor::OpenTable(TKMRFieldDefs*, TKMRIndexDefs*, TKMRConstraintDefs*) { rtl::AbstractError(); }
void TKMRCursor::CloseTable() { rtl::AbstractError(); }
void TKMRCursor::LockTableData() { rtl::AbstractError(); }
void TKMRCursor::UnlockTableData() { rtl::AbstractError(); }
bool TKMRCursor::LockTable(uint8_t, int32_t, bool, int32_t) { rtl::AbstractError(); }
bool TKMRCursor::UnlockTable(uint8_t, bool) { rtl::AbstractError(); }
void TKMRCursor::AddIndex(TKMRIndexDef&) { rtl::AbstractError(); }
void TKMRCursor::DeleteIndex(const std::string&) { rtl::AbstractError(); }
void TKMRCursor::DeleteAllIndexes() { rtl::AbstractError(); }
void TKMRCursor::AddTemporaryIndex(const TStringList&, const TStringList&, bool, std::string&, const TStringList&) {
  rtl::AbstractError();
}
bool TKMRCursor::FindTemporaryIndex(const TStringList&, const TStringList&, const TStringList&) {
  rtl::AbstractError();
}
void TKMRCursor::CopyFieldValue(int32_t, bool, TKMRCursor&, int32_t) { rtl::AbstractError(); }
void TKMRCursor::InitRecord(void*, bool) { rtl::AbstractError(); }
int64_t TKMRCursor::GetRecordCount() { rtl::AbstractError(); }
TKMRGetRecordResult TKMRCursor::GetRecord(TKMRGetRecordMode) { rtl::AbstractError(); }
void TKMRCursor::SetRecNo(int64_t) { rtl::AbstractError(); }
int64_t TKMRCursor::GetRecNo() { rtl::AbstractError(); }
int32_t TKMRCursor::CompareBookmarks(const TKMRRecordID&, const TKMRRecordID&) { rtl::AbstractError(); }
void TKMRCursor::First() { rtl::AbstractError(); }
void TKMRCursor::Last() { rtl::AbstractError(); }
void TKMRCursor::PrepareInsert() { rtl::AbstractError(); }
void TKMRCursor::Edit() { rtl::AbstractError(); }
void TKMRCursor::Cancel(bool) { rtl::AbstractError(); }
void TKMRCursor::Post(bool) { rtl::AbstractError(); }
void TKMRCursor::Delete() { rtl::AbstractError(); }
bool TKMRCursor::IsRecordLocked() { rtl::AbstractError(); }
void TKMRCursor::SetDistinct(const TStringList&, const TStringList&, const TStringList&) { rtl::AbstractError(); }
void TKMRCursor::SetFilter(const std::string&, bool, bool) { rtl::AbstractError(); }
void TKMRCursor::CancelFilter() { rtl::AbstractError(); }
bool TKMRCursor::Locate(const std::string&, const rtl::OleVariant&, bool, bool) { rtl::AbstractError(); }
bool TKMRCursor::SeekKey(uint8_t) { rtl::AbstractError(); }
bool TKMRCursor::LocateValue(const std::string&, TKMRExprOperator, const TKMRVariant&) { rtl::AbstractError(); }
TKMRStream* TKMRCursor::OpenBlob(bool, bool, bool, uint8_t, int32_t) { rtl::AbstractError(); }
void TKMRCursor::CloseBlob(int32_t) { rtl::AbstractError(); }

namespace {
// The visible field showing physical field fieldNo (10110 when none does).
int32_t VisibleBlobField(const TKMRCursor& cursor, int32_t fieldNo) {
  // A projection can show the same physical field twice; the first match is taken. Opening and
  // closing both search this way, so they agree on the visible field as long as the projection
  // stays the same between them.
  for (int32_t i = 0; i < cursor.VisibleFieldDefs.GetCount(); ++i)
    if (cursor.VisibleFieldDefs.GetItem(i)->FieldNo == fieldNo) return i;
  RaiseKMR(10110, "Invalid field number - FieldNo = %d, FieldCount = %d", {fieldNo, cursor.VisibleFieldDefs.GetCount()});
}
}  // namespace

TKMRStream* TKMRCursor::OpenPhysicalBlob(bool browsing, uint8_t streamMode, int32_t fieldNo) {
  return OpenBlob(false, false, browsing, streamMode, VisibleBlobField(*this, fieldNo));
}

void TKMRCursor::ClosePhysicalBlob(int32_t fieldNo) { CloseBlob(VisibleBlobField(*this, fieldNo)); }
void TKMRCursor::FreeBlobs(bool) { rtl::AbstractError(); }
int64_t TKMRCursor::GetLastAutoIncValue(int32_t) { rtl::AbstractError(); }
void TKMRCursor::BeginStatement() { rtl::AbstractError(); }
void TKMRCursor::CommitStatement() { rtl::AbstractError(); }
void TKMRCursor::RollbackStatement() { rtl::AbstractError(); }
bool TKMRCursor::CheckConstraints(bool) { rtl::AbstractError(); }

// ---- Slots with a base behaviour.

void TKMRCursor::RenameField(const std::string& oldName, const std::string& newName) {
  const int32_t at = FieldDefs.IndexOfName(oldName);
  if (at < 0) RaiseKMR(30345, "Field '%s' not found", {oldName});
  const int32_t other = FieldDefs.IndexOfName(newName);
  // Finding the new name at the same position is allowed, so a field can be renamed to its own
  // name in different letter case.
  if (other >= 0 && other != at)
    RaiseKMR(30346, "Cannot rename field '%s'. Field '%s' already exists", {oldName, newName});
  FieldDefs.EditItem(at)->Name = newName;
}

TKMRIndexDefs* TKMRCursor::GetIndexDefs() { return &IndexDefs; }

void TKMRCursor::FreeRecordBuffer(void*& buffer) { EngineMemoryManager().FreeAndNillMem(buffer); }

// ---- Helpers.

void TKMRCursor::SetIndexName(const std::string& name) {
  IndexName = name;
  // An unknown name stays in IndexName while IndexID becomes -1, so HasIndex then answers false.
  const TKMRIndexDef* index = IndexDefs.FindByName(name);
  IndexID = index == nullptr ? -1 : index->ObjectID;
}

// With a projection of physical fields 4 and 1, visible number 0 gives 4 and visible number 1
// gives 1; 2 is out of range and raises visibleCode.
int32_t TKMRCursor::PhysicalNoOfVisible(int32_t fieldNo, int32_t visibleCode) const {
  const int32_t visible = VisibleFieldDefs.GetCount();
  if (fieldNo < 0 || fieldNo >= visible) RaiseKMR(visibleCode, kInvalidFieldNumber, {fieldNo, visible});
  return VisibleFieldDefs.GetItem(fieldNo)->FieldNo;
}

void TKMRCursor::RaiseInvalidFieldNo(int32_t code, int32_t fieldNo, int32_t count) {
  RaiseKMR(code, kInvalidFieldNumber, {fieldNo, count});
}

bool TKMRCursor::GetFieldData(int32_t fieldNo, void* fieldBuffer, const void* recordBuffer) const {
  const int32_t visible = VisibleFieldDefs.GetCount();
  // Read for every field of every row: the error is raised out of line, the copy is inline.
  if (fieldNo < 0 || fieldNo >= visible) RaiseInvalidFieldNo(10005, fieldNo, visible);
  return RecordToFieldBuffer(VisibleFieldDefs.GetItem(fieldNo)->FieldNo, FieldDefs, fieldBuffer, recordBuffer);
}

// recordBuffer is passed on as given; unlike SetFieldValue, a nil one is not replaced by the
// cursor's RecordBuffer.
void TKMRCursor::SetFieldData(int32_t fieldNo, const void* fieldBuffer, void* recordBuffer) const {
  const int32_t visible = VisibleFieldDefs.GetCount();
  if (fieldNo < 0 || fieldNo >= visible) RaiseKMR(10006, kInvalidFieldNumber, {fieldNo, visible});
  FieldBufferToRecord(VisibleFieldDefs.GetItem(fieldNo)->FieldNo, FieldDefs, fieldBuffer, recordBuffer);
}

void TKMRCursor::ClearUnusedFieldBytes(void* buffer) const {
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    const TKMRFieldDef& f = *FieldDefs.GetItem(i);
    // Other types are left untouched even when NULL, so a NULL number keeps its old bytes.
    if (!IsStringBaseType(f.BaseType)) continue;
    uint8_t* p = At(buffer, f.MemoryOffset);
    const size_t size = static_cast<size_t>(f.MemorySize);
    // Setting a field to NULL through SetFieldValue leaves its old bytes, so without this two NULL
    // texts could differ in a byte comparison.
    if (IsNullBit(i, buffer)) {
      std::memset(p, 0, size);
      continue;
    }
    const size_t unit = IsWideBaseType(f.BaseType) ? 2 : 1;
    // Steps by whole characters, and the bound keeps p[k + 1] inside the field. A wide "AB" in 10
    // bytes has its terminator at k = 4, so bytes 4 to 9 are zeroed. A single zero byte does not
    // end a wide text, because many wide characters contain one.
    for (size_t k = 0; k + unit <= size; k += unit) {
      if (p[k] == 0 && (unit == 1 || p[k + 1] == 0)) {
        std::memset(p + k, 0, size - k);
        break;
      }
    }
  }
}

void TKMRCursor::GetFieldValue(TKMRVariant& value, int32_t fieldNo, bool physical) const {
  int32_t no = 0;
  const TKMRFieldDef& f = FieldOf(fieldNo, physical, 20191, 10317, no);
  if (RecordBuffer == nullptr) RaiseNilRecordBuffer();
  // The NULL bitmap is indexed by physical number, so the number FieldOf returns is used here and
  // not the caller's.
  if (IsNullBit(no, RecordBuffer)) {
    value.Clear(f.BaseType);
    return;
  }
  // The value points into RecordBuffer, so it holds only until that buffer is overwritten or
  // freed. Its size is the field's full storage, also for a text that is shorter.
  value.SetData(At(RecordBuffer, f.MemoryOffset), f.MemorySize, false, f.BaseType);
}

namespace {

// Writes size bytes of the field's storage type into the field's storage p: cut to the field (a
// text keeps its terminator), the bytes behind a shorter value zeroed. data may lie in p itself
// (a value read from this field of this buffer).
[[gnu::noinline]] void WriteSizedFieldBytes(const TKMRFieldDef& f, const void* data, int32_t dataSize, uint8_t* p) {
  const size_t size = static_cast<size_t>(f.MemorySize);
  // A negative size counts as 0, which leaves the field filled with zeros.
  const size_t n = std::min(static_cast<size_t>(std::max(dataSize, 0)), size);
  std::memmove(p, data, n);
  if (n < size) std::memset(p + n, 0, size - n);
  // For a 10-byte field and a 15-byte value, an 8-bit text keeps bytes 0 to 8 and gets its
  // terminator in byte 9; a wide text keeps bytes 0 to 7 and gets it in bytes 8 and 9. Values of
  // other types are just cut.
  if (static_cast<size_t>(dataSize) > size && IsStringBaseType(f.BaseType)) {
    // Cut to the field: the last character unit becomes the terminator.
    const size_t unit = IsWideBaseType(f.BaseType) ? 2 : 1;
    // The test keeps size - unit from wrapping around when the field is smaller than one
    // character.
    if (size >= unit) std::memset(p + size - unit, 0, unit);
  }
}

// As WriteSizedFieldBytes. A value of exactly the field's size (every number, date and flag) is
// one copy of a known width, inline: nothing to cut, nothing behind it to clear.
inline void WriteFieldBytes(const TKMRFieldDef& f, const void* data, int32_t dataSize, uint8_t* p) {
  if (dataSize == f.MemorySize) {
    switch (dataSize) {
      case 1: std::memmove(p, data, 1); return;
      case 2: std::memmove(p, data, 2); return;
      case 4: std::memmove(p, data, 4); return;
      case 8: std::memmove(p, data, 8); return;
      // An exact fit of another width, such as a 10-byte text, takes the general path, which then
      // copies all of it and clears nothing.
      default: break;
    }
  }
  WriteSizedFieldBytes(f, data, dataSize, p);
}

// value, of another type than the field, converted to the field's type; NULL when it converts to
// nothing. Converted from the value's own bytes: the conversion makes the only new block. Kept
// out of the direct write's way: its temporary value costs every call that inlines it.
[[gnu::noinline]] void SetConvertedFieldValue(const TKMRVariant& value, const TKMRFieldDef& f, int32_t no,
                                              void* buffer) {
  TKMRVariant converted;
  converted.Assign(value, false);
  converted.ConvertTo(f.BaseType);
  // The conversion can yield NULL from a value that was not NULL, so this is tested again; the
  // field's bytes stay as they were.
  if (converted.IsNull()) {
    SetNullBit(true, no, buffer);
    return;
  }
  WriteFieldBytes(f, converted.Data, converted.DataSize, At(buffer, f.MemoryOffset));
  SetNullBit(false, no, buffer);
}

}  // namespace

void TKMRCursor::SetFieldValue(const TKMRVariant& value, int32_t fieldNo, void* buffer, bool physical) {
  int32_t no = 0;
  const TKMRFieldDef& f = FieldOf(fieldNo, physical, 20192, 20193, no);
  if (buffer == nullptr) buffer = RecordBuffer;
  if (buffer == nullptr) RaiseNilRecordBuffer();
  // Tested before the types are compared, so a NULL of any type is stored without a conversion.
  if (value.IsNull()) {
    SetNullBit(true, no, buffer);
    return;
  }
  if (value.DataType != f.BaseType) {
    SetConvertedFieldValue(value, f, no, buffer);
    return;
  }
  WriteFieldBytes(f, value.Data, value.DataSize, At(buffer, f.MemoryOffset));
  // Without clearing the bit, a field that was NULL before would still read as NULL although its
  // bytes are now set.
  SetNullBit(false, no, buffer);
}

// The size is the one at the time of the call; a buffer allocated before the layout is
// recalculated keeps its old size.
void* TKMRCursor::AllocRecordBuffer() const { return EngineMemoryManager().AllocMem(RecordBufferSize); }

void* TKMRCursor::AllocKeyBuffer() const { return EngineMemoryManager().AllocMem(KeyBufferSize); }

// Makes a used key buffer blank again. The clearing stops at KeyBufferSize because a key buffer
// lacks the flag byte at the end of a record buffer. InitRecord is a virtual slot, so this works
// only on a descendant that implements it.
void TKMRCursor::InitKeyBuffer(void* buffer) {
  std::memset(buffer, 0, static_cast<size_t>(KeyBufferSize));
  InitRecord(buffer, false);
}

// The caller owns the block and gives it back through FreePosition.
void* TKMRCursor::SavePosition() const {
  void* block = EngineMemoryManager().GetMem(sizeof(TKMRCursorPosition));
  const TKMRCursorPosition position{static_cast<uint8_t>(Bof ? 1 : 0), static_cast<uint8_t>(Eof ? 1 : 0),
                                    CurrentRecordID};
  std::memcpy(block, &position, sizeof position);
  return block;
}

// Only the two flags and the record id return; RecordBuffer is not read again and keeps the record
// it holds. The block is not freed, so one saved position can be restored several times.
void TKMRCursor::RestorePosition(const void* position) {
  TKMRCursorPosition p;
  std::memcpy(&p, position, sizeof p);
  Bof = p.Bof != 0;
  Eof = p.Eof != 0;
  CurrentRecordID = p.RecordID;
}

void TKMRCursor::FreePosition(void*& position) const { EngineMemoryManager().FreeAndNillMem(position); }

void TKMRCursor::ResetRecordBitmap() {
  if (RecordBitmap != nullptr) RecordBitmap->Reset();
}

// Checks everything first and replaces the list afterwards, so a call that raises for bad lists or
// an unknown name leaves the earlier projection in force.
void TKMRCursor::SetProjection(const TStringList& fieldNames, const TStringList& aliases) {
  if (fieldNames.size() != aliases.size())
    RaiseKMR(10321, "Error - different list lengths. L1 = %d, L2 = %d", {fieldNames.size(), aliases.size()});
  if (fieldNames.empty()) RaiseKMR(10322, "No fields were specified while setting projection");
  // Every name is found before the visible fields change.
  std::vector<int32_t> physical;
  for (const std::string& name : fieldNames) {
    const int32_t no = FieldDefs.IndexOfName(name);
    if (no < 0) RaiseKMR(10323, "Cannot find field %s", {name});
    physical.push_back(no);
  }
  const size_t n = fieldNames.size();
  VisibleFieldDefs.Clear();
  for (size_t i = 0; i < n; ++i) {
    // Only aliases are made unique; a field without one keeps its own name even if an earlier
    // visible field has it.
    std::string visibleName = FieldDefs.GetItem(physical[i])->Name;
    const std::string& alias = aliases[i];
    if (!alias.empty()) {
      visibleName = alias;
      // Three fields that all have the alias "A" become "A", "A_1" and "A_2": the third finds "A"
      // and "A_1" taken and stops at k = 2. The suffix is always added to the alias itself, so
      // suffixes do not pile up.
      for (size_t k = 1; k <= n && VisibleFieldDefs.FindByName(visibleName) != nullptr; ++k) {
        visibleName = alias + "_" + std::to_string(k);
      }
    }
    TKMRFieldDef* f = VisibleFieldDefs.AddFieldDef();
    f->Assign(*FieldDefs.GetItem(physical[i]));
    // Number and name are set after Assign so that they replace whatever it copied. FieldNo has to
    // be the position in FieldDefs, since every access by visible number depends on it.
    f->FieldNo = physical[i];
    f->Name = visibleName;
  }
  // From now on InitVisibleFieldDefs leaves this list alone.
  ProjectionActive = true;
}

// Only the pointers are stored, so the caller has to keep both keys alive until the range is
// replaced or cancelled. One nil key still makes a range, as IsRangeSet needs just one of them.
void TKMRCursor::SetRange(void* startKey, void* endKey, int32_t startFieldCount, int32_t endFieldCount,
                          bool startExclusive, bool endExclusive) {
  RangeStartKey = startKey;
  RangeEndKey = endKey;
  RangeStartFieldCount = startFieldCount;
  RangeEndFieldCount = endFieldCount;
  RangeStartExclusive = startExclusive;
  RangeEndExclusive = endExclusive;
  // The bitmap reflects the records that passed the earlier range, so it cannot be used for the
  // new one.
  ResetRecordBitmap();
}

// Clearing the keys is enough to end the range, because IsRangeSet looks at nothing else; the
// field counts and exclusive flags keep their last values.
void TKMRCursor::CancelRange() {
  RangeStartKey = nullptr;
  RangeEndKey = nullptr;
  ResetRecordBitmap();
}

void TKMRCursor::SetFilterCondition(TKMRExpression* condition, TKMRExprAO* outerOp, TKMRCursor* outerCursor) {
  FilterCondition = condition;
  // Binding happens on every installation, so a condition last bound to another cursor now reads
  // from this one. The caller keeps it alive while it is installed.
  if (condition != nullptr) condition->BindToCursor(this, outerOp, outerCursor);
}

// The offsets come first, because the record and bitmap sizes read below result from them. With a
// data end of 40, the record id takes bytes 40 to 45 and the flag byte 46, which gives a
// KeyBufferSize of 46 and a RecordBufferSize of 47.
void TKMRCursor::CalculateRecordLayout() {
  FieldDefs.CalculateFieldOffsets();
  const int32_t dataEnd = FieldDefs.GetMemoryRecordSize();
  DataOffset = FieldDefs.GetNullBitmapSize();
  DataEnd = dataEnd;
  RecordIDOffset = dataEnd;
  KeyBufferSize = rtl::CheckedAdd(dataEnd, kRecordIDSize);
  RecordBufferSize = rtl::CheckedAdd(KeyBufferSize, kRecordFlagSize);
  RecordCompareSize = RecordBufferSize;
  CalcFieldsOffset = RecordBufferSize;
}

void TKMRCursor::InitVisibleFieldDefs() {
  // A projection has its own order, names and physical numbers, which sharing the full list would
  // overwrite.
  if (ProjectionActive) return;
  // The visible fields are the field definitions themselves, shared, each numbered by its
  // position (a table numbers its own once, see TKMRFieldDefs::NumberFields).
  VisibleFieldDefs.ShareItems(FieldDefs);
  VisibleFieldDefs.NumberFields();
}
