#include "engine/sql/algebra/KMRResultStore.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/sql/algebra/KMRRecordTail.h"
#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "engine/values/cursor/KMRCursorBufferScope.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"

TKMRResultStore::TKMRResultStore() = default;

TKMRResultStore::~TKMRResultStore() {
  try {
    DeleteTable();
  } catch (...) {
    // A temporary table that cannot be deleted goes with the temporary database; the caller's own
    // result or error is the one to report.
  }
}

void TKMRResultStore::Refuse(const char* what) const {
  RaiseKMR(kSQLResultStoreRefusedCode, "A result store cannot %s (table '%s')", {std::string(what), tableName_});
}

void TKMRResultStore::CheckOpen(int32_t code) const {
  if (!cursor_) RaiseKMR(code, "Nil pointer occured");
}

// ---- which table

void TKMRResultStore::SetDatabaseName(const std::string&) { Refuse("name its database"); }
void TKMRResultStore::SetInMemory(bool value) {
  if (value) Refuse("be an in-memory table");
}
void TKMRResultStore::SetTableName(const std::string& value) {
  if (cursor_) Refuse("rename an open table");
  tableName_ = value;
}
void TKMRResultStore::SetTemporary(bool value) {
  if (!value) Refuse("be a table of a database file");
}
void TKMRResultStore::AddFieldDefinition(const std::string&, TKMRAdvancedFieldType, int32_t, uint8_t, uint8_t,
                                         int32_t) {
  Refuse("take extended field definitions");
}
void TKMRResultStore::CreateTable() { Refuse("make a table it does not open"); }
void TKMRResultStore::Open() {
  if (!cursor_) Refuse("open a table it did not make");
}
void TKMRResultStore::Close() { DeleteTable(); }
bool TKMRResultStore::Active() const { return cursor_ != nullptr; }
TKMRCursor* TKMRResultStore::Cursor() const { return cursor_.get(); }
db::TBookmark TKMRResultStore::GetBookmark() { Refuse("give a bookmark"); }

// ---- making and deleting

void TKMRResultStore::CreateAndOpen(std::shared_ptr<TKMRFieldDefs> fields) {
  if (cursor_) Refuse("make a second table");
  if (tableName_.empty()) RaiseKMR(10319, "Nil pointer occured");
  for (int32_t i = 0; i < fields->Count(); ++i)
    if (IsBlobAdvancedType(fields->GetItem(i)->AdvancedType)) Refuse("hold a BLOB or memo field");
  auto session = std::make_unique<TKMRLocalSession>();
  session->DatabaseName = "TEMP";
  session->SetConnected(true);
  auto cursor = std::make_unique<TKMRLocalCursor>();
  cursor->Session = session.get();
  cursor->TableName = tableName_;
  cursor->Temporary = true;
  cursor->Exclusive = true;
  TKMRIndexDefs indexes;
  TKMRConstraintDefs constraints;
  // The cursor stays open on the table it made.
  cursor->CreateTableTaking(std::move(fields), indexes, constraints);
  // Read as the table component reads a table it has made: not exclusively.
  cursor->Exclusive = false;
  session_ = std::move(session);
  cursor_ = std::move(cursor);
  record_ = static_cast<uint8_t*>(cursor_->AllocRecordBuffer());
  bof_ = eof_ = true;
  shown_ = false;
}

void TKMRResultStore::DeleteTable() {
  if (!cursor_) return;
  bof_ = eof_ = true;
  shown_ = false;
  indexes_.clear();
  // Gone from the store whatever happens below; the session disconnects as it goes.
  std::unique_ptr<TKMRLocalCursor> cursor = std::move(cursor_);
  std::unique_ptr<TKMRLocalSession> session = std::move(session_);
  // The buffers hold no BLOB references (a store has no BLOB field): freeing them cannot fail.
  for (uint8_t** buffer : {&record_, &write_}) {
    void* block = *buffer;
    *buffer = nullptr;
    if (block != nullptr) cursor->FreeRecordBuffer(block);
  }
  cursor->FilterCallback = nullptr;
  cursor->FilterCallbackData = nullptr;
  cursor->DeleteTable();
}

// ---- navigation

bool TKMRResultStore::Read(TKMRGetRecordMode mode) {
  TKMRGetRecordResult result;
  {
    TKMRCursorBufferScope scope(*cursor_, record_);
    result = cursor_->GetRecord(mode);
  }
  if (result == grOK) {
    // The row marked as the dataset marks a row it read: its id and the current-row flag.
    MarkReadRecord(*cursor_, record_, cursor_->CurrentRecordID);
    return true;
  }
  if (result == grEOF || result == grBOF) return false;
  throw EKMRException(10026, "Cannot retrieve record");
}

void TKMRResultStore::First() {
  CheckOpen(10319);
  cursor_->First();
  shown_ = Read(grmNext);
  bof_ = true;
  eof_ = !shown_;
}

void TKMRResultStore::Last() {
  CheckOpen(10319);
  cursor_->Last();
  shown_ = Read(grmPrior);
  eof_ = true;
  bof_ = !shown_;
}

void TKMRResultStore::Next() {
  CheckOpen(10319);
  if (eof_) return;
  bof_ = false;
  if (Read(grmNext)) return;
  // Past the last row: the last row stays shown (read again: the failed read may have left the
  // buffer changed).
  eof_ = true;
  cursor_->Last();
  shown_ = Read(grmPrior);
}

void TKMRResultStore::Prior() {
  CheckOpen(10319);
  if (bof_) return;
  // Past the end the cursor stands on the row shown (the last): the one before it is read next.
  eof_ = false;
  if (Read(grmPrior)) return;
  // Before the first row: the first row stays shown.
  bof_ = true;
  cursor_->First();
  shown_ = Read(grmNext);
}

bool TKMRResultStore::StepInPlace() {
  Next();
  return true;
}

void TKMRResultStore::ShowReadRecord() {
  shown_ = true;
  eof_ = false;
}

void TKMRResultStore::Resync(db::TResyncMode) {
  CheckOpen(10319);
  if (IsEmpty() || !Read(grmCurrent)) First();
}

int32_t TKMRResultStore::RecordCount() {
  CheckOpen(10319);
  return static_cast<int32_t>(cursor_->GetRecordCount());
}

db::TRecordBuffer TKMRResultStore::ActiveRecordBuffer() { return IsEmpty() ? nullptr : record_; }

const uint8_t* TKMRResultStore::ShownRecord() { return IsEmpty() ? nullptr : record_; }

// ---- fields

void TKMRResultStore::ReadFieldValue(TKMRVariant& value, int32_t fieldNo, bool physical) {
  CheckOpen(10315);
  TKMRCursorBufferScope scope(*cursor_, ActiveRecordBuffer());
  cursor_->GetFieldValue(value, fieldNo, physical);
}

// ---- writing

void TKMRResultStore::Append() {
  CheckOpen(10048);
  if (write_ == nullptr) write_ = static_cast<uint8_t*>(cursor_->AllocRecordBuffer());
  cursor_->InitRecord(write_, false);
  std::memset(write_ + cursor_->RecordIDOffset, 0, sizeof(TKMRRecordID) + 1);
}

void TKMRResultStore::WriteFieldValue(const TKMRVariant& value, int32_t fieldIndex, bool physical) {
  CheckOpen(10316);
  if (write_ == nullptr) RaiseKMR(10316, "Nil pointer occured");
  cursor_->SetFieldValue(value, fieldIndex, write_, physical);
}

void TKMRResultStore::Post() {
  if (write_ == nullptr) RaiseKMR(10048, "Nil pointer occured");
  PostToPrivateTable(write_);
}

void TKMRResultStore::PostToPrivateTable(void* buffer) {
  if (!cursor_) RaiseKMR(10308, "Nil pointer occured");
  {
    TKMRCursorBufferScope scope(*cursor_, buffer, true, nullptr);
    cursor_->PostToPrivateTable();
  }
  CheckOperandResult(cursor_->LastResult, cursor_->LastErrorText);
}

// ---- ordering, DISTINCT and projection

void TKMRResultStore::SetProjection(const std::vector<std::string>& fieldNames,
                                    const std::vector<std::string>& aliases) {
  CheckOpen(10320);
  cursor_->SetProjection(fieldNames, aliases);
  First();
}

void TKMRResultStore::SetDistinct(const std::vector<std::string>& fields, const std::vector<std::string>& descFields,
                                  const std::vector<std::string>& caseInsFields) {
  CheckOpen(10319);
  cursor_->SetDistinct(fields, descFields, caseInsFields);
  First();
}

void TKMRResultStore::AddIndex(const std::string& name, const std::string& fields, uint8_t,
                               const std::string& descFields, const std::string& caseInsFields) {
  CheckOpen(10319);
  // The cursor takes a direction and a case for each field.
  const std::vector<std::string> names = SplitFieldNames(fields);
  const std::vector<std::string> descending = SplitFieldNames(descFields);
  const std::vector<std::string> noCase = SplitFieldNames(caseInsFields);
  const auto listed = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  std::vector<std::string> directions, cases;
  for (const std::string& name : names) {
    directions.push_back(listed(descending, name) ? "DESC" : "ASC");
    cases.push_back(listed(noCase, name) ? "NO_CASE" : "CASE");
  }
  std::string made;
  cursor_->AddTemporaryIndex(names, directions, false, made, cases);
  indexes_.emplace_back(name, std::move(made));
}

void TKMRResultStore::SetIndexName(const std::string& value) {
  CheckOpen(10319);
  std::string name;
  for (const auto& [asked, made] : indexes_)
    if (asked == value) name = made;
  if (!value.empty() && name.empty()) RaiseKMR(10319, "Index '%s' not found", {value});
  cursor_->SetIndexName(name);
  First();
}
