// TDataSet: opening and closing, the record-buffer ring, navigation and data events.
#include "platform/data/DataSet.h"

#include <algorithm>

#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"

namespace db {

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() {
  // The descendant's destructor closes the cursor (its virtual operations are gone by now); what
  // is left here only unlinks.
  BeginDestroy();
  while (!dataSources_.empty()) dataSources_.back()->SetDataSet(nullptr);
  // Clears each field's back pointer before the list goes, so that no field is left pointing at a
  // dataset that no longer exists.
  for (TField* f : fields_) f->dataSet_ = nullptr;
  fields_.Clear();
  // A descendant closes itself in its own destructor: its buffers can only be freed by it.
}

// --- opening and closing -------------------------------------------------------------------

void TDataSet::SetActive(bool value) {
  // During loading the request is only stored; Loaded opens the dataset later, once the rest of
  // its settings are in place.
  if (Loading()) {
    streamedActive_ = value;
    return;
  }
  if (value == Active()) return;
  if (value) {
    Fire(BeforeOpen);
    try {
      OpenCursor(false);
    } catch (...) {
      // OpenCursorComplete decides by internalOpenComplete_. An error inside InternalOpen ends
      // inactive with the cursor closed; one raised later, while the first records are read, still
      // ends in browse state. The exception goes on in both cases.
      if (state_ != TDataSetState::dsOpening) OpenCursorComplete();
      throw;
    }
    if (state_ != TDataSetState::dsOpening) OpenCursorComplete();
  } else {
    if (!Destroying()) Fire(BeforeClose);
    // The sources hear of the inactive state before CloseCursor frees the buffers, so no link that
    // still counts itself active can reach for a freed row.
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    if (!Destroying()) Fire(AfterClose);
  }
}

void TDataSet::OpenCursor(bool infoQuery) {
  if (infoQuery)
    InternalInitFieldDefs();
  else if (state_ != TDataSetState::dsOpening)
    DoInternalOpen();
}

void TDataSet::DoInternalOpen() {
  // Must be taken before InternalOpen, which may create fields itself; afterwards an empty list
  // could no longer be told from a filled one.
  defaultFields_ = fields_.Count() == 0;
  InternalOpen();
  internalOpenComplete_ = true;
  if (ReadsAtOpen() || !dataSources_.empty()) {
    // bufferCount_ is 0 on a closed dataset and the computed count is at least 1, so this call
    // finds a difference, makes the ring and reads the first records into it.
    UpdateBufferCount();
    // Reading the first record cleared bof_ through ActivateBuffers, so it is set again
    // afterwards. ringAsOpened_ must also come after the reads, since each of them clears it.
    bof_ = true;
    ringAsOpened_ = RecordsStayAsRead();
    return;
  }
  // The ring of one, read at the first move.
  SetBufListSize(1);
  // With no record and both ends set, Next and Prior do nothing from here; First, Last or
  // ShowReadRecord brings a record in.
  bof_ = true;
  eof_ = true;
}

void TDataSet::OpenCursorComplete() {
  if (internalOpenComplete_) {
    SetState(TDataSetState::dsBrowse);
    Fire(AfterOpen);
    if (!IsEmpty()) DoAfterScroll();
  } else {
    SetState(TDataSetState::dsInactive);
    CloseCursor();
  }
}

void TDataSet::CloseCursor() {
  internalOpenComplete_ = false;
  ringAsOpened_ = false;
  // The counters are reset before the buffers they index are freed, and the buffers are freed
  // before InternalClose, so FreeRecordBuffer still runs with the descendant's cursor open.
  ClearBuffers();
  SetBufListSize(0);
  if (tempBuffer_ != nullptr) FreeRecordBuffer(tempBuffer_);
  tempBuffer_ = nullptr;
  if (IsCursorOpen()) InternalClose();
  bufferCount_ = 0;
  defaultFields_ = false;
  modified_ = false;
}

void TDataSet::InitFieldDefs() {
  ringAsOpened_ = false;
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
  } else {
    // Reading definitions of a closed dataset opens its cursor for information only.
    OpenCursor(true);
  }
  fieldDefs_.Updated = true;
}

void TDataSet::DataSetClosed() const { DatabaseError(kSDataSetClosed, this); }

void TDataSet::CheckInactive() const {
  if (state_ != TDataSetState::dsInactive) DatabaseError(kSDataSetOpen, this);
}

void TDataSet::SetState(TDataSetState value) {
  if (state_ == value) return;
  if (value != TDataSetState::dsBrowse) ringAsOpened_ = false;
  state_ = value;
  // Every change of state starts unmodified, so a new edit or insert counts as unchanged until a
  // field change sets the flag. SwapTemporaryState bypasses this and keeps the flag.
  modified_ = false;
  DataEvent(TDataEvent::deUpdateState, 0);
}

void TDataSet::Loaded() {
  TComponent::Loaded();
  if (streamedActive_) SetActive(true);
}

int32_t TDataSet::PSExecuteStatement(const std::string&, const TParams&) { rtl::AbstractError(); }

// --- record buffers ----------------------------------------------------------------------

void TDataSet::SetBufListSize(int32_t value) {
  // The ring's buffers now; the spare one past them is made by the first read that needs it.
  const size_t ring = value > 0 ? static_cast<size_t>(value) : 0;
  // Shrinking leaves a spare that already exists: for a value of 3, up to 4 buffers stay but only
  // 3 are allocated here. A value of 0 frees the spare as well.
  const size_t keep = value > 0 ? ring + 1 : 0;
  while (buffers_.size() > keep) {
    TRecordBuffer b = buffers_.back();
    buffers_.pop_back();
    FreeRecordBuffer(b);
  }
  // Room for the spare too: the first read past the ring makes it without moving the list.
  buffers_.reserve(keep);
  while (buffers_.size() < ring) buffers_.push_back(AllocRecordBuffer());
  bufferCount_ = value;
  if (activeRecord_ >= std::max(value, 1)) activeRecord_ = std::max(value, 1) - 1;
}

void TDataSet::MakeBuffersUpTo(int32_t index) {
  while (buffers_.size() <= static_cast<size_t>(index)) buffers_.push_back(AllocRecordBuffer());
}

TRecordBuffer TDataSet::SpareBuffer() {
  // Made once, by the first read past the ring; every other read finds it.
  if (buffers_.size() <= static_cast<size_t>(recordCount_)) MakeBuffersUpTo(recordCount_);
  // While the ring has room this is its next unused slot; when it is full, it is the extra buffer.
  // With 5 buffers and 2 records the answer is slot 2, with 5 records slot 5.
  return buffers_[static_cast<size_t>(recordCount_)];
}

TRecordBuffer TDataSet::TempBuffer() {
  // There is one such buffer for all callers, so a second use overwrites the first. It lives until
  // CloseCursor frees it.
  if (tempBuffer_ == nullptr) tempBuffer_ = AllocRecordBuffer();
  return tempBuffer_;
}

void TDataSet::UpdateBufferCount() {
  // Without an open cursor there is nothing to read; the next open calls this again and picks up
  // the links' counts then.
  if (!IsCursorOpen()) return;
  int32_t count = 1;
  for (TDataSource* s : dataSources_)
    for (TDataLink* l : s->links_) count = std::max(count, l->BufferCount());
  SetBufferCount(count);
}

// Call this when rows change their index in the ring, with the number of places they moved, so
// that each active link's window stays over the same records. The window never starts below 0.
void TDataSet::AdjustLinksFirstRecord(int32_t delta) {
  if (delta == 0) return;
  for (TDataSource* s : dataSources_)
    for (TDataLink* l : s->links_)
      if (l->Active()) l->firstRecord_ = std::max(0, l->firstRecord_ + delta);
}

void TDataSet::SetBufferCount(int32_t value) {
  if (bufferCount_ == value) return;
  ringAsOpened_ = false;
  // Example: 10 full buffers, active row 7, new size 4. delta is 7 - 3 = 4, rows 4 to 7 move to 0
  // to 3, the active row becomes 3, recordCount_ becomes min(10 - 4, 4) = 4, and the links' first
  // rows drop by 4.
  if (bufferCount_ > value && recordCount_ > 0) {
    // Keep the active record inside the smaller ring.
    const int32_t delta = std::max(0, activeRecord_ - (value - 1));
    for (int32_t i = 0; i < value && i + delta < recordCount_; ++i) MoveBuffer(i + delta, i);
    activeRecord_ -= delta;
    if (currentRecord_ != -1) {
      currentRecord_ -= delta;
      // The row the cursor stood on has left the ring, so its position counts as unknown and the
      // next SetCurrentRecord really moves the cursor.
      if (currentRecord_ < 0 || currentRecord_ >= value) currentRecord_ = -1;
    }
    recordCount_ = std::min(recordCount_ - delta, value);
    AdjustLinksFirstRecord(-delta);
  }
  SetBufListSize(value);
  // A larger ring is filled forward first. If the records run out, it is filled backward; those
  // rows go in at the front and push the others down, so the links' first rows move by the same
  // number.
  GetNextRecords();
  if (recordCount_ > 0 && recordCount_ < bufferCount_) AdjustLinksFirstRecord(GetPriorRecords());
}

// Only the counters are reset; the buffers stay allocated for the next read. Both ends are set,
// which is what an empty dataset reports if no read follows.
void TDataSet::ClearBuffers() {
  ringAsOpened_ = false;
  recordCount_ = 0;
  activeRecord_ = 0;
  currentRecord_ = -1;
  bof_ = true;
  eof_ = true;
}

// Relies on the record already being in buffer 0: with recordCount_ at 0 the spare is that very
// buffer, and Resync moves it there first. Both end flags are cleared, so First and Last set
// theirs after reading.
void TDataSet::ActivateBuffers() {
  recordCount_ = 1;
  activeRecord_ = 0;
  bof_ = false;
  eof_ = false;
}

void TDataSet::ShowReadRecord() {
  if (recordCount_ != 0 || bufferCount_ != 1) return;
  ringAsOpened_ = false;
  ActivateBuffers();
  currentRecord_ = 0;
}

void TDataSet::MoveBuffer(int32_t curIndex, int32_t newIndex) {
  if (curIndex == newIndex) return;
  ringAsOpened_ = false;
  const int32_t last = std::max(curIndex, newIndex);
  // Any missing buffer is made before the iterators below are taken, because growing the list
  // could invalidate them.
  if (buffers_.size() <= static_cast<size_t>(last)) MakeBuffersUpTo(last);
  // The buffer at curIndex goes to newIndex; the ones between close up behind it. Between
  // neighbours (a ring of one and its spare: every row read) that is an exchange.
  const auto from = buffers_.begin() + curIndex, to = buffers_.begin() + newIndex;
  // Moving 0 to 3 turns A B C D into B C D A; moving 3 to 0 gives D A B C. Only the pointers
  // change places, never the record contents.
  if (curIndex - newIndex == 1 || newIndex - curIndex == 1)
    std::iter_swap(from, to);
  else if (curIndex < newIndex)
    std::rotate(from, from + 1, to + 1);
  else
    std::rotate(to, from, from + 1);
}

void TDataSet::SetCurrentRecord(int32_t index) {
  // currentRecord_ remembers where the cursor stands, so repeated reads in one direction need no
  // repositioning. CursorPosChanged sets it to -1, which matches no row and forces the move.
  if (currentRecord_ == index) return;
  ringAsOpened_ = false;
  TRecordBuffer b = buffers_[static_cast<size_t>(index)];
  switch (GetBookmarkFlag(b)) {
    case bfCurrent:
    case bfInserted: InternalSetToRecord(b); break;  // an inserted buffer holds the row it went in at
    // A buffer flagged with an end stands on no record, so the cursor is sent to that end instead.
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
  }
  currentRecord_ = index;
}

// Reading ahead can leave the cursor on another row than the active one; this brings it back
// before an operation that works on the cursor's record.
void TDataSet::UpdateCursorPos() {
  if (recordCount_ > 0) SetCurrentRecord(activeRecord_);
}

bool TDataSet::GetNextRecord() {
  ringAsOpened_ = false;
  TGetMode mode = TGetMode::gmNext;
  if (recordCount_ > 0) {
    SetCurrentRecord(recordCount_ - 1);
    // The last row may be the new one being inserted, which holds the place of the record it went
    // in at. That record comes right after it, so it is read with gmCurrent; gmNext would skip it.
    if (state_ == TDataSetState::dsInsert && currentRecord_ == activeRecord_ &&
        GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
      mode = TGetMode::gmCurrent;
  }
  const bool ok = GetRecord(SpareBuffer(), mode, true) == TGetResult::grOK;
  if (ok) {
    // Example with a ring of 3: A B with C in the spare just counts one row more. A B C with D in
    // the spare becomes B C D, and A's buffer is the new spare; the active index stays, so it now
    // shows the following record.
    if (recordCount_ == 0)
      ActivateBuffers();
    else if (recordCount_ < bufferCount_)
      ++recordCount_;
    else
      MoveBuffer(0, recordCount_);
    currentRecord_ = recordCount_ - 1;
  } else {
    // A failed read may have left the cursor beyond the records, so its position is treated as
    // unknown.
    CursorPosChanged();
  }
  return ok;
}

bool TDataSet::GetPriorRecord() {
  ringAsOpened_ = false;
  if (recordCount_ > 0) SetCurrentRecord(0);
  const bool ok = GetRecord(SpareBuffer(), TGetMode::gmPrior, true) == TGetResult::grOK;
  if (ok) {
    if (recordCount_ == 0) {
      ActivateBuffers();
    } else {
      // The spare goes to the front and every row moves down one. In a ring with room the active
      // index moves along and keeps its record; in a full ring the last row becomes the spare and
      // the index stays, so it shows the record before.
      MoveBuffer(recordCount_, 0);
      if (recordCount_ < bufferCount_) {
        ++recordCount_;
        ++activeRecord_;
      }
    }
    currentRecord_ = 0;
  } else {
    CursorPosChanged();
  }
  return ok;
}

int32_t TDataSet::GetNextRecords() {
  int32_t n = 0;
  while (recordCount_ < bufferCount_ && GetNextRecord()) ++n;
  return n;
}

int32_t TDataSet::GetPriorRecords() {
  int32_t n = 0;
  while (recordCount_ < bufferCount_ && GetPriorRecord()) ++n;
  return n;
}

int32_t TDataSet::SetActiveRecordIndex(int32_t index) {
  const int32_t old = activeRecord_;
  // An index out of range is ignored, though 0 is accepted even with no records. The cursor does
  // not follow, so a caller that only reads a row must put the returned index back.
  if (index >= 0 && index < std::max(recordCount_, 1)) activeRecord_ = index;
  return old;
}

// --- navigation --------------------------------------------------------------------------

void TDataSet::First() {
  CheckBrowseMode();
  DoBeforeScroll();
  if (ringAsOpened_) {
    // The ring already holds the first records, read by the open, and the cursor stands where
    // that read left it: what reading them again would make of the ring.
    ringAsOpened_ = false;
    activeRecord_ = 0;
    bof_ = true;
    DataEvent(TDataEvent::deDataSetChange, 0);
    DoAfterScroll();
    return;
  }
  ClearBuffers();
  try {
    InternalFirst();
    // With the ring empty, GetNextRecord does not reposition the cursor, so it reads on from where
    // InternalFirst left it.
    GetNextRecord();
    GetNextRecords();
  } catch (...) {
    bof_ = true;
    // The old rows are already gone from the ring, so the links are told even when the read fails.
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  bof_ = true;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoBeforeScroll();
  ClearBuffers();
  try {
    InternalLast();
    // Records are read backward, each going in at the front while the active index moves along.
    // With a ring of 3 the rows become C, B C, A B C and the active row ends at 2, the last
    // record.
    GetPriorRecord();
    GetPriorRecords();
  } catch (...) {
    eof_ = true;
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  eof_ = true;
  DataEvent(TDataEvent::deDataSetChange, 0);
  DoAfterScroll();
}

int32_t TDataSet::MoveBy(int32_t distance) {
  CheckBrowseMode();
  int32_t result = 0;
  DoBeforeScroll();
  // At the end that lies in the direction of the move nothing is read and AfterScroll does not
  // fire, although BeforeScroll already has.
  if ((distance > 0 && !eof_) || (distance < 0 && !bof_)) {
    bof_ = false;
    eof_ = false;
    const int32_t oldRecordCount = recordCount_;
    int32_t scroll = 0;
    // A changed record count means the set of rows itself changed, which a scroll distance cannot
    // express, so the links get a full change. Otherwise they get the distance, which is 0 when
    // only the active row moved.
    auto finish = [&] {
      if (recordCount_ != oldRecordCount)
        DataEvent(TDataEvent::deDataSetChange, 0);
      else
        DataEvent(TDataEvent::deDataSetScroll, scroll);
    };
    try {
      while (distance > 0) {
        if (activeRecord_ < recordCount_ - 1) {
          ++activeRecord_;
        } else {
          const int32_t shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (GetNextRecord()) {
            scroll -= shift;
          } else {
            eof_ = true;
            break;
          }
        }
        --distance;
        ++result;
      }
      while (distance < 0) {
        if (activeRecord_ > 0) {
          --activeRecord_;
        } else {
          const int32_t shift = recordCount_ < bufferCount_ ? 0 : 1;
          if (GetPriorRecord()) {
            scroll += shift;
          } else {
            bof_ = true;
            break;
          }
        }
        ++distance;
        --result;
      }
    } catch (...) {
      // Steps taken before the error stay in effect, so the links hear of them before the
      // exception goes on.
      finish();
      throw;
    }
    finish();
    DoAfterScroll();
  }
  return result;
}

void TDataSet::Resync(TResyncMode mode) {
  // Reading into the spare leaves the shown rows untouched until a record is found. The cursor is
  // not positioned here: the caller must already have it at the wanted place.
  TRecordBuffer spare = SpareBuffer();
  if (mode.Exact) {
    CursorPosChanged();
    // The exact mode accepts only the cursor's own record and raises otherwise. The other mode
    // falls back to the next record and then to the prior one, so a vanished record leaves the
    // dataset on a neighbour.
    if (GetRecord(spare, TGetMode::gmCurrent, true) != TGetResult::grOK) DatabaseError(kSRecordNotFound, this);
  } else if (GetRecord(spare, TGetMode::gmCurrent, false) != TGetResult::grOK &&
             GetRecord(spare, TGetMode::gmNext, false) != TGetResult::grOK &&
             GetRecord(spare, TGetMode::gmPrior, false) != TGetResult::grOK) {
    ClearBuffers();
    DataEvent(TDataEvent::deDataSetChange, 0);
    return;
  }
  // The number of rows wanted above the record: 2 when centring in a ring of 5, otherwise as many
  // as there were, so the record keeps its row on screen if enough records come before it.
  int32_t count = mode.Center ? (bufferCount_ - 1) / 2 : activeRecord_;
  MoveBuffer(recordCount_, 0);
  ActivateBuffers();
  currentRecord_ = 0;
  try {
    while (count > 0 && GetPriorRecord()) --count;
    GetNextRecords();
    // Near the end of the data the forward read cannot fill the ring, so the remaining room is
    // filled with earlier records.
    GetPriorRecords();
  } catch (...) {
    DataEvent(TDataEvent::deDataSetChange, 0);
    throw;
  }
  DataEvent(TDataEvent::deDataSetChange, 0);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  Fire(BeforeRefresh);
  // InternalRefresh and Resync both work from the cursor, so it must first stand on the active
  // record.
  UpdateCursorPos();
  InternalRefresh();
  Resync({});
  Fire(AfterRefresh);
}

void TDataSet::DoBeforeScroll() { Fire(BeforeScroll); }
void TDataSet::DoAfterScroll() { Fire(AfterScroll); }

int32_t TDataSet::GetRecordCount() { return -1; }
int32_t TDataSet::GetRecNo() { return -1; }

void TDataSet::SetRecNoImpl(int32_t) {}

bool TDataSet::GetCurrentRecord(TRecordBuffer) { return false; }

// --- data events -------------------------------------------------------------------------

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    case TDataEvent::deFieldChange: {
      auto* field = reinterpret_cast<TField*>(info);
      if (field != nullptr && field->FieldKind() == TFieldKind::fkData) {
        // Calculated fields are recomputed before the sources are notified below, so a control
        // that reads them on this event gets the new values.
        if (calcFieldsSize_ != 0 && AutoCalcFields && state_ != TDataSetState::dsSetKey) GetCalcFields(ActiveBuffer());
      }
      modified_ = true;
      break;
    }
    case TDataEvent::dePropertyChange:
      fieldDefs_.Updated = false;
      break;
    default:
      break;
  }
  if (disableCount_ == 0) {
    NotifySources(event, info, false);
  } else {
    // Closing while disabled is remembered as a layout change, since the dataset may be reopened
    // with other fields before the controls are enabled.
    if ((event == TDataEvent::deUpdateState && state_ == TDataSetState::dsInactive) ||
        event == TDataEvent::deLayoutChange)
      enableEvent_ = TDataEvent::deLayoutChange;
    // Details follow their master even while its controls are disabled.
    if (event == TDataEvent::deCheckBrowseMode || event == TDataEvent::deDataSetChange ||
        event == TDataEvent::deDataSetScroll || event == TDataEvent::deRecordChange ||
        event == TDataEvent::deFieldChange)
      NotifySources(event, info, true);
  }
}

void TDataSet::NotifyEachSource(TDataEvent event, intptr_t info, bool detailsOnly) {
  // A handler may unlink a source: walk a copy and skip the ones gone.
  const auto sources = dataSources_;
  for (TDataSource* s : sources)
    if (std::find(dataSources_.begin(), dataSources_.end(), s) != dataSources_.end())
      s->DataEvent(event, info, detailsOnly);
}

void TDataSet::DisableControls() {
  // Only the outermost call records the state and resets the pending event; nested calls just
  // count.
  if (disableCount_ == 0) {
    disableState_ = state_;
    enableEvent_ = TDataEvent::deDataSetChange;
  }
  ++disableCount_;
}

void TDataSet::EnableControls() {
  if (disableCount_ == 0) return;
  if (--disableCount_ == 0) {
    // Example: closed and reopened while disabled, the state is browse at both times, so no state
    // event goes out, but the pending deLayoutChange does. If the dataset is inactive at either
    // time, the state event alone is enough.
    if (disableState_ != state_) DataEvent(TDataEvent::deUpdateState, 0);
    if (disableState_ != TDataSetState::dsInactive && state_ != TDataSetState::dsInactive)
      DataEvent(enableEvent_, 0);
  }
}

bool TDataSet::IsLinkedTo(TDataSource* dataSource) {
  // A chain longer than the number of datasets around would be a cycle elsewhere; stop there.
  for (int guard = 0; dataSource != nullptr && dataSource->DataSet() != nullptr && guard < 4096; ++guard) {
    // The walk goes from a source to its dataset and on to that dataset's own master source. When
    // this answers true, following dataSource would make this dataset its own master.
    if (dataSource->DataSet() == this) return true;
    dataSource = dataSource->DataSet()->GetDataSource();
  }
  return false;
}

void TDataSet::GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
}

void TDataSet::AddDataSource(TDataSource* source) {
  dataSources_.push_back(source);
  // The new source's links may need more rows; an open dataset enlarges its ring and reads them at
  // once.
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  dataSources_.erase(std::remove(dataSources_.begin(), dataSources_.end(), source), dataSources_.end());
  // During destruction the count is left alone, because it would call the descendant's operations,
  // which no longer exist by then.
  if (!Destroying()) UpdateBufferCount();
}

void TDataSet::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && !destroyingFields_) {
    // A field of the list leaves it; the list is searched by address, with no cast of the
    // component (a field's own destructor has mostly taken it out already).
    for (TField* field : fields_)
      if (static_cast<TComponent*>(field) == component) {
        RemoveField(field);
        // RemoveField changes the list being walked, so the loop must end here.
        break;
      }
  }
}

}  // namespace db
