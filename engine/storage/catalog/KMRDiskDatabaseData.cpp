#include "engine/storage/catalog/KMRDiskDatabaseData.h"

#include <sys/stat.h>

#include <cerrno>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/catalog/KMRCatalogWaits.h"
#include "engine/storage/file/KMRRetry.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "platform/os/DurableReplace.h"
#include "platform/os/File.h"

TKMRDiskDatabaseData::TKMRDiskDatabaseData(const std::string& fileName, const TKMRPassword& password,
                                           int32_t maxConnections, int32_t pageSize, int32_t extentSize)
    : Password(password), MaxConnections(maxConnections), PageSize(pageSize), ExtentSize(extentSize) {
  FileName = os::CanonicalPath(fileName);
}

TKMRDiskDatabaseData::~TKMRDiskDatabaseData() {
  // Table objects go before the pages they use.
  FreeTables();
  CloseQuietly();
}

TKMRDiskDatabaseData::TableFactory& TKMRDiskDatabaseData::DiskTableFactory() {
  static TableFactory factory;
  return factory;
}

TKMRDiskDatabaseData::PageManagerFactory& TKMRDiskDatabaseData::DiskPageManagerFactory() {
  static PageManagerFactory factory;
  return factory;
}

bool TKMRDiskDatabaseData::CloseQuietly() noexcept {
  // Table objects kept between opens use the pages: they go with the file.
  const std::vector<TKMRTableData*> tables = Tables;
  for (TKMRTableData* table : tables)
    if (table->IdleBetweenOpens()) delete table;
  const bool locksLeft = TableLockManager && TableLockManager->HasLocks();
  locksLayouts_.clear();
  SystemDirectory.reset();
  TableListFile.reset();
  SessionsFile.reset();
  TableLockManager.reset();
  if (DiskPageManager) {
    try {
      DiskPageManager->CloseDatabaseFile();
    } catch (...) {
      // The descriptor goes with the page manager in any case.
    }
  }
  PageManager = nullptr;
  DiskPageManager.reset();
  tablesLockCount_ = 0;
  return locksLeft;
}

void TKMRDiskDatabaseData::CloseDatabaseFile() {
  TKMRDatabaseLock guard(LockObject());
  if (CloseQuietly()) RaiseKMR(20201, "Some table locks still exist");
}

void TKMRDiskDatabaseData::OpenDatabaseFile(TKMRBaseSession& session, bool exclusive, bool& needsRepair) {
  TKMRDatabaseLock guard(LockObject());
  try {
    DiskPageManager =
        DiskPageManagerFactory() ? DiskPageManagerFactory()() : std::make_unique<TKMRDiskPageManager>();
    PageManager = DiskPageManager.get();
    MultiUser = session.MultiUser;
    bool multiUser = MultiUser;
    DiskPageManager->OpenDatabaseFile(FileName, Password, ReadOnly, needsRepair, exclusive, multiUser);
    MultiUser = multiUser;
    Password = *DiskPageManager->GetPassword();
    PageSize = DiskPageManager->Header.PageSize;
    ExtentSize = DiskPageManager->Header.PagesPerExtent;
    SystemDirectory = std::make_unique<TKMRSystemDirectory>(DiskPageManager.get());
    SystemDirectory->LoadDirectory();
    // A catalog file the directory does not name, or names outside the file, is damage.
    const int32_t pages = StorePageLimit(*DiskPageManager);
    for (uint8_t kind : {kDirectoryActiveSessions, kDirectoryTableList}) {
      int32_t start = SystemDirectory->FindEntry(kind);
      if (start < 0 || start >= pages) RaiseChainDamage(0);
    }
    auto sessions = std::make_unique<TKMRActiveSessionsFile>(DiskPageManager.get());
    sessions->OpenFile(SystemDirectory->FindEntry(kDirectoryActiveSessions));
    SessionsFile = std::move(sessions);
    MaxConnections = SessionsFile->SlotCount;
    auto list = std::make_unique<TKMRTableListFile>(DiskPageManager.get());
    list->OpenFile(SystemDirectory->FindEntry(kDirectoryTableList));
    list->LoadEntries();
    TableListFile = std::move(list);
    TableLockManager = std::make_unique<TKMRDatabaseTableLockManager>(DiskPageManager.get(), MaxConnections);
  } catch (...) {
    CloseQuietly();
    throw;
  }
}

void TKMRDiskDatabaseData::ConnectSession(TKMRBaseSession& session) {
  TKMRDatabaseLock guard(LockObject());
  const bool opened = !DiskPageManager;
  try {
    if (opened) {
      bool needsRepair = false;
      ReadOnly = session.ReadOnly;
      OpenDatabaseFile(session, session.Exclusive, needsRepair);
      session.NeedsRepair = needsRepair;
      session.MultiUser = MultiUser;
    }
    if (session.MultiUser != MultiUser) {
      RaiseKMR(20235, "Cannot open database in multi-user and signle-user mode at the same time");
    }
    if (MultiUser) {
      session.SessionID = SessionsFile->ConnectSession();
    } else {
      session.SessionID = 0;
      if (!AllSlotsClaimed) {
        AllSlotsClaimed = SessionsFile->ClaimAllSlots();
        if (!AllSlotsClaimed) ReadOnly = true;
      }
    }
    Sessions.push_back(&session);
  } catch (...) {
    // The object this call opened is closed again: no handle, no share mark, no slot is left.
    if (opened) {
      AllSlotsClaimed = false;
      CloseQuietly();
    }
    session.SessionID = -1;
    throw;
  }
}

void TKMRDiskDatabaseData::DisconnectSession(TKMRBaseSession& session) {
  TKMRDatabaseLock guard(LockObject());
  if (!Sessions.empty() && SessionsFile) {
    if (session.MultiUser) {
      SessionsFile->DisconnectSession(session.SessionID);
    } else if (AllSlotsClaimed && Sessions.size() == 1) {
      SessionsFile->ReleaseAllSlots();
      AllSlotsClaimed = false;
    }
  }
  auto it = std::find(Sessions.begin(), Sessions.end(), &session);
  if (it != Sessions.end()) Sessions.erase(it);
  if (Sessions.empty()) {
    try {
      if (session.InTransaction) session.Rollback();
    } catch (...) {
      CloseQuietly();
      throw;
    }
    CloseDatabaseFile();
  }
}

bool TKMRDiskDatabaseData::FreeIfNoSessions() { return TKMRDatabaseData::FreeIfNoSessions(); }

void TKMRDiskDatabaseData::GetTableNames(std::vector<std::string>& list) {
  TKMRDatabaseLock guard(LockObject());
  if (!TableListFile) RaiseKMR(20129, "Pointer is nil");
  TableListFile->GetTableNames(list);
}

std::unique_ptr<TKMRDiskPageManager> TKMRDiskDatabaseData::BuildDatabaseFile(const std::string& fileName,
                                                                             bool journaled) {
  auto pm = std::make_unique<TKMRDiskPageManager>();
  pm->Journaled = journaled;
  try {
    pm->CreateDatabaseFile(fileName, Password, static_cast<uint16_t>(ExtentSize), static_cast<uint16_t>(PageSize));
    TKMRSystemDirectory directory(pm.get());
    TKMRActiveSessionsFile sessions(pm.get());
    TKMRTableListFile list(pm.get());
    directory.CreateDirectory();
    directory.AddEntry(kDirectoryActiveSessions, sessions.CreateFile(MaxConnections));
    directory.AddEntry(kDirectoryTableList, list.CreateFile());
    directory.SaveDirectory();
    pm->Commit(-2);
  } catch (...) {
    try {
      pm->CloseDatabaseFile();
    } catch (...) {
    }
    throw;
  }
  return pm;
}

std::string TKMRDiskDatabaseData::BuildingFileName(const std::string& fileName) { return fileName + "-creating"; }

void TKMRDiskDatabaseData::CreateDatabase() {
  TKMRDatabaseLock guard(LockObject());
  // A name that holds something already: the file is replaced in place (refused while another
  // open forbids it), its first commit journaled.
  struct stat existing;
  if (::lstat(FileName.c_str(), &existing) == 0) {
    BuildDatabaseFile(FileName, true)->CloseDatabaseFile();
    return;
  }
  // A new name: the file is built complete under a name of its own in the same folder, without
  // journal or flush, then flushed once and given its name without replacing anything, its folder
  // flushed once. A creation cut short leaves nothing under the name, or the complete file.
  const std::string building = BuildingFileName(FileName);
  // A building file a creation cut short left is emptied and used again (refused while another
  // creation has it open); one that is also linked elsewhere (a link that took its name and was
  // not unlinked) is only unlinked.
  if (::lstat(building.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_nlink > 1 &&
      !RemoveDatabaseFile(building)) {
    RaiseKMR(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s", {FileName, errno, os::ErrorText(errno)});
  }
  // A journal that outlived an older file of this name could match the new file's first counter:
  // it is gone for good before the new file takes the name.
  const std::string journal = TKMRJournal::PathFor(FileName);
  if (os::FileExists(journal)) {
    if (!RemoveDatabaseFile(journal)) {
      RaiseKMR(kJournalRemoveCode, "Cannot delete the journal '%s'. ErrorMessage: %s", {journal, os::ErrorText(errno)});
    }
    FlushFolderOf(journal);
  }
  std::unique_ptr<TKMRDiskPageManager> pm;
  try {
    pm = BuildDatabaseFile(building, false);
  } catch (const EKMRException& e) {
    // The caller knows the file by its own name only.
    if (e.NativeError() != 30361) throw;
    std::string message = e.Message();
    for (size_t at = message.find(building); at != std::string::npos; at = message.find(building, at + FileName.size())) {
      message.replace(at, building.size(), FileName);
    }
    throw EKMRException(30361, message);
  }
  // The file stays open (exclusively) until it has its name: no other creation takes it meanwhile.
  // Its commit left nothing to write at the close.
  const int placed = os::PlaceNewFileDurably(building, FileName);
  pm->CloseDatabaseFile();
  if (placed != 0) {
    RemoveDatabaseFile(building);
    RaiseKMR(30361, "Cannot create file: '%s' Error code: %d. ErrorMessage: %s",
             {FileName, placed, os::ErrorText(placed)});
  }
}

void TKMRDiskDatabaseData::CreateUnflushedDatabase() {
  struct stat existing;
  if (::lstat(FileName.c_str(), &existing) == 0) {
    CreateDatabase();
    return;
  }
  TKMRDatabaseLock guard(LockObject());
  // Created exclusively (CreateDatabaseFile): a creation of the same name meanwhile is refused.
  BuildDatabaseFile(FileName, false)->CloseDatabaseFile();
}

TKMRTableData* TKMRDiskDatabaseData::CreateTableData(TKMRCursor& cursor) {
  TKMRDatabaseLock guard(LockObject());
  if (!DiskTableFactory()) RaiseKMR(10151, "Table not found, table name = %s", {cursor.TableName});
  TKMRTableData* table = DiskTableFactory()(*this, cursor);
  table->TableName = cursor.TableName;
  return AddTableData(table);
}

int32_t TKMRDiskDatabaseData::GetNextObjectID() { return TakeObjectIDs(1); }

int32_t TKMRDiskDatabaseData::TakeObjectIDs(int32_t count) {
  TKMRDatabaseLock guard(LockObject());
  if (!DiskPageManager) RaiseKMR(30399, "Error - database file is not opened.");
  return DiskPageManager->TakeObjectIDs(count);
}

void TKMRDiskDatabaseData::Commit(int32_t sessionID, bool flush) {
  TKMRDatabaseLock guard(LockObject());
  const bool locks = MultiUser && TableLockManager;
  if (locks && !TableLockManager->LockModifiedTables(sessionID)) {
    RaiseKMR(20233, "Cannot commit changes. Locks of modified tables failed");
  }
  TKMRDatabaseData::Commit(sessionID, flush);
  // A journaled commit that wrote anything ends with a flush: a second one would find nothing to
  // make durable. One is made when this object wrote since its last flush (a commit without
  // changes after direct writes, or one without the journal).
  if (flush && DiskPageManager && DiskPageManager->File->HasUnflushedChanges()) {
    DiskPageManager->File->FlushFileBuffers();
  }
  if (locks) TableLockManager->ReleaseCommitLocks(sessionID);
}

void TKMRDiskDatabaseData::Rollback(int32_t sessionID) {
  TKMRDatabaseLock guard(LockObject());
  if (MultiUser && TableLockManager) TableLockManager->ReleaseCommitLocks(sessionID);
  TKMRDatabaseData::Rollback(sessionID);
}

void TKMRDiskDatabaseData::FlushBuffers() {
  if (DiskPageManager) DiskPageManager->File->FlushFileBuffers();
}

bool TKMRDiskDatabaseData::LockTables() {
  TKMRDatabaseLock guard(LockObject());
  if (!DiskPageManager) RaiseKMR(20129, "Pointer is nil");
  if (tablesLockCount_ == 0 &&
      !RetryUntilTrue(CatalogWaits().TablesLockTries, CatalogWaits().TablesLockSleepMs,
                      [this] { return DiskPageManager->LockTables(); })) {
    RaiseKMR(20210, "Database tables are locked");
  }
  ++tablesLockCount_;
  return true;
}

bool TKMRDiskDatabaseData::OnlyCatalogWriter() const {
  return DiskPageManager && !ReadOnly && !MultiUser && DiskPageManager->IsSoleWriter() &&
         (AllSlotsClaimed || DiskPageManager->Exclusive);
}

bool TKMRDiskDatabaseData::LockTablesToRead() {
  TKMRDatabaseLock guard(LockObject());
  if (tablesLockCount_ == 0 && OnlyCatalogWriter()) return false;
  return LockTables();
}

bool TKMRDiskDatabaseData::UnlockTables() {
  TKMRDatabaseLock guard(LockObject());
  if (tablesLockCount_ <= 0 || !DiskPageManager) RaiseKMR(20211, "Cannot unlock database tables");
  if (--tablesLockCount_ == 0 && !DiskPageManager->UnlockTables()) {
    RaiseKMR(20211, "Cannot unlock database tables");
  }
  return true;
}

void TKMRDiskDatabaseData::WithTableList(int32_t nilCode, bool change,
                                         const std::function<void(TKMRTableListFile&)>& op) {
  TKMRDatabaseLock guard(LockObject());
  if (!TableListFile) RaiseKMR(nilCode, "Pointer is nil");
  // Inside a scope that holds the catalog lock (a table's open), the list is read and changed
  // under that lock: it is neither taken nor given back again here.
  const bool outermost = tablesLockCount_ == 0;
  const bool locked = outermost && (change ? LockTables() : LockTablesToRead());
  const uint64_t changes = TableListFile->Changes;
  try {
    TableListFile->LoadEntries();
    op(*TableListFile);
    if (change) {
      TableListFile->SaveEntries();
      if (outermost) DiskPageManager->Commit(-2);
    }
  } catch (...) {
    // The change failed: give the catalog lock back without hiding the first error. Entries
    // read or written meanwhile still count.
    if (TableListFile->Changes != changes) AdvanceSchemaGeneration();
    if (locked && --tablesLockCount_ == 0 && DiskPageManager) DiskPageManager->UnlockTables();
    throw;
  }
  if (TableListFile->Changes != changes) AdvanceSchemaGeneration();
  if (locked) UnlockTables();
}

void TKMRDiskDatabaseData::AddTableEntry(int32_t tableID, const std::string& name, int32_t metadataStart,
                                         int32_t mostUpdatedStart, int32_t tableLocksStart) {
  WithTableList(20129, true, [&](TKMRTableListFile& list) {
    list.AddTable(tableID, name, metadataStart, mostUpdatedStart, tableLocksStart);
  });
}

TKMRTableListEntry TKMRDiskDatabaseData::FindTableEntry(const std::string& name) {
  TKMRTableListEntry entry;
  WithTableList(20129, false, [&](TKMRTableListFile& list) { entry = list.FindTable(name); });
  return entry;
}

void TKMRDiskDatabaseData::DeleteTableEntry(const std::string& name) {
  WithTableList(20130, true, [&](TKMRTableListFile& list) {
    const int32_t at = list.IndexOfTable(name);
    if (at >= 0) locksLayouts_.erase(list.Entries[static_cast<size_t>(at)].TableID);
    list.DeleteTable(name);
  });
}

const TKMRDirectFileLayout* TKMRDiskDatabaseData::KnownLocksLayout(int32_t tableID, int32_t locksStart) const {
  const auto it = locksLayouts_.find(tableID);
  return it != locksLayouts_.end() && it->second.StartPageNo == locksStart ? &it->second : nullptr;
}

void TKMRDiskDatabaseData::KeepLocksLayout(int32_t tableID, TKMRDirectFileLayout layout) {
  locksLayouts_[tableID] = std::move(layout);
}

void TKMRDiskDatabaseData::RenameTableEntry(const std::string& oldName, const std::string& newName) {
  WithTableList(20131, true, [&](TKMRTableListFile& list) { list.RenameTable(oldName, newName); });
}

void TKMRDiskDatabaseData::TruncateFreeTail() {
  if (DiskPageManager) DiskPageManager->TruncateFreeTail();
}

bool TKMRDiskDatabaseData::GetIgnorePageOwner() {
  return DiskPageManager && DiskPageManager->FreeSpaceManager && DiskPageManager->FreeSpaceManager->IgnorePageOwner;
}

void TKMRDiskDatabaseData::SetIgnorePageOwner(bool value) {
  if (DiskPageManager && DiskPageManager->FreeSpaceManager) DiskPageManager->FreeSpaceManager->IgnorePageOwner = value;
}
