#include "engine/storage/table/KMRDiskTableData.h"

#include <algorithm>
#include <exception>

#include "engine/foundation/KMRCompression.h"
#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRMemoryStream.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/catalog/KMRCatalogWaits.h"
#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/catalog/KMRInternalTransactedFile.h"
#include "engine/storage/catalog/KMRTableLocksFile.h"
#include "engine/storage/table/KMRTableDefinitionsCache.h"
#include "engine/storage/table/KMRTemporaryIndexPages.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRConstraintDefUnique.h"
#include "engine/values/definitions/KMRConstraintDefs.h"

namespace {

constexpr int32_t kSystemSession = -2;
constexpr uint8_t kZlib = 1;

int32_t SessionOf(const TKMRCursor& cursor) { return cursor.Session ? cursor.Session->SessionID : kSystemSession; }

// Unlocks the catalog when it goes. A scope that only reads the catalog takes the lock only when
// another open of the file may change it.
class CatalogLock {
 public:
  explicit CatalogLock(TKMRDiskDatabaseData& db, bool readOnly = false)
      : db_(db), held_(readOnly ? db_.LockTablesToRead() : db_.LockTables()) {}
  ~CatalogLock() {
    if (held_) db_.UnlockTables();
  }
  CatalogLock(const CatalogLock&) = delete;
  CatalogLock& operator=(const CatalogLock&) = delete;

 private:
  TKMRDiskDatabaseData& db_;
  bool held_;
};

}  // namespace

TKMRDiskTableData::TKMRDiskTableData(TKMRDiskDatabaseData* database)
    : TKMRTableData(database), DiskDatabase(database) {
  PageManager = database->PageManager;
}

TKMRDiskTableData::~TKMRDiskTableData() { FreeManagers(); }

void TKMRDiskTableData::MakeManagers() {
  FieldManager = std::make_unique<TKMRBaseFieldManager>(this);
  // The temporary indexes' pages are made when the first one is used: most opens make none.
  IndexManager = std::make_unique<TKMRBaseIndexManager>(this, PageManager, nullptr);
  IndexManager->TemporaryPageSource = [this]() -> TKMRPageManager* {
    if (!TemporaryPages) TemporaryPages = std::make_unique<TKMRTemporaryIndexPages>(PageManager->PageSize);
    return TemporaryPages.get();
  };
  IndexManager->NextObjectID = [this] { return DiskDatabase->GetNextObjectID(); };
  ConstraintManager = std::make_unique<TKMRBaseConstraintManager>(this);
  ConstraintManager->NextObjectID = [this] { return DiskDatabase->GetNextObjectID(); };
  auto records = std::make_unique<TKMRDiskRecordManager>(PageManager, FieldManager.get(), this);
  records->ObjectID = TableID;
  records->IgnorePageOwner = DiskDatabase->GetIgnorePageOwner();
  RecordManager = std::move(records);
  BlobManager = std::make_unique<TKMRDiskBlobManager>(PageManager, FieldManager.get(), RecordManager.get());
}

void TKMRDiskTableData::FreeManagers() {
  BlobManager.reset();
  IndexManager.reset();
  TemporaryPages.reset();
  ConstraintManager.reset();
  RecordManager.reset();
  FieldManager.reset();
}

void TKMRDiskTableData::CreateTable(TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs, const TKMRIndexDefs& indexDefs,
                                    const TKMRConstraintDefs& constraintDefs) {
  try {
    MakeTable(cursor, fieldDefs, indexDefs, constraintDefs, true);
    PageManager->Commit(kSystemSession);
  } catch (...) {
    PageManager->Rollback(kSystemSession);
    DropManagersAndFiles();
    throw;
  }
  DropManagersAndFiles();
}

void TKMRDiskTableData::CreateCopyTarget(TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs,
                                         const TKMRIndexDefs& indexDefs, const TKMRConstraintDefs& constraintDefs) {
  // The definitions are written once, by EndCopyTarget.
  MakeTable(cursor, fieldDefs, indexDefs, constraintDefs, false);
}

void TKMRDiskTableData::AddCopyTargetIndex(TKMRIndexDef& indexDef, const std::vector<int32_t>* order) {
  try {
    IndexManager->BuildOrder = order;
    IndexManager->CreateIndex(kSystemSession, true, indexDef);
    IndexManager->BuildOrder = nullptr;
    ConstraintManager->AddIndexConstraint(indexDef);
  } catch (...) {
    DropManagersAndFiles();
    throw;
  }
}

void TKMRDiskTableData::EndCopyTarget() {
  try {
    SaveMetadata(kSystemSession);
  } catch (...) {
    DropManagersAndFiles();
    throw;
  }
  DropManagersAndFiles();
}

void TKMRDiskTableData::MakeTable(TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs, const TKMRIndexDefs& indexDefs,
                                  const TKMRConstraintDefs& constraintDefs, bool saveMetadata) {
  if (fieldDefs.GetCount() == 0) RaiseKMR(20128, "Error creating table - no fields were specified");
  TableName = cursor.TableName;
  MemoryOnly = cursor.MemoryOnly != 0;
  // Managers kept from an earlier open of a table of this name go before new ones are made.
  keptMetadata_.reset();
  FreeManagers();
  // The table's id, then one for each field, index and constraint in that order, taken at once.
  int32_t nextID = DiskDatabase->TakeObjectIDs(
      1 + fieldDefs.GetCount() + indexDefs.GetCount() + constraintDefs.GetCount());
  TableID = nextID++;
  CatalogLock catalog(*DiskDatabase);
  try {
    LocksFile = std::make_unique<TKMRTableLocksFile>(DiskDatabase->DiskPageManager.get());
    const int32_t locksStart = LocksFile->CreateFile(DiskDatabase->MaxConnections);
    MetadataFile = std::make_unique<TKMRInternalDBTransactedAccessFile>(PageManager, ptTableMetaData);
    MostUpdatedFile = std::make_unique<TKMRInternalDBTransactedAccessFile>(PageManager, ptTableMostUpdated);
    MetadataFile->CreateFile(kSystemSession);
    MostUpdatedFile->CreateFile(kSystemSession);
    MakeManagers();
    FieldManager->FieldDefs->Assign(fieldDefs);
    for (int32_t i = 0; i < FieldManager->FieldDefs->GetCount(); ++i)
      FieldManager->FieldDefs->EditItem(i)->ObjectID = nextID++;
    FieldManager->CalculateOffsets();
    FieldManager->InitAutoincCounters();
    IndexManager->LoadIndexDefs(indexDefs);
    for (int32_t i = 0; i < IndexManager->IndexDefs->GetCount(); ++i)
      IndexManager->IndexDefs->EditItem(i)->ObjectID = nextID++;
    ConstraintManager->ConstraintDefs->Assign(constraintDefs);
    for (int32_t i = 0; i < ConstraintManager->ConstraintDefs->GetCount(); ++i) {
      TKMRConstraintDef& c = *ConstraintManager->ConstraintDefs->EditItem(i);
      if (c.ConstraintType != ctPrimary && c.ConstraintType != ctUnique && c.ConstraintType != ctNotNull &&
          c.ConstraintType != ctCheck)
        RaiseKMR(30040, "Not implemented yet");
      c.TableName = TableName;
      c.ObjectID = nextID++;
    }
    ConstraintManager->BindConstraints();
    ConstraintManager->NameConstraints();
    DiskRecords().SetRecordSizes(FieldManager->FieldDefs->GetMemoryRecordSize(),
                                 FieldManager->FieldDefs->GetStoredRecordSize(), FieldManager->FieldDefs->GetCount());
    PositionsPerPage = DiskRecords().RecordsPerPage;
    SaveMostUpdated(kSystemSession);
    DiskRecords().CreateRecordPageIndex();
    if (FieldManager->HasBlobFields()) BlobManager->CreateBlobPageIndex();
    IndexManager->BuildAllIndexes(kSystemSession, false);
    if (saveMetadata) SaveMetadata(kSystemSession);
    DiskDatabase->AddTableEntry(TableID, TableName, MetadataFile->StartPageNo, MostUpdatedFile->StartPageNo,
                                locksStart);
  } catch (...) {
    DropManagersAndFiles();
    throw;
  }
}

void TKMRDiskTableData::OpenTable(TKMRCursor& cursor) {
  // An open that repairs the table writes: it keeps the lock as a change does.
  CatalogLock catalog(*DiskDatabase, cursor.RepairOnOpen == 0);
  if (!Cursors.empty() && cursor.Exclusive && !ExclusiveOpen)
    RaiseKMR(20242, "Cannot access table '%s' in exclusive mode. Table is open by another cursors", {TableName});
  if (Cursors.empty()) {
    OpenFirst(cursor);
    ExclusiveOpen = cursor.Exclusive;
  }
  Cursors.push_back(&cursor);
  // Refused, the cursor stays listed without a table lock; closing it removes it.
  if (!LockTable(SessionOf(cursor), cursor.Exclusive ? tlExclusive : tlOpen, kLockUseOpenTries, kLockUseOpenSleep,
                 true)) {
    if (cursor.Exclusive)
      RaiseKMR(20208, "Cannot access table '%s' in exclusive mode. Table is open by another user", {TableName});
    RaiseKMR(20209, "Cannot open table '%s'. Table is locked", {TableName});
  }
  cursor.TableLockTaken = true;
}

void TKMRDiskTableData::OpenFirst(TKMRCursor& cursor) {
  TableName = cursor.TableName;
  const bool memoryOnly = cursor.MemoryOnly != 0;
  // A repair rebuilds what the managers describe: it starts from the stored state.
  if (memoryOnly != MemoryOnly || cursor.RepairOnOpen != 0) keptMetadata_.reset();
  MemoryOnly = memoryOnly;
  RepairOnOpen = cursor.RepairOnOpen != 0;
  try {
    const TKMRTableListEntry entry = DiskDatabase->FindTableEntry(TableName);
    if (entry.TableID != TableID) keptMetadata_.reset();
    TableID = entry.TableID;
    TakeSpareFiles(entry);
    const int32_t sessionID = SessionOf(cursor);
    if (KeptManagersHold(entry, sessionID)) {
      // What a new record manager would start with: nothing cached before counts.
      AdvanceGeneration();
    } else {
      keptMetadata_.reset();
      FreeManagers();
      MakeManagers();
      LoadMetadata(sessionID);
      DiskRecords().SetRecordSizes(FieldManager->FieldDefs->GetMemoryRecordSize(),
                                   FieldManager->FieldDefs->GetStoredRecordSize(),
                                   FieldManager->FieldDefs->GetCount());
      PositionsPerPage = DiskRecords().RecordsPerPage;
      keptMetadataStart_ = entry.MetadataStart;
      keptMostUpdatedStart_ = entry.MostUpdatedStart;
      keptLocksStart_ = entry.TableLocksStart;
    }
    if (RepairOnOpen) LoadMostUpdatedOrRepair(sessionID);
    else LoadMostUpdated(sessionID);
  } catch (...) {
    DropManagersAndFiles();
    throw;
  }
}

void TKMRDiskTableData::ReleaseFiles() {
  spareLocksFile_ = std::move(LocksFile);
  spareMetadataFile_ = std::move(MetadataFile);
  spareMostUpdatedFile_ = std::move(MostUpdatedFile);
}

namespace {

// Whether a locks file object stands as one opened with this layout would (its slots follow
// from the layout alone).
bool OpenedAs(const TKMRTableLocksFile& locks, TKMRDiskPageManager* pageManager, const TKMRDirectFileLayout& layout) {
  const TKMRInternalDBDirectAccessFile* file = locks.File.get();
  if (locks.PageManager != pageManager || !file || file->PageManager != pageManager ||
      file->PageType != ptTableLocks || file->StartPageNo != layout.StartPageNo || file->FileSize != layout.FileSize ||
      file->SizeAtOpen() != layout.SizeAtOpen || file->PageList.Count() != static_cast<int32_t>(layout.Pages.size()))
    return false;
  for (int32_t i = 0; i < file->PageList.Count(); ++i)
    if (file->PageList[i] != layout.Pages[static_cast<size_t>(i)]) return false;
  return true;
}

// The spare object of an internal file when it belongs to the same store, else a new one; opened
// at startPageNo as a new one would be.
std::unique_ptr<TKMRInternalDBTransactedAccessFile> TransactedFile(
    std::unique_ptr<TKMRInternalDBTransactedAccessFile> spare, TKMRPageManager* pageManager, TKMRPageType pageType,
    int32_t startPageNo) {
  if (!spare || spare->PageManager != pageManager || spare->PageType != pageType)
    spare = std::make_unique<TKMRInternalDBTransactedAccessFile>(pageManager, pageType);
  spare->StartPageNo = -1;
  spare->OpenFile(startPageNo);
  return spare;
}

}  // namespace

void TKMRDiskTableData::TakeSpareFiles(const TKMRTableListEntry& entry) {
  TKMRDiskPageManager* diskPages = DiskDatabase->DiskPageManager.get();
  std::unique_ptr<TKMRTableLocksFile> spareLocks = std::move(spareLocksFile_);
  const TKMRDirectFileLayout* known = DiskDatabase->KnownLocksLayout(TableID, entry.TableLocksStart);
  if (known && spareLocks && OpenedAs(*spareLocks, diskPages, *known)) {
    LocksFile = std::move(spareLocks);
  } else {
    LocksFile = std::make_unique<TKMRTableLocksFile>(diskPages);
    if (known) {
      LocksFile->OpenWithLayout(*known);
    } else {
      LocksFile->OpenFile(entry.TableLocksStart);
      DiskDatabase->KeepLocksLayout(TableID, LocksFile->Layout());
    }
  }
  MetadataFile = TransactedFile(std::move(spareMetadataFile_), PageManager, ptTableMetaData, entry.MetadataStart);
  MostUpdatedFile =
      TransactedFile(std::move(spareMostUpdatedFile_), PageManager, ptTableMostUpdated, entry.MostUpdatedStart);
}

void TKMRDiskTableData::DropManagersAndFiles() {
  keptMetadata_.reset();
  FreeManagers();
  ReleaseFiles();
  spareLocksFile_.reset();
  spareMetadataFile_.reset();
  spareMostUpdatedFile_.reset();
}

bool TKMRDiskTableData::KeptManagersHold(const TKMRTableListEntry& entry, int32_t sessionID) {
  if (!keptMetadata_ || !FieldManager || entry.MetadataStart != keptMetadataStart_ ||
      entry.MostUpdatedStart != keptMostUpdatedStart_ || entry.TableLocksStart != keptLocksStart_)
    return false;
  // Found stored as this session reads it, and no page changed since with no other writer: it
  // still is.
  const TKMRPageManager& pages = *MetadataFile->PageManager;
  if (heldMetadata_ == keptMetadata_ && heldMetadataStart_ == entry.MetadataStart && heldSession_ == sessionID &&
      pages.OnlyWriter() && heldAtGeneration_ == pages.ContentGeneration())
    return true;
  heldMetadata_.reset();
  uint8_t algorithm = 0;
  int32_t originalSize = 0;
  ReadStoredMetadata(sessionID, storedScratch_, algorithm, originalSize);
  if (algorithm != keptMetadata_->Algorithm || originalSize != keptMetadata_->OriginalSize ||
      storedScratch_ != keptMetadata_->Stored)
    return false;
  heldMetadata_ = keptMetadata_;
  heldMetadataStart_ = entry.MetadataStart;
  heldSession_ = sessionID;
  heldAtGeneration_ = pages.ContentGeneration();
  return true;
}

bool TKMRDiskTableData::ManagersKeepable() const {
  if (TemporaryPages || !IndexManager || !FieldManager) return false;
  const TKMRIndexDefs& indexes = *IndexManager->IndexDefs;
  for (int32_t i = 0; i < indexes.GetCount(); ++i)
    if (indexes.GetItem(i)->IsTemporary()) return false;
  return true;
}

void TKMRDiskTableData::CloseTable(TKMRCursor& cursor) {
  auto it = std::find(Cursors.begin(), Cursors.end(), &cursor);
  if (it == Cursors.end()) return;
  const bool release = cursor.TableLockTaken && LocksFile;
  cursor.TableLockTaken = false;
  Cursors.erase(it);
  // The cursor leaves in every case; a lock that could not be released is raised afterwards.
  std::exception_ptr unlockError;
  if (release) {
    try {
      UnlockTable(SessionOf(cursor), cursor.Exclusive ? tlExclusive : tlOpen, false);
    } catch (...) {
      unlockError = std::current_exception();
    }
  }
  if (Cursors.empty()) {
    // Kept-back counters are written before the managers go; the session commits them later.
    if (CountersPendingSession >= 0) {
      try {
        if (MostUpdatedFile && RecordManager) SaveMostUpdated(CountersPendingSession);
      } catch (...) {
        if (!unlockError) unlockError = std::current_exception();
      }
      CountersPendingSession = -1;
    }
    // Sessions marked failed are forgotten with the table's last cursor, as they always were.
    FailedSessions.clear();
    try {
      if (BlobManager) BlobManager->CheckCacheReleased();
    } catch (...) {
      DropManagersAndFiles();
      throw;
    }
    if (unlockError || !ManagersKeepable()) {
      keptMetadata_.reset();
      FreeManagers();
    }
    ReleaseFiles();
  }
  if (unlockError) std::rethrow_exception(unlockError);
}

void TKMRDiskTableData::EmptyTable(TKMRCursor& cursor) {
  const int32_t sessionID = SessionOf(cursor);
  const bool inTransaction = cursor.Session && cursor.Session->InTransaction;
  LockExclusive(cursor);
  try {
    PrepareChange(sessionID);
    FieldManager->InitAutoincCounters();
    IndexManager->EmptyAllIndexes(sessionID);
    BlobManager->FreeAllBlobs(sessionID);
    RecordManager->DeleteAllRecords(sessionID);
    IndexManager->MarkIndexesCurrent();
    SaveMostUpdated(sessionID);
    CommitIfNotInTransaction(sessionID, inTransaction);
  } catch (...) {
    try {
      RollbackIfNotInTransaction(sessionID, inTransaction);
    } catch (...) {
      UnlockExclusive(cursor);
      throw;
    }
    UnlockExclusive(cursor);
    throw;
  }
  UnlockExclusive(cursor);
}

void TKMRDiskTableData::DeleteTable(TKMRCursor& cursor) {
  CatalogLock catalog(*DiskDatabase);
  const std::string name = TableName;
  LockExclusive(cursor);
  try {
    while (IndexManager->IndexDefs->GetCount() > 0)
      IndexManager->DropIndex(kSystemSession, IndexManager->IndexDefs->GetItem(0)->ObjectID);
    BlobManager->DropBlobs(kSystemSession);
    DiskRecords().DropRecords(kSystemSession);
    // Nobody else has the table open: the locks go with their file.
    UnlockExclusive(cursor);
    if (cursor.TableLockTaken) UnlockTable(SessionOf(cursor), cursor.Exclusive ? tlExclusive : tlOpen, false);
    cursor.TableLockTaken = false;
    LocksFile->DeleteFile();
    MetadataFile->DeleteFile(kSystemSession, -1);
    MostUpdatedFile->DeleteFile(kSystemSession, -1);
  } catch (...) {
    PageManager->Rollback(kSystemSession);
    UnlockTable(SessionOf(cursor), tlExclusive, true);
    throw;
  }
  // Counters kept back for a commit went with the table's files.
  CountersPendingSession = -1;
  CloseTable(cursor);
  DiskDatabase->DeleteTableEntry(name);
  PageManager->Commit(kSystemSession);
}

void TKMRDiskTableData::RenameTable(const std::string& newName) {
  CatalogLock catalog(*DiskDatabase);
  try {
    DiskDatabase->RenameTableEntry(TableName, newName);
    PageManager->Commit(kSystemSession);
  } catch (...) {
    PageManager->Rollback(kSystemSession);
    throw;
  }
}

void TKMRDiskTableData::RenameTable(const std::string& newName, TKMRCursor& cursor) {
  if (std::find(Cursors.begin(), Cursors.end(), &cursor) == Cursors.end()) {
    // Opened exclusively for the rename and closed again: refused while anyone has it open.
    const bool exclusive = cursor.Exclusive;
    cursor.Exclusive = true;
    try {
      OpenTable(cursor);
      RenameTable(newName);
    } catch (...) {
      try {
        CloseTable(cursor);
      } catch (...) {
        cursor.Exclusive = exclusive;
        throw;
      }
      cursor.Exclusive = exclusive;
      throw;
    }
    CloseTable(cursor);
    cursor.Exclusive = exclusive;
    return;
  }
  LockExclusive(cursor);
  try {
    RenameTable(newName);
  } catch (...) {
    UnlockExclusive(cursor);
    throw;
  }
  UnlockExclusive(cursor);
}

void TKMRDiskTableData::RenameField(const std::string& oldName, const std::string& newName) {
  FieldManager->OwnFieldDefs();
  const TKMRFieldDef* field = FieldManager->FieldDefs->FindByName(oldName);
  if (!field) RaiseKMR(30027, "Field '%s' not found", {oldName});
  const std::string stored = field->Name;
  auto same = [&](const std::string& name) { return FieldManager->FieldDefs->FindByName(name) == field; };
  // Constraints name their field as the definitions do, whatever the case.
  for (int32_t i = 0; i < ConstraintManager->ConstraintDefs->GetCount(); ++i) {
    TKMRConstraintDef& c = *ConstraintManager->ConstraintDefs->EditItem(i);
    if ((c.ConstraintType == ctNotNull || c.ConstraintType == ctCheck) && same(c.TargetName)) c.TargetName = newName;
    if (c.ConstraintType == ctPrimary || c.ConstraintType == ctUnique)
      for (TKMRConstraintDefColumn& column : static_cast<TKMRConstraintDefUnique&>(c).Columns)
        if (same(column.FieldName)) column.FieldName = newName;
  }
  FieldManager->FieldDefs->EditItem(FieldManager->FieldDefs->IndexOfName(oldName))->Name = newName;
  IndexManager->RenameIndexColumns(stored, newName);
  try {
    SaveMetadata(kSystemSession);
    PageManager->Commit(kSystemSession);
  } catch (...) {
    PageManager->Rollback(kSystemSession);
    throw;
  }
}

int32_t TKMRDiskTableData::AddIndex(TKMRCursor& cursor, TKMRIndexDef& indexDef) {
  const int32_t sessionID = SessionOf(cursor);
  const bool inTransaction = cursor.Session && cursor.Session->InTransaction;
  try {
    PrepareChange(sessionID);
    const int32_t id = IndexManager->CreateIndex(sessionID, true, indexDef);
    ConstraintManager->AddIndexConstraint(indexDef);
    SaveMetadata(sessionID);
    CommitIfNotInTransaction(sessionID, inTransaction);
    return id;
  } catch (...) {
    RollbackIfNotInTransaction(sessionID, inTransaction);
    throw;
  }
}

void TKMRDiskTableData::DeleteIndex(TKMRCursor& cursor, int32_t indexID) {
  const int32_t sessionID = SessionOf(cursor);
  const bool inTransaction = cursor.Session && cursor.Session->InTransaction;
  bool temporary = false;
  for (int32_t i = 0; i < IndexManager->IndexDefs->GetCount(); ++i)
    if (IndexManager->IndexDefs->GetItem(i)->ObjectID == indexID)
      temporary = IndexManager->IndexDefs->GetItem(i)->IsTemporary();
  try {
    ConstraintManager->RemoveIndexConstraint(indexID);
    IndexManager->DropIndex(sessionID, indexID);
    if (!temporary) SaveMetadata(sessionID);
    CommitIfNotInTransaction(sessionID, inTransaction);
  } catch (...) {
    RollbackIfNotInTransaction(sessionID, inTransaction);
    throw;
  }
}

void TKMRDiskTableData::SaveMetadata(int32_t sessionID) {
  // The managers now say what is written, which a rollback may take back: the next first open
  // loads them again.
  keptMetadata_.reset();
  loadedMetadata_.reset();
  DiskDatabase->AdvanceSchemaGeneration();
  TKMRMemoryStream stream;
  FieldManager->SaveFieldDefs(stream);
  IndexManager->SaveToStream(stream);
  ConstraintManager->SaveToStream(stream);
  DiskRecords().SaveRecordPageIndexRoot(stream);
  BlobManager->SaveBlobPageIndexRoot(stream);
  std::vector<uint8_t> bytes(static_cast<size_t>(stream.GetSize()));
  stream.SetPosition(0);
  stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  MetadataFile->WriteFile(sessionID, bytes.data(), static_cast<int32_t>(bytes.size()), kZlib, 1);
}

void TKMRDiskTableData::ReadStoredMetadata(int32_t sessionID, std::vector<uint8_t>& stored, uint8_t& algorithm,
                                           int32_t& originalSize) {
  // The start page checked against the file (another process may have rewritten the metadata),
  // then the stream read as it stands.
  TKMRInternalDBTransactedAccessFile::TWholeRead read(*MetadataFile, sessionID);
  read.ReadStored(false, stored);
  algorithm = read.Algorithm();
  originalSize = read.OriginalSize();
}

void TKMRDiskTableData::LoadMetadata(int32_t sessionID) {
  keptMetadata_.reset();
  auto read = std::make_shared<TKMRTableDefinitionsCache::Entry>();
  ReadStoredMetadata(sessionID, read->Stored, read->Algorithm, read->OriginalSize);
  // What an earlier open decoded, when the metadata is stored exactly as then.
  TKMRTableDefinitionsCache& cache = TKMRTableDefinitionsCache::Instance();
  std::shared_ptr<const TKMRTableDefinitionsCache::Entry> known =
      cache.Find(DiskDatabase, TableID, read->Algorithm, read->OriginalSize, read->Stored);
  TKMRMemoryStream stream;
  if (known) {
    if (!known->Bytes.empty()) stream.WriteBuffer(known->Bytes.data(), static_cast<int64_t>(known->Bytes.size()));
    stream.SetPosition(known->DefsEnd);
    FieldManager->TakeFieldDefs(known->Defs);
    IndexManager->IndexDefs->CopyLoaded(*known->Indexes);
    ConstraintManager->ConstraintDefs->CopyLoaded(*known->Constraints);
    keptMetadata_ = known;
  } else {
    const int32_t size = std::max(read->OriginalSize, 0);
    read->Bytes.resize(static_cast<size_t>(size));
    if (size > 0 && read->Algorithm == caNone) std::copy_n(read->Stored.begin(), size, read->Bytes.begin());
    if (size > 0 && read->Algorithm != caNone)
      TKMRInternalDBTransactedAccessFile::Expand(read->Algorithm, read->Stored.data(),
                                                 static_cast<int32_t>(read->Stored.size()), size, read->Bytes.data(),
                                                 size);
    if (size > 0) stream.WriteBuffer(read->Bytes.data(), size);
    stream.SetPosition(0);
    FieldManager->LoadFieldDefs(stream);
    IndexManager->LoadFromStream(stream);
    ConstraintManager->LoadFromStream(stream);
    read->DefsEnd = stream.Position();
    read->Defs = FieldManager->FieldDefs;
    auto indexes = std::make_shared<TKMRIndexDefs>();
    indexes->CopyLoaded(*IndexManager->IndexDefs);
    read->Indexes = std::move(indexes);
    auto constraints = std::make_shared<TKMRConstraintDefs>();
    constraints->CopyLoaded(*ConstraintManager->ConstraintDefs);
    read->Constraints = std::move(constraints);
    keptMetadata_ = read;
    cache.Keep(DiskDatabase, TableID, std::move(read));
  }
  // Definitions read from the file other than those read before (another process's restructure,
  // a change rolled back): a reader of the schema's generation is told.
  const TKMRTableDefinitionsCache::Entry& now = *keptMetadata_;
  if (!loadedMetadata_ || loadedMetadata_->Algorithm != now.Algorithm ||
      loadedMetadata_->OriginalSize != now.OriginalSize || loadedMetadata_->Stored != now.Stored)
    DiskDatabase->AdvanceSchemaGeneration();
  loadedMetadata_ = keptMetadata_;
  try {
    DiskRecords().LoadRecordPageIndexRoot(stream);
    BlobManager->LoadBlobPageIndexRoot(stream);
  } catch (...) {
    keptMetadata_.reset();
    throw;
  }
}

void TKMRDiskTableData::SaveMostUpdated(int32_t sessionID) {
  const int32_t capacity = 32 * (FieldManager->FieldDefs->GetCount() + 1);
  const int32_t needed = FieldManager->AutoincStateSize() + TKMRDiskRecordManager::kCountersSize;
  if (needed > capacity) RaiseKMR(20164, "Invalid table header data");
  std::vector<uint8_t> buffer(static_cast<size_t>(needed));
  int32_t offset = 0;
  FieldManager->SaveAutoincState(buffer.data(), offset);
  DiskRecords().SaveCounters(buffer.data(), offset);
  MostUpdatedFile->WriteFile(sessionID, buffer.data(), offset, 0, 0);
  LoadedChangeCounter = RecordManager->ChangeCounter;
  if (CountersPendingSession == sessionID) CountersPendingSession = -1;
}

void TKMRDiskTableData::SaveMostUpdatedAtCommit(int32_t sessionID) {
  if (CountersPendingSession == sessionID) return;
  // Kept back only where the commit hook reaches: a user session's commit through the database
  // object listing this table, with no other process reading the file meanwhile.
  const bool listed = DiskDatabase && std::find(DiskDatabase->Tables.begin(), DiskDatabase->Tables.end(), this) !=
                                          DiskDatabase->Tables.end();
  if (sessionID < 0 || IsMultiUser() || !listed) return SaveMostUpdated(sessionID);
  // Another session's kept-back counters go to its pages first, as they would have at its change.
  if (CountersPendingSession >= 0) SaveMostUpdated(CountersPendingSession);
  CountersPendingSession = sessionID;
}

void TKMRDiskTableData::PrepareCommit(int32_t sessionID) {
  if (CountersPendingSession != sessionID) return;
  if (!MostUpdatedFile || !RecordManager) {
    CountersPendingSession = -1;
    return;
  }
  SaveMostUpdated(sessionID);
}

void TKMRDiskTableData::LoadMostUpdated(int32_t sessionID) {
  if (!MostUpdatedFile) RaiseKMR(20176, "Pointer is nil");
  // Within one lock period of the session on the table, the counter read at its start holds and
  // the cached page is used as it is; outside one nothing is known.
  TKMRDTPCTableInfo* period =
      IsMultiUser() ? DiskDatabase->DiskPageManager->PagesCacheManager->GetSessionInfo(sessionID)->GetTableInfo(TableID)
                    : nullptr;
  if (period && !period->IsLocked()) period = nullptr;
  const bool check = !period || !period->IsChangeCounterKnown();
  std::vector<uint8_t>& buffer = mostUpdatedScratch_;
  {
    TKMRInternalDBTransactedAccessFile::TWholeRead read(*MostUpdatedFile, sessionID);
    read.ReadOriginal(check, buffer);
  }
  const auto size = static_cast<int32_t>(buffer.size());
  // The counters must be one per field, and the data hold exactly them and the two counters.
  if (size < 4 || kmr_le::Get<int32_t>(buffer.data()) != FieldManager->FieldDefs->GetCount() ||
      size != 4 + 8 * FieldManager->FieldDefs->GetCount() + TKMRDiskRecordManager::kCountersSize)
    RaiseKMR(kMostUpdatedDamagedCode, "Table data is damaged: %s", {"most-updated data"});
  int32_t offset = 0;
  FieldManager->LoadAutoincState(buffer.data(), size, offset);
  DiskRecords().LoadCounters(buffer.data(), size, offset);
  const int32_t before = LoadedChangeCounter;
  LoadedChangeCounter = RecordManager->ChangeCounter;
  if (period) period->SetChangeCounter(LoadedChangeCounter);
  // Another process changed the table: positions, bitmaps and temporary indexes made before are
  // stale.
  if (before != LoadedChangeCounter) AdvanceGeneration();
}

void TKMRDiskTableData::PrepareChange(int32_t sessionID) {
  if (!IsMultiUser()) return;
  LoadMostUpdated(sessionID);
  bool rebuilt = false;
  IndexManager->RebuildStaleTemporaryIndexes(sessionID, rebuilt);
}

void TKMRDiskTableData::LoadMostUpdatedOrRepair(int32_t sessionID) {
  try {
    LoadMostUpdated(sessionID);
    DiskRecords().CheckRecordCount(sessionID);
    return;
  } catch (const EKMRException&) {
    // Repaired below; the error that started the repair is not raised again.
  }
  if (FieldManager->FieldDefs->GetStoredRecordSize() >= PageManager->PageDataSize)
    RaiseKMR(10512, "Cannot repair page index for large table. Table name: \"%s\"", {TableName});
  FieldManager->InitAutoincCounters();
  DiskRecords().RebuildRecordPageIndex(sessionID);
  SaveMetadata(sessionID);
  MostUpdatedFile->ResetFirstPage(sessionID);
  SaveMostUpdated(sessionID);
  CommitIfNotInTransaction(sessionID, false);
}

void TKMRDiskTableData::CommitIfNotInTransaction(int32_t sessionID, bool inTransaction) {
  if (inTransaction) return;
  if (FailedSessions.erase(sessionID)) {
    DiskDatabase->Rollback(sessionID);
    RaiseKMR(kSessionFailedCode, "Changes of the session were rolled back: an operation failed part way");
  }
  DiskDatabase->Commit(sessionID, false);
}

void TKMRDiskTableData::RollbackIfNotInTransaction(int32_t sessionID, bool inTransaction) {
  if (inTransaction) return;
  FailedSessions.erase(sessionID);
  DiskDatabase->Rollback(sessionID);
  // A table object the database does not list is reloaded here.
  if (std::find(DiskDatabase->Tables.begin(), DiskDatabase->Tables.end(), this) == DiskDatabase->Tables.end())
    RollbackTable(sessionID);
}

void TKMRDiskTableData::RollbackTable(int32_t sessionID) {
  // Kept-back counters of the session go with its pages: the committed ones are reloaded.
  if (CountersPendingSession == sessionID) CountersPendingSession = -1;
  // Managers kept for the next open may describe pages that went back: they are made again then.
  if (Cursors.empty()) {
    keptMetadata_.reset();
    FreeManagers();
  }
  if (!MostUpdatedFile || !RecordManager) return;
  // The pages went back: so do the counters kept in memory. The reload is a new state for every
  // stamp, so temporary indexes are rebuilt from the records as they are now.
  LoadMostUpdated(sessionID);
  RecordManager->ChangeCounter = LoadedChangeCounter;
  AdvanceGeneration();
  bool rebuilt = false;
  IndexManager->RebuildStaleTemporaryIndexes(sessionID, rebuilt);
}
