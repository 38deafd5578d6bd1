// TKMRDiskTableData: the table object of a table stored in a database file. Besides its record
// and BLOB pages and its indexes, it keeps three internal files whose start pages the table list
// holds: the metadata file (field, index and constraint definitions, then the roots of the
// record-page and BLOB-page indexes; ZLIB mode 1), the most-updated file (int32 N = field count,
// N int64 autoinc counters, int32 change counter, int32 record count; plain) and the table-locks
// file. Its temporary indexes live in a page store of their own in memory.
//
// Table side (KMRDiskTableData.cpp): create, open, close, metadata and most-updated data,
// commits and rollbacks. Record side (KMRDiskTableRecords.cpp): positions, inserts, updates
// and deletes with their BLOBs and keys.
//
// A failed record operation never leaves part of itself behind: outside a transaction and a
// statement the session is rolled back and the table's stored state reloaded (the counters of
// the most-updated data, stale temporary indexes rebuilt), the buffer gets its old BLOB
// references back and keeps its changed values, so a retry stores them again; inside one the
// session is marked failed, and its next commit through CommitIfNotInTransaction rolls back and
// raises kSessionFailedCode.
//
// Between opens: when the last cursor closes, the table's files, locks and kept-back counters go
// as they always did, but the managers (definitions, record and BLOB managers, the record layout)
// stay with the object while the database object lists it, unless the table has temporary
// indexes. The next first open takes them again only when the catalog entry and the metadata as
// stored read exactly as when they were loaded (another session's or process's restructure, a
// drop and create again, are seen there); a rollback while no cursor is open, a metadata write
// or a failure drops them. The most-updated data is read at every open as before. The objects of
// the closed files are kept aside too; an open takes them again only when they stand for the
// pages its catalog entry names.
//
// Multi-user (KMRDiskTableLocks.cpp): a cursor holds tlOpen (tlExclusive when it opens the table
// exclusively) from open to close; emptying, deleting and renaming hold tlExclusive; every read
// (record, locate, key search, record numbers, counts) holds tlRead, reloads the most-updated data
// (a counter another process changed is a new generation: position caches, bitmaps and temporary
// indexes made before it are stale) and makes the table the session's current table for the page
// cache; inserts, updates and deletes reload the most-updated data first, so the counters they
// store continue another process's. In single-user mode the lock calls answer true at once and
// none of this runs.
//
// Errors: 20128 / 20142 (no fields), 20164 "Invalid table header data", 20176 "Pointer is nil",
// 20208 / 20209 (table lock refused at open), 20214 to 20220 "Table is locked" (read lock refused;
// GetRecord answers grError instead), 20242 (exclusive open refused), 30040 "Not implemented yet" (constraint kind), 20135 to 20139
// "Nil pointer occured", kMostUpdatedDamagedCode (most-updated data that does not fit the table),
// 10512 (repair of a table of large records).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <type_traits>
#include <vector>

#include "engine/storage/catalog/KMRTableLockTypes.h"
#include "engine/storage/table/KMRDiskBlobManager.h"
#include "engine/storage/table/KMRDiskRecordManager.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/storage/table/KMRTableDefinitionsCache.h"

class TKMRConstraintDefs;
class TKMRBaseSession;
class TKMRCursor;
class TKMRLocalBLOBStream;
class TKMRDiskDatabaseData;
class TKMRFieldDefs;
class TKMRIndexDefs;
class TKMRInternalDBTransactedAccessFile;
class TKMRTableLocksFile;
class TKMRTemporaryIndexPages;
struct TKMRTableListEntry;

class TKMRDiskTableData : public TKMRTableData {
 public:
  explicit TKMRDiskTableData(TKMRDiskDatabaseData* database);
  ~TKMRDiskTableData() override;

  TKMRDiskDatabaseData* DiskDatabase;  // not owned
  int32_t TableID = -1;
  std::unique_ptr<TKMRTableLocksFile> LocksFile;
  std::unique_ptr<TKMRInternalDBTransactedAccessFile> MetadataFile;
  std::unique_ptr<TKMRInternalDBTransactedAccessFile> MostUpdatedFile;
  std::unique_ptr<TKMRDiskBlobManager> BlobManager;
  std::unique_ptr<TKMRTemporaryIndexPages> TemporaryPages;
  bool ExclusiveOpen = false;
  bool MemoryOnly = false;
  bool RepairOnOpen = false;
  int32_t LoadedChangeCounter = -1;
  std::vector<TKMRCursor*> Cursors;
  // Sessions whose grouped changes failed part way: their commit rolls back and raises.
  std::set<int32_t> FailedSessions;
  // The session whose counters SaveMostUpdatedAtCommit kept back (-1: none).
  int32_t CountersPendingSession = -1;

  TKMRDiskRecordManager& DiskRecords() const { return static_cast<TKMRDiskRecordManager&>(*RecordManager); }

  void CreateTable(TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs, const TKMRIndexDefs& indexDefs,
                   const TKMRConstraintDefs& constraintDefs);
  // For a table of a file that nobody sees until it takes its name (a compaction's copy), on an
  // object no cursor opens: CreateCopyTarget makes the table as CreateTable does but commits
  // nothing and keeps the managers, so that the records and indexes that follow go in under the
  // system session too (AddCopyTargetIndex builds an index over the records there, without a
  // commit or a metadata write of its own); EndCopyTarget writes the definitions once and drops
  // the managers. The system session's one commit (or rollback) is the caller's.
  void CreateCopyTarget(TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs, const TKMRIndexDefs& indexDefs,
                        const TKMRConstraintDefs& constraintDefs);
  // order, when given, is the records' order in the index as BuildOrder says it.
  void AddCopyTargetIndex(TKMRIndexDef& indexDef, const std::vector<int32_t>* order);
  void EndCopyTarget();
  void OpenTable(TKMRCursor& cursor);
  void CloseTable(TKMRCursor& cursor);
  // No cursor has the table open, and the managers of the last open are kept for the next one.
  bool KeepsManagers() const { return Cursors.empty() && keptMetadata_ != nullptr; }
  bool IdleBetweenOpens() const override { return Cursors.empty(); }
  // Every record, BLOB and key goes; autoinc counters start again; the change counter rises.
  void EmptyTable(TKMRCursor& cursor);
  // The table's pages, files and catalog entry go (system session, committed).
  void DeleteTable(TKMRCursor& cursor);
  void RenameTable(const std::string& newName);
  // The same, holding the table exclusively for the cursor's session (20208 when refused); a cursor
  // that has not opened the table opens it exclusively for the rename and closes it again.
  void RenameTable(const std::string& newName, TKMRCursor& cursor);
  // The field's name changes in the definitions, the index columns and the constraints on it
  // (names compared as field names are).
  void RenameField(const std::string& oldName, const std::string& newName);
  // A new index over the records, with the constraint it implies; its object id.
  int32_t AddIndex(TKMRCursor& cursor, TKMRIndexDef& indexDef);
  void DeleteIndex(TKMRCursor& cursor, int32_t indexID);
  void SaveMetadata(int32_t sessionID);
  void LoadMetadata(int32_t sessionID);
  // Writes the counters and autoinc state now (for sessionID's commit).
  void SaveMostUpdated(int32_t sessionID);
  // The same after a record change: a user session of a single-user database keeps them back
  // until its commit (PrepareCommit), its rollback (the committed ones are reloaded) or the
  // table's close; the file's pages then hold exactly the committed counters until the commit.
  // Any other session writes them at once.
  void SaveMostUpdatedAtCommit(int32_t sessionID);
  void PrepareCommit(int32_t sessionID) override;
  void LoadMostUpdated(int32_t sessionID);
  // LoadMostUpdated and the record count check; either failing rebuilds the record-page index
  // and saves both files.
  void LoadMostUpdatedOrRepair(int32_t sessionID);
  void CommitIfNotInTransaction(int32_t sessionID, bool inTransaction);
  void RollbackIfNotInTransaction(int32_t sessionID, bool inTransaction);
  void RollbackTable(int32_t sessionID) override;

  // ---- Locks between sessions and processes. Single-user: true at once (IsRecordLocked false).
  bool IsMultiUser() const;
  // A table lock of the session through the database's lock manager; held tlRead and tlWrite
  // locks are counted for the page cache.
  bool LockTable(int32_t sessionID, TKMRTableLockType type, int32_t tries, int32_t sleepBase, bool tolerateEditLocks);
  bool UnlockTable(int32_t sessionID, TKMRTableLockType type, bool ignoreMissing);
  bool LockRecord(int32_t sessionID, const TKMRRecordID& recordID, int32_t tries, int32_t sleepMs);
  bool UnlockRecord(int32_t sessionID, const TKMRRecordID& recordID);
  // Whether another session holds the record's lock.
  bool IsRecordLocked(int32_t sessionID, const TKMRRecordID& recordID);

  // ---- Reads: in multi-user mode each holds tlRead for its length (refused: the code given).
  uint8_t GetRecord(TKMRCursor& cursor, uint8_t mode) override;
  bool LocateRecord(TKMRCursor& cursor, TKMRExpression* condition) override;
  bool GotoKey(TKMRCursor& cursor, uint8_t searchOperator) override;
  bool SeekFrom(TKMRCursor& cursor, uint8_t searchOperator, TKMRIndexRunSeek& seek) override;
  void SetRecNo(TKMRCursor& cursor, int64_t recNo) override;
  int64_t GetRecNo(TKMRCursor& cursor) override;
  int64_t GetTableRecordCount(TKMRCursor& cursor) override;
  // Releases the cached BLOB values of a record buffer that were not changed.
  void FreeRecordBlobs(void* recordBuffer) override;
  // Drops every cached BLOB value of a record buffer, changed ones too (an edit cancelled).
  void DiscardRecordBlobs(void* recordBuffer);
  // A stream over BLOB field fieldNo of the cursor's record (open mode 0: a new empty value).
  std::unique_ptr<TKMRLocalBLOBStream> CreateBlobStream(TKMRCursor& cursor, int32_t fieldNo, uint8_t openMode);
  // The last value the autoinc field fieldNo handed out.
  int64_t GetLastAutoinc(TKMRBaseSession* session, int32_t fieldNo);

  // Record side.
  int64_t GetRecordPositionLimit(int32_t sessionID) override;
  int64_t RecordIDToPosition(const TKMRRecordID& recordID) const override;
  TKMRRecordID PositionToRecordID(int64_t position) const override;
  void SetRecNoInTableOrder(TKMRCursor& cursor, int64_t recNo) override;
  int64_t GetRecNoInTableOrder(TKMRCursor& cursor) override;
  bool InsertRecord(TKMRCursor& cursor);
  bool UpdateRecord(TKMRCursor& cursor);
  // Leaves the cursor on the next record in its order, else the prior one, else before the first.
  bool DeleteRecord(TKMRCursor& cursor);
  // Deletes every record at once, as deleting each in turn would: their BLOB values, index keys
  // and pages go, the AUTOINC counters stay. No record is read unless the table has BLOB fields;
  // the change is the cursor's (kept or undone with its statement or transaction, as a single
  // delete is). The cursor stands before the first record. The number of records deleted.
  int64_t DeleteAllRecords(TKMRCursor& cursor);

 private:
  void MakeManagers();
  // A multi-user read: op under tlRead with fresh most-updated data (pushTable: the table is the
  // session's current table meanwhile, stale temporary indexes rebuilt first). Refused: refused()
  // answers. Single-user: op alone.
  template <typename Op, typename Refused>
  auto MultiUserRead(TKMRCursor& cursor, bool pushTable, Op op, Refused refused) -> decltype(op());
  // The two ends of it: BeginRead answers false when tlRead is refused (and holds nothing then);
  // AbandonRead is EndRead while another error is on its way, which it lets pass.
  bool BeginRead(int32_t sessionID, bool pushTable);
  void EndRead(int32_t sessionID, bool pushTable);
  void AbandonRead(int32_t sessionID, bool pushTable) noexcept;
  static int32_t SessionIDOf(const TKMRCursor& cursor);
  // Multi-user changes: the stored counters reloaded, stale temporary indexes rebuilt.
  void PrepareChange(int32_t sessionID);
  // Holds the table exclusively for the cursor's session while a catalog change runs (20208).
  void LockExclusive(TKMRCursor& cursor);
  void UnlockExclusive(TKMRCursor& cursor);
  void FreeManagers();
  // The table's locks, metadata and most-updated files let go (the managers stay); the objects
  // are kept aside for the next open (TakeSpareFiles).
  void ReleaseFiles();
  // The files for the catalog entry: the objects the last open let go when they stand for the
  // same pages (one made again would be the same), else new ones (the locks file opened with
  // the known layout, or read and its layout kept). The spare objects go in either case.
  void TakeSpareFiles(const TKMRTableListEntry& entry);
  // The managers, kept or not, and the files let go: nothing loaded is trusted any longer.
  void DropManagersAndFiles();
  // The first open's files and managers (the kept managers when they still hold).
  void OpenFirst(TKMRCursor& cursor);
  // Whether the kept managers were loaded from this catalog entry and the metadata stored now.
  bool KeptManagersHold(const TKMRTableListEntry& entry, int32_t sessionID);
  // The metadata as stored now (read through MetadataFile, not decoded).
  void ReadStoredMetadata(int32_t sessionID, std::vector<uint8_t>& stored, uint8_t& algorithm, int32_t& originalSize);
  // Whether the managers may stay with the object once the last cursor has closed.
  bool ManagersKeepable() const;
  // CreateTable's work up to its commit, under the system session, the definitions written only
  // with saveMetadata; on failure the managers and files are dropped (the system session's pages
  // are the caller's to roll back).
  void MakeTable(TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs, const TKMRIndexDefs& indexDefs,
                 const TKMRConstraintDefs& constraintDefs, bool saveMetadata);
  // The operation; on failure the session is rolled back (or marked failed) and the error
  // passes on.
  template <typename Op>
  bool Guarded(TKMRCursor& cursor, Op op);
  // Guarded, with the buffer's BLOB values posted by op: old references back after a failure,
  // entries released after success.
  template <typename Op>
  bool PostWithBlobs(TKMRCursor& cursor, uint8_t* buffer, Op op);
  void Finish(TKMRCursor& cursor);
  // The record after the cursor's in its order (else the one before); the cursor unchanged.
  bool FindNeighbour(TKMRCursor& cursor, TKMRRecordID& neighbour);
  // The stored record into buffer; false when there is none.
  bool ReadStored(int32_t sessionID, const TKMRRecordID& recordID, uint8_t* buffer);
  void ReleaseRecordBlobs(void* recordBuffer, bool force);

  // The metadata as stored when the managers were loaded from it (nil: the managers are not
  // trusted beyond the cursors that have the table open: none made yet, metadata written since).
  std::shared_ptr<const TKMRTableDefinitionsCache::Entry> keptMetadata_;
  // The metadata the definitions were last loaded from (nil: none yet, or written since): a load
  // of other bytes advances the database's schema generation.
  std::shared_ptr<const TKMRTableDefinitionsCache::Entry> loadedMetadata_;
  // The catalog entry the managers were loaded for.
  int32_t keptMetadataStart_ = -1;
  int32_t keptMostUpdatedStart_ = -1;
  int32_t keptLocksStart_ = -1;
  // The stored metadata read to check the kept managers (kept for its room).
  std::vector<uint8_t> storedScratch_;
  // The metadata last found stored at heldMetadataStart_ as heldSession_ reads it, and the pages'
  // content generation then (nil: none found). Trusted only while the page manager is the only
  // writer and its generation has not moved: no stored byte can have changed.
  std::shared_ptr<const TKMRTableDefinitionsCache::Entry> heldMetadata_;
  int32_t heldMetadataStart_ = -1;
  int32_t heldSession_ = -1;
  uint64_t heldAtGeneration_ = 0;
  // The most-updated data read at every open (kept for its room).
  std::vector<uint8_t> mostUpdatedScratch_;
  // The files the last open let go, never read until an open takes them again (TakeSpareFiles).
  std::unique_ptr<TKMRTableLocksFile> spareLocksFile_;
  std::unique_ptr<TKMRInternalDBTransactedAccessFile> spareMetadataFile_;
  std::unique_ptr<TKMRInternalDBTransactedAccessFile> spareMostUpdatedFile_;
};

template <typename Op, typename Refused>
auto TKMRDiskTableData::MultiUserRead(TKMRCursor& cursor, bool pushTable, Op op, Refused refused) -> decltype(op()) {
  if (!IsMultiUser()) return op();
  const int32_t sessionID = SessionIDOf(cursor);
  if (!BeginRead(sessionID, pushTable)) return refused();
  if constexpr (std::is_void_v<decltype(op())>) {
    try {
      op();
    } catch (...) {
      AbandonRead(sessionID, pushTable);
      throw;
    }
    EndRead(sessionID, pushTable);
  } else {
    decltype(op()) result{};
    try {
      result = op();
    } catch (...) {
      AbandonRead(sessionID, pushTable);
      throw;
    }
    EndRead(sessionID, pushTable);
    return result;
  }
}
