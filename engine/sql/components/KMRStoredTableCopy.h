// CopyStoredRecords: the record copy of CopyRecords for a copy that takes the records as they are
// stored. When both datasets are open table components over disk tables with the same stored
// record layout, the source shows every record in table order (no index, filter, range or
// master link) and the destination is empty, without indexes and seen by nobody else, the
// records move page by page as stored bytes (TKMRStoredRecordCopier) instead of field by field.
//
// Promises: nothing is copied (false) unless all of that holds; the caller then copies field by
// field. The source's position is not touched; the destination's record buffers predate the
// records copied (the caller closes it).
// Errors: those of the storage copy (the destination's pages then are its session's to roll back).
//
// TKMRNewFileTable: a table of a database file that nobody sees until it takes its name (the new
// file of a compaction), made without a component and without a commit of its own: created from
// engine definitions, it takes a source's records as stored bytes and gets its indexes built over
// them at once, all in the file's system session. Every table of the file is then written by one
// commit (TKMRNewFileTables), instead of a commit for each table's creation and another for its
// records and indexes, and no table is opened again to be filled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/definitions/KMRRecordLayout.h"

#include "platform/data/DataSet.h"

class TKMRConstraintDefs;
class TKMRCursor;
class TKMRDatabase;
class TKMRDiskDatabaseData;
class TKMRDiskTableData;
class TKMRFieldDefs;
class TKMRIndexDef;
class TKMRIndexDefs;
class TKMRLocalCursor;

// progress(copied) after each record; false stops the copy. copied: the records copied.
bool CopyStoredRecords(db::TDataSet& source, db::TDataSet& dest, const std::function<bool(int64_t)>& progress,
                       int64_t& copied);

// Test seam: false makes CopyStoredRecords decline every copy (the field-by-field path runs), so
// that a test can compare both paths; true restores it.
void SetStoredRecordCopyEnabledForTests(bool enabled);

class TKMRNewFileTable {
 public:
  // Creates the table the cursor names in its session's database, which must be a disk file that
  // nobody else uses and whose tables are made through TKMRNewFileTables. Raises what the
  // creation raises (nothing of the table then stays in the database object).
  TKMRNewFileTable(TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs, const TKMRIndexDefs& indexDefs,
                   const TKMRConstraintDefs& constraintDefs);
  // Without End the table is dropped from memory; its pages wait for the system session's
  // rollback.
  ~TKMRNewFileTable();
  TKMRNewFileTable(const TKMRNewFileTable&) = delete;
  TKMRNewFileTable& operator=(const TKMRNewFileTable&) = delete;

  // Whether the records of the source dataset can move in as stored bytes: an open table
  // component showing every record of a disk table in table order, of the same stored layout,
  // while this table is still empty and without indexes.
  bool CanTakeStoredRecords(db::TDataSet& source);
  // Moves them (CanTakeStoredRecords must have answered true); progress as CopyStoredRecords.
  int64_t TakeStoredRecords(db::TDataSet& source, const std::function<bool(int64_t)>& progress);
  // Builds the index over the records taken, with the constraint it implies. The source's index
  // of the same name, when it has one, gives the order of the keys; it is checked, not trusted
  // (the keys are sorted when it does not hold).
  void AddIndex(TKMRIndexDef& indexDef);
  // Writes the table's definitions; the table is then complete as far as the file's system
  // session goes.
  void End();

 private:
  // The order of the records in the source's index named name, as positions of the records
  // taken; empty when it cannot be told.
  std::vector<int32_t> SourceOrder(const std::string& name);

  TKMRDiskDatabaseData& database_;
  std::unique_ptr<TKMRDiskTableData> table_;
  // The source of the records taken (nil before), and their ids there in the order taken.
  TKMRLocalCursor* source_ = nullptr;
  std::vector<TKMRRecordID> taken_;
};

// The tables of a new file made through TKMRNewFileTable, written by one commit of the file's
// system session (Commit), or dropped on every other way out.
class TKMRNewFileTables {
 public:
  // The database must be connected to a disk file.
  explicit TKMRNewFileTables(TKMRDatabase& database);
  ~TKMRNewFileTables();
  TKMRNewFileTables(const TKMRNewFileTables&) = delete;
  TKMRNewFileTables& operator=(const TKMRNewFileTables&) = delete;

  // Writes every table made so far (the file's other sessions are not touched).
  void Commit();
  // Commit, when the tables made since the last one hold more than maxBytes of pages: a large
  // database is not held in memory whole until its end.
  void CommitBeyond(int64_t maxBytes);

 private:
  TKMRDiskDatabaseData& database_;
};

// The disk database a connected database component works on; nil for any other.
TKMRDiskDatabaseData* DiskDatabaseOf(TKMRDatabase& database);
