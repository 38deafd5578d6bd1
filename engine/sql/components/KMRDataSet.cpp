/*
 * Drives one engine cursor on behalf of the framework's dataset: opening, record buffers,
 * bookmarks, navigation and editing become cursor calls, with the cursor working on a buffer the
 * framework supplies. OpenCursor binds the database through flag 0 before it obtains the cursor,
 * and CloseCursor undoes this in reverse order. The old record buffer, key buffers, read slots and
 * index field numbers depend on the current cursor, so they have to be released or cleared before
 * it goes. Edit keeps a copy of the row as read, which Post and Delete hand back to the cursor.
 * Cursor failures arrive as LastResult and are turned into exceptions after the call.
 */
#include "engine/sql/components/KMRDataSet.h"

#include <bit>
#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/algebra/KMRRecordTail.h"
#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMREngineError.h"
#include "engine/sql/components/KMRSession.h"
#include "engine/sql/components/KMRSessionList.h"
#include "engine/storage/table/KMRCursorPositionScope.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRCursorBufferScope.h"
#include "engine/values/definitions/KMRRecordLayoutFieldBuffer.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/ExceptionDisplay.h"
#include "platform/data/FieldType.h"
#include "platform/rtl/CaseMapping.h"

namespace {

[[noreturn]] void NilPointer(int32_t code) { throw EKMRException(code, kKMRNilPointer); }

// The database name of the process's memory database, in any case (compared without a copy).
bool NamesMemory(const std::string& name) { return rtl::AnsiSameText(name, "MEMORY"); }

// The framework's type of an engine type, as the catalog answers it; the catalog is asked once
// per type, not once per field of every open.
db::TFieldType FrameworkTypeOf(TKMRAdvancedFieldType type) {
  // Filled on first use by a function-local static, whose initialisation the language makes
  // thread-safe. A type above aftLast has no entry and goes to the catalog directly.
  static const std::array<uint8_t, aftLast + 1> types = [] {
    std::array<uint8_t, aftLast + 1> out{};
    for (int32_t t = 0; t <= aftLast; ++t)
      out[static_cast<size_t>(t)] = AdvancedToFieldType(static_cast<TKMRAdvancedFieldType>(t));
    return out;
  }();
  return static_cast<db::TFieldType>(type <= aftLast ? types[type] : AdvancedToFieldType(type));
}

}  // namespace

TKMRDataSet::TKMRDataSet(db::TComponent* owner) : db::TDataSet(owner) {}

TKMRDataSet::~TKMRDataSet() {
  BeginDestroy();
  // Must come before closing, since the buffer is freed through the cursor. Virtual calls made
  // from this destructor reach this class's versions, not a descendant's, so a descendant with its
  // own cleanup has to do it in its own destructor.
  FreeOldRecordBuffer();
  try {
    SetActive(false);
  } catch (...) {
    // A dataset goes whatever its cursor answered on closing.
  }
  try {
    // Each flag still set, lowest first, as the flags stand when it is reached.
    for (uint32_t left = dbFlags_; left != 0; left = dbFlags_ & ~((2u << std::countr_zero(left)) - 1u))
      SetDBFlag(std::countr_zero(left), false);
  } catch (...) {
    // Likewise for its database reference.
  }
}

const std::string& TKMRDataSet::CurrentVersion() const {
  static const std::string version = kKMRCurrentVersion;
  return version;
}

// ---- properties

void TKMRDataSet::SetDatabaseName(const std::string& value) {
  // While the component is loading, the name is stored without the checks or the change event
  // below.
  if (Loading()) {
    databaseName_ = value;
    inMemory_ = NamesMemory(value);
    return;
  }
  if (value == databaseName_) return;
  // A dataset can be inactive and still bound through a flag other than 0, so the database pointer
  // is tested separately.
  CheckInactive();
  if (database_ != nullptr) db::DatabaseError(kKMRDatabaseOpen, this);
  databaseName_ = value;
  inMemory_ = NamesMemory(value);
  DataEvent(db::TDataEvent::dePropertyChange, 0);
}

void TKMRDataSet::SetSessionName(const std::string& value) {
  CheckInactive();
  sessionName_ = value;
  DataEvent(db::TDataEvent::dePropertyChange, 0);
}

void TKMRDataSet::SetInMemory(bool value) {
  CheckInactive();
  inMemory_ = value;
  // Goes through the setter so that the name and the flag agree; the setter derives inMemory_ from
  // the name again.
  if (value) SetDatabaseName("MEMORY");
}

bool TKMRDataSet::IsDistinct() const { return CheckedCursor(10326).IsDistinct(); }

// ---- binding to the database

TKMRDatabase& TKMRDataSet::OpenDatabase() {
  TKMRSession& session = SessionList().FindSession(sessionName_);
  return session.OpenDatabase(databaseName_, Owner());
}

void TKMRDataSet::CloseDatabase(TKMRDatabase& database) { database.Session().CloseDatabase(database); }

// Works as a reference count kept in bits: the first flag set opens and registers with the
// database, the last one cleared unregisters and closes it. Setting a set flag or clearing a clear
// one does nothing. With flags 0 and 2 set, clearing 0 leaves the binding in place and clearing 2
// ends it.
void TKMRDataSet::SetDBFlag(int32_t flag, bool value) {
  if (flag < 0 || flag > kMaxDBFlag) throw EKMRException::CreateFmt(kDataSetFlagRangeCode, kKMRInvalidDBFlag, {flag});
  const uint16_t bit = static_cast<uint16_t>(1u << flag);
  if (value) {
    if ((dbFlags_ & bit) != 0) return;
    if (dbFlags_ == 0) {
      if (!sessionName_.empty() && !databaseName_.empty()) {
        TKMRSession* named = SessionList().FindSessionNoError(sessionName_);
        // Applies when the named session exists but does not have this database, while the default
        // session finds one under that name whose session name differs from its own. That one is
        // bound to its session before the open below looks the name up.
        if (named != nullptr && named->FindDatabase(databaseName_) == nullptr) {
          TKMRDatabase* other = DefaultSession().FindDatabase(databaseName_);
          if (other != nullptr && other->SessionName() != DefaultSession().SessionName()) other->BindSession(true);
        }
      }
      // Runs before the bit is set, so a failed open leaves the dataset without flags and a later
      // attempt starts afresh.
      TKMRDatabase& database = OpenDatabase();
      database_ = &database;
      database.AddDataSet(*this);
    }
    dbFlags_ |= bit;
    return;
  }
  if ((dbFlags_ & bit) == 0) return;
  dbFlags_ &= static_cast<uint16_t>(~bit);
  if (dbFlags_ != 0 || database_ == nullptr) return;
  TKMRDatabase* database = database_;
  // Forgotten before the calls below, so code they reach already sees this dataset as unbound.
  database_ = nullptr;
  // Fetched while the database is still open, so that the unlock does not have to go through the
  // database after it was closed. The lock covers both the removal and the close, and is released
  // on the exception path too.
  TKMRSession& session = database->Session();
  session.Lock();
  try {
    database->RemoveDataSet(*this);
    CloseDatabase(*database);
  } catch (...) {
    session.Unlock();
    throw;
  }
  session.Unlock();
}

void TKMRDataSet::DetachDatabase() {
  // Clearing the flags directly, not through SetDBFlag, avoids a second removal from a database
  // that is already closing.
  dbFlags_ = 0;
  database_ = nullptr;
}

void TKMRDataSet::Disconnect() { Close(); }

// ---- cursor

TKMRCursor* TKMRDataSet::CreateCursor() { return nullptr; }

void TKMRDataSet::DestroyCursor() {
  TKMRCursor* cursor = cursor_;
  const bool external = cursor != nullptr && cursor == externalCursor_;
  // The members are cleared before the cursor is deleted, so none of them points at a dying
  // cursor. An external cursor is merely forgotten, so it has to be handed in again before the
  // next open.
  cursor_ = nullptr;
  externalCursor_ = nullptr;
  cursorDefinitionsFresh_ = false;
  readSlots_.Clear();
  if (cursor == nullptr || external) return;
  cursor->FilterCallback = nullptr;
  cursor->FilterCallbackData = nullptr;
  delete cursor;
}

void TKMRDataSet::OpenCursor(bool infoQuery) {
  if (databaseName_.empty()) db::DatabaseError(kKMRDatabaseNameBlank, this);
  SetDBFlag(0, true);
  try {
    // A cursor left in place is reused; otherwise an external cursor takes precedence over one the
    // descendant would create.
    if (cursor_ == nullptr) cursor_ = externalCursor_ != nullptr ? externalCursor_ : CreateCursor();
    if (cursor_ == nullptr) throw EKMRException(20001, kKMRCannotCreateHandle);
  } catch (...) {
    // No cursor was obtained, so the binding made above is dropped here. An error from that
    // cleanup is swallowed so as not to replace the first one.
    try {
      SetDBFlag(0, false);
    } catch (...) {
      // The open's own error is the one to report.
    }
    throw;
  }
  // A failure from here on is undone by the framework's close (CloseCursor).
  db::TDataSet::OpenCursor(infoQuery);
}

void TKMRDataSet::CloseCursor() {
  // The framework's part goes first because InternalClose frees the record and key buffers through
  // the cursor. The database flag goes last, so the cursor is destroyed while the database is
  // still bound.
  db::TDataSet::CloseCursor();
  if (cursor_ != nullptr) DestroyCursor();
  SetDBFlag(0, false);
}

void TKMRDataSet::SetActive(bool value) {
  // Ends a pending edit or insert in the cursor before closing, while the cursor and the active
  // buffer still exist.
  if (!value && (State() == db::TDataSetState::dsEdit || State() == db::TDataSetState::dsInsert)) InternalCancel();
  db::TDataSet::SetActive(value);
}

// The order matters: definitions come before the field objects bound to them, and the fields come
// before the buffer size, which includes their calculated area. The range is reset after the key
// buffers exist, and the descendant's hook runs when everything else is ready.
void TKMRDataSet::InternalOpen() {
  TKMRCursor& cursor = CheckedCursor(20001);
  SetBookmarkSize(kBookmarkSize);
  FieldDefs().Clear();
  InitFieldDefs();
  LoadIndexFields();
  FreeOldRecordBuffer();
  if (DefaultFields() && !withoutFields_)
    CreateAndBindFields();
  else
    BindFields(true);
  // With the calculated area at offset 47 and 20 bytes of calculated fields, each record buffer
  // takes 67 bytes.
  cursor.RecordBufferSize = cursor.CalcFieldsOffset + CalcFieldsSize();
  if (Filtered())
    InstallFilter();
  else
    RemoveFilter();
  if (!showsResult_) AllocKeyBuffers();
  ResetRange();
  AfterOpenCursor();
}

void TKMRDataSet::InternalClose() {
  // Without a cursor there is nothing through which the buffers could be freed.
  if (cursor_ != nullptr) {
    FreeOldRecordBuffer();
    FreeKeyBuffers();
  }
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  withoutFields_ = false;
  readSlots_.Clear();
  EngineFieldDefs.Clear();
  EngineIndexDefs.Clear();
  ClearIndexFields();
}

void TKMRDataSet::InternalInitFieldDefs() {
  FieldDefs().Clear();
  readSlots_.Clear();
  if (cursor_ == nullptr) return;
  if (!cursorDefinitionsFresh_) cursor_->InitFieldDefs();
  // Freshness counts for one reading; the next call asks the cursor to read its definitions again.
  cursorDefinitionsFresh_ = false;
  if (!showsResult_) {
    EngineFieldDefs.Assign(cursor_->FieldDefs);
    EngineIndexDefs.Assign(cursor_->IndexDefs);
  }
  withoutFields_ = readByOperator_;
  // One BLOB among the physical fields is enough to cancel the shortcut, and the loop then stops.
  for (int32_t i = 0; withoutFields_ && i < cursor_->FieldDefs.Count(); ++i)
    if (IsBlobAdvancedType(cursor_->FieldDefs.GetItem(i)->AdvancedType)) withoutFields_ = false;
  if (!withoutFields_) BuildFieldDefs();
}

void TKMRDataSet::MakeFields() {
  readByOperator_ = false;
  // Does nothing more when the open already made its fields. Otherwise it makes up for what
  // InternalInitFieldDefs and InternalOpen left out, without reopening the cursor.
  if (!withoutFields_ || cursor_ == nullptr) return;
  withoutFields_ = false;
  BuildFieldDefs();
  FieldDefs().Updated = true;
  if (DefaultFields()) {
    // Field objects join only a closed dataset: the open one passes for closed while they are made.
    const db::TDataSetState state = SwapTemporaryState(db::TDataSetState::dsInactive);
    try {
      CreateFields();
    } catch (...) {
      // The real state has to return on failure as well, or the open dataset would go on passing
      // for closed.
      SwapTemporaryState(state);
      throw;
    }
    SwapTemporaryState(state);
  }
  BindFields(true);
}

void TKMRDataSet::BuildFieldDefs() {
  // Visible and physical definitions are separate lists: the loop index is the place among the
  // visible fields, while def.FieldNo is a zero-based index into the physical ones.
  const TKMRFieldDefs& visible = cursor_->VisibleFieldDefs;
  const TKMRFieldDefs& physical = cursor_->FieldDefs;
  db::TFieldDefs::Appender add(FieldDefs(), visible.Count());
  readSlots_.Start(visible.Count());
  for (int32_t i = 0; i < visible.Count(); ++i) {
    const TKMRFieldDef& def = *visible.GetItem(i);
    const db::TFieldType type = FrameworkTypeOf(def.AdvancedType);
    int32_t size = 0;
    // Sizes are given for text, byte and GUID types; others, including text BLOBs, keep 0.
    if (db::IsTextFieldType(type) && !db::IsBlobFieldType(type)) size = def.Size;
    if (type == db::ftBytes || type == db::ftVarBytes) size = def.Size;
    if (type == db::ftGuid) size = db::kGuidSize;
    db::TFieldDef& out = add.Add(def.Name, type, size);
    // The framework's numbers start at 1, so visible field 0 becomes field 1.
    out.FieldNo = i + 1;
    // The date-time types are converted by GetFieldData, the others below by the cursor.
    if (type == db::ftDateTime || type == db::ftTimeStamp || def.FieldNo < 0 || def.FieldNo >= physical.Count())
      continue;
    const TKMRFieldDef& stored = *physical.GetItem(def.FieldNo);
    // Fields that get no slot are BLOBs, types needing conversion, and those skipped above.
    if (!IsBlobAdvancedType(stored.AdvancedType) && !record_field_buffer::IsConvertedType(stored.AdvancedType))
      readSlots_.Set(i, def.FieldNo, stored);
  }
}

void TKMRDataSet::LoadIndexFields() {
  ClearIndexFields();
  TKMRCursor& cursor = CheckedCursor(10325);
  if (cursor.IndexName.empty()) return;
  const TKMRIndexDef* index = cursor.IndexDefs.FindByName(cursor.IndexName);
  if (index == nullptr) throw EKMRException::CreateFmt(10325, kKMRCannotFindIndex, {cursor.IndexName});
  for (int32_t c = 0; c < index->GetColumnCount(); ++c) {
    const int32_t pos = cursor.FieldDefs.IndexOfName(index->GetColumn(c)->FieldName);
    // Numbers are one-based: position 2 is stored as 3. A position of -1 is stored as 0, which
    // keeps the column's place in the list but adds nothing to the key size.
    indexFieldNumbers_.push_back(static_cast<uint16_t>(pos + 1));
    if (pos >= 0) indexKeySize_ += cursor.FieldDefs.GetItem(pos)->MemorySize;
  }
}

void TKMRDataSet::ClearIndexFields() {
  indexFieldNumbers_.clear();
  indexKeySize_ = 0;
}

void TKMRDataSet::SwitchIndex(const std::string& indexName) {
  TKMRCursor& cursor = CheckedCursor(10325);
  cursor.SetIndexName(indexName);
  // The record bitmap and the framework's view of the rows are refreshed after the new index is
  // set, and the index fields are loaded last because they are read from the cursor's current
  // index name.
  cursor.ResetRecordBitmap();
  CursorRecordsChanged();
  LoadIndexFields();
}

// ---- key buffers

void TKMRDataSet::InitKeyBuffer(void* buffer) { CheckedCursor(10280).InitKeyBuffer(buffer); }

void TKMRDataSet::AllocKeyBuffers() {
  TKMRCursor& cursor = CheckedCursor(10281);
  try {
    for (void*& key : keyBuffers_) {
      key = cursor.AllocKeyBuffer();
      cursor.InitKeyBuffer(key);
    }
  } catch (...) {
    // A failure partway releases the buffers already made, so the set is either complete or empty.
    FreeKeyBuffers();
    throw;
  }
}

void TKMRDataSet::FreeKeyBuffers() {
  for (void*& key : keyBuffers_)
    if (key != nullptr && cursor_ != nullptr) cursor_->FreeRecordBuffer(key);
  keyBuffers_.fill(nullptr);
  // This pointer is cleared with the buffers, since it may refer to one of them.
  SetKeyBuffer = nullptr;
}

void TKMRDataSet::ResetRange() {
  TKMRCursor& cursor = CheckedCursor(10287);
  // Over a result the buffers may not exist yet; the cursor's range is cancelled either way.
  if (keyBuffers_[kiCurRangeStart] != nullptr && keyBuffers_[kiCurRangeEnd] != nullptr) {
    cursor.InitKeyBuffer(keyBuffers_[kiCurRangeStart]);
    cursor.InitKeyBuffer(keyBuffers_[kiCurRangeEnd]);
  }
  cursor.CancelRange();
}

// ---- record buffers

db::TRecordBuffer TKMRDataSet::AllocRecordBuffer() {
  return static_cast<db::TRecordBuffer>(CheckedCursor(10052).AllocRecordBuffer());
}

void TKMRDataSet::FreeRecordBuffer(db::TRecordBuffer& buffer) {
  void* block = buffer;
  CheckedCursor(10053).FreeRecordBuffer(block);
  buffer = nullptr;
}

void TKMRDataSet::FreeOldRecordBuffer() {
  if (oldRecordBuffer_ != nullptr && cursor_ != nullptr) cursor_->FreeRecordBuffer(oldRecordBuffer_);
  oldRecordBuffer_ = nullptr;
}

// The size reported is the record data alone, which ends where the record id begins.
int32_t TKMRDataSet::GetRecordSize() { return CheckedCursor(10055).RecordIDOffset; }

int32_t TKMRDataSet::CalcFieldsOffset() { return CheckedCursor(10040).CalcFieldsOffset; }

void TKMRDataSet::InternalInitRecord(db::TRecordBuffer buffer) { CheckedCursor(10054).InitRecord(buffer, true); }

void TKMRDataSet::InitRecord(db::TRecordBuffer buffer) {
  db::TDataSet::InitRecord(buffer);
  // Marks the record as new after the framework has initialised it.
  MarkNewRecord(CheckedCursor(10054), buffer);
}

void TKMRDataSet::ClearCalcFields(db::TRecordBuffer buffer) {
  if (buffer == nullptr) NilPointer(10039);
  TKMRCursor& cursor = CheckedCursor(10040);
  if (CalcFieldsSize() > 0) std::memset(buffer + cursor.CalcFieldsOffset, 0, static_cast<size_t>(CalcFieldsSize()));
}

// ---- reading and moving

db::TGetResult TKMRDataSet::GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck) {
  TKMRCursor& cursor = CheckedCursor(10041);
  TKMRGetRecordResult result;
  {
    TKMRCursorBufferScope scope(cursor, buffer);
    // The cast relies on both enumerations listing the modes in the same order.
    result = cursor.GetRecord(static_cast<TKMRGetRecordMode>(mode));
  }
  switch (result) {
    case grOK: {
      // Stores the id of the row just read in the buffer, which the bookmark methods later use to
      // find it again. The calculated area is then zeroed before it is filled, so values of the
      // row that used this buffer before cannot show through.
      MarkReadRecord(cursor, buffer, cursor.CurrentRecordID);
      ClearCalcFields(buffer);
      GetCalcFields(buffer);
      return db::TGetResult::grOK;
    }
    case grBOF: return db::TGetResult::grBOF;
    case grEOF: return db::TGetResult::grEOF;
    default:
      if (doCheck) throw EKMRException(10026, kKMRCannotRetrieveRecord);
      return db::TGetResult::grError;
  }
}

bool TKMRDataSet::GetCurrentRecord(db::TRecordBuffer buffer) {
  if (IsEmpty() || cursor_ == nullptr) return false;
  db::TRecordBuffer active = ActiveBuffer();
  // Rereading makes sense for a buffer holding a current row; one flagged as beginning, end or
  // inserted is refused.
  if (active == nullptr || GetBookmarkFlag(active) != db::bfCurrent) return false;
  UpdateCursorPos();
  TKMRCursorBufferScope scope(*cursor_, buffer);
  return cursor_->GetRecord(grmCurrent) == grOK;
}

void TKMRDataSet::InternalFirst() { CheckedCursor(10044).First(); }

void TKMRDataSet::InternalLast() { CheckedCursor(10045).Last(); }

int32_t TKMRDataSet::GetRecordCount() {
  if (!Active()) return 0;
  return static_cast<int32_t>(CheckedCursor(10056).GetRecordCount());
}

int32_t TKMRDataSet::GetRecNo() {
  TKMRCursor& cursor = CheckedCursor(10043);
  if (State() == db::TDataSetState::dsInsert) return -1;
  // While fields are being calculated, the row in question is in the calculation buffer, not in
  // the active one.
  db::TRecordBuffer buffer = State() == db::TDataSetState::dsCalcFields ? calcBuffer_ : ActiveBuffer();
  if (buffer == nullptr || IsEmpty()) return -1;
  // The cursor is moved to the buffer's row just to ask for its number, and the scope restores its
  // position afterwards, even if an exception is thrown.
  TKMRCursorPositionScope position(cursor);
  std::memcpy(&cursor.CurrentRecordID, buffer + cursor.RecordIDOffset, sizeof(TKMRRecordID));
  cursor.Bof = false;
  cursor.Eof = false;
  return static_cast<int32_t>(cursor.GetRecNo());
}

void TKMRDataSet::SetRecNoImpl(int32_t value) {
  CheckBrowseMode();
  TKMRCursor& cursor = CheckedCursor(10042);
  DoBeforeScroll();
  cursor.SetRecNo(value);
  // The framework's buffers still hold the old rows after the cursor moves, so they are refilled
  // before the after-scroll event.
  Resync({true, true});
  DoAfterScroll();
}

// ---- bookmarks

db::TBookmarkFlag TKMRDataSet::GetBookmarkFlag(db::TRecordBuffer buffer) {
  if (buffer == nullptr) NilPointer(10060);
  // The flag sits directly behind the 6-byte id: with the id at offset 40, it is byte 46. A value
  // above bfInserted is read as a current row.
  const uint8_t flag = buffer[CheckedCursor(10063).RecordIDOffset + sizeof(TKMRRecordID)];
  return flag <= db::bfInserted ? static_cast<db::TBookmarkFlag>(flag) : db::bfCurrent;
}

void TKMRDataSet::SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag value) {
  TKMRCursor& cursor = CheckedCursor(10057);
  if (buffer == nullptr) NilPointer(10058);
  buffer[cursor.RecordIDOffset + sizeof(TKMRRecordID)] = value;
}

void TKMRDataSet::GetBookmarkData(db::TRecordBuffer buffer, uint8_t* data) {
  if (buffer == nullptr) NilPointer(10034);
  if (data == nullptr) NilPointer(10035);
  std::memcpy(data, buffer + CheckedCursor(10036).RecordIDOffset, sizeof(TKMRRecordID));
}

void TKMRDataSet::SetBookmarkData(db::TRecordBuffer buffer, const uint8_t* data) {
  TKMRCursor& cursor = CheckedCursor(10061);
  if (buffer == nullptr || data == nullptr) NilPointer(10059);
  std::memcpy(buffer + cursor.RecordIDOffset, data, sizeof(TKMRRecordID));
}

void TKMRDataSet::InternalGotoBookmark(const uint8_t* bookmark) {
  if (bookmark == nullptr) NilPointer(10037);
  TKMRCursor& cursor = CheckedCursor(10038);
  std::memcpy(&cursor.CurrentRecordID, bookmark, sizeof(TKMRRecordID));
  // Both end flags are cleared because the cursor now stands on a record; otherwise it would still
  // count as being before the first or after the last one.
  cursor.Bof = false;
  cursor.Eof = false;
}

void TKMRDataSet::InternalSetToRecord(db::TRecordBuffer buffer) {
  TKMRCursor& cursor = CheckedCursor(10046);
  if (buffer == nullptr) NilPointer(10047);
  InternalGotoBookmark(buffer + cursor.RecordIDOffset);
}

int32_t TKMRDataSet::CompareBookmarks(const uint8_t* a, const uint8_t* b) {
  // Two null bookmarks are equal, and a null one sorts after a real one: comparing a real bookmark
  // with null gives -1.
  if (a == nullptr && b == nullptr) return 0;
  if (b == nullptr) return -1;
  if (a == nullptr) return 1;
  TKMRRecordID ra{}, rb{};
  std::memcpy(&ra, a, sizeof ra);
  std::memcpy(&rb, b, sizeof rb);
  return CheckedCursor(10063).CompareBookmarks(ra, rb);
}

bool TKMRDataSet::BookmarkValid(const uint8_t* bookmark) {
  if (cursor_ == nullptr || bookmark == nullptr) return false;
  CursorPosChanged();
  // The test reads into a fresh buffer, so the caller's record data is untouched, and the position
  // is restored on return.
  TKMRCursorPositionScope position(*cursor_, true);
  std::memcpy(&cursor_->CurrentRecordID, bookmark, sizeof(TKMRRecordID));
  cursor_->Bof = false;
  cursor_->Eof = false;
  return cursor_->GetRecord(grmCurrent) == grOK;
}

// ---- editing

bool TKMRDataSet::GetCanModify() { return db::TDataSet::GetCanModify() && !readOnly_; }

void TKMRDataSet::InternalInsert() {
  // A read-only dataset returns silently here; the error is raised at Post.
  if (readOnly_) return;
  TKMRCursor& cursor = CheckedCursor(10048);
  TKMRCursorBufferScope scope(cursor, ActiveBuffer());
  cursor.PrepareInsert();
}

void TKMRDataSet::InternalEdit() {
  if (readOnly_) return;
  TKMRCursor& cursor = CheckedCursor(10065);
  db::TRecordBuffer active = ActiveRecordBuffer();
  if (active == nullptr) NilPointer(10067);
  FreeOldRecordBuffer();
  oldRecordBuffer_ = cursor.AllocRecordBuffer();
  // Copies the data, the id and the flag byte but not the calculated area: with the id at offset
  // 40, that is 40 + 6 + 1 = 47 bytes.
  std::memcpy(oldRecordBuffer_, active, static_cast<size_t>(cursor.RecordIDOffset) + sizeof(TKMRRecordID) + 1);
  {
    TKMRCursorBufferScope scope(cursor, active);
    cursor.Edit();
  }
  // The cursor refused the edit, so the copy is dropped before the error is raised.
  if (cursor.LastResult != 0) {
    FreeOldRecordBuffer();
    CheckEngineResult(cursor.LastResult, cursor.LastErrorText);
  }
}

void TKMRDataSet::InternalPost() {
  db::TDataSet::InternalPost();
  if (!Active()) throw EKMRException(10029, kKMRDataSetNotOpened);
  const bool inserting = State() == db::TDataSetState::dsInsert;
  if (!inserting && State() != db::TDataSetState::dsEdit) throw EKMRException(10030, kKMRNotInsertOrEdit);
  if (readOnly_) throw EKMRException(10032, kKMRDataSetReadOnly);
  TKMRCursor& cursor = CheckedCursor(10048);
  {
    // For an edit, the cursor also gets the row as it was read at Edit; an insert has no earlier
    // row.
    TKMRCursorBufferScope scope(cursor, ActiveBuffer(), true, inserting ? nullptr : oldRecordBuffer_);
    cursor.Post(inserting);
  }
  // After a failed post the old row is kept, so that another Post or a Cancel still finds it.
  if (!inserting && cursor.LastResult == 0) FreeOldRecordBuffer();
  CheckEngineResult(cursor.LastResult, cursor.LastErrorText);
}

void TKMRDataSet::InternalCancel() {
  TKMRCursor& cursor = CheckedCursor(10066);
  FreeOldRecordBuffer();
  {
    TKMRCursorBufferScope scope(cursor, ActiveBuffer());
    // Tells the cursor whether an insert or an edit is being abandoned.
    cursor.Cancel(State() == db::TDataSetState::dsInsert);
  }
  CheckEngineResult(cursor.LastResult, cursor.LastErrorText);
}

void TKMRDataSet::InternalDelete() {
  if (!Active()) throw EKMRException(10068, kKMRDataSetNotOpened);
  if (readOnly_) throw EKMRException(10069, kKMRDataSetReadOnly);
  TKMRCursor& cursor = CheckedCursor(10070);
  db::TRecordBuffer active = ActiveRecordBuffer();
  if (active == nullptr) NilPointer(10071);
  // A row deleted while it is being edited is the row as it was read at Edit: the edited values
  // are not the stored ones and would read as another program's change. A deletion that worked
  // ends the edit too, its locks and pending BLOBs with it.
  const bool editing = State() == db::TDataSetState::dsEdit && oldRecordBuffer_ != nullptr;
  {
    TKMRCursorBufferScope scope(cursor, editing ? static_cast<db::TRecordBuffer>(oldRecordBuffer_) : active);
    cursor.Delete();
  }
  // A failed deletion skips this block, so the edit stays open with its old row.
  if (editing && cursor.LastResult == 0) {
    {
      TKMRCursorBufferScope scope(cursor, active);
      cursor.Cancel(false);
    }
    FreeOldRecordBuffer();
  }
  CheckEngineResult(cursor.LastResult, cursor.LastErrorText);
}

void TKMRDataSet::InternalAddRecord(db::TRecordBuffer buffer, bool /*append*/) {
  if (!Active()) throw EKMRException(10075, kKMRDataSetNotOpened);
  // This path posts the given buffer as a new row, not the active one, so the dataset must already
  // be inserting.
  if (State() != db::TDataSetState::dsInsert) throw EKMRException(10076, kKMRNotInsertOrEdit);
  if (readOnly_) throw EKMRException(10077, kKMRDataSetReadOnly);
  TKMRCursor& cursor = CheckedCursor(10078);
  {
    TKMRCursorBufferScope scope(cursor, buffer);
    cursor.Post(true);
  }
  CheckEngineResult(cursor.LastResult, cursor.LastErrorText);
}

void TKMRDataSet::InternalRefresh() {
  // A filter handler is program code whose answers can change without the cursor knowing, so the
  // cached record bitmap is rebuilt for it.
  if (cursor_ != nullptr && Filtered() && OnFilterRecord()) cursor_->ResetRecordBitmap();
  CursorRecordsChanged();
}

void TKMRDataSet::InternalHandleException() { db::HandleCurrentException(); }
