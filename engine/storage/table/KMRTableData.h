// The storage engine's table object: one per table of a database object while the table is in
// use, shared by every cursor of that table in the process. It owns the table's managers (field,
// index, constraint and record) and carries what every back end (disk, temporary, in-memory)
// shares; the back ends derive from it.
//
// This declaration holds what the database object and the catalog need so far; the managers and
// the table operations join it with the units that define them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/storage/table/KMRFieldManager.h"
#include "engine/storage/table/KMRRecordManager.h"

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

  TKMRDatabaseData* DatabaseData = nullptr;  // owner, not owned
  TKMRPageManager* PageManager = nullptr;    // pages of the table's database (not owned)
  std::string TableName;
  // The table's field definitions and record layouts, and its record store (owned).
  std::unique_ptr<TKMRBaseFieldManager> FieldManager;
  std::unique_ptr<TKMRBaseRecordManager> RecordManager;

  // In-memory generation of the table's contents: rises with every change, emptying and reload
  // and never falls, so a stamp taken from it (position cache, record bitmap, temporary index)
  // matches only the state it was taken from.
  uint64_t Generation = 0;
  void AdvanceGeneration() { ++Generation; }
};
