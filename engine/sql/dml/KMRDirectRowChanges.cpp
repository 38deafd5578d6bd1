/*
 * Writes a statement's rows through the target table's cursor, using a record buffer owned here.
 * The constructor decides once whether the table qualifies and maps fields to columns, so the row
 * methods may be called only when Usable() is true. Each of them borrows the cursor through a
 * ChangeScope; Insert and Update then share StoreAndPost, while Delete only locates the record and
 * removes it. A false result hands the row back to the caller, whereas cursor failures raise.
 */
#include "engine/sql/dml/KMRDirectRowChanges.h"

#include <atomic>
#include <cstring>

#include "engine/foundation/KMRMemoryManager.h"
#include "engine/sql/algebra/KMRRecordTail.h"
#include "engine/sql/components/KMREngineError.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/storage/local/KMRTableBackEnd.h"
#include "engine/storage/table/KMRCursorPositionScope.h"
#include "engine/values/cursor/KMRCursorBufferScope.h"
#include "platform/data/DataTexts.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"

namespace {

// Read only when a TKMRDirectRowChanges is built, so switching it leaves existing objects as they
// were.
std::atomic<bool> rowByRowOnly{false};

// The cursor's record id and bookmark flag behind a record's data.
constexpr size_t kRecordTail = sizeof(TKMRRecordID) + 1;

// A change made on the cursor standing elsewhere for it, and the record buffer pointed at ours.
class ChangeScope {
 public:
  ChangeScope(TKMRCursor& cursor, void* buffer, void* old)
      : position_(cursor), buffer_(cursor, buffer, true, old) {}

 private:
  // Member order matters: destruction runs in reverse, so the cursor gets its own buffer back
  // before its position is restored.
  TKMRCursorPositionScope position_;
  TKMRCursorBufferScope buffer_;
};

}  // namespace

void TKMRDirectRowChanges::SetRowByRowOnly(bool value) { rowByRowOnly = value; }

TKMRDirectRowChanges::TKMRDirectRowChanges(TKMRTable& target, const std::vector<db::TField*>& fields)
    : target_(target), width_(fields.size()) {
  auto* cursor = dynamic_cast<TKMRLocalCursor*>(target.Cursor());
  if (rowByRowOnly || cursor == nullptr || cursor->TableData == nullptr || target.ReadOnly() ||
      !cursor->BackEnd().IsDisk())
    return;
  // Set before the loop below, which can still return on a required BLOB field: a non-null cursor_
  // does not mean usable, and buffer_ is then null.
  cursor_ = cursor;
  for (int32_t i = 0; i < target.FieldCount(); ++i) {
    const db::TField& field = target.Fields()[i];
    if (field.FieldKind() != db::TFieldKind::fkData || !field.Required || field.ReadOnly) continue;
    if (field.IsBlob()) return;
    required_.emplace_back(field, *cursor_);
    requiredFields_.push_back(&field);
  }
  columns_.reserve(fields.size());
  for (const db::TField* field : fields) columns_.emplace_back(*field, *cursor_);
  buffer_ = static_cast<uint8_t*>(cursor_->AllocRecordBuffer());
  usable_ = true;
}

TKMRDirectRowChanges::~TKMRDirectRowChanges() {
  if (cursor_ == nullptr) return;
  void* buffer = buffer_;
  void* old = old_;
  // A table closed meanwhile (with its transaction) took its cursor along: the buffers, which then
  // hold no value of that cursor's any more, go back as plain blocks.
  const bool cursorStays = target_.Cursor() == cursor_;
  for (void* block : {buffer, old}) {
    if (block == nullptr) continue;
    if (cursorStays) cursor_->FreeRecordBuffer(block);
    else EngineMemoryManager().FreeAndNillMem(block);
  }
}

// Columns stored before a refused one stay changed in buffer_, so a false result has to lead to a
// Cancel. A nil value is refused too.
bool TKMRDirectRowChanges::StoreValues(const std::vector<const TKMRVariant*>& values) {
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] == nullptr) return false;
    if (!columns_[i].Store(*values[i], buffer_)) return false;
  }
  return true;
}

// Runs after the values are stored because storing can itself produce a NULL: empty text sets the
// NULL bit, so '' for a required column raises here.
void TKMRDirectRowChanges::CheckRequired() const {
  for (size_t i = 0; i < required_.size(); ++i)
    if (required_[i].IsNull(buffer_)) db::DatabaseErrorFmt(db::kSFieldRequired, {requiredFields_[i]->DisplayName()}, &target_);
}

bool TKMRDirectRowChanges::Insert(const std::vector<const TKMRVariant*>& values) {
  TKMRCursor& cursor = *cursor_;
  ChangeScope scope(cursor, buffer_, nullptr);
  cursor.InitRecord(buffer_, true);
  MarkNewRecord(cursor, buffer_);
  return StoreAndPost(values, true);
}

// Expects the record to be already initialised or in edit. Refusal and failure both cancel with
// the same append flag, so the change is not left pending on the cursor.
bool TKMRDirectRowChanges::StoreAndPost(const std::vector<const TKMRVariant*>& values, bool append) {
  TKMRCursor& cursor = *cursor_;
  try {
    if (!StoreValues(values)) {
      cursor.Cancel(append);
      return false;
    }
    CheckRequired();
    cursor.Post(append);
    // Post leaves its outcome in LastResult; checking it inside the try lets the catch cancel the
    // change.
    CheckEngineResult(cursor.LastResult, cursor.LastErrorText);
  } catch (...) {
    cursor.Cancel(append);
    throw;
  }
  return true;
}

bool TKMRDirectRowChanges::ReadRecord(const db::TBookmark& bookmark) {
  TKMRCursor& cursor = *cursor_;
  // A bookmark starts with the record id; a shorter one, such as an empty one, is treated like a
  // record that cannot be read.
  if (bookmark.size() < sizeof(TKMRRecordID)) return false;
  std::memcpy(&cursor.CurrentRecordID, bookmark.data(), sizeof(TKMRRecordID));
  cursor.Bof = false;
  cursor.Eof = false;
  if (cursor.GetRecord(grmCurrent) != grOK) return false;
  MarkReadRecord(cursor, buffer_, cursor.CurrentRecordID);
  return true;
}

bool TKMRDirectRowChanges::Update(const db::TBookmark& bookmark, const std::vector<const TKMRVariant*>& values) {
  TKMRCursor& cursor = *cursor_;
  if (old_ == nullptr) old_ = static_cast<uint8_t*>(cursor.AllocRecordBuffer());
  ChangeScope scope(cursor, buffer_, old_);
  if (!ReadRecord(bookmark)) return false;
  // The record as read, for the post to find it unchanged (as the component keeps it at Edit).
  std::memcpy(old_, buffer_, static_cast<size_t>(cursor.RecordIDOffset) + kRecordTail);
  cursor.Edit();
  CheckEngineResult(cursor.LastResult, cursor.LastErrorText);
  return StoreAndPost(values, false);
}

bool TKMRDirectRowChanges::Delete(const db::TBookmark& bookmark) {
  TKMRCursor& cursor = *cursor_;
  ChangeScope scope(cursor, buffer_, nullptr);
  // No change has been started at this point, so a missing record needs no Cancel.
  if (!ReadRecord(bookmark)) return false;
  cursor.Delete();
  CheckEngineResult(cursor.LastResult, cursor.LastErrorText);
  return true;
}
