// The storage engine's table object: one per table of a database object while the table is in
// use, shared by every cursor of that table in the process. It owns the table's managers (field,
// index, constraint and record) and carries what every back end (disk, temporary, in-memory)
// shares; the back ends derive from it.
//
// This declaration holds what the database object and the catalog need so far; the managers and
// the table operations join it with the units that define them.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/table/KMRConstraintManager.h"
#include "engine/storage/table/KMRCursorFieldLayout.h"
#include "engine/storage/table/KMRFieldManager.h"
#include "engine/storage/table/KMRIndexManager.h"
#include "engine/storage/table/KMRRecordManager.h"

class TKMRCursor;
class TKMRExpression;
class TKMRKeyPath;
class TKMRRecordBitmap;
class TKMRScanSearchCondition;
struct TKMRIndexRunSeek;

class TKMRDatabaseData;
class TKMRPageManager;

class TKMRTableData {
 public:
  // database: the owning database object (not owned).
  explicit TKMRTableData(TKMRDatabaseData* database) : DatabaseData(database) {}
  // Leaves the owning database object's Tables.
  virtual ~TKMRTableData();
  TKMRTableData(const TKMRTableData&) = delete;
  TKMRTableData& operator=(const TKMRTableData&) = delete;

  // Drops what session sessionID changed in this table since its last commit.
  virtual void RollbackTable(int32_t sessionID) = 0;
  // Called by the database object just before it commits session sessionID's pages: the table
  // writes what it kept back for the commit (nothing by default).
  virtual void PrepareCommit(int32_t /*sessionID*/) {}
  // Whether the object stays listed with no cursor on its table, so that the database object may
  // free it (a disk table object keeps its managers between opens; see TKMRDiskTableData).
  virtual bool IdleBetweenOpens() const { return false; }

  TKMRDatabaseData* DatabaseData = nullptr;  // owner, not owned
  TKMRPageManager* PageManager = nullptr;    // pages of the table's database (not owned)
  std::string TableName;
  // The table's field definitions and record layouts, and its record store (owned).
  std::unique_ptr<TKMRBaseFieldManager> FieldManager;
  std::unique_ptr<TKMRBaseRecordManager> RecordManager;
  std::unique_ptr<TKMRBaseIndexManager> IndexManager;
  std::unique_ptr<TKMRBaseConstraintManager> ConstraintManager;
  // The field lists and record layout the cursors binding to the table load, made by the first
  // of them and taken by the others while the field list stays the same (under the database
  // object's lock).
  TKMRCursorFieldLayout CursorLayout;

  // Record counts and numbers as a cursor sees them: in its index's order or table order, through
  // its record bitmap when it is filtered (rebuilt first when stale).
  int64_t GetRecordCount(TKMRCursor& cursor);
  // Moves to the record of that 1-based number: below 1 to the first, beyond the count to the
  // last; nothing for a cursor that sees no record.
  virtual void SetRecNo(TKMRCursor& cursor, int64_t recNo);
  // -1 before the first or after the last record, or when the current record is gone.
  virtual int64_t GetRecNo(TKMRCursor& cursor);
  // The cursor's current (grmCurrent), next or prior record into its buffer: grEOF at once for an
  // empty table; a distinct cursor moving from a record first reads that record into its
  // PreviousKeyBuffer (grError when it is gone), freed again on every exit. A TKMRGetRecordResult.
  virtual uint8_t GetRecord(TKMRCursor& cursor, uint8_t mode);
  // Drops the BLOB values cached for a record buffer (back ends without a cache: nothing).
  virtual void FreeRecordBlobs(void* recordBuffer);
  // Moves (or reads, grmCurrent) along info.IndexID or in table order.
  void NavigateRecord(int32_t sessionID, TKMRGetRecordInfo& info, TKMRIndexPositionCache* cache, int64_t stamp);
  // Table order, for the back ends.
  virtual int64_t GetTableRecordCount(TKMRCursor& cursor);
  virtual void SetRecNoInTableOrder(TKMRCursor& cursor, int64_t recNo);
  virtual int64_t GetRecNoInTableOrder(TKMRCursor& cursor);

  // Whether the key of recordBuffer is taken in the unique index indexID by another record (an
  // update keeping its key is no duplicate); false for a table without records.
  bool IsDuplicateKey(int32_t sessionID, int32_t indexID, const uint8_t* recordBuffer, const uint8_t* oldRecordBuffer,
                      bool isInsert, const TKMRRecordID& recordID);

  // Record positions of record bitmaps in table order: a position per record id, dense enough
  // for a bit array; the base numbers slots of RecordsPerPage per page.
  virtual int64_t RecordIDToPosition(const TKMRRecordID& recordID) const;
  virtual TKMRRecordID PositionToRecordID(int64_t position) const;
  // Positions in an index's order: key-path numbers with the index's keys per page as base.
  int64_t KeyPathToPosition(int32_t indexID, const TKMRKeyPath& path) const;
  // The number of entries a page of the index holds: the base of its key-path numbers.
  int32_t KeyPathBase(int32_t indexID) const;
  void PositionToKeyPath(int32_t indexID, int64_t position, TKMRKeyPath& path) const;
  // Slots per page in record positions (disk tables: the record pages' slots; 1 elsewhere).
  int32_t PositionsPerPage = 1;
  // Record positions a table-order bitmap must cover (all below it); 0 when the back end does
  // not tell, and the bitmap grows as positions come.
  virtual int64_t GetRecordPositionLimit(int32_t sessionID);

  // ---- Filtered navigation and the record search (KMRTableSearch.cpp).

  // Whether the cursor's record buffer lies in its range / passes its range, filter and master
  // expressions and filter callback.
  bool IsInRange(TKMRCursor& cursor);
  bool MatchesFilter(TKMRCursor& cursor);
  // grmCurrent, grmNext or grmPrior from the cursor's position; a filtered cursor moves to the
  // next passing record (its position stays when there is none). A TKMRGetRecordResult.
  uint8_t ReadRecord(TKMRCursor& cursor, uint8_t mode, bool buildBitmap);
  // ReadRecord of the record of the cursor's current record id (grmCurrent) or of the next one in
  // table order (grmNext, unfiltered), from the cursor's record run where it holds it; else read
  // from its page, keeping the records after it there in the run.
  uint8_t ReadFromRun(TKMRCursor& cursor, uint8_t mode);
  // A record of a record run (its bytes stored) into a record buffer.
  void RunRecordToBuffer(const TKMRRecordRun& run, const uint8_t* stored, uint8_t* buffer) const {
    if (run.BufferForm) std::memcpy(buffer, stored, static_cast<size_t>(run.StoredRecordSize));
    else FieldManager->StoredRecordToBuffer(stored, buffer);
  }
  // Reset, stamped and ordered by indexID (-1 table order); whether in index order.
  bool StartRecordBitmap(TKMRRecordBitmap& bitmap, int32_t indexID);
  // A started table-order bitmap covers every record position at once (GetRecordPositionLimit).
  void SizeRecordBitmap(TKMRRecordBitmap& bitmap, int32_t sessionID);
  // Rebuilds the bitmap of a filtered cursor when it is stale or not built (made when missing).
  // Returns the cursor's bitmap (nil when it has none).
  TKMRRecordBitmap* RefreshRecordBitmap(TKMRCursor& cursor);
  void BuildRecordBitmap(TKMRCursor& cursor);
  bool FindRecordKeyPath(int32_t sessionID, int32_t indexID, const TKMRRecordID& recordID, TKMRKeyPath& path);
  void GetRecordIDAtPath(int32_t sessionID, int32_t indexID, const TKMRKeyPath& path, TKMRRecordID& recordID,
                         TKMRKeyPath* walked = nullptr, const TKMRKeyPath* near = nullptr);
  // The next (forward) or prior record passing the cursor's conditions, expression and
  // keyCondition, from the edge or the cursor's current record; with buildBitmap every passing
  // record is set in bitmap and the result is false.
  bool FindRecord(TKMRCursor& cursor, TKMRExpression* expression, const TKMRScanSearchCondition* keyCondition,
                  bool fromEdge, bool forward, TKMRRecordID* recordID, TKMRRecordBitmap* bitmap, bool buildBitmap);

  // Whether the cursor's one condition is a range on its index (no filter or master expression,
  // callback or distinct setting): its steps then go along the index between the range's bounds
  // (StepInRange) instead of through a record bitmap.
  static bool StepsAlongRange(const TKMRCursor& cursor);
  // The next (forward) or prior record of such a cursor from its current record (or the edge
  // when it stands before the first or after the last), as FindRecord would find it: false when
  // there is none (the cursor's bitmap forgets its scan then).
  bool StepInRange(TKMRCursor& cursor, bool forward, TKMRRecordID& recordID);
  // Whether a step of the cursor may go through the list of records an index scan of its search
  // gathers (the cursor in table order, no range or distinct setting): StepInList.
  static bool ListsRecords(const TKMRCursor& cursor);
  // The next (forward) or prior record of such a filtered cursor from its current record (or the
  // edge), as the bits of its filter would give it: whether there is one. The list is gathered
  // from the edge when it is missing or the table changed since. Nothing (and the cursor's bits
  // built instead, for the usual step) when no index scan drives the search or the list would
  // take more memory than the bits.
  std::optional<bool> StepInList(TKMRCursor& cursor, bool forward, TKMRRecordID& recordID);
  // The filtered cursor's selection gathered from the edge: true with ids holding the passing
  // records in index order when an index scan in table order drives its search; false with the
  // cursor's bits built (and active) as BuildRecordBitmap builds them otherwise. Resets the bitmap.
  bool GatherRecordIDs(TKMRCursor& cursor, std::vector<TKMRRecordID>& ids);
  // Whether a forward step of the cursor walks the table testing its stored records in place
  // (the cursor in table order, no range, distinct setting, callback or BLOB field, a filter of
  // comparisons of its own fields with constants that no index serves, no bitmap built): planned
  // when the cursor stands before the first record, kept for the steps after it.
  bool WalksFilter(TKMRCursor& cursor);
  // Such a step: the next record in table order whose filter expressions all pass, read into the
  // cursor's record buffer as ReadRecord reads it; grEOF (position and buffer kept) when none is
  // left. False, and the walk given up, when the back end has no record pages to walk.
  bool StepInWalk(TKMRCursor& cursor, uint8_t& result);

  // Key search and locate from the first record in the cursor's order: found, the cursor stands
  // on it (LocateRecord also reads it); not found, its position stays. searchOperator is a
  // TKMRScanOperator on the cursor's index with its key-search buffer.
  virtual bool GotoKey(TKMRCursor& cursor, uint8_t searchOperator);
  // GotoKey for one of a walk of key searches up the cursor's index, the caller holding the
  // database object's lock: seek carries the leaf of one answer to the next search
  // (KMRIndexRunSeek.h). Greater and greater-or-equal on a cursor without a condition of its
  // own; any other search goes as GotoKey's.
  virtual bool SeekFrom(TKMRCursor& cursor, uint8_t searchOperator, TKMRIndexRunSeek& seek);
  virtual bool LocateRecord(TKMRCursor& cursor, TKMRExpression* condition);

  // In-memory generation of the table's contents: rises with every change, emptying and reload
  // and never falls, so a stamp taken from it (position cache, record bitmap, temporary index)
  // matches only the state it was taken from.
  // Atomic: a cursor whose record run serves its next step compares it without the database
  // object's lock (TKMRLocalCursor::GetRecord); it changes under that lock, or on a temporary
  // table no other thread reaches (TKMRLocalCursor::PostToPrivateTable).
  std::atomic<uint64_t> Generation{0};
  void AdvanceGeneration() { Generation.fetch_add(1, std::memory_order_relaxed); }
};
