// TKMRLocalCursor: the engine cursor of this process's storage engine, the one implementation of
// TKMRCursor. It binds to the shared table object of its table in the database object of its
// session, whichever back end that is (a disk table, an in-memory table of "MEMORY", a temporary
// table of "TEMP"), keeps its own copies of the table's definitions and a record bitmap, and turns
// each cursor operation into calls of the table object inside the database object's lock.
//
// Lifecycle: the caller sets Session, TableName and the open flags, then OpenTable (or
// AttachTableData), InitFieldDefs, record work, CloseTable (also run by the destructor). The
// table-level operations (CreateTable, DeleteTable, EmptyTable, RenameTable) close the cursor
// first and leave it closed (CreateTableTaking leaves it open on a new table of "MEMORY" or
// "TEMP"); a closed cursor is not opened again.
//
// Record changes (KMRLocalCursorChanges.cpp) report through LastResult (see TKMRCursor). In a
// multi-user session on a disk table they take the file-level table and record locks and wait
// for them with the settings of CursorWaits(); the cursor tracks every lock it holds and releases
// exactly those, once, so a retried Post or a refused Delete never releases a lock it does not
// hold.
//
// BLOB streams (KMRLocalCursorBlobs.cpp) are owned by the cursor while they are in OpenBlobs.
//
// Errors: those of the table operations it calls, and the codes of the cursor's own checks
// (10027, 10028, 10073, 10151, 20132 to 20134, 20151, 30451, 30452, 10260, 10261, 20221,
// 20222, 20021, 20022, 10501, 10502, 10110, 10113 to 10121), kCursorNotConnectedCode when the
// session has no database object, kUnknownTableKindCode for a table object of no known back end.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/storage/table/KMRIndexRunSeek.h"
#include "engine/values/cursor/KMRCursor.h"

class TKMRDatabaseData;
class TKMRLocalBLOBStream;
class TKMRTableBackEnd;
class TKMRTableData;

class TKMRLocalCursor : public TKMRCursor {
 public:
  TKMRLocalCursor() = default;
  // Closes the table; never throws.
  ~TKMRLocalCursor() override;

  // The bound table object (not owned) and the session's database object (not owned).
  TKMRTableData* TableData = nullptr;
  TKMRDatabaseData* DatabaseData = nullptr;

  void CreateTable(TKMRFieldDefs& fieldDefs, TKMRIndexDefs& indexDefs, TKMRConstraintDefs& constraintDefs) override;
  // As CreateTable, the field definitions taken over rather than copied by a table of "TEMP",
  // which keeps the list itself: its names must differ (nothing checks them again) and the caller
  // lets it go. Unlike the other table-level operations it leaves the cursor open on a new table
  // of "MEMORY" or "TEMP" (closed on a disk table, as CreateTable does).
  void CreateTableTaking(std::shared_ptr<TKMRFieldDefs> fieldDefs, TKMRIndexDefs& indexDefs,
                         TKMRConstraintDefs& constraintDefs);
  void DeleteTable() override;
  void EmptyTable() override;
  void RenameTable(const std::string& newName) override;
  void InitFieldDefs() override;
  // The definitions are not used: a missing table is never made here.
  void OpenTable(TKMRFieldDefs* fieldDefs, TKMRIndexDefs* indexDefs, TKMRConstraintDefs* constraintDefs) override;
  void CloseTable() override;
  void LockTableData() override;
  void UnlockTableData() override;
  // tolerateEditLocks is the third argument (named wait in the base).
  bool LockTable(uint8_t lockType, int32_t tries, bool tolerateEditLocks, int32_t sleepBase) override;
  bool UnlockTable(uint8_t lockType, bool ignoreMissing) override;
  void RenameField(const std::string& oldName, const std::string& newName) override;
  TKMRIndexDefs* GetIndexDefs() override;
  void AddIndex(TKMRIndexDef& indexDef) override;
  void DeleteIndex(const std::string& indexName) override;
  void DeleteAllIndexes() override;
  // descFields: a direction per field ("ASC" / "DESC"); caseInsFields: a case option per field
  // ("CASE" / "NO_CASE"); created is not reported (the base passes it by value).
  void AddTemporaryIndex(const TStringList& fieldNames, const TStringList& descFields, bool created,
                         std::string& indexName, const TStringList& caseInsFields) override;
  bool FindTemporaryIndex(const TStringList& fieldNames, const TStringList& descFields,
                          const TStringList& caseInsFields) override;
  void CopyFieldValue(int32_t fieldNo, bool physical, TKMRCursor& dest, int32_t destFieldNo) override;
  void InitRecord(void* buffer, bool applyDefaults) override;
  void FreeRecordBuffer(void*& buffer) override;
  int64_t GetRecordCount() override;
  TKMRGetRecordResult GetRecord(TKMRGetRecordMode mode) override;
  void SetRecNo(int64_t recNo) override;
  int64_t GetRecNo() override;
  int32_t CompareBookmarks(const TKMRRecordID& a, const TKMRRecordID& b) override;
  void First() override;
  void Last() override;
  void PrepareInsert() override {}
  void Edit() override;
  void Cancel(bool inserting) override;
  void Post(bool inserting) override;
  // A temporary table's: the post without the database object's lock (no other thread reaches
  // the table, and its records, pages and counts are its own).
  void PostToPrivateTable() override;
  void Delete() override;
  // Deletes every record of the open table at once (TKMRDiskTableData::DeleteAllRecords), for a
  // statement that deletes them all on a file no other user shares: no record lock of another
  // user can stand in its way there. -1, with nothing changed, where the records must go one by
  // one (multi-user mode, a table of memory or of the temporary database). The number of records
  // deleted.
  int64_t DeleteAllRecords();
  bool IsRecordLocked() override;
  void SetDistinct(const TStringList& fieldNames, const TStringList& descFields,
                   const TStringList& caseInsFields) override;
  void SetFilter(const std::string& text, bool caseInsensitive, bool partialKey) override;
  void CancelFilter() override;
  bool Locate(const std::string& fieldNames, const rtl::OleVariant& keyValues, bool caseInsensitive,
              bool partialKey) override;
  bool SeekKey(uint8_t searchKind) override;
  bool LocateValue(const std::string& fieldName, TKMRExprOperator op, const TKMRVariant& value) override;
  TKMRStream* OpenBlob(bool inserting, bool editing, bool browsing, uint8_t streamMode, int32_t fieldNo) override;
  void CloseBlob(int32_t fieldNo) override;
  TKMRStream* OpenPhysicalBlob(bool browsing, uint8_t streamMode, int32_t fieldNo) override;
  void ClosePhysicalBlob(int32_t fieldNo) override;
  // onlyUnmodified: only the writable streams (modes 0 and 2).
  void FreeBlobs(bool onlyUnmodified) override;
  int64_t GetLastAutoIncValue(int32_t fieldNo) override;
  void BeginStatement() override;
  void CommitStatement() override;
  void RollbackStatement() override;
  bool CheckConstraints(bool inserting) override;

  // Binds a table object that exists already (the index build reads a table through it).
  void AttachTableData(TKMRTableData* table);

  // The bound table's back end; 10260 without a table.
  TKMRTableBackEnd& BackEnd() const;
  int32_t SessionIDOf() const;
  bool SessionInTransaction() const;
  bool SessionMultiUser() const;

 private:
  // CreateTable's frame: the old table of the name deleted, the table object made, `make` run
  // on it, the object let go again when `make` fails; keepOpen: the cursor stays open on a new
  // table that is not a disk one.
  void CreateTableBy(const std::function<void(TKMRTableData&, TKMRTableBackEnd&)>& make, bool keepOpen = false);
  // DeleteTable's last step, under the database object's lock, the cursor closed: the session's
  // values of the table's fields, then the table itself.
  void DeleteTableObject(TKMRTableData& table);
  // The session's database object (kCursorNotConnectedCode when there is none).
  TKMRDatabaseData& TakeDatabaseData();
  // For the table-level operations: missingCode when the database has no table of TableName,
  // nilCode when it gives no table object.
  static void CheckTableExists(TKMRDatabaseData& database, const std::string& name, int32_t missingCode);
  TKMRTableData& TableObject(TKMRDatabaseData& database, int32_t nilCode);
  // CloseTable's part that lets the bound table go (streams, held locks, the buffers' values, the
  // table's cursor list), the first failure raised once all of it is done; the definition lists
  // stay. Nothing without a table.
  void LeaveTable();
  // Binds table (under the lock): cursor list, flags, definitions, Opened; the record bitmap is
  // dropped (the table makes one when it needs it). The field lists and layout come from the
  // table's cursor layout when it serves the table's field list, else they are loaded and kept
  // there for the next cursor. backEnd is the table's (TKMRTableBackEnd::OfTable).
  void Bind(TKMRTableData* table, TKMRTableBackEnd& backEnd);
  void ReloadDefinitions();
  // The table's field definitions, the record layout they give and the visible fields.
  void LoadFieldDefinitions();
  // Physical names for visible names that are aliases.
  TStringList PhysicalNames(const TStringList& fieldNames) const;
  bool LocateWith(std::unique_ptr<TKMRExpression> condition);
  // OpenBlob's locks and browse re-read around open, which opens the stream.
  TKMRStream* OpenBlobLocked(bool inserting, bool editing, bool browsing,
                             const std::function<TKMRLocalBLOBStream*()>& open);
  // The stream of visible field fieldNo / of physical field physical, opened under those locks.
  TKMRLocalBLOBStream* OpenBlobStream(bool inserting, int32_t fieldNo, uint8_t mode);
  TKMRLocalBLOBStream* OpenPhysicalStream(bool inserting, int32_t physical, uint8_t mode);
  // 10115 for a second writable stream of a field (named by fieldNo and name in the message).
  void RefuseSecondWriter(int32_t physical, uint8_t mode, int32_t fieldNo, const std::string& name);
  TKMRLocalBLOBStream* AddStream(bool inserting, int32_t physical, uint8_t mode);
  void CloseStream(TKMRLocalBLOBStream* stream);
  // Closes every stream of physical field physical.
  void CloseStreamsOf(int32_t physical);

  // ---- Record changes (KMRLocalCursorChanges.cpp).
  int32_t PostBody(bool inserting);
  // The store of an insert once the record is complete: the record buffer appended, its id kept
  // in the buffer. -1 when the table refuses it.
  int32_t InsertBody(TKMRTableBackEnd& backEnd);
  int32_t DeleteBody();
  // Reads the current record again into readBack_, leaving the record buffer as it is: the
  // stored record's buffer, or nil when it was not read (gone).
  const uint8_t* ReadCurrentAgain();
  // Whether CurrentRecordID names a live record.
  bool CurrentRecordExists();
  // A filtered step whose current record was deleted elsewhere: the neighbour in the cursor's
  // order found from the buffer's key; it is the answer when it passes the filter, else grError
  // and the filtered step goes on from it.
  TKMRGetRecordResult StepFromGoneRecord(TKMRGetRecordMode mode);
  // The current record id into the record buffer behind the data (after every read), so that
  // the buffer names its record for Edit, Post and Delete.
  void StampRecordID();
  // Single attempts at the change lock, leaving the database lock while sleeping between them.
  bool TakeChangeLock(int32_t tries, int32_t sleepMs, uint8_t lockType);
  // Lets go of the edit's record and table locks this cursor holds (nothing when none).
  void ReleaseHeldLocks();

  // The bound table's back end, found once when the table is bound.
  TKMRTableBackEnd* backEnd_ = nullptr;
  // The record read again by Edit, Post and Delete (and the existence check), kept between
  // calls so that a change allocates nothing.
  std::vector<uint8_t> readBack_;
  // Where the last key search ended, for the next one of a walk up the index (SeekKey); made by
  // the first key search (most cursors make none).
  std::unique_ptr<TKMRIndexRunSeek> runSeek_;
  // The table's generation at the last record read into the buffer (none: the largest value).
  uint64_t readGeneration_ = UINT64_MAX;
  // The table has no BLOB field: a record read into the buffer holds nothing to let go, and a
  // step its record run serves takes no lock (GetRecord).
  bool noBlobs_ = false;
  // Locks this cursor holds on its disk table (multi-user sessions only).
  uint8_t editLockType_ = 0;  // the table lock of an open edit, 0 none
  bool recordLocked_ = false;
  TKMRRecordID lockedRecordID_{};
};
