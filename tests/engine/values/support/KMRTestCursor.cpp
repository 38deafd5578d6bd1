/*
 * Holds tables in memory as vectors of raw record buffers and moves a cursor over them. OpenTable
 * copies a table's definitions into the cursor, works out the record layout and allocates
 * RecordBuffer. GetRecord then copies stored records into that buffer, and Post copies the buffer
 * back. position_, Bof and Eof together say where the cursor stands, and GetRecord reads all three
 * to choose its starting point. Tables are looked up by upper-cased name on each use, so cursors
 * sharing a TKMRTestDatabase see each other's changes.
 */
#include "tests/engine/values/support/KMRTestCursor.h"

#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/CaseMapping.h"

TKMRTestTable* TKMRTestDatabase::Find(const std::string& name) {
  const auto it = tables_.find(rtl::AnsiUpperCase(name));
  return it == tables_.end() ? nullptr : it->second.get();
}

// A table already stored under this name is destroyed and replaced by an empty one, so pointers
// obtained for it earlier become invalid.
TKMRTestTable& TKMRTestDatabase::Create(const std::string& name) {
  auto& slot = tables_[rtl::AnsiUpperCase(name)];
  slot = std::make_unique<TKMRTestTable>();
  return *slot;
}

void TKMRTestDatabase::Remove(const std::string& name) { tables_.erase(rtl::AnsiUpperCase(name)); }

void TKMRTestDatabase::Rename(const std::string& oldName, const std::string& newName) {
  // Extracting the map node changes the key without moving the table, so pointers to the table
  // stay valid when the new name is free.
  auto node = tables_.extract(rtl::AnsiUpperCase(oldName));
  if (node.empty()) RaiseKMR(20134, "Table '%s' not found", {oldName});
  node.key() = rtl::AnsiUpperCase(newName);
  tables_.insert(std::move(node));
}

void BuildTestFieldDefs(TKMRFieldDefs& defs, const std::vector<TKMRTestField>& fields) {
  defs.Clear();
  for (const TKMRTestField& f : fields) {
    TKMRFieldDef* d = defs.AddFieldDef();
    d->Name = f.Name;
    d->SetDataType(f.Type, f.Size);
  }
  defs.CalculateOffsets();
}

TKMRTestCursor::TKMRTestCursor(TKMRTestDatabase& database, const std::string& tableName) : database_(database) {
  TableName = tableName;
}

TKMRTestCursor::~TKMRTestCursor() {
  // CloseTable releases RecordBuffer. Called from a destructor, it resolves to this class's
  // version, even for a derived cursor.
  if (Opened) CloseTable();
}

TKMRTestTable& TKMRTestCursor::Table() {
  TKMRTestTable* t = database_.Find(TableName);
  if (t == nullptr) RaiseKMR(10028, "Table not found, table name = %s", {TableName});
  return *t;
}

void TKMRTestCursor::CreateTable(TKMRFieldDefs& fieldDefs, TKMRIndexDefs& indexDefs,
                                 TKMRConstraintDefs& constraintDefs) {
  // An open cursor still holds a buffer in the old layout, so it is closed before the table is
  // replaced.
  if (Opened) CloseTable();
  TKMRTestTable& t = database_.Create(TableName);
  t.FieldDefs.Assign(fieldDefs);
  t.FieldDefs.CalculateOffsets();
  t.IndexDefs.Assign(indexDefs);
  t.ConstraintDefs.Assign(constraintDefs);
  // This is the size Post allocates for a new record: the fields, then room for the record id and
  // the flag.
  t.RecordSize = t.FieldDefs.GetMemoryRecordSize() + kRecordIDSize + kRecordFlagSize;
}

void TKMRTestCursor::DeleteTable() {
  // Called only for its error: a missing table raises 10028 before the cursor is touched. If
  // CloseTable has already dropped the table, the Remove below does nothing.
  Table();
  if (Opened) CloseTable();
  database_.Remove(TableName);
}

void TKMRTestCursor::EmptyTable() {
  Table().Records.clear();
  position_ = -1;
}

void TKMRTestCursor::RenameTable(const std::string& newName) {
  database_.Rename(TableName, newName);
  TableName = newName;
}

void TKMRTestCursor::InitFieldDefs() {
  TKMRTestTable& t = Table();
  FieldDefs.Assign(t.FieldDefs);
  ConstraintDefs.Assign(t.ConstraintDefs);
  CalculateRecordLayout();
  InitVisibleFieldDefs();
}

void TKMRTestCursor::OpenTable(TKMRFieldDefs* fieldDefs, TKMRIndexDefs* indexDefs,
                               TKMRConstraintDefs* constraintDefs) {
  if (Opened) return;
  if (database_.Find(TableName) == nullptr) {
    // Creating on demand needs both the flag and field definitions; absent index or constraint
    // lists count as empty.
    if (!CreateIfMissing || fieldDefs == nullptr)
      RaiseKMR(10028, "Table not found, table name = %s", {TableName});
    TKMRIndexDefs noIndexes;
    TKMRConstraintDefs noConstraints;
    CreateTable(*fieldDefs, indexDefs ? *indexDefs : noIndexes, constraintDefs ? *constraintDefs : noConstraints);
  }
  // The definitions come first, so that the buffer is allocated under this table's layout and not
  // an earlier one.
  InitFieldDefs();
  IndexDefs.Assign(Table().IndexDefs);
  FreeRecordBuffer(RecordBuffer);
  RecordBuffer = AllocRecordBuffer();
  Bof = true;
  Eof = false;
  position_ = -1;
  Opened = true;
}

void TKMRTestCursor::CloseTable() {
  if (!Opened) return;
  FreeRecordBuffer(RecordBuffer);
  Opened = false;
  // Only tables opened with CreateIfMissing and marked InMemory or Temporary disappear on closing;
  // others keep their records for the next open.
  if (CreateIfMissing && (InMemory || Temporary)) database_.Remove(TableName);
}

// Zeroes the data, marks each field NULL, then writes the defaults. The defaults must come last,
// or the NULL marks would cover them. Temporary tables get none.
void TKMRTestCursor::InitRecord(void* buffer, bool applyDefaults) {
  std::memset(buffer, 0, static_cast<size_t>(DataEnd));
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) SetNullBit(true, i, buffer);
  if (!applyDefaults || Temporary) return;
  for (int32_t i = 0; i < FieldDefs.GetCount(); ++i) {
    const TKMRFieldDef* f = FieldDefs.GetItem(i);
    if (!f->DefaultValue.IsNull()) SetFieldValue(f->DefaultValue, i, buffer, true);
  }
}

bool TKMRTestCursor::Passes(int64_t position) {
  if (FilterCallback == nullptr) return true;
  // The filter sees the stored record, not RecordBuffer, so testing a candidate leaves the current
  // record alone. The position must be in range, as it is not checked here.
  return FilterCallback(Table().Records[static_cast<size_t>(position)].Get(), FilterCallbackData);
}

void TKMRTestCursor::Load(int64_t position) {
  std::memcpy(RecordBuffer, Table().Records[static_cast<size_t>(position)].Get(), static_cast<size_t>(DataEnd));
  // The id is made from the position on each load, because Delete shifts later records down:
  // position 4 gives {4, 0}.
  CurrentRecordID = {static_cast<int32_t>(position), 0};
  std::memcpy(static_cast<uint8_t*>(RecordBuffer) + RecordIDOffset, &CurrentRecordID, kRecordIDSize);
}

int64_t TKMRTestCursor::GetRecordCount() {
  const int64_t n = static_cast<int64_t>(Table().Records.size());
  if (FilterCallback == nullptr) return n;
  int64_t count = 0;
  for (int64_t i = 0; i < n; ++i) count += Passes(i) ? 1 : 0;
  return count;
}

int64_t TKMRTestCursor::StoredRecordCount() { return static_cast<int64_t>(Table().Records.size()); }

TKMRGetRecordResult TKMRTestCursor::GetRecord(TKMRGetRecordMode mode) {
  const int64_t n = static_cast<int64_t>(Table().Records.size());
  if (mode == grmCurrent) {
    // The filter is not applied to the current record. Outside the records, an empty table answers
    // grEOF and any other grError.
    if (position_ < 0 || position_ >= n) return n == 0 ? grEOF : grError;
    Load(position_);
    return grOK;
  }
  const int64_t step = mode == grmNext ? 1 : -1;
  int64_t p = position_;
  // Bof and Eof override position_. With three records, Next after First starts at -1 and tries 0,
  // while Prior after Last starts at 3 and tries 2.
  if (mode == grmNext && Bof) p = -1;
  if (mode == grmPrior && Eof) p = n;
  for (p += step; p >= 0 && p < n; p += step) {
    if (Passes(p)) {
      position_ = p;
      Bof = Eof = false;
      Load(p);
      return grOK;
    }
  }
  // Nothing passed the filter in this direction, so the cursor rests just outside the records,
  // ready to turn back. Next after First on an empty table leaves both Bof and Eof true.
  if (mode == grmNext) {
    position_ = n;
    Eof = true;
    return grEOF;
  }
  position_ = -1;
  Bof = true;
  return grBOF;
}

// Counts from 1 among the records that pass the filter. If only positions 1 and 3 pass, record
// number 2 is position 3. A number with no such record leaves the cursor where it was.
void TKMRTestCursor::SetRecNo(int64_t recNo) {
  const int64_t n = static_cast<int64_t>(Table().Records.size());
  int64_t seen = 0;
  for (int64_t p = 0; p < n; ++p) {
    if (!Passes(p)) continue;
    if (++seen == recNo) {
      position_ = p;
      Bof = Eof = false;
      Load(p);
      return;
    }
  }
}

int64_t TKMRTestCursor::GetRecNo() {
  if (Bof || Eof || position_ < 0) return -1;
  int64_t seen = 0;
  for (int64_t p = 0; p <= position_; ++p) seen += Passes(p) ? 1 : 0;
  return seen;
}

int32_t TKMRTestCursor::CompareBookmarks(const TKMRRecordID& a, const TKMRRecordID& b) {
  if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo ? -1 : 1;
  if (a.SlotNo != b.SlotNo) return a.SlotNo < b.SlotNo ? -1 : 1;
  return 0;
}

void TKMRTestCursor::First() {
  Bof = true;
  Eof = false;
  position_ = -1;
}

void TKMRTestCursor::Last() {
  Bof = false;
  Eof = true;
  // This is one past the end, with nothing loaded; GetRecord(grmPrior) then fetches the last
  // record.
  position_ = static_cast<int64_t>(Table().Records.size());
}

void TKMRTestCursor::Post(bool inserting) {
  TKMRTestTable& t = Table();
  if (inserting) {
    TKMRMemoryBlock record(t.RecordSize, true);
    std::memcpy(record.Get(), RecordBuffer, static_cast<size_t>(DataEnd));
    // New records go at the end, whatever the position was.
    t.Records.push_back(std::move(record));
    position_ = static_cast<int64_t>(t.Records.size()) - 1;
    CurrentRecordID = {static_cast<int32_t>(position_), 0};
    Bof = Eof = false;
  } else {
    // With no record to overwrite, the failure is reported through LastResult instead of being
    // raised.
    if (position_ < 0 || position_ >= static_cast<int64_t>(t.Records.size())) {
      LastResult = -2;
      return;
    }
    std::memcpy(t.Records[static_cast<size_t>(position_)].Get(), RecordBuffer, static_cast<size_t>(DataEnd));
  }
  LastResult = 0;
}

void TKMRTestCursor::Delete() {
  TKMRTestTable& t = Table();
  if (position_ < 0 || position_ >= static_cast<int64_t>(t.Records.size())) {
    LastResult = -3;
    return;
  }
  t.Records.erase(t.Records.begin() + position_);
  // position_ is kept, so it now names the record that followed: deleting position 1 of three
  // leaves it on the former third. Deleting the last one puts the cursor at the end.
  if (position_ >= static_cast<int64_t>(t.Records.size())) {
    position_ = static_cast<int64_t>(t.Records.size());
    Eof = true;
  }
  LastResult = 0;
}

// Needs an open cursor, since it builds the record in RecordBuffer. Surplus texts are ignored, and
// fields without a text keep their defaults.
void TKMRTestCursor::AppendRecord(const std::vector<std::optional<std::string>>& texts) {
  InitRecord(RecordBuffer, true);
  for (size_t i = 0; i < texts.size() && i < static_cast<size_t>(FieldDefs.GetCount()); ++i) {
    if (!texts[i].has_value()) {
      // An explicit NULL must undo any default that InitRecord wrote.
      SetNullBit(true, static_cast<int32_t>(i), RecordBuffer);
      continue;
    }
    TKMRVariant v(bftString);
    v.SetAsString(*texts[i]);
    SetFieldValue(v, static_cast<int32_t>(i), nullptr, true);
  }
  Post(true);
}
