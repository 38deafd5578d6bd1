// TKMRDataSet: field access, filters, search, the engine-side value helpers and the provider
// interface.
#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMRDataSet.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "engine/storage/table/KMRCursorPositionScope.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRCursorBufferScope.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/FieldType.h"
#include "platform/rtl/DateTime.h"

namespace {

// Being noreturn, it lets callers such as CopyFieldToCursor go on to use the pointer right after
// the test. The code tells apart the places that share the one message.
[[noreturn]] void NilPointer(int32_t code) { throw EKMRException(code, kKMRNilPointer); }

// The engine's stored date-time: day number (0001-01-01 = 1), then milliseconds.
#pragma pack(push, 1)
struct TEngineDateTime {
  int32_t Day;
  int32_t Ms;
};
#pragma pack(pop)

using rtl::kDateDelta;
using rtl::kMSecsPerDay;

// Subtracting kDateDelta turns the engine's day number into the whole-day count DecodeDate takes.
// The time parts come from Ms by integer division: 45296789 gives hour 12, minute 754 % 60 = 34,
// second 45296 % 60 = 56 and 789 in Fractions, which here counts milliseconds.
db::TSQLTimeStamp ToTimeStamp(const TEngineDateTime& stored) {
  int year = 0, month = 0, day = 0;
  rtl::DecodeDate(static_cast<rtl::TDateTime>(stored.Day - kDateDelta), year, month, day);
  db::TSQLTimeStamp ts;
  ts.Year = static_cast<int16_t>(year);
  ts.Month = static_cast<uint16_t>(month);
  ts.Day = static_cast<uint16_t>(day);
  ts.Hour = static_cast<uint16_t>(stored.Ms / 3600000);
  ts.Minute = static_cast<uint16_t>(stored.Ms / 60000 % 60);
  ts.Second = static_cast<uint16_t>(stored.Ms / 1000 % 60);
  ts.Fractions = static_cast<uint32_t>(stored.Ms % 1000);
  return ts;
}

// The inverse of ToTimeStamp: 12:34:56 with Fractions 789 gives ((12 * 60 + 34) * 60 + 56) * 1000
// + 789 = 45296789. EncodeDate returns a whole day here, so the cast to an integer drops nothing.
TEngineDateTime FromTimeStamp(const db::TSQLTimeStamp& ts) {
  const rtl::TDateTime date = rtl::EncodeDate(ts.Year, ts.Month, ts.Day);
  return {static_cast<int32_t>(date) + kDateDelta,
          static_cast<int32_t>(((ts.Hour * 60 + ts.Minute) * 60 + ts.Second) * 1000 + ts.Fractions)};
}

// The native form is one double counting milliseconds, with the engine's day number as its whole
// days. A value of 172801500 splits into Day 2 and Ms 1500; a fraction of a millisecond is cut
// off, not rounded.
TEngineDateTime FromNativeDateTime(double native) {
  const int64_t totalMs = static_cast<int64_t>(native);
  return {static_cast<int32_t>(totalMs / kMSecsPerDay), static_cast<int32_t>(totalMs % kMSecsPerDay)};
}

// A date-time or time-stamp field's value: the engine's day and milliseconds to the native form.
// Out of line: the reads of the other types then set up no frame for it.
[[gnu::noinline]] bool GetDateTimeFieldData(const TKMRCursor& cursor, int32_t fieldNo, db::TFieldType type,
                                            void* buffer, const void* record) {
  TEngineDateTime stored{};
  // On false the caller's buffer is left unwritten, so its contents mean nothing unless the result
  // is true.
  if (!cursor.GetFieldData(fieldNo, &stored, record)) return false;
  if (type == db::ftDateTime) {
    // Day is widened to double before the multiplication because the product does not fit 32 bits:
    // day 738000 gives about 6.4e13 milliseconds, which a double still holds exactly.
    // FromNativeDateTime takes this apart again.
    const double native = static_cast<double>(stored.Day) * kMSecsPerDay + stored.Ms;
    std::memcpy(buffer, &native, sizeof native);
  } else {
    const db::TSQLTimeStamp ts = ToTimeStamp(stored);
    std::memcpy(buffer, &ts, sizeof ts);
  }
  return true;
}

// Runs its function when the scope ends, on every way out.
template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  // The function also runs while an exception unwinds the scope, so it must not throw itself: an
  // exception leaving this destructor would end the program.
  ~ScopeExit() { f_(); }
  // Copying is barred because a second object would run the function a second time.
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;

 private:
  F f_;
};

}  // namespace

// ---- field data

void TKMRDataSet::NoCursor(int32_t code) { NilPointer(code); }

// Defined here rather than with the other operations: every field read calls it, and here it is
// inlined into GetFieldData.

db::TRecordBuffer TKMRDataSet::ActiveRecordBuffer() {
  // The state decides which row a field access means. An empty dataset in browse state and the
  // states not listed give nullptr, which GetFieldData answers with false. In dsFilter the row is
  // whatever filterBuffer_ points to, so that pointer has to be set before fields are read in that
  // state, as SearchWithCursor does.
  switch (State()) {
    case db::TDataSetState::dsBrowse: return IsEmpty() ? nullptr : ActiveBuffer();
    case db::TDataSetState::dsEdit:
    case db::TDataSetState::dsInsert: return ActiveBuffer();
    case db::TDataSetState::dsSetKey: return static_cast<db::TRecordBuffer>(SetKeyBuffer);
    case db::TDataSetState::dsCalcFields: return calcBuffer_;
    case db::TDataSetState::dsFilter: return filterBuffer_;
    case db::TDataSetState::dsOldValue: return static_cast<db::TRecordBuffer>(oldRecordBuffer_);
    default: return nullptr;
  }
}

bool TKMRDataSet::GetFieldData(db::TField& field, void* buffer) {
  if (State() == db::TDataSetState::dsInactive) return false;
  db::TRecordBuffer record = ActiveRecordBuffer();
  if (record == nullptr) return false;
  TKMRCursor& cursor = CheckedCursor(10050);
  // Fields that are not fkData have no place among the cursor's fields, so they leave before
  // FieldNo is turned into a cursor index.
  if (field.FieldKind() != db::TFieldKind::fkData) return GetCalcFieldData(field, record, buffer);
  // The framework counts fields from 1 and the cursor from 0, so FieldNo 3 is cursor field 2.
  const int32_t fieldNo = field.FieldNo() - 1;
  const int slotRead = readSlots_.Read(fieldNo, buffer, record);
  // The slot's answer has three outcomes: 0 is NULL, 1 is a value already copied, and -1 sends the
  // read on to the cursor below. Date-time and time-stamp fields must get no slot, or their stored
  // form would be returned without conversion.
  if (slotRead >= 0) return slotRead != 0;
  // With a nil buffer the caller asks only whether there is a value, so nothing needs converting
  // and the plain cursor call below answers.
  if ((field.DataType() == db::ftDateTime || field.DataType() == db::ftTimeStamp) && buffer != nullptr)
    return GetDateTimeFieldData(cursor, fieldNo, field.DataType(), buffer, record);
  return cursor.GetFieldData(fieldNo, buffer, record);
}

void TKMRDataSet::SetFieldData(db::TField& field, const void* buffer) {
  switch (State()) {
    case db::TDataSetState::dsEdit:
    case db::TDataSetState::dsInsert:
    case db::TDataSetState::dsSetKey:
    case db::TDataSetState::dsCalcFields:
    case db::TDataSetState::dsFilter:
    case db::TDataSetState::dsNewValue:
    case db::TDataSetState::dsInternalCalc: break;
    // DatabaseError raises, so the code below runs just in the states listed above.
    default: db::DatabaseError(kKMRNotEditOrInsert, this);
  }
  if (State() == db::TDataSetState::dsSetKey) {
    bool inIndex = field.FieldKind() == db::TFieldKind::fkData;
    // While a search key is being filled in, a field is accepted only if it belongs to the current
    // index. With no index name set, the list is not consulted and any fkData field passes; fields
    // of other kinds are refused either way.
    if (inIndex && cursor_ != nullptr && !cursor_->IndexName.empty()) {
      inIndex = false;
      for (uint16_t no : IndexFieldNumbers())
        if (no == field.FieldNo()) inIndex = true;
    }
    if (!inIndex) throw EKMRException::CreateFmt(20019, kKMRFieldNotInIndex, {field.DisplayName()});
  }
  TKMRCursor& cursor = CheckedCursor(10051);
  db::TRecordBuffer record = ActiveRecordBuffer();
  if (field.FieldKind() != db::TFieldKind::fkData) {
    SetCalcFieldData(field, record, buffer);
  } else {
    // Validation comes before the record is touched, so a value it rejects by raising leaves the
    // old one in place.
    field.Validate(buffer);
    const int32_t fieldNo = field.FieldNo() - 1;
    // A nil buffer skips both conversions, which would read through it, and goes to the cursor
    // unchanged in the last branch.
    if (field.DataType() == db::ftDateTime && buffer != nullptr) {
      double native = 0;
      std::memcpy(&native, buffer, sizeof native);
      const TEngineDateTime stored = FromNativeDateTime(native);
      cursor.SetFieldData(fieldNo, &stored, record);
    } else if (field.DataType() == db::ftTimeStamp && buffer != nullptr) {
      db::TSQLTimeStamp ts;
      std::memcpy(&ts, buffer, sizeof ts);
      const TEngineDateTime stored = FromTimeStamp(ts);
      cursor.SetFieldData(fieldNo, &stored, record);
    } else {
      cursor.SetFieldData(fieldNo, buffer, record);
    }
  }
  // Setting a value while calculating fields, filtering or working on new values sends no change
  // notice. Edit, insert, search key and internal calculation do send one.
  const db::TDataSetState state = State();
  if (state != db::TDataSetState::dsCalcFields && state != db::TDataSetState::dsFilter &&
      state != db::TDataSetState::dsNewValue)
    FieldChanged(field);
}

void TKMRDataSet::DataConvert(db::TField& field, const void* source, void* dest, bool toNative) {
  if (field.DataType() == db::ftWideString && toNative) {
    const auto* text = static_cast<const char16_t*>(source);
    size_t length = 0;
    while (text[length] != 0) ++length;
    // Size counts characters, not bytes. A text of exactly Size characters is copied whole and
    // then terminated, so dest needs room for Size + 1 UTF-16 units.
    const size_t limit = static_cast<size_t>(field.Size());
    if (length > limit) length = limit > 0 ? limit - 1 : 0;
    auto* out = static_cast<char16_t*>(dest);
    std::memcpy(out, text, length * sizeof(char16_t));
    out[length] = 0;
    return;
  }
  db::TDataSet::DataConvert(field, source, dest, toNative);
}

bool TKMRDataSet::GetIsIndexField(db::TField& field) {
  for (uint16_t no : IndexFieldNumbers())
    if (no == field.FieldNo()) return true;
  return false;
}

void TKMRDataSet::CloseBlob(db::TField& field) {
  TKMRCursor& cursor = CheckedCursor(10108);
  // CloseBlob takes no record argument, so this scope is what ties the call to the active record's
  // buffer.
  TKMRCursorBufferScope scope(cursor, ActiveRecordBuffer());
  cursor.CloseBlob(field.FieldNo() - 1);
}

TKMRStream* TKMRDataSet::OpenBlob(db::TField& field, db::TBlobStreamMode mode) {
  TKMRCursor& cursor = CheckedCursor(10108);
  const bool editing = State() == db::TDataSetState::dsEdit;
  const bool inserting = State() == db::TDataSetState::dsInsert;
  // Reading is allowed in any state, but the modes that write need the dataset to be in edit or
  // insert state. The test comes first, so a refused call leaves the cursor alone.
  if (mode != db::TBlobStreamMode::bmRead && !editing && !inserting)
    throw EKMRException(10111, kKMRNotEditOrInsert);
  // The engine numbers the modes differently from the framework: read is 1, write is 0 and the
  // remaining mode is 2.
  const uint8_t engineMode = mode == db::TBlobStreamMode::bmRead ? 1 : mode == db::TBlobStreamMode::bmWrite ? 0 : 2;
  db::TRecordBuffer record = ActiveRecordBuffer();
  TKMRCursorBufferScope scope(cursor, record);
  // Without an active record there is no record ID to copy, so the BLOB is opened with the
  // inserting flag on and the cursor's position is left as it is.
  if (record == nullptr) return cursor.OpenBlob(true, false, false, engineMode, field.FieldNo() - 1);
  TKMRCursorPositionScope position(cursor);
  // The cursor may stand on another row than the one the dataset shows, so the row's own ID is
  // taken from its buffer. The position scope has to be made before this line, while
  // CurrentRecordID still holds the earlier position.
  std::memcpy(&cursor.CurrentRecordID, record + cursor.RecordIDOffset, sizeof(TKMRRecordID));
  return cursor.OpenBlob(inserting, editing, State() == db::TDataSetState::dsBrowse, engineMode, field.FieldNo() - 1);
}

// ---- engine-side values

db::TField* TKMRDataSet::BlobFieldOf(int32_t fieldNo, bool physical) {
  // The cursor is used unchecked here, so callers must have been through CheckedCursor first, as
  // ReadFieldValue and WriteFieldValue have.
  TKMRCursor& cursor = *cursor_;
  const TKMRFieldDefs& defs = physical ? cursor.FieldDefs : cursor.VisibleFieldDefs;
  if (fieldNo < 0 || fieldNo >= defs.Count() || !IsBlobAdvancedType(defs.GetItem(fieldNo)->AdvancedType)) return nullptr;
  // The framework's fields count the visible fields from 1.
  int32_t visible = fieldNo;
  // A physical number is looked up among the visible definitions: physical field 4 shown as
  // visible field 1 is the framework's FieldNo 2. If the projection does not show it, visible
  // stays -1, no field numbered from 1 matches, and the result is nullptr.
  if (physical) {
    visible = -1;
    for (int32_t i = 0; i < cursor.VisibleFieldDefs.Count(); ++i)
      if (cursor.VisibleFieldDefs.GetItem(i)->FieldNo == fieldNo) visible = i;
  }
  for (db::TField* field : Fields())
    if (field->FieldKind() == db::TFieldKind::fkData && field->FieldNo() == visible + 1) return field;
  return nullptr;
}

void TKMRDataSet::ReadFieldValue(TKMRVariant& value, int32_t fieldNo, bool physical) {
  TKMRCursor& cursor = CheckedCursor(10315);
  if (db::TField* blob = BlobFieldOf(fieldNo, physical)) {
    // The whole value, read through the field's stream; an empty one is NULL.
    const TKMRFieldDefs& defs = physical ? cursor.FieldDefs : cursor.VisibleFieldDefs;
    // Set before the stream is opened, so that the early return for an empty BLOB leaves NULL and
    // not the variant's previous value.
    value.SetNull();
    std::unique_ptr<rtl::TStream> stream = CreateBlobStream(*blob, db::TBlobStreamMode::bmRead);
    const int64_t size = stream->Size();
    if (size <= 0) return;
    std::string bytes(static_cast<size_t>(size), '\0');
    stream->SetPosition(0);
    stream->ReadBuffer(bytes.data(), size);
    value.SetData(bytes.data(), static_cast<int32_t>(size), true, defs.GetItem(fieldNo)->BaseType);
    return;
  }
  TKMRCursorBufferScope scope(cursor, ActiveRecordBuffer());
  cursor.GetFieldValue(value, fieldNo, physical);
}

void TKMRDataSet::WriteFieldValue(const TKMRVariant& value, int32_t fieldIndex, bool physical) {
  TKMRCursor& cursor = CheckedCursor(10316);
  // A NULL value is not written through the stream, even for a BLOB field; it goes to the cursor's
  // SetFieldValue below.
  if (db::TField* blob = BlobFieldOf(fieldIndex, physical); blob != nullptr && !value.IsNull()) {
    std::unique_ptr<rtl::TStream> stream = CreateBlobStream(*blob, db::TBlobStreamMode::bmWrite);
    stream->WriteBuffer(value.Data, value.DataSize);
    return;
  }
  TKMRCursorBufferScope scope(cursor, ActiveRecordBuffer());
  cursor.SetFieldValue(value, fieldIndex, nullptr, physical);
}

void TKMRDataSet::CopyFieldToCursor(int32_t fieldNo, bool physical, int32_t targetFieldNo, TKMRDataSet* target) {
  TKMRCursor& cursor = CheckedCursor(10500);
  if (target == nullptr) NilPointer(10503);
  TKMRCursor& targetCursor = target->CheckedCursor(10504);
  // Both cursors are checked before either scope is made, and both scopes stay in force during the
  // copy, which reads one dataset's active record and writes the other's.
  TKMRCursorBufferScope scope(cursor, ActiveRecordBuffer());
  TKMRCursorBufferScope targetScope(targetCursor, target->ActiveRecordBuffer());
  cursor.CopyFieldValue(fieldNo, physical, targetCursor, targetFieldNo);
}

void TKMRDataSet::SetFilterCondition(TKMRExpression* condition, bool /*flag1*/, bool /*flag2*/) {
  // Only the condition reaches the cursor; the two flags have no effect.
  CheckedCursor(10300).SetFilterCondition(condition, nullptr, nullptr);
}

void TKMRDataSet::SetProjection(const std::vector<std::string>& fieldNames, const std::vector<std::string>& aliases) {
  TKMRCursor& cursor = CheckedCursor(10320);
  if (withoutFields_ && State() == db::TDataSetState::dsBrowse && cursor_ != externalCursor_) {
    // A dataset open without field definitions or objects (ReadByOperator) keeps nothing made
    // from the visible fields but what its definitions read: those are read again from the
    // cursor, whose stored fields the projection leaves as they are, and the dataset goes back to
    // its first record, where a new open would stand (one that reads no row at open and has read
    // none yet stays so).
    cursor.SetProjection(fieldNames, aliases);
    // The flag has to be set before InitFieldDefs, which reads the definitions again from the
    // cursor.
    cursorDefinitionsFresh_ = true;
    InitFieldDefs();
    if (ReadsAtOpen() || !IsEmpty()) First();
    if (database_ != nullptr && database_->EngineSession() != nullptr) cursor.Session = database_->EngineSession();
    return;
  }
  cursor.SetProjection(fieldNames, aliases);
  CursorRecordsChanged();
  // The same cursor serves the dataset again, showing the projected fields; the close in
  // between must not free it.
  externalCursor_ = &cursor;
  try {
    Close();
    // Set again after Close, so that Open finds this cursor whatever Close did to the member.
    externalCursor_ = &cursor;
    Open();
  } catch (...) {
    // Ownership is undone before Close: with both members let go, Close cannot reach this cursor
    // and the delete below is the only one. Open then gives the dataset a cursor of its own again,
    // and the first error is passed on.
    externalCursor_ = nullptr;
    if (cursor_ == &cursor) cursor_ = nullptr;
    Close();
    delete &cursor;
    Open();
    throw;
  }
  externalCursor_ = nullptr;  // from now on the dataset owns the cursor
  if (database_ != nullptr && database_->EngineSession() != nullptr) cursor.Session = database_->EngineSession();
}

// ---- filters

bool TKMRDataSet::RecordFilterCallback(void* recordBuffer, void* data) {
  // The data pointer is the dataset that InstallFilter stored in FilterCallbackData, so it must
  // outlive the cursor's use of the callback.
  auto* self = static_cast<TKMRDataSet*>(data);
  return self->RecordFilterAccepts(static_cast<db::TRecordBuffer>(recordBuffer));
}

void TKMRDataSet::InstallFilter() {
  TKMRCursor& cursor = CheckedCursor(10269);
  // Filter text and handler are set independently, so either can work without the other.
  // foNoPartialCompare is a negative option, hence the == 0: partial comparison is on unless it is
  // given. The row shown is not moved here; callers that need the first row call First themselves.
  if (!Filter().empty())
    cursor.SetFilter(Filter(), (FilterOptions() & db::foCaseInsensitive) != 0,
                     (FilterOptions() & db::foNoPartialCompare) == 0);
  else
    cursor.CancelFilter();
  cursor.FilterCallback = OnFilterRecord() ? &TKMRDataSet::RecordFilterCallback : nullptr;
  cursor.FilterCallbackData = OnFilterRecord() ? this : nullptr;
  cursor.ResetRecordBitmap();
  CursorRecordsChanged();
}

void TKMRDataSet::RemoveFilter() {
  TKMRCursor& cursor = CheckedCursor(10270);
  cursor.CancelFilter();
  cursor.ResetRecordBitmap();
  CursorRecordsChanged();
}

void TKMRDataSet::SetFiltered(bool value) {
  if (!Active()) {
    // A closed dataset has no cursor to filter, so only the property is stored.
    db::TDataSet::SetFiltered(value);
    return;
  }
  CheckBrowseMode();
  CheckedCursor(10267);
  if (value == Filtered()) return;
  if (value)
    InstallFilter();
  else
    RemoveFilter();
  // Stored last, so that if installing the filter raises, Filtered keeps its old value.
  db::TDataSet::SetFiltered(value);
}

void TKMRDataSet::SetFilterTextAndOptions(const std::string& text, db::TFilterOptions options) {
  if (Active()) {
    CheckBrowseMode();
    CheckedCursor(10266);
  }
  // Text and options must be stored before InstallFilter, which reads them back through Filter and
  // FilterOptions. With Filtered off, storing them is all that happens.
  StoreFilterText(text);
  StoreFilterOptions(options);
  if (Active() && Filtered()) {
    InstallFilter();
    First();
  }
}

void TKMRDataSet::SetFilterText(const std::string& value) { SetFilterTextAndOptions(value, FilterOptions()); }

void TKMRDataSet::SetFilterOptions(db::TFilterOptions value) { SetFilterTextAndOptions(Filter(), value); }

void TKMRDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (!Active()) {
    StoreOnFilterRecord(std::move(handler));
    return;
  }
  CheckedCursor(10275);
  CheckBrowseMode();
  // Worked out before the handler is moved away. Only a change between having a handler and having
  // none matters to the cursor: it holds RecordFilterCallback and the dataset, not the handler, so
  // swapping one handler for another needs no new installation.
  const bool changed = static_cast<bool>(handler) != static_cast<bool>(OnFilterRecord());
  StoreOnFilterRecord(std::move(handler));
  if (changed) {
    if (Filtered())
      InstallFilter();
    else
      RemoveFilter();
  }
  // Runs even when one handler replaced another, since the new one may accept different rows.
  if (Filtered()) First();
}

// ---- search

bool TKMRDataSet::FindRecord(bool restart, bool goForward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  TKMRCursor& cursor = CheckedCursor(10268);
  // The search steps on from the cursor's position, so the cursor is first brought to the
  // dataset's current record.
  UpdateCursorPos();
  CursorPosChanged();
  // Filter applies to the find operations even while Filtered is off.
  const bool temporaryFilter = !Filtered();
  TKMRGetRecordResult result = grError;
  {
    if (temporaryFilter) InstallFilter();
    // Made after InstallFilter, so it removes only a filter that was installed. On leaving the
    // block the buffer scope ends first, then the filter goes, and Resync below runs without the
    // temporary filter.
    ScopeExit removeFilter([&] {
      if (temporaryFilter) RemoveFilter();
    });
    TKMRCursorBufferScope scope(cursor, TempBuffer());
    // Restarting moves to the end where the search begins; the single GetRecord below then steps
    // next from First or prior from Last. Without a restart the same step goes on from the current
    // record.
    if (restart) {
      if (goForward)
        cursor.First();
      else
        cursor.Last();
    }
    result = cursor.GetRecord(goForward ? grmNext : grmPrior);
  }
  if (result != grOK) return false;
  Resync({true, true});
  SetFound(true);
  DoAfterScroll();
  return true;
}

bool TKMRDataSet::SearchWithCursor(const std::string& keyFields, const rtl::OleVariant& keyValues,
                                   db::TLocateOptions options, db::TRecordBuffer buffer) {
  TKMRCursor& cursor = CheckedCursor(10271);
  CursorPosChanged();
  const db::TRecordBuffer savedFilterBuffer = filterBuffer_;
  // In dsFilter state ActiveRecordBuffer returns filterBuffer_, so field reads made while the
  // cursor searches see the candidate row in buffer and not the row on display. State and pointer
  // are saved and restored together, which also lets a search run inside another filter
  // evaluation.
  const db::TDataSetState savedState = SwapTemporaryState(db::TDataSetState::dsFilter);
  filterBuffer_ = buffer;
  ScopeExit restore([&] {
    SwapTemporaryState(savedState);
    filterBuffer_ = savedFilterBuffer;
  });
  TKMRCursorBufferScope scope(cursor, buffer);
  return cursor.Locate(keyFields, keyValues, (options & db::loCaseInsensitive) != 0, (options & db::loPartialKey) != 0);
}

bool TKMRDataSet::Locate(const std::string& keyFields, const rtl::OleVariant& keyValues, db::TLocateOptions options) {
  DoBeforeScroll();
  if (cursor_ == nullptr) throw EKMRException(10271, kKMRLocateClosed);
  CheckBrowseMode();
  SetFound(false);
  // The search reads into the temporary buffer, so a miss leaves Found false and the displayed
  // rows unchanged. Only a hit resynchronises them to the cursor's new position and fires the
  // after-scroll event.
  if (!SearchWithCursor(keyFields, keyValues, options, TempBuffer())) return false;
  Resync({true, true});
  SetFound(true);
  DoAfterScroll();
  return true;
}

rtl::OleVariant TKMRDataSet::Lookup(const std::string& keyFields, const rtl::OleVariant& keyValues,
                                    const std::string& resultFields) {
  if (cursor_ == nullptr) throw EKMRException(10271, kKMRLocateClosed);
  CheckBrowseMode();
  db::TRecordBuffer buffer = TempBuffer();
  // Options 0 ask for neither case-insensitive nor partial matching. Unlike Locate, this makes no
  // Resync and fires no scroll events.
  if (!SearchWithCursor(keyFields, keyValues, 0, buffer)) return rtl::OleVariant::Null();
  // The dataset's buffers still show the record they showed; the cursor stands elsewhere.
  return LookupValues(buffer, resultFields);
}

// ---- provider support

bool TKMRDataSet::PSInTransaction() {
  return cursor_ != nullptr && cursor_->Session != nullptr && cursor_->Session->InTransaction;
}

void TKMRDataSet::PSStartTransaction() {
  // The flag goes up before the transaction starts and comes down again if the start fails, so
  // after a failure it is not left set.
  SetDBFlag(10, true);
  try {
    database_->StartTransaction();
  } catch (...) {
    SetDBFlag(10, false);
    throw;
  }
}

void TKMRDataSet::PSEndTransaction(bool commit) {
  // Made before the database test, so the flag set by PSStartTransaction is cleared on each way
  // out: no database, a finished commit or rollback, or an exception.
  ScopeExit clear([&] { SetDBFlag(10, false); });
  if (database_ == nullptr) return;
  if (commit)
    database_->Commit(true);
  else
    database_->Rollback();
}

bool TKMRDataSet::PSUpdateRecord(db::TUpdateKind kind, db::TDataSet* delta) {
  if (!OnUpdateRecord) return false;
  // Starts as uaFail, so a handler that returns without setting the action counts as not having
  // applied the update.
  TKMRUpdateAction action = uaFail;
  OnUpdateRecord(delta, kind, action);
  return action == uaApplied;
}

void TKMRDataSet::PSReset() {
  db::TDataSet::PSReset();
  // Reopening reads the data anew; a closed dataset stays closed.
  if (Active()) {
    Close();
    Open();
  }
}
