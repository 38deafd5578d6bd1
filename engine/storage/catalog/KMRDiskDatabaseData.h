// TKMRDiskDatabaseData: the database object of one database file. It opens the file when the
// first engine session attaches and closes it when the last one leaves, creates new database
// files, hands out connection slots through the active sessions file, reaches the catalog (system
// directory and table list) for the disk tables, and brackets commit with the multi-user table
// locks.
//
// Identity: FileName is the file's canonical path (relative, ".." and symlinked names of one file
// give one identity); two objects of one file in one process behave as two processes.
//
// Catalog rules beyond the plain contract:
//  - the table list is reloaded from the file (as the system session, checked against the file)
//    inside the catalog lock before every lookup and change, so a process never writes back a list
//    older than the file; a change made without the caller's catalog lock is committed before the
//    lock goes, so no other process can read the list in between;
//  - the catalog lock (LockTables) nests within the object: the byte is taken by the outermost
//    holder only;
//  - the byte orders changes of the catalog against reads of it in other processes. While this
//    object is the file's only writer (single-user or exclusive, read-write, every connection slot
//    held), reads of the catalog (a lookup, a table's open) take no byte: nobody else changes the
//    list, and readers elsewhere need no order among themselves. Changes always take it;
//  - a table's locks file keeps the size and page chain it was created with until the table is
//    deleted, and table ids are never given twice: the layout the first open of a table read is
//    kept under its id and start page while the file is open, and later opens read nothing of it;
//  - a failed open or connect leaves the object closed, the file untouched and no handle open;
//  - a close always finishes; locks still listed are reported (20201) after it, never from a
//    destructor;
//  - a new database file is built complete under BuildingFileName, without journal or flush,
//    then flushed once and given its name without replacing anything (the folder flushed once):
//    a creation cut short leaves nothing under the name, or the whole file. A name that holds a
//    file already has it replaced in place, as before, through a journaled commit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/KMRSecurity.h"
#include "engine/storage/catalog/KMRActiveSessionsFile.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/catalog/KMRDatabaseTableLockManager.h"
#include "engine/storage/catalog/KMRInternalDirectFile.h"
#include "engine/storage/catalog/KMRSystemDirectory.h"
#include "engine/storage/catalog/KMRTableListFile.h"
#include "engine/storage/file/KMRDiskPageManager.h"

class TKMRDiskDatabaseData : public TKMRDatabaseData {
 public:
  // fileName: any name of the file (made canonical); the other values are the first session's.
  TKMRDiskDatabaseData(const std::string& fileName, const TKMRPassword& password, int32_t maxConnections = 500,
                       int32_t pageSize = 4096, int32_t extentSize = 8);
  ~TKMRDiskDatabaseData() override;

  std::unique_ptr<TKMRSystemDirectory> SystemDirectory;
  std::unique_ptr<TKMRActiveSessionsFile> SessionsFile;
  std::unique_ptr<TKMRTableListFile> TableListFile;
  TKMRPassword Password;
  int32_t MaxConnections;
  int32_t PageSize;
  int32_t ExtentSize;
  std::unique_ptr<TKMRDatabaseTableLockManager> TableLockManager;
  bool AllSlotsClaimed = false;
  std::unique_ptr<TKMRDiskPageManager> DiskPageManager;  // PageManager while the file is open

  // Makes the disk table object of a cursor (set by the disk table unit; a test may set a
  // stand-in). Without one, CreateTableData raises 10151.
  using TableFactory = std::function<TKMRTableData*(TKMRDiskDatabaseData&, TKMRCursor&)>;
  static TableFactory& DiskTableFactory();
  // Makes the page manager of the file when it is opened (unset: a TKMRDiskPageManager; a test
  // may set one that injects failures).
  using PageManagerFactory = std::function<std::unique_ptr<TKMRDiskPageManager>()>;
  static PageManagerFactory& DiskPageManagerFactory();

  void ConnectSession(TKMRBaseSession& session) override;
  void DisconnectSession(TKMRBaseSession& session) override;
  bool FreeIfNoSessions() override;
  void GetTableNames(std::vector<std::string>& list) override;
  // The names come from the table list.
  bool NamesAreTableObjects() const override { return false; }
  void CreateDatabase() override;
  // CreateDatabase for a file its creator flushes itself before anyone relies on it: under a new
  // name the file is built where it is named, without journal and without any flush (a creation
  // cut short leaves a partial file under the name, which a later creation replaces). A name
  // that holds something already is replaced as CreateDatabase does.
  void CreateUnflushedDatabase();
  TKMRTableData* CreateTableData(TKMRCursor& cursor) override;
  int32_t GetNextObjectID() override;
  // The first of count (> 0) new consecutive object ids, taken with one access to the file's
  // counter: what count calls of GetNextObjectID would give.
  int32_t TakeObjectIDs(int32_t count);
  void Commit(int32_t sessionID, bool flush) override;
  void Rollback(int32_t sessionID) override;
  void FlushBuffers() override;

  void OpenDatabaseFile(TKMRBaseSession& session, bool exclusive, bool& needsRepair);
  void CloseDatabaseFile();
  TKMRPassword* GetPassword() { return &Password; }
  bool IsEncrypted() const { return DiskPageManager && DiskPageManager->IsEncrypted(); }

  void AddTableEntry(int32_t tableID, const std::string& name, int32_t metadataStart, int32_t mostUpdatedStart,
                     int32_t tableLocksStart);
  TKMRTableListEntry FindTableEntry(const std::string& name);
  void DeleteTableEntry(const std::string& name);
  void RenameTableEntry(const std::string& oldName, const std::string& newName);
  bool LockTables();
  bool UnlockTables();
  // The catalog lock for a scope that only reads the catalog (a table's open): answers true when
  // it was taken (the caller gives it back with UnlockTables), false when this object is the
  // file's only writer and the read needs none. A change inside such a scope takes the lock itself.
  bool LockTablesToRead();
  // No other open of the file can change it: read-write, single-user or exclusive, with every
  // connection slot held by this object.
  bool OnlyCatalogWriter() const;
  // The locks-file layout an earlier open of the table (id, locks start page) found; nil when
  // none is kept. Under the database object's lock.
  const TKMRDirectFileLayout* KnownLocksLayout(int32_t tableID, int32_t locksStart) const;
  void KeepLocksLayout(int32_t tableID, TKMRDirectFileLayout layout);
  void TruncateFreeTail();
  bool GetIgnorePageOwner();
  void SetIgnorePageOwner(bool value);

 // The name a new database file is built under before it takes its own.
  static std::string BuildingFileName(const std::string& fileName);

 private:
  // Makes the file with an empty catalog and answers its page manager, still open (closed on a
  // failure); journaled: its commit goes through the journal and is flushed, else it writes in
  // place and flushes nothing.
  std::unique_ptr<TKMRDiskPageManager> BuildDatabaseFile(const std::string& fileName, bool journaled);
  // Frees the catalog objects and closes the file; answers whether locks were still listed.
  bool CloseQuietly() noexcept;
  // Runs an operation on the freshly reloaded table list inside the catalog lock; a change is
  // saved (and committed when the caller held no catalog lock).
  void WithTableList(int32_t nilCode, bool change, const std::function<void(TKMRTableListFile&)>& op);
  int32_t tablesLockCount_ = 0;
  // Table id -> its locks file as first opened (see the catalog rules above).
  std::unordered_map<int32_t, TKMRDirectFileLayout> locksLayouts_;
};
