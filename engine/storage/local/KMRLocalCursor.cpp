#include "engine/storage/local/KMRLocalCursor.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "engine/foundation/KMRExactCast.h"
#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/catalog/KMRTableListFile.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "engine/storage/local/KMRTableBackEnd.h"
#include "engine/storage/local/KMRTableDataLock.h"
#include "engine/storage/memory/KMRProcessDatabaseData.h"
#include "engine/storage/table/KMRIndex.h"
#include "engine/storage/table/KMRLocalBLOBStream.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/storage/temp/KMRTemporaryDatabaseData.h"
#include "engine/storage/temp/KMRTemporaryTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRVariant.h"

namespace {

constexpr int32_t kSystemSession = -2;
constexpr const char* kInvalidFieldNumber = "Invalid field number - FieldNo = %d, FieldCount = %d";

// The cursor's position saved and put back when it goes.
class PositionKeeper {
 public:
  explicit PositionKeeper(TKMRCursor& cursor)
      : cursor_(cursor), bof_(cursor.Bof), eof_(cursor.Eof), id_(cursor.CurrentRecordID) {}
  ~PositionKeeper() {
    cursor_.Bof = bof_;
    cursor_.Eof = eof_;
    cursor_.CurrentRecordID = id_;
  }
  PositionKeeper(const PositionKeeper&) = delete;
  PositionKeeper& operator=(const PositionKeeper&) = delete;

 private:
  TKMRCursor& cursor_;
  bool bof_;
  bool eof_;
  TKMRRecordID id_;
};

}  // namespace

TKMRLocalCursor::~TKMRLocalCursor() {
  try {
    // The definition lists, the bitmap and the filter go with the cursor's members.
    LeaveTable();
  } catch (...) {
    // A destructor cannot report: the table object has let the cursor go (it leaves the cursor
    // list before anything that can fail).
  }
}

// ---- session, database object and back end

TKMRDatabaseData& TKMRLocalCursor::TakeDatabaseData() {
  auto* session = ExactCast<TKMRLocalSession>(Session);
  TKMRDatabaseData* database = session ? session->DatabaseData() : nullptr;
  if (!database) RaiseKMR(kCursorNotConnectedCode, "The session of table '%s' is not connected", {TableName});
  DatabaseData = database;
  return *database;
}

TKMRTableBackEnd& TKMRLocalCursor::BackEnd() const {
  if (!TableData) RaiseKMR(10260, "Nil pointer occured");
  return *backEnd_;
}

int32_t TKMRLocalCursor::SessionIDOf() const { return Session ? Session->SessionID : kSystemSession; }
bool TKMRLocalCursor::SessionInTransaction() const { return Session && Session->InTransaction; }
bool TKMRLocalCursor::SessionMultiUser() const { return Session && Session->MultiUser; }

// ---- table level

void TKMRLocalCursor::CheckTableExists(TKMRDatabaseData& database, const std::string& name, int32_t missingCode) {
  if (!database.TableExists(name)) RaiseKMR(missingCode, "Table '%s' not found", {name});
}

TKMRTableData& TKMRLocalCursor::TableObject(TKMRDatabaseData& database, int32_t nilCode) {
  TKMRTableData* table = database.GetTableData(*this);
  if (!table) RaiseKMR(nilCode, "Table not found, table name = %s", {TableName});
  return *table;
}

void TKMRLocalCursor::CreateTable(TKMRFieldDefs& fieldDefs, TKMRIndexDefs& indexDefs,
                                  TKMRConstraintDefs& constraintDefs) {
  CreateTableBy([&](TKMRTableData& table, TKMRTableBackEnd& backEnd) {
    backEnd.CreateTable(table, *this, fieldDefs, indexDefs, constraintDefs);
  });
}

void TKMRLocalCursor::CreateTableTaking(std::shared_ptr<TKMRFieldDefs> fieldDefs, TKMRIndexDefs& indexDefs,
                                        TKMRConstraintDefs& constraintDefs) {
  // "TEMP" makes the table on the spare object that keeps these very definitions, if one does (a
  // cursor not connected is refused below).
  if (auto* session = ExactCast<TKMRLocalSession>(Session))
    if (auto* temporary = ExactCast<TKMRTemporaryDatabaseData>(session->DatabaseData()))
      temporary->PreferSpareFor(*fieldDefs);
  CreateTableBy(
      [&](TKMRTableData& table, TKMRTableBackEnd& backEnd) {
        if (backEnd.IsTemporary())
          static_cast<TKMRTemporaryTableData&>(table).CreateTable(*this, std::move(fieldDefs), indexDefs,
                                                                  constraintDefs);
        else
          backEnd.CreateTable(table, *this, *fieldDefs, indexDefs, constraintDefs);
      },
      true);
}

void TKMRLocalCursor::CreateTableBy(const std::function<void(TKMRTableData&, TKMRTableBackEnd&)>& make,
                                    bool keepOpen) {
  CloseTable();
  TKMRDatabaseData& database = TakeDatabaseData();
  TKMRDatabaseLock guard(database.LockObject());
  TKMRTableData* table = nullptr;
  if (database.NamesAreTableObjects()) {
    // The table objects are the tables: one look finds an old table of the name, and after it
    // has gone the object is made without looking again.
    if (database.FindTableData(*this)) DeleteTable();
    table = database.CreateTableData(*this);
  } else {
    if (database.TableExists(TableName)) DeleteTable();
    table = database.GetTableData(*this);
  }
  if (!table) RaiseKMR(20151, "Pointer is nil");
  TKMRTableBackEnd& backEnd = TKMRTableBackEnd::OfTable(*table);
  try {
    make(*table, backEnd);
  } catch (...) {
    // The object was made for this table: a half-made one must not stand for it.
    delete table;
    CloseTable();
    throw;
  }
  // A disk table object serves open cursors only.
  if (backEnd.IsDisk()) {
    delete table;
  } else if (keepOpen) {
    // The new table stays open for this cursor: it is not looked up and opened again.
    AttachTableData(table);
    return;
  }
  CloseTable();
}

void TKMRLocalCursor::DeleteTable() {
  if (TableData && !backEnd_->IsDisk()) {
    // A table of "MEMORY" or "TEMP" is its table object, which stays while the cursor closes (a
    // process table cannot be renamed while open): the bound object is the one to delete.
    TKMRTableData& table = *TableData;
    TKMRDatabaseLock guard(table.DatabaseData->LockObject());
    CloseTable();
    DeleteTableObject(table);
    return;
  }
  CloseTable();
  TKMRDatabaseData& database = TakeDatabaseData();
  TKMRDatabaseLock guard(database.LockObject());
  CheckTableExists(database, TableName, 20132);
  DeleteTableObject(TableObject(database, 10027));
  CloseTable();
}

void TKMRLocalCursor::DeleteTableObject(TKMRTableData& table) {
  TKMRTableBackEnd& backEnd = TKMRTableBackEnd::OfTable(table);
  if (Session && backEnd.HoldsOpenDefinitions(table)) {
    for (int32_t i = 0; i < table.FieldManager->FieldDefs->GetCount(); ++i)
      Session->DeleteNamedObject(table.FieldManager->FieldDefs->GetItem(i)->ObjectID);
  }
  // "TEMP" keeps the object of a deleted table for the next table it makes.
  if (backEnd.IsTemporary())
    if (auto* temporary = ExactCast<TKMRTemporaryDatabaseData>(table.DatabaseData)) {
      temporary->DeleteTable(static_cast<TKMRTemporaryTableData&>(table));
      return;
    }
  backEnd.DeleteTable(table, *this);
}

void TKMRLocalCursor::EmptyTable() {
  CloseTable();
  TKMRDatabaseData& database = TakeDatabaseData();
  TKMRDatabaseLock guard(database.LockObject());
  CheckTableExists(database, TableName, 20133);
  TKMRTableData& table = TableObject(database, 10073);
  TKMRTableBackEnd::OfTable(table).EmptyTable(table, *this);
  CloseTable();
}

void TKMRLocalCursor::RenameTable(const std::string& newName) {
  CloseTable();
  TKMRDatabaseData& database = TakeDatabaseData();
  TKMRDatabaseLock guard(database.LockObject());
  CheckTableExists(database, TableName, 20134);
  if (CatalogNameKey(newName) != CatalogNameKey(TableName) && database.TableExists(newName))
    RaiseKMR(30451, "Table %s already exists", {newName});
  if (newName == TableName) RaiseKMR(30452, "Cannot rename table '%s' into itself", {TableName});
  TKMRTableData& table = TableObject(database, 10151);
  TKMRTableBackEnd::OfTable(table).RenameTable(table, *this, newName);
  CloseTable();
  TableName = newName;
}

void TKMRLocalCursor::OpenTable(TKMRFieldDefs*, TKMRIndexDefs*, TKMRConstraintDefs*) {
  if (Opened) return;
  TKMRDatabaseData& database = TakeDatabaseData();
  TKMRDatabaseLock guard(database.LockObject());
  TKMRTableData* table = database.FindTableData(*this);
  const bool made = table == nullptr;
  if (made) {
    if (dynamic_cast<TKMRProcessDatabaseData*>(&database))
      RaiseKMR(10028, "Table not found, table name = %s", {TableName});
    table = database.CreateTableData(*this);
  }
  TKMRTableBackEnd& backEnd = TKMRTableBackEnd::OfTable(*table);
  try {
    backEnd.OpenTable(*table, *this);
  } catch (...) {
    if (made) {
      delete table;
    } else {
      // A refused open may have listed the cursor: the table lets it go again. The refusal is
      // what the caller learns; a failure of letting go adds nothing to it.
      try {
        backEnd.CloseTable(*table, *this);
      } catch (...) {
      }
    }
    throw;
  }
  try {
    Bind(table, backEnd);
  } catch (...) {
    CloseTable();
    throw;
  }
}

void TKMRLocalCursor::AttachTableData(TKMRTableData* table) {
  if (!table) RaiseKMR(10260, "Nil pointer occured");
  DatabaseData = table->DatabaseData;
  // The table keeps its name: opening it takes the cursor's.
  TableName = table->TableName;
  TKMRDatabaseLock guard(DatabaseData->LockObject());
  TKMRTableBackEnd& backEnd = TKMRTableBackEnd::OfTable(*table);
  backEnd.OpenTable(*table, *this);
  try {
    Bind(table, backEnd);
  } catch (...) {
    CloseTable();
    throw;
  }
}

void TKMRLocalCursor::Bind(TKMRTableData* table, TKMRTableBackEnd& backEnd) {
  TableData = table;
  backEnd_ = &backEnd;
  Bof = true;
  Eof = false;
  OpenBlobs.Clear();
  // Made by the table when a filtered step, count or walk first needs one: most cursors never do.
  RecordBitmap.reset();
  Opened = true;
  ReloadDefinitions();
  TKMRFieldDefs& tableFields = *table->FieldManager->FieldDefs;
  if (table->CursorLayout.Serves(tableFields)) {
    // Its items were numbered when the layout was made, and stay as they were while it holds them.
    noBlobs_ = table->CursorLayout.LoadInto(*this);
    return;
  }
  // Numbered once for all its cursors: their visible lists then share the table's items.
  tableFields.NumberFields();
  LoadFieldDefinitions();
  table->CursorLayout.Keep(tableFields, *this, noBlobs_);
}

void TKMRLocalCursor::CloseTable() {
  // The cursor is closed in every case; a failure of letting the table go is raised afterwards.
  std::exception_ptr failure;
  try {
    LeaveTable();
  } catch (...) {
    failure = std::current_exception();
  }
  RecordBitmap.reset();
  FilterExpression.reset();
  FieldDefs.Clear();
  if (!ProjectionActive) VisibleFieldDefs.Clear();
  IndexDefs.Clear();
  ConstraintDefs.Clear();
  OpenBlobs.Clear();
  if (failure) std::rethrow_exception(failure);
}

void TKMRLocalCursor::LeaveTable() {
  if (TableData) {
    TKMRDatabaseData* database = TableData->DatabaseData;
    TKMRDatabaseLock guard(database->LockObject());
    // Found when the table was bound.
    TKMRTableBackEnd& backEnd = *backEnd_;
    // Streams, held locks and the buffers' values go before the table lets the cursor go; the
    // first failure is reported once everything is let go.
    std::exception_ptr failure;
    try {
      FreeBlobs(false);
    } catch (...) {
      failure = std::current_exception();
      for (void* item : OpenBlobs) delete static_cast<TKMRLocalBLOBStream*>(item);
      OpenBlobs.Clear();
    }
    try {
      ReleaseHeldLocks();
      if (RecordBuffer) backEnd.DiscardRecordBlobs(*TableData, static_cast<uint8_t*>(RecordBuffer));
      if (OldRecordBuffer) backEnd.FreeRecordBlobs(*TableData, static_cast<uint8_t*>(OldRecordBuffer));
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    TKMRTableData* table = TableData;
    TableData = nullptr;
    try {
      backEnd.CloseTable(*table, *this);
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
  }
}

void TKMRLocalCursor::LockTableData() {
  if (!TableData) RaiseKMR(10260, "Nil pointer occured");
  TableData->DatabaseData->Lock();
}

void TKMRLocalCursor::UnlockTableData() {
  if (!TableData) RaiseKMR(10261, "Nil pointer occured");
  TableData->DatabaseData->Unlock();
}

bool TKMRLocalCursor::LockTable(uint8_t lockType, int32_t tries, bool tolerateEditLocks, int32_t sleepBase) {
  if (!TableData) RaiseKMR(20221, "Pointer is nil");
  return BackEnd().LockTable(*TableData, SessionIDOf(), lockType, tries, sleepBase, tolerateEditLocks);
}

bool TKMRLocalCursor::UnlockTable(uint8_t lockType, bool ignoreMissing) {
  if (!TableData) RaiseKMR(20222, "Pointer is nil");
  return BackEnd().UnlockTable(*TableData, SessionIDOf(), lockType, ignoreMissing);
}

// ---- definitions

void TKMRLocalCursor::InitFieldDefs() {
  if (!TableData) RaiseKMR(10260, "Nil pointer occured");
  LoadFieldDefinitions();
  ConstraintDefs.Assign(*TableData->ConstraintManager->ConstraintDefs);
}

void TKMRLocalCursor::LoadFieldDefinitions() {
  FieldDefs.Assign(*TableData->FieldManager->FieldDefs);
  noBlobs_ = true;
  for (int32_t n = 0; n < FieldDefs.GetCount(); ++n)
    if (IsBlobBaseType(FieldDefs.GetItem(n)->BaseType)) noBlobs_ = false;
  CalculateRecordLayout();
  InitVisibleFieldDefs();
}

void TKMRLocalCursor::ReloadDefinitions() {
  IndexDefs.Assign(*TableData->IndexManager->IndexDefs);
  ConstraintDefs.Assign(*TableData->ConstraintManager->ConstraintDefs);
  // The index may have gone.
  if (HasIndex() && !IndexDefs.FindByName(IndexName)) IndexID = -1;
}

void TKMRLocalCursor::RenameField(const std::string& oldName, const std::string& newName) {
  TKMRDatabaseLock guard(TakeDatabaseData().LockObject());
  BackEnd().RenameField(*TableData, oldName, newName);
  TKMRCursor::RenameField(oldName, newName);
  ReloadDefinitions();
}

TKMRIndexDefs* TKMRLocalCursor::GetIndexDefs() {
  if (TableData) {
    TKMRDatabaseLock guard(TableData->DatabaseData->LockObject());
    IndexDefs.Assign(*TableData->IndexManager->IndexDefs);
  }
  return &IndexDefs;
}

void TKMRLocalCursor::AddIndex(TKMRIndexDef& indexDef) {
  if (IndexDefs.FindByName(indexDef.Name))
    RaiseKMR(20022, "Cannot create index '%s'. Index already exists", {indexDef.Name});
  TKMRDatabaseLock guard(TakeDatabaseData().LockObject());
  PositionKeeper position(*this);
  BackEnd().AddIndex(*TableData, *this, indexDef);
  ReloadDefinitions();
}

void TKMRLocalCursor::DeleteIndex(const std::string& indexName) {
  const TKMRIndexDef* index = IndexDefs.FindByName(indexName);
  if (!index) RaiseKMR(20021, "Cannot delete index '%s'. Index not found", {indexName});
  const int32_t id = index->ObjectID;
  TKMRDatabaseLock guard(TakeDatabaseData().LockObject());
  BackEnd().DeleteIndex(*TableData, *this, id);
  if (IndexID == id) IndexID = -1;
  ReloadDefinitions();
}

void TKMRLocalCursor::DeleteAllIndexes() {
  TKMRDatabaseLock guard(TakeDatabaseData().LockObject());
  TKMRTableBackEnd& backEnd = BackEnd();
  while (TableData->IndexManager->IndexDefs->GetCount() > 0)
    backEnd.DeleteIndex(*TableData, *this, TableData->IndexManager->IndexDefs->GetItem(0)->ObjectID);
  IndexID = -1;
  ReloadDefinitions();
}

TKMRCursor::TStringList TKMRLocalCursor::PhysicalNames(const TStringList& fieldNames) const {
  TStringList names = fieldNames;
  for (std::string& name : names) {
    if (FieldDefs.FindByName(name)) continue;
    const TKMRFieldDef* visible = VisibleFieldDefs.FindByName(name);
    if (visible && visible->FieldNo >= 0 && visible->FieldNo < FieldDefs.GetCount())
      name = FieldDefs.GetItem(visible->FieldNo)->Name;
  }
  return names;
}

void TKMRLocalCursor::AddTemporaryIndex(const TStringList& fieldNames, const TStringList& descFields, bool,
                                        std::string& indexName, const TStringList& caseInsFields) {
  if (!TableData) RaiseKMR(10260, "Nil pointer occured");
  TKMRDatabaseLock guard(TableData->DatabaseData->LockObject());
  PositionKeeper position(*this);
  const int32_t sessionID = SessionIDOf();
  const bool inTransaction = SessionInTransaction();
  TKMRTableBackEnd& backEnd = BackEnd();
  bool settled = false;
  try {
    bool created = false;
    const int32_t id = TableData->IndexManager->FindOrCreateTemporaryIndex(
        sessionID, PhysicalNames(fieldNames), descFields, caseInsFields, *TableData->FieldManager->FieldDefs, created);
    const TKMRIndexDef* def = nullptr;
    for (int32_t i = 0; i < TableData->IndexManager->IndexDefs->GetCount() && !def; ++i)
      if (TableData->IndexManager->IndexDefs->GetItem(i)->ObjectID == id) def = TableData->IndexManager->IndexDefs->GetItem(i);
    if (!def) RaiseKMR(10324, "Cannot find index by ID = %d", {id});
    indexName = def->Name;
    settled = true;
    backEnd.SettleIndexPages(*TableData, sessionID, inTransaction, true);
  } catch (...) {
    if (!settled) backEnd.SettleIndexPages(*TableData, sessionID, inTransaction, false);
    throw;
  }
  ReloadDefinitions();
}

bool TKMRLocalCursor::FindTemporaryIndex(const TStringList& fieldNames, const TStringList& descFields,
                                         const TStringList& caseInsFields) {
  if (!TableData) RaiseKMR(10260, "Nil pointer occured");
  TKMRDatabaseLock guard(TableData->DatabaseData->LockObject());
  return TableData->IndexManager->FindIndexForFields(PhysicalNames(fieldNames), descFields, caseInsFields,
                                                     SessionIDOf(), *TableData->FieldManager->FieldDefs) != -1;
}

void TKMRLocalCursor::SetDistinct(const TStringList& fieldNames, const TStringList& descFields,
                                  const TStringList& caseInsFields) {
  TKMRTableDataLock lock(*this);
  std::string name;
  AddTemporaryIndex(fieldNames, descFields, false, name, caseInsFields);
  SetIndexName(name);
  DistinctKeyCount = static_cast<int32_t>(fieldNames.size());
  ResetRecordBitmap();
}

// ---- records and positions

void TKMRLocalCursor::InitRecord(void* buffer, bool applyDefaults) {
  const int32_t nullBytes = FieldDefs.GetNullBitmapSize();
  auto* p = static_cast<uint8_t*>(buffer);
  std::memset(p, 255, static_cast<size_t>(nullBytes));
  std::memset(p + nullBytes, 0, static_cast<size_t>(std::max(DataEnd - nullBytes, 0)));
  if (applyDefaults && !Temporary && TableData) TableData->FieldManager->ApplyDefaults(Session, p);
}

void TKMRLocalCursor::FreeRecordBuffer(void*& buffer) {
  // A buffer of a table without BLOB fields holds no values to let go: no lock is taken for it.
  if (buffer && TableData && !noBlobs_) {
    TKMRDatabaseLock guard(TableData->DatabaseData->LockObject());
    BackEnd().FreeRecordBlobs(*TableData, static_cast<uint8_t*>(buffer));
  }
  TKMRCursor::FreeRecordBuffer(buffer);
}

int64_t TKMRLocalCursor::GetRecordCount() {
  TKMRTableDataLock lock(*this);
  return TableData->GetRecordCount(*this);
}

TKMRGetRecordResult TKMRLocalCursor::GetRecord(TKMRGetRecordMode mode) {
  // A step in table order that the cursor's record run serves reads nothing another thread
  // changes: the run is the cursor's own copy of the records after its own on their page, and the
  // table's generation, read atomically, tells that the table still holds them (a change made
  // after the read is ordered after this step, as one waiting for the lock would be). Such a
  // step takes no lock; it reads what the locked step reads.
  if (mode == grmNext && noBlobs_ && TableData && RecordBuffer && IndexID == -1 && !IsFiltered() && !Bof && !Eof &&
      RecordRun.Serves(static_cast<int64_t>(TableData->Generation.load(std::memory_order_acquire)), SessionIDOf(),
                       CurrentRecordID)) {
    TKMRRecordID id;
    TableData->RunRecordToBuffer(RecordRun, RecordRun.Take(id), static_cast<uint8_t*>(RecordBuffer));
    CurrentRecordID = id;
    StampRecordID();
    return grOK;
  }
  TKMRTableDataLock lock(*this);
  struct PreviousKey {
    void*& buffer;
    ~PreviousKey() {
      if (buffer) EngineMemoryManager().FreeAndNillMem(buffer);
    }
  } previousKey{PreviousKeyBuffer};
  if (!RecordBuffer) RaiseKMR(10016, "Nil pointer occured");
  // Values the buffer held of the record it leaves are let go.
  BackEnd().DiscardRecordBlobs(*TableData, static_cast<uint8_t*>(RecordBuffer));
  if (TableData->RecordManager->RecordCount <= 0) return grEOF;
  // A record read at the table's present generation cannot have gone since.
  if (mode != grmCurrent && IsFiltered() && !Bof && !Eof && TableData->Generation != readGeneration_ &&
      !CurrentRecordExists()) {
    // Deleted elsewhere: the step goes on from the key the buffer still holds.
    const TKMRGetRecordResult result = StepFromGoneRecord(mode);
    if (result != grError) return result;
  }
  if (IsDistinct() && mode != grmCurrent && !Bof && !Eof) {
    PreviousKeyBuffer = AllocRecordBuffer();
    TKMRGetRecordInfo info;
    info.RecordID = CurrentRecordID;
    info.RecordBuffer = static_cast<uint8_t*>(PreviousKeyBuffer);
    TableData->RecordManager->GetRecord(SessionIDOf(), info);
    if (info.Result != grOK) return grError;
  }
  const auto result = static_cast<TKMRGetRecordResult>(TableData->ReadRecord(*this, mode, false));
  if (result == grOK) StampRecordID();
  return result;
}

void TKMRLocalCursor::StampRecordID() {
  std::memcpy(static_cast<uint8_t*>(RecordBuffer) + RecordIDOffset, &CurrentRecordID, sizeof CurrentRecordID);
  readGeneration_ = TableData->Generation;
}

bool TKMRLocalCursor::CurrentRecordExists() { return ReadCurrentAgain() != nullptr; }

TKMRGetRecordResult TKMRLocalCursor::StepFromGoneRecord(TKMRGetRecordMode mode) {
  // The unfiltered neighbour in the cursor's order: an index places the gone key by the key and
  // record id in the buffer, table order by the record id.
  TKMRGetRecordInfo info;
  info.GetRecordMode = mode;
  info.IndexID = IndexID;
  info.RecordID = CurrentRecordID;
  info.RecordBuffer = static_cast<uint8_t*>(RecordBuffer);
  TableData->NavigateRecord(SessionIDOf(), info, nullptr, 0);
  if (info.Result != grOK) {
    Bof = mode == grmPrior;
    Eof = mode == grmNext;
    return mode == grmNext ? grEOF : grBOF;
  }
  CurrentRecordID = info.RecordID;
  if (TableData->MatchesFilter(*this)) {
    StampRecordID();
    return grOK;
  }
  // Not passing: the filtered step goes on from the neighbour.
  return grError;
}


void TKMRLocalCursor::SetRecNo(int64_t recNo) {
  TKMRTableDataLock lock(*this);
  TableData->SetRecNo(*this, recNo);
}

int64_t TKMRLocalCursor::GetRecNo() {
  TKMRTableDataLock lock(*this);
  return TableData->GetRecNo(*this);
}

int32_t TKMRLocalCursor::CompareBookmarks(const TKMRRecordID& a, const TKMRRecordID& b) {
  TKMRTableDataLock lock(*this);
  if (HasIndex()) {
    PositionKeeper position(*this);
    std::vector<uint8_t> first(static_cast<size_t>(RecordBufferSize), 0);
    std::vector<uint8_t> second(static_cast<size_t>(RecordBufferSize), 0);
    auto read = [&](const TKMRRecordID& id, std::vector<uint8_t>& buffer) {
      TKMRGetRecordInfo info;
      info.RecordID = id;
      info.RecordBuffer = buffer.data();
      TableData->RecordManager->GetRecord(SessionIDOf(), info);
      return info.Result == grOK;
    };
    if (!read(a, first)) return -1;
    if (!read(b, second)) return 1;
    TKMRIndex* index = TableData->IndexManager->GetIndex(IndexID);
    const int32_t columns = IndexDefs.FindByName(IndexName) ? IndexDefs.FindByName(IndexName)->GetColumnCount() : 0;
    const int32_t rc = index->CompareRecordKeys(first.data(), second.data(), columns);
    if (rc != 0) return rc < 0 ? -1 : 1;
  }
  if (a.PageNo != b.PageNo) return a.PageNo < b.PageNo ? -1 : 1;
  if (a.SlotNo != b.SlotNo) return a.SlotNo < b.SlotNo ? -1 : 1;
  return 0;
}

void TKMRLocalCursor::First() {
  Bof = true;
  Eof = false;
}

void TKMRLocalCursor::Last() {
  Bof = false;
  Eof = true;
}

void TKMRLocalCursor::CopyFieldValue(int32_t fieldNo, bool physical, TKMRCursor& dest, int32_t destFieldNo) {
  if (!physical) {
    if (fieldNo < 0 || fieldNo >= VisibleFieldDefs.GetCount())
      RaiseKMR(10501, kInvalidFieldNumber, {fieldNo, VisibleFieldDefs.GetCount()});
  } else if (fieldNo < 0 || fieldNo >= FieldDefs.GetCount()) {
    RaiseKMR(10501, kInvalidFieldNumber, {fieldNo, FieldDefs.GetCount()});
  }
  if (destFieldNo < 0 || destFieldNo >= dest.VisibleFieldDefs.GetCount())
    RaiseKMR(10502, kInvalidFieldNumber, {destFieldNo, dest.VisibleFieldDefs.GetCount()});
  const int32_t source = physical ? fieldNo : VisibleFieldDefs.GetItem(fieldNo)->FieldNo;
  const int32_t target = dest.VisibleFieldDefs.GetItem(destFieldNo)->FieldNo;
  const TKMRFieldDef& from = *FieldDefs.GetItem(source);
  const TKMRFieldDef& to = *dest.FieldDefs.GetItem(target);
  auto* in = static_cast<uint8_t*>(RecordBuffer);
  auto* out = static_cast<uint8_t*>(dest.RecordBuffer);
  if (!in || !out) RaiseKMR(10003, "Nil pointer occured");
  if (IsNullBit(source, in)) {
    SetNullBit(true, target, out);
    return;
  }
  if (IsBlobBaseType(from.BaseType)) {
    auto* other = dynamic_cast<TKMRLocalCursor*>(&dest);
    if (!other || !other->TableData) RaiseKMR(10502, kInvalidFieldNumber, {destFieldNo, dest.VisibleFieldDefs.GetCount()});
    TKMRBlobValueHeader header;
    std::vector<uint8_t> data;
    {
      TKMRDatabaseLock guard(TableData->DatabaseData->LockObject());
      data = BackEnd().GetBlobData(*TableData, *this, in, source, header);
    }
    TKMRDatabaseLock guard(other->TableData->DatabaseData->LockObject());
    other->BackEnd().SetBlobData(*other->TableData, out, target, header, data.data());
    return;
  }
  if (from.BaseType == to.BaseType && from.MemorySize == to.MemorySize) {
    SetNullBit(false, target, out);
    std::memcpy(out + to.MemoryOffset, in + from.MemoryOffset, static_cast<size_t>(from.MemorySize));
    return;
  }
  TKMRVariant value;
  GetFieldValue(value, source, true);
  dest.SetFieldValue(value, target, nullptr, true);
}

// ---- filters, locate, key search

void TKMRLocalCursor::SetFilter(const std::string& text, bool caseInsensitive, bool partialKey) {
  FilterExpression.reset();
  auto expression = std::make_unique<TKMRExpression>();
  expression->ParseFilter(this, text, caseInsensitive, partialKey);
  FilterExpression = OwnExpression(std::move(expression));
  ResetRecordBitmap();
}

void TKMRLocalCursor::CancelFilter() {
  FilterExpression.reset();
  ResetRecordBitmap();
}

bool TKMRLocalCursor::LocateWith(std::unique_ptr<TKMRExpression> condition) {
  TKMRTableDataLock lock(*this);
  if (RecordBuffer) BackEnd().DiscardRecordBlobs(*TableData, static_cast<uint8_t*>(RecordBuffer));
  const bool found = TableData->LocateRecord(*this, condition.get());
  if (found && RecordBuffer) StampRecordID();
  return found;
}

bool TKMRLocalCursor::Locate(const std::string& fieldNames, const rtl::OleVariant& keyValues, bool caseInsensitive,
                             bool partialKey) {
  auto condition = std::make_unique<TKMRExpression>();
  condition->BuildLocateCondition(this, fieldNames, keyValues, caseInsensitive, partialKey);
  return LocateWith(std::move(condition));
}

bool TKMRLocalCursor::LocateValue(const std::string& fieldName, TKMRExprOperator op, const TKMRVariant& value) {
  auto condition = std::make_unique<TKMRExpression>();
  condition->BuildFieldCompare(this, fieldName, value, static_cast<uint8_t>(op));
  return LocateWith(std::move(condition));
}

bool TKMRLocalCursor::SeekKey(uint8_t searchKind) {
  TKMRTableDataLock lock(*this);
  if (!runSeek_) runSeek_ = std::make_unique<TKMRIndexRunSeek>();
  return TableData->SeekFrom(*this, searchKind, *runSeek_);
}

// ---- AUTOINC and statements

int64_t TKMRLocalCursor::GetLastAutoIncValue(int32_t fieldNo) {
  if (!TableData) RaiseKMR(10260, "Nil pointer occured");
  TKMRDatabaseLock guard(TableData->DatabaseData->LockObject());
  return BackEnd().GetLastAutoinc(*TableData, Session, fieldNo);
}

void TKMRLocalCursor::BeginStatement() {
  if (!SessionInTransaction()) InStatement = true;
}

void TKMRLocalCursor::CommitStatement() {
  if (SessionInTransaction() || !InStatement) return;
  InStatement = false;
  if (!TableData) return;
  TKMRDatabaseLock guard(TableData->DatabaseData->LockObject());
  BackEnd().CommitIfNotInTransaction(*TableData, SessionIDOf(), false);
}

void TKMRLocalCursor::RollbackStatement() {
  if (SessionInTransaction() || !InStatement) return;
  InStatement = false;
  if (!TableData) return;
  TKMRDatabaseLock guard(TableData->DatabaseData->LockObject());
  BackEnd().RollbackIfNotInTransaction(*TableData, SessionIDOf(), false);
}
