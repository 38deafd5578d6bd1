// TDataSet: inserting, editing, posting, cancelling, deleting and bookmarks.
#include <algorithm>
#include <cstring>

#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"

namespace db {

namespace {

bool InEditModes(TDataSetState s) { return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert; }

}  // namespace

// Zeroing the calculated part makes those fields read as null, since GetCalcFieldData takes a
// leading 0 byte as null. The bfInserted flag stays on the buffer unless Insert or Append replaces
// it.
void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::ClearCalcFields(TRecordBuffer buffer) {
  if (calcFieldsSize_ > 0 && buffer != nullptr)
    std::memset(buffer + CalcFieldsOffset(), 0, static_cast<size_t>(calcFieldsSize_));
}

// Settles unfinished work: a changed record is posted, an unchanged one cancelled. UpdateRecord
// has to come before the test of modified_, because data sources can answer its event by writing
// pending input, which can set modified_.
void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  switch (state_) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
      UpdateRecord();
      if (modified_)
        Post();
      else
        Cancel();
      break;
    case TDataSetState::dsSetKey:
      Post();
      break;
    default:
      break;
  }
}

void TDataSet::UpdateRecord() {
  if (!InEditModes(state_) && state_ != TDataSetState::dsSetKey) DatabaseError(kSNotEditing, this);
  DataEvent(TDataEvent::deUpdateRecord, 0);
}

// Repeats the operation until it succeeds or the error handler gives up. The action starts as
// daFail, so without a handler the error goes to the caller; daRetry calls UpdateCursorPos again
// and repeats. Exceptions other than EDatabaseError pass straight through.
void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TErrorEvent& onError) {
  for (;;) {
    try {
      UpdateCursorPos();
      (this->*operation)();
      return;
    } catch (EDatabaseError& e) {
      TDataAction action = TDataAction::daFail;
      if (onError) onError(*this, e, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) throw EAbort();
      // daRetry: run the operation again.
    }
  }
}

void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  if (!GetCanModify()) DatabaseError(kSDataSetReadOnly, this);
  Fire(BeforeInsert);
  DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
  SetState(TDataSetState::dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    UpdateCursorPos();
    SetState(TDataSetState::dsBrowse);
    Resync({});
    throw;
  }
  // Values set by OnNewRecord do not count as changes, so CheckBrowseMode cancels a new record
  // that nobody has touched since, instead of posting it.
  modified_ = false;
  DataEvent(TDataEvent::deDataSetChange, 0);
  Fire(AfterInsert);
  DoAfterScroll();
}

void TDataSet::DoOnNewRecord() { Fire(OnNewRecord); }

void TDataSet::Insert() {
  BeginInsertAppend();
  // Taken before MoveBuffer, while the active buffer still holds the old current record; the new
  // record gets this bookmark below.
  TBookmark oldCurrent = GetBookmark();
  MoveBuffer(recordCount_, activeRecord_);
  TRecordBuffer buffer = ActiveBuffer();
  InitRecord(buffer);
  if (recordCount_ == 0)
    SetBookmarkFlag(buffer, bfBOF);
  else
    SetBookmarkData(buffer, oldCurrent.data());
  // With 10 buffers, 4 records become 5, but 10 stay 10, because the new record takes the place of
  // one that was buffered.
  if (recordCount_ < bufferCount_) ++recordCount_;
  // The buffer pushed out at the end (or shifted) no longer matches the cursor.
  if (currentRecord_ >= activeRecord_) CursorPosChanged();
  try {
    InternalInsert();
  } catch (...) {
    Resync({});
    throw;
  }
  EndInsertAppend();
}

void TDataSet::Append() {
  BeginInsertAppend();
  ClearBuffers();
  TRecordBuffer buffer = buffers_[0];
  InitRecord(buffer);
  SetBookmarkFlag(buffer, bfEOF);
  recordCount_ = 1;
  bof_ = false;
  GetPriorRecords();
  InternalInsert();
  EndInsertAppend();
}

void TDataSet::Edit() {
  if (InEditModes(state_)) return;
  CheckActive();
  if (recordCount_ == 0) DatabaseError(kSDataSetEmpty, this);
  CheckBrowseMode();
  if (!GetCanModify()) DatabaseError(kSDataSetReadOnly, this);
  Fire(BeforeEdit);
  CheckOperation(&TDataSet::InternalEdit, OnEditError);
  GetCalcFields(ActiveBuffer());
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange, 0);
  Fire(AfterEdit);
}

void TDataSet::Post() {
  UpdateRecord();
  if (!InEditModes(state_)) {
    if (state_ == TDataSetState::dsSetKey) SetState(TDataSetState::dsBrowse);
    return;
  }
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  Fire(BeforePost);
  // The state changes after InternalPost has succeeded, so a failure leaves the dataset in its
  // edit or insert state. Edit keeps the same order and stays browsing on failure.
  CheckOperation(&TDataSet::InternalPost, OnPostError);
  SetState(TDataSetState::dsBrowse);
  Resync({});
  Fire(AfterPost);
}

// Runs inside CheckOperation, so a missing required value reaches OnPostError. Calculated and
// read-only fields are passed over.
void TDataSet::InternalPost() {
  for (TField* f : fields_) {
    if (f->FieldKind() == TFieldKind::fkData && f->Required && !f->ReadOnly && f->IsNull())
      DatabaseErrorFmt(kSFieldRequired, {f->DisplayName()}, this);
  }
}

void TDataSet::Cancel() {
  if (!InEditModes(state_)) {
    if (state_ == TDataSetState::dsSetKey) SetState(TDataSetState::dsBrowse);
    return;
  }
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  Fire(BeforeCancel);
  // Read before SetState changes state_. Dropping an inserted record makes another one current,
  // hence the scroll events.
  const bool scrollEvents = state_ == TDataSetState::dsInsert;
  if (scrollEvents) DoBeforeScroll();
  UpdateCursorPos();
  InternalCancel();
  SetState(TDataSetState::dsBrowse);
  Resync({});
  Fire(AfterCancel);
  if (scrollEvents) DoAfterScroll();
}

void TDataSet::Delete() {
  CheckActive();
  // An unposted new record has nothing stored to delete, so it is cancelled. An edited record goes
  // on to InternalDelete without being posted first.
  if (state_ == TDataSetState::dsInsert || state_ == TDataSetState::dsSetKey) {
    Cancel();
    return;
  }
  if (recordCount_ == 0) DatabaseError(kSDataSetEmpty, this);
  if (!GetCanModify()) DatabaseError(kSDataSetReadOnly, this);
  DataEvent(TDataEvent::deCheckBrowseMode, 0);
  Fire(BeforeDelete);
  DoBeforeScroll();
  CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
  SetState(TDataSetState::dsBrowse);
  Resync({});
  Fire(AfterDelete);
  DoAfterScroll();
}

void TDataSet::InternalAddRecord(TRecordBuffer, bool) { rtl::AbstractError(); }

void TDataSet::AddRecordValues(const std::vector<rtl::OleVariant>& values, bool append) {
  BeginInsertAppend();
  if (!append) UpdateCursorPos();
  DisableControls();
  struct Enable {
    TDataSet* ds;
    ~Enable() { ds->EnableControls(); }
  } enable{this};
  MoveBuffer(recordCount_, activeRecord_);
  TRecordBuffer buffer = ActiveBuffer();
  try {
    InitRecord(buffer);
    // Set directly and not through SetState, so both ways out have to put dsBrowse back.
    state_ = TDataSetState::dsInsert;
    try {
      DoOnNewRecord();
      Fire(AfterInsert);
      // Surplus values are ignored; with 3 values for 5 fields, the last two keep what OnNewRecord
      // gave them, as does a field whose value is Empty.
      const size_t n = std::min(values.size(), static_cast<size_t>(fields_.Count()));
      for (size_t i = 0; i < n; ++i)
        if (!values[i].IsEmpty()) fields_[static_cast<int32_t>(i)].SetValue(values[i]);
      Fire(BeforePost);
      InternalAddRecord(buffer, append);
    } catch (...) {
      state_ = TDataSetState::dsBrowse;
      modified_ = false;
      throw;
    }
    state_ = TDataSetState::dsBrowse;
    modified_ = false;
  } catch (...) {
    // Reverses the MoveBuffer above. recordCount_ was not raised, so the same two indexes still
    // apply.
    MoveBuffer(activeRecord_, recordCount_);
    CursorPosChanged();
    throw;
  }
  CursorPosChanged();
  Resync({});
  Fire(AfterPost);
}

// --- bookmarks ---------------------------------------------------------------------------

TBookmark TDataSet::GetBookmark() {
  // An empty result means there is no stored current record to mark; GotoBookmark ignores such a
  // bookmark.
  if (!Active() || bookmarkSize_ <= 0 || recordCount_ == 0) return {};
  if (GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return {};
  TBookmark b(static_cast<size_t>(bookmarkSize_), 0);
  GetBookmarkData(ActiveBuffer(), b.data());
  return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  // Runs before the checks, so pending changes are posted or cancelled even when the bookmark is
  // then refused.
  CheckBrowseMode();
  if (static_cast<int32_t>(bookmark.size()) != bookmarkSize_) DatabaseError(kSInvalidBookmark, this);
  if (!BookmarkValid(bookmark.data())) DatabaseError(kSBookmarkNotFound, this);
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  Resync({true, true});
  DoAfterScroll();
}

bool TDataSet::BookmarkValid(const uint8_t*) { return false; }

// Looks only at whether a bookmark is null: a null one sorts after a real one, and two real ones
// compare as equal.
int32_t TDataSet::CompareBookmarks(const uint8_t* a, const uint8_t* b) {
  if (a == nullptr && b == nullptr) return 0;
  if (b == nullptr) return -1;
  if (a == nullptr) return 1;
  return 0;
}

}  // namespace db
