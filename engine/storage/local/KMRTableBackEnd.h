// TKMRTableBackEnd: the table operations the local cursor needs that each back end (a disk table,
// an in-memory table of "MEMORY", a temporary table of "TEMP") carries out its own way: creating,
// opening, closing, emptying, renaming and deleting the table, index changes, the record changes,
// the BLOB slots on record buffers, statement commits and the multi-user locks. The shared table
// object carries everything else (navigation, counts, search).
//
// Every call expects the caller to hold the database object's lock. Back ends that have no
// multi-user locks grant every lock at once. OfTable never fails for the three back ends; another
// kind of table object raises kUnknownTableKindCode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/table/KMRDiskBlobManager.h"
#include "engine/values/definitions/KMRRecordLayout.h"

class TKMRBaseSession;
class TKMRConstraintDefs;
class TKMRCursor;
class TKMRFieldDefs;
class TKMRIndexDef;
class TKMRIndexDefs;
class TKMRLocalBLOBStream;
class TKMRTableData;

class TKMRTableBackEnd {
 public:
  virtual ~TKMRTableBackEnd() = default;

  // The back end of a table object (one shared instance per kind).
  static TKMRTableBackEnd& OfTable(TKMRTableData& table);

  virtual bool IsDisk() const { return false; }
  virtual bool IsTemporary() const { return false; }
  // Whether the table object holds the definitions of an open table (a disk table object may keep
  // its managers between opens; they do not count then).
  virtual bool HoldsOpenDefinitions(TKMRTableData& table) const;

  // Table level. DeleteTable frees the table object (it must not be used afterwards); it is
  // refused with 20017 while another cursor has the table open.
  virtual void CreateTable(TKMRTableData& table, TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs,
                           const TKMRIndexDefs& indexDefs, const TKMRConstraintDefs& constraintDefs) = 0;
  virtual void OpenTable(TKMRTableData& table, TKMRCursor& cursor) = 0;
  // Leaves the table; a disk table object is freed when its last cursor leaves (answers true then),
  // unless it keeps its managers for the next open.
  virtual bool CloseTable(TKMRTableData& table, TKMRCursor& cursor) = 0;
  virtual void DeleteTable(TKMRTableData& table, TKMRCursor& cursor) = 0;
  virtual void EmptyTable(TKMRTableData& table, TKMRCursor& cursor) = 0;
  // 10150 while any cursor has the table open.
  virtual void RenameTable(TKMRTableData& table, TKMRCursor& cursor, const std::string& newName) = 0;
  virtual void RenameField(TKMRTableData& table, const std::string& oldName, const std::string& newName);
  virtual int32_t AddIndex(TKMRTableData& table, TKMRCursor& cursor, TKMRIndexDef& indexDef) = 0;
  virtual void DeleteIndex(TKMRTableData& table, TKMRCursor& cursor, int32_t indexID) = 0;

  // Record changes on the cursor's record buffer and current record.
  virtual bool InsertRecord(TKMRTableData& table, TKMRCursor& cursor) = 0;
  virtual bool UpdateRecord(TKMRTableData& table, TKMRCursor& cursor) = 0;
  virtual bool DeleteRecord(TKMRTableData& table, TKMRCursor& cursor) = 0;
  // Every record at once (TKMRDiskTableData::DeleteAllRecords); -1, with nothing changed, for a
  // back end that deletes records one by one only.
  virtual int64_t DeleteAllRecords(TKMRTableData& table, TKMRCursor& cursor);

  // BLOB fields of record buffers (field numbers are physical).
  virtual std::unique_ptr<TKMRLocalBLOBStream> CreateBlobStream(TKMRTableData& table, TKMRCursor& cursor,
                                                                bool inserting, int32_t fieldNo, uint8_t mode) = 0;
  virtual void WriteBlobStream(TKMRTableData& table, TKMRCursor& cursor, int32_t fieldNo,
                               TKMRLocalBLOBStream& stream) = 0;
  // Lets go of what the buffer holds of the field's value that no stored record needs (an unposted
  // value, a cached copy of a stored one).
  virtual void FreeRecordBlob(TKMRTableData& table, uint8_t* buffer, int32_t fieldNo);
  // Every BLOB field of a buffer that is going away.
  void FreeRecordBlobs(TKMRTableData& table, uint8_t* buffer);
  // A cancelled edit or insert: every value the buffer changed goes, cached copies too.
  virtual void DiscardRecordBlobs(TKMRTableData& table, uint8_t* buffer);
  // The field's stored bytes (empty for NULL) and header.
  virtual std::vector<uint8_t> GetBlobData(TKMRTableData& table, TKMRCursor& cursor, uint8_t* buffer,
                                           int32_t fieldNo, TKMRBlobValueHeader& header) = 0;
  virtual void SetBlobData(TKMRTableData& table, uint8_t* buffer, int32_t fieldNo, const TKMRBlobValueHeader& header,
                           const uint8_t* data) = 0;

  // Statements outside a transaction: a disk table commits or drops the session's pages; the
  // other back ends settle every change as it happens.
  virtual void CommitIfNotInTransaction(TKMRTableData& table, int32_t sessionID, bool inTransaction);
  virtual void RollbackIfNotInTransaction(TKMRTableData& table, int32_t sessionID, bool inTransaction);
  // After a temporary index was found or made: a disk table commits (or, failed, rolls back) the
  // session's pages outside a transaction; MEMORY and TEMP settle their pages either way.
  virtual void SettleIndexPages(TKMRTableData& table, int32_t sessionID, bool inTransaction, bool succeeded);
  // Before an insert: a disk table brings its AUTOINC counters up to the file's.
  virtual void LoadMostUpdated(TKMRTableData& table, int32_t sessionID);
  int64_t GetLastAutoinc(TKMRTableData& table, TKMRBaseSession* session, int32_t fieldNo);

  // Multi-user locks of a disk table for the session (lock types of the table-lock manager).
  virtual bool LockTable(TKMRTableData& table, int32_t sessionID, uint8_t lockType, int32_t tries, int32_t sleepBase,
                         bool tolerateEditLocks);
  virtual bool UnlockTable(TKMRTableData& table, int32_t sessionID, uint8_t lockType, bool ignoreMissing);
  virtual bool LockRecord(TKMRTableData& table, int32_t sessionID, const TKMRRecordID& recordID, int32_t tries,
                          int32_t sleepMs);
  virtual bool UnlockRecord(TKMRTableData& table, int32_t sessionID, const TKMRRecordID& recordID);
  // Whether the session holds a table lock of that type on the table.
  virtual bool HoldsTableLock(TKMRTableData& table, int32_t sessionID, uint8_t lockType);
  // Whether the record is locked by another session; false where there are no such locks.
  virtual bool IsRecordLocked(TKMRTableData& table, int32_t sessionID, const TKMRRecordID& recordID);
};
