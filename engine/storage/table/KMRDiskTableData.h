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
// Multi-user table and record locks are not taken here yet: the table works single-user.
//
// Errors: 20128 / 20142 (no fields), 20164 "Invalid table header data", 20176 "Pointer is nil",
// 20242 (exclusive open refused), 30040 "Not implemented yet" (constraint kind), 20135 to 20139
// "Nil pointer occured", kMostUpdatedDamagedCode (most-updated data that does not fit the table),
// 10512 (repair of a table of large records).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "engine/storage/table/KMRDiskBlobManager.h"
#include "engine/storage/table/KMRDiskRecordManager.h"
#include "engine/storage/table/KMRTableData.h"

class TKMRConstraintDefs;
class TKMRCursor;
class TKMRDiskDatabaseData;
class TKMRFieldDefs;
class TKMRIndexDefs;
class TKMRInternalDBTransactedAccessFile;
class TKMRTableLocksFile;
class TKMRTemporaryIndexPages;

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

  TKMRDiskRecordManager& DiskRecords() const { return static_cast<TKMRDiskRecordManager&>(*RecordManager); }

  void CreateTable(TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs, const TKMRIndexDefs& indexDefs,
                   const TKMRConstraintDefs& constraintDefs);
  void OpenTable(TKMRCursor& cursor);
  void CloseTable(TKMRCursor& cursor);
  // Every record, BLOB and key goes; autoinc counters start again; the change counter rises.
  void EmptyTable(TKMRCursor& cursor);
  // The table's pages, files and catalog entry go (system session, committed).
  void DeleteTable(TKMRCursor& cursor);
  void RenameTable(const std::string& newName);
  // The field's name changes in the definitions, the index columns and the constraints on it
  // (names compared as field names are).
  void RenameField(const std::string& oldName, const std::string& newName);
  // A new index over the records, with the constraint it implies; its object id.
  int32_t AddIndex(TKMRCursor& cursor, TKMRIndexDef& indexDef);
  void DeleteIndex(TKMRCursor& cursor, int32_t indexID);
  void SaveMetadata(int32_t sessionID);
  void LoadMetadata(int32_t sessionID);
  void SaveMostUpdated(int32_t sessionID);
  void LoadMostUpdated(int32_t sessionID);
  // LoadMostUpdated and the record count check; either failing rebuilds the record-page index
  // and saves both files.
  void LoadMostUpdatedOrRepair(int32_t sessionID);
  void CommitIfNotInTransaction(int32_t sessionID, bool inTransaction);
  void RollbackIfNotInTransaction(int32_t sessionID, bool inTransaction);
  void RollbackTable(int32_t sessionID) override;

  // Record side.
  int64_t GetRecordPositionLimit(int32_t sessionID);
  int64_t RecordIDToPosition(const TKMRRecordID& recordID) const override;
  TKMRRecordID PositionToRecordID(int64_t position) const override;
  void SetRecNoInTableOrder(TKMRCursor& cursor, int64_t recNo) override;
  int64_t GetRecNoInTableOrder(TKMRCursor& cursor) override;
  bool InsertRecord(TKMRCursor& cursor);
  bool UpdateRecord(TKMRCursor& cursor);
  bool DeleteRecord(TKMRCursor& cursor);

 private:
  void MakeManagers();
  void FreeManagers();
  // The operation; on failure the session is rolled back (or marked failed) and the error
  // passes on.
  template <typename Op>
  bool Guarded(TKMRCursor& cursor, Op op);
  // Guarded, with the buffer's BLOB values posted by op: old references back after a failure,
  // entries released after success.
  template <typename Op>
  bool PostWithBlobs(TKMRCursor& cursor, uint8_t* buffer, Op op);
  void Finish(TKMRCursor& cursor);
  // The stored record into buffer; false when there is none.
  bool ReadStored(int32_t sessionID, const TKMRRecordID& recordID, uint8_t* buffer);
};
