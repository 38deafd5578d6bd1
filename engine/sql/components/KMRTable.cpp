// TKMRTable: opening, definitions, index choice, ranges and master-detail links.
#include "engine/sql/components/KMRTable.h"

#include <cstring>
#include <optional>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRKeptBlocks.h"
#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRDefinitionConverters.h"
#include "engine/sql/components/KMRLocalCursorFactory.h"
#include "engine/sql/components/KMRTableFlagScope.h"
#include "engine/sql/components/KMRTableLockWaits.h"
#include "engine/storage/catalog/KMRTableLockTypes.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/data/DataSource.h"
#include "platform/data/DataTexts.h"
#include "platform/data/EngineDialogs.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/data/MasterDataLink.h"
#include "platform/data/NameText.h"
#include "platform/rtl/Trim.h"

namespace {

constexpr const char* kMissingTableName = "Missing TableName property";
constexpr const char* kCannotAccessIndexField = "Cannot access index field '%s'";

}  // namespace

TKMRTable::TKMRTable(db::TComponent* owner) : TKMRDataSet(owner) {}

// Closing in this destructor, not in the base's, lets any virtual call Close makes still reach
// this class's overrides.
TKMRTable::~TKMRTable() {
  try {
    Close();
  } catch (...) {
    // A table going away cannot report; its cursor and flags are released by the base.
  }
  // The link's handlers capture this table. After a completed Close, MasterDisabled finds the
  // table inactive and does nothing, should the detaching call it.
  if (masterLink_) masterLink_->SetDataSource(nullptr);
}

namespace {

// Every statement makes and frees a few tables; a thread keeps the memory of as many.
using TableMemory = TKMRKeptBlocks<sizeof(TKMRTable), 4>;

}  // namespace

// The size is passed on because a derived class inherits this operator and may ask for more than
// sizeof(TKMRTable).
void* TKMRTable::operator new(std::size_t size) { return TableMemory::Take(size); }

// The destructor is virtual, so a delete through a base pointer arrives here with the size of the
// object's real type.
void TKMRTable::operator delete(void* memory, std::size_t size) noexcept { TableMemory::Give(memory, size); }

// ---- properties

void TKMRTable::SetTableName(const std::string& value) {
  // While the component is loading, the name is stored with neither the closed-table check nor the
  // change event.
  if (Loading()) {
    tableName_ = value;
    return;
  }
  // Setting the name it already has does nothing, so it is accepted even on an open table.
  if (value == tableName_) return;
  CheckInactive();
  tableName_ = value;
  DataEvent(db::TDataEvent::dePropertyChange, 0);
}

void TKMRTable::SetExclusive(bool value) {
  CheckInactive();
  exclusive_ = value;
}

void TKMRTable::SetTemporary(bool value) {
  CheckInactive();
  temporary_ = value;
  if (value) SetDatabaseName("TEMP");
}

// Makes the link on first use. The handlers hold a bare pointer to this table, which is sound
// because the table owns the link.
db::TMasterDataLink& TKMRTable::MasterLink() {
  if (!masterLink_) {
    masterLink_ = std::make_unique<db::TMasterDataLink>(this);
    masterLink_->OnMasterChange = [this] { MasterChanged(); };
    masterLink_->OnMasterDisable = [this] { MasterDisabled(); };
  }
  return *masterLink_;
}

bool TKMRTable::MasterLinked() const { return masterLink_ && masterLink_->Active() && !masterLink_->Fields().empty(); }

db::TDataSource* TKMRTable::MasterSource() const { return masterLink_ ? masterLink_->DataSource() : nullptr; }

void TKMRTable::SetMasterSource(db::TDataSource* source) {
  // Checked before MasterLink can make a link, so a refused source leaves the present one as it
  // was.
  if (source != nullptr && IsLinkedTo(source)) db::DatabaseError(db::kSCircularDataLink, this);
  // Clearing a source that was never set must not make a link just to hold nullptr.
  if (source == nullptr && !masterLink_) return;
  MasterLink().SetDataSource(source);
}

// The result is a reference, so the empty answer needs a string that outlives the call.
const std::string& TKMRTable::MasterFields() const {
  static const std::string none;
  return masterLink_ ? masterLink_->FieldNames() : none;
}

void TKMRTable::SetMasterFields(const std::string& value) { MasterLink().SetFieldNames(value); }

db::TDataSource* TKMRTable::GetDataSource() { return MasterSource(); }

void TKMRTable::DataEvent(db::TDataEvent event, intptr_t info) {
  if (event == db::TDataEvent::dePropertyChange) {
    // The definitions are marked stale before the event is passed on, so a listener that asks for
    // them causes a new read.
    indexDefsCurrent_ = false;
    IndexDefs().Updated = false;
  }
  TKMRDataSet::DataEvent(event, info);
}

bool TKMRTable::Exists() {
  if (DatabaseName().empty()) return false;
  try {
    if (Database() != nullptr) return Database()->TableExists(tableName_);
    // With no database attached, one is opened just for this question and closed again whether
    // TableExists answers or throws.
    TKMRDatabase& database = OpenDatabase();
    bool exists = false;
    try {
      exists = database.TableExists(tableName_);
    } catch (...) {
      CloseDatabase(database);
      throw;
    }
    CloseDatabase(database);
    return exists;
  } catch (const std::exception&) {
    // A database that cannot be opened holds no table this component can use.
    return false;
  }
}

// The cast to unsigned char matters: where char is signed, the first byte of a non-ASCII UTF-8
// name would be negative and count as blank. A name like "Orders" passes without a trim, " Orders"
// is trimmed and accepted, and "   " is refused.
void TKMRTable::CheckTableName() const {
  // Asked at every open: a name that starts with a visible character is not blank, and only
  // another one is trimmed to tell.
  const bool maybeBlank = tableName_.empty() || static_cast<unsigned char>(tableName_.front()) <= ' ';
  if (maybeBlank && rtl::Trim(tableName_).empty()) db::DatabaseError(kMissingTableName, this);
}

// ---- cursors

std::unique_ptr<TKMRCursor> TKMRTable::CreateOperationCursor() {
  std::unique_ptr<TKMRCursor> cursor = NewLocalCursor();
  PrepareOperationCursor(*cursor);
  return cursor;
}

// Sets the values a maintenance operation needs, read-write and exclusive. OpenLocalCursor later
// replaces both with the component's own settings when the cursor serves an ordinary open.
void TKMRTable::PrepareOperationCursor(TKMRCursor& cursor) {
  TKMRDatabase* database = Database();
  if (database == nullptr) throw EKMRException(10319, kKMRNilPointer);
  cursor.Session = database->EngineSession();
  cursor.TableName = tableName_;
  cursor.InMemory = InMemory();
  cursor.Temporary = temporary_;
  cursor.ReadOnly = false;
  cursor.Exclusive = true;
  // An in-memory table is always memory-only. Otherwise a temporary database leaves the choice to
  // this table's DisableTempFiles, and another database decides by its own.
  cursor.MemoryOnly =
      InMemory() ? 1 : static_cast<uint8_t>(database->Temporary() ? DisableTempFiles : database->DisableTempFiles());
}

std::unique_ptr<TKMRCursor> TKMRTable::CreateLocalCursor() {
  std::unique_ptr<TKMRCursor> cursor = CreateOperationCursor();
  OpenLocalCursor(*cursor);
  return cursor;
}

void TKMRTable::OpenLocalCursor(TKMRCursor& cursor) {
  // Relies on PrepareOperationCursor having run on the cursor: it raises when there is no
  // database, so the pointer is not tested again.
  TKMRDatabase& database = *Database();
  cursor.Exclusive = exclusive_;
  cursor.ReadOnly = ReadOnly() || database.ReadOnly();
  cursor.RepairOnOpen = repairing_ ? 1 : 0;
  cursor.CreateIfMissing = false;
  // A data field object that has no definition yet gets one made from its own name, type and size.
  // Fields of other kinds, such as calculated ones, are passed over because the table does not
  // store them.
  for (int32_t i = 0; i < FieldCount(); ++i) {
    db::TField& f = Fields()[i];
    if (f.FieldKind() == db::TFieldKind::fkData && FieldDefs().Find(f.FieldName()) == nullptr)
      FieldDefs().Add(f.FieldName(), f.DataType(), f.Size(), f.Required);
  }
  // A table of "MEMORY" or "TEMP" is opened as it was made: the cursor reads its definitions
  // from the table, as for a file table, and the open rebuilds this component's own from them.
  cursor.OpenTable(nullptr, nullptr, nullptr);
  // Read back after the open, so the property shows the mode the cursor really ended up with.
  SetReadOnly(cursor.ReadOnly);
}

std::unique_ptr<TKMRCursor> TKMRTable::TakeOwnCursor() {
  if (!Active() || cursor_ == nullptr || cursor_ == externalCursor_) return nullptr;
  // Marking the cursor as external makes a second call answer nullptr, so ownership is given out
  // once. cursor_ still points at it, so the new owner must keep it alive while the dataset uses
  // it.
  externalCursor_ = cursor_;
  return std::unique_ptr<TKMRCursor>(cursor_);
}

// Takes the cursor from the first source that has one: a cursor already set, the external one, the
// one that created the table, or a new local one. Only the last two are opened here and marked
// fresh, which lets UpdateIndexDefs skip a second read.
TKMRCursor* TKMRTable::CreateCursor() {
  CheckTableName();
  indexDefsCurrent_ = false;
  IndexDefs().Updated = false;
  if (cursor_ == nullptr && externalCursor_ != nullptr) cursor_ = externalCursor_;
  // The cursor is moved out of the member before it is opened. If the open throws, it is freed and
  // the next attempt starts with a new one.
  if (cursor_ == nullptr && madeCursor_) {
    // The cursor that has just created the table opens it.
    std::unique_ptr<TKMRCursor> made = std::move(madeCursor_);
    OpenLocalCursor(*made);
    cursor_ = made.release();
    cursorDefinitionsFresh_ = true;
  }
  if (cursor_ == nullptr) {
    // A local cursor reads the table's definitions as it opens.
    cursor_ = CreateLocalCursor().release();
    cursorDefinitionsFresh_ = true;
  }
  // A table only an operator reads takes its index definitions from the cursor; the framework's
  // are made when an index is chosen by field names.
  if (!ReadByOperator()) UpdateIndexDefs();
  // An index named outright is looked up as it stands, without a copy of its name; most opens
  // name none.
  if (!indexByFieldNames_) {
    // A name the table does not have is not an error here: the cursor stays in the order it was
    // opened with.
    if (!indexText_.empty() && cursor_->IndexDefs.FindByName(indexText_) != nullptr) cursor_->SetIndexName(indexText_);
    return cursor_;
  }
  const std::string name = ResolveIndexName();
  if (!name.empty() && cursor_->IndexDefs.FindByName(name) != nullptr) cursor_->SetIndexName(name);
  return cursor_;
}

// The detail's range is set on the cursor as part of opening, without moving it.
void TKMRTable::AfterOpenCursor() { CheckMasterRange(); }

// ---- definitions

void TKMRTable::ReadDefinitions(TKMRCursor& cursor) {
  EngineFieldDefsToAdv(cursor.VisibleFieldDefs, cursor.FieldDefs, cursor.ConstraintDefs, AdvFieldDefs);
  // The framework's definitions are the visible fields in the same order: a name is looked up
  // only when it is not at its own position (the names are unique).
  db::TFieldDefs& defs = FieldDefs();
  std::optional<db::TNameIndex> defsByName;
  for (int32_t i = 0; i < AdvFieldDefs.Count(); ++i) {
    const TKMRAdvFieldDef& def = AdvFieldDefs[i];
    if (!def.Required) continue;
    int32_t position = i;
    if (position >= defs.Count() || !db::SameName(defs[position].Name, def.Name)) {
      // The name index is built at the first mismatch and reused for the rest, so lists in
      // matching order never pay for it.
      if (!defsByName)
        defsByName.emplace(defs.Count(), [&defs](int32_t k) -> const std::string& { return defs[k].Name; });
      position = defsByName->Find(def.Name);
    }
    // An autoincrement field is not marked Required even if the engine's definition is, so that
    // the framework does not demand a value from the user.
    if (position >= 0 && defs[position].DataType != db::ftAutoInc) defs[position].Required = true;
  }
  // Last, and nothing here keeps a definition: the two lists share them until either hands one out.
  StoredAdvFieldDefs.AssignShared(AdvFieldDefs);
}

void TKMRTable::InternalInitFieldDefs() {
  if (cursor_ != nullptr) {
    TKMRDataSet::InternalInitFieldDefs();
    // Read by an operator, the definition lists wait for MakeFields: a result table's, and a base
    // table's opened without field definitions (its operator takes its columns from the cursor).
    definitionsPending_ = ReadByOperator() && (resultOpen_ || WithoutFields());
    if (!definitionsPending_) ReadDefinitions(*cursor_);
    return;
  }
  // Declared before the cursor, so it is destroyed after it: the flag covers the cursor's whole
  // life.
  TKMRDBFlagScope flag(*this, kFlagFieldList);
  CheckTableName();
  std::unique_ptr<TKMRCursor> cursor = CreateLocalCursor();
  cursor->InitFieldDefs();
  EngineFieldDefs.Assign(cursor->FieldDefs);
  EngineFieldDefsToPlatform(cursor->FieldDefs, cursor->ConstraintDefs, FieldDefs());
  ReadDefinitions(*cursor);
}

void TKMRTable::MakeFields() {
  TKMRDataSet::MakeFields();
  if (!definitionsPending_ || cursor_ == nullptr) return;
  // Cleared so that a later MakeFields does not read the lists again.
  definitionsPending_ = false;
  ReadDefinitions(*cursor_);
}

void TKMRTable::UpdateIndexDefs() {
  if (indexDefsCurrent_) return;
  TKMRDBFlagScope flag(*this, kFlagIndexList);
  std::unique_ptr<TKMRCursor> own;
  TKMRCursor* cursor = cursor_;
  if (cursor == nullptr) {
    CheckTableName();
    own = CreateLocalCursor();
    cursor = own.get();
  }
  // A cursor this component has just opened read the table's index definitions as it opened: they
  // are not copied from the table a second time.
  const bool fresh = cursor == cursor_ && cursorDefinitionsFresh_;
  EngineIndexDefsToAdv(fresh ? cursor->IndexDefs : *cursor->GetIndexDefs(), AdvIndexDefs);
  AdvIndexDefsToPlatform(AdvIndexDefs, IndexDefs());
  StoredAdvIndexDefs.Assign(AdvIndexDefs, false);
  IndexDefs().Updated = true;
  // Set last: if a conversion above throws, the definitions still count as stale and the next call
  // reads them again.
  indexDefsCurrent_ = true;
}

// ---- index choice

std::string TKMRTable::ResolveIndexName() {
  if (!indexByFieldNames_) return indexText_;
  if (rtl::Trim(indexText_).empty()) return {};
  // The search by fields runs over the framework's list, which has to be current first.
  UpdateIndexDefs();
  return IndexDefs().FindIndexForFields(indexText_).Name;
}

// One text serves both properties, so setting either replaces the other. On a closed table the
// choice is only stored, and CreateCursor applies it at the next open.
void TKMRTable::SetIndex(const std::string& text, bool byFieldNames) {
  if (Active()) CheckBrowseMode();
  if (text == indexText_ && byFieldNames == indexByFieldNames_) return;
  const std::string oldText = indexText_;
  const bool oldKind = indexByFieldNames_;
  indexText_ = text;
  indexByFieldNames_ = byFieldNames;
  if (!Active()) return;
  try {
    const std::string name = ResolveIndexName();
    // An unknown name switches to the empty name instead of raising.
    SwitchIndex(cursor_->IndexDefs.FindByName(name) != nullptr ? name : std::string());
    // The link puts its values into index fields by position, and another index has other fields
    // there, so the range is built again.
    CheckMasterRange();
  } catch (...) {
    indexText_ = oldText;
    indexByFieldNames_ = oldKind;
    throw;
  }
  // Outside the try block: once the switch has succeeded, a failure to refetch rows does not put
  // the old index choice back.
  Resync(db::TResyncMode{});
}

void TKMRTable::SetIndexName(const std::string& value) { SetIndex(value, false); }

// An empty value is stored as an index name, not as field names, which leaves the same state as
// SetIndexName("").
void TKMRTable::SetIndexFieldNames(const std::string& value) { SetIndex(value, !value.empty()); }

db::TField& TKMRTable::GetIndexField(int32_t i) {
  if (i < 0 || i >= IndexFieldCount()) db::DatabaseError(db::kSFieldIndexError, this);
  const int32_t number = IndexFieldNumbers()[static_cast<size_t>(i)];
  for (int32_t k = 0; k < FieldCount(); ++k)
    if (Fields()[k].FieldNo() == number) return Fields()[k];
  // The index field has no field object in the dataset, so the message takes its name from the
  // cursor's definitions. Field numbers start at 1 and the list at 0: number 3 reads item 2. A
  // number outside the list gives an empty name.
  std::string name;
  if (cursor_ != nullptr && number >= 1 && number <= cursor_->FieldDefs.Count())
    name = cursor_->FieldDefs.GetItem(number - 1)->Name;
  db::DatabaseErrorFmt(kCannotAccessIndexField, {name}, this);
}

// ---- ranges

void TKMRTable::SetKeyState(TKMRKeyIndex index) {
  CheckBrowseMode();
  TKMRCursor& cursor = *cursor_;
  // Keeps the old key so that Cancel can put it back.
  std::memcpy(KeyBuffer(kiSave), KeyBuffer(index), static_cast<size_t>(cursor.KeyBufferSize));
  InitKeyBuffer(KeyBuffer(index));
  // Zero means no count was given, and SetCursorRange then compares all fields of the index.
  rangeFieldCount_[index == kiRangeStart ? 0 : 1] = 0;
  SetKeyBuffer = KeyBuffer(index);
  SetState(db::TDataSetState::dsSetKey);
  DataEvent(db::TDataEvent::deDataSetChange, 0);
}

void TKMRTable::SetRangeStart() { SetKeyState(kiRangeStart); }

void TKMRTable::SetRangeEnd() { SetKeyState(kiRangeEnd); }

void TKMRTable::Post() {
  if (State() != db::TDataSetState::dsSetKey) {
    TKMRDataSet::Post();
    return;
  }
  // Sent while the state is still dsSetKey, so a value a listener writes in answer goes to the key
  // buffer and not to a record. Nothing is stored in the table, and the range takes effect only
  // with ApplyRange.
  DataEvent(db::TDataEvent::deCheckBrowseMode, 0);
  SetState(db::TDataSetState::dsBrowse);
}

void TKMRTable::Cancel() {
  if (State() != db::TDataSetState::dsSetKey) {
    TKMRDataSet::Cancel();
    return;
  }
  std::memcpy(SetKeyBuffer, KeyBuffer(kiSave), static_cast<size_t>(cursor_->KeyBufferSize));
  SetState(db::TDataSetState::dsBrowse);
}

// Answers whether the cursor's range was changed. It does not move the cursor; that is left to the
// callers.
bool TKMRTable::SetCursorRange() {
  TKMRCursor& cursor = *cursor_;
  // The buffers are compared byte by byte below. Leftover bytes behind a short value would make
  // two equal keys look different.
  for (TKMRKeyIndex k : {kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd})
    cursor.ClearUnusedFieldBytes(KeyBuffer(k));
  const size_t size = static_cast<size_t>(cursor.KeyBufferSize);
  // The applied counts are -1 before the first range and after CancelRange. No real count equals
  // that, so the next range is then always set, even with unchanged keys.
  if (appliedFieldCount_[0] == rangeFieldCount_[0] && appliedFieldCount_[1] == rangeFieldCount_[1] &&
      std::memcmp(KeyBuffer(kiRangeStart), KeyBuffer(kiCurRangeStart), size) == 0 &&
      std::memcmp(KeyBuffer(kiRangeEnd), KeyBuffer(kiCurRangeEnd), size) == 0)
    return false;
  std::memcpy(KeyBuffer(kiCurRangeStart), KeyBuffer(kiRangeStart), size);
  std::memcpy(KeyBuffer(kiCurRangeEnd), KeyBuffer(kiRangeEnd), size);
  appliedFieldCount_[0] = rangeFieldCount_[0];
  appliedFieldCount_[1] = rangeFieldCount_[1];
  const int32_t all = IndexFieldCount();
  // With an index of three fields, a count of 0 passes 3 and compares the whole key, while a
  // master link on one field passes 1 and compares only the first.
  cursor.SetRange(KeyBuffer(kiCurRangeStart), KeyBuffer(kiCurRangeEnd),
                  rangeFieldCount_[0] ? rangeFieldCount_[0] : all, rangeFieldCount_[1] ? rangeFieldCount_[1] : all,
                  false, false);
  return true;
}

void TKMRTable::WithRangeLock(const std::function<void()>& move) {
  const TKMRTableLockWaits& waits = TKMRTableLockWaits::Current();
  TKMRCursor& cursor = *cursor_;
  // The lock is wanted but not required: if it cannot be had, the move runs without it, and
  // nothing is unlocked afterwards.
  const bool locked = cursor.LockTable(tlRead, waits.RangeTries, true, waits.DelayMs);
  try {
    move();
  } catch (...) {
    if (locked) cursor.UnlockTable(tlRead, false);
    throw;
  }
  if (locked) cursor.UnlockTable(tlRead, false);
}

void TKMRTable::ApplyRange() {
  CheckBrowseMode();
  // An unchanged range leaves the current row where it is instead of jumping to the first.
  if (!SetCursorRange()) return;
  WithRangeLock([this] { First(); });
}

void TKMRTable::CancelRange() {
  CheckBrowseMode();
  // Brings the cursor to the current row first, so that the Resync below can stay near it once the
  // range is gone.
  UpdateCursorPos();
  // Asked before ResetRange, which would change the answer.
  const bool wasSet = cursor_->IsRangeSet();
  ResetRange();
  appliedFieldCount_[0] = appliedFieldCount_[1] = -1;
  if (wasSet) WithRangeLock([this] { Resync(db::TResyncMode{}); });
}

// ---- master-detail

void TKMRTable::SetLinkRanges() {
  const std::vector<db::TField*>& master = masterLink_->Fields();
  // Field values set in dsSetKey go to the buffer SetKeyBuffer points at, so state and pointer are
  // borrowed for the loop. Both are restored on either way out, otherwise later assignments would
  // land in the key.
  const db::TDataSetState old = SwapTemporaryState(db::TDataSetState::dsSetKey);
  void* oldKey = SetKeyBuffer;
  SetKeyBuffer = KeyBuffer(kiRangeStart);
  try {
    InitKeyBuffer(KeyBuffer(kiRangeStart));
    // Master fields match index fields by position, not by name. More master fields than the index
    // has makes GetIndexField raise.
    for (size_t i = 0; i < master.size(); ++i) GetIndexField(static_cast<int32_t>(i)).SetValue(master[i]->Value());
  } catch (...) {
    SetKeyBuffer = oldKey;
    SwapTemporaryState(old);
    throw;
  }
  SetKeyBuffer = oldKey;
  SwapTemporaryState(old);
  // Both ends get the same key and count, which turns the range into an equality. With one master
  // field of value 17 and an index on two fields, the detail shows every row whose first index
  // field is 17, whatever the second holds.
  rangeFieldCount_[0] = rangeFieldCount_[1] = static_cast<int32_t>(master.size());
  std::memcpy(KeyBuffer(kiRangeEnd), KeyBuffer(kiRangeStart), static_cast<size_t>(cursor_->KeyBufferSize));
}

void TKMRTable::CheckMasterRange() {
  if (!MasterLinked() || cursor_ == nullptr) return;
  SetLinkRanges();
  SetCursorRange();
}

void TKMRTable::MasterChanged() {
  if (!Active()) return;
  // A pending edit of the detail must be settled before SetLinkRanges swaps the state. ApplyRange
  // checks again, but only after the swap.
  CheckBrowseMode();
  SetLinkRanges();
  ApplyRange();
}

void TKMRTable::MasterDisabled() {
  if (Active()) CancelRange();
}

void TKMRTable::DoOnNewRecord() {
  // The master's values go in before the base call, so whatever runs there already sees them.
  if (MasterLinked()) {
    const std::vector<db::TField*>& master = masterLink_->Fields();
    for (size_t i = 0; i < master.size(); ++i) GetIndexField(static_cast<int32_t>(i)).SetValue(master[i]->Value());
  }
  TKMRDataSet::DoOnNewRecord();
  WriteBlobDefaults();
}

void TKMRTable::WriteBlobDefaults() {
  for (int32_t i = 0; i < EngineFieldDefs.Count(); ++i) {
    const TKMRFieldDef& def = *EngineFieldDefs.GetItem(i);
    // Only blob and memo defaults are written here, through a stream. Other types and null
    // defaults are skipped, as is a column with no field in the dataset.
    if ((def.BaseType != bftBlob && def.BaseType != bftMemo) || def.DefaultValue.IsNull()) continue;
    db::TField* field = FindField(def.Name);
    if (field == nullptr) continue;
    const std::string text = def.DefaultValue.GetAsString();
    auto stream = CreateBlobStream(*field, db::TBlobStreamMode::bmWrite);
    stream->WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  }
}

// ---- values and executor services

int64_t TKMRTable::LastAutoInc(const std::string& fieldName) {
  CheckActive();
  db::TField& field = FieldByName(fieldName);
  // Field numbers start at 1 and the cursor counts from 0, so field 3 is asked for as 2.
  return cursor_->GetLastAutoIncValue(field.FieldNo() - 1);
}

void TKMRTable::AddTemporaryIndex(const std::vector<std::string>& fields, const std::vector<std::string>& descFields,
                                  const std::vector<std::string>& caseInsFields) {
  if (cursor_ == nullptr) throw EKMRException(10311, kKMRNilPointer);
  // Filled for the cursor's call and not handed on. Callers look for such an index by its fields,
  // with FindTemporaryIndex.
  std::string name;
  cursor_->AddTemporaryIndex(fields, descFields, true, name, caseInsFields);
}

bool TKMRTable::FindTemporaryIndex(const std::vector<std::string>& fields, const std::vector<std::string>& descFields,
                                   const std::vector<std::string>& caseInsFields) {
  if (cursor_ == nullptr) throw EKMRException(10514, kKMRNilPointer);
  return cursor_->FindTemporaryIndex(fields, descFields, caseInsFields);
}

void TKMRTable::SetDistinct(const std::vector<std::string>& fields, const std::vector<std::string>& descFields,
                            const std::vector<std::string>& caseInsFields) {
  if (cursor_ == nullptr) throw EKMRException(10319, kKMRNilPointer);
  cursor_->SetDistinct(fields, descFields, caseInsFields);
  // The component takes over the index name the cursor now has, so its own index choice agrees
  // with the cursor.
  SetIndexName(cursor_->IndexName);
}

void TKMRTable::CopyDistinctFrom(TKMRTable& other) {
  if (cursor_ == nullptr || other.cursor_ == nullptr) throw EKMRException(10319, kKMRNilPointer);
  SetIndexName(other.cursor_->IndexName);
  cursor_->DistinctKeyCount = other.cursor_->DistinctKeyCount;
  // Reset only after the index and the key count are in place, so that nothing worked out under
  // the old ones is kept.
  cursor_->ResetRecordBitmap();
}
