// TKMRTemporaryDatabaseData: the process-wide database "TEMP" of intermediate tables (result
// tables and work tables of SQL statements); its table objects are made by the temporary table
// unit through TemporaryTableFactory.
//
// A deleted table's object leaves the database's list at once (no name, no cursor, nothing a
// commit or a lookup finds) and, emptied, is kept as a spare, up to kMaxSpareTables of them: the
// next table made takes a spare instead of a new object: the one deleted last, unless another is
// preferred for the table's definitions (PreferSpareFor). A spare is what a new object is; only its
// unused pages, emptied record store and field definitions are kept.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/storage/memory/KMRProcessDatabaseData.h"

class TKMRFieldDefs;
class TKMRTemporaryTableData;

class TKMRTemporaryDatabaseData : public TKMRProcessDatabaseData {
 public:
  static constexpr size_t kMaxSpareTables = 4;

  TKMRTemporaryDatabaseData();
  ~TKMRTemporaryDatabaseData() override;

  static TableFactory& TemporaryTableFactory() {
    static TableFactory factory;
    return factory;
  }

  // A spare object when there is one, else a new one from the factory; listed under the cursor's
  // table name either way.
  TKMRTableData* CreateTableData(TKMRCursor& cursor) override;
  // Deletes the table: refused while a cursor has it open (20017), else out of the list and kept
  // as a spare or freed.
  void DeleteTable(TKMRTemporaryTableData& table);
  // The next table made takes the spare that keeps exactly the items of fieldDefs, if one does
  // (TKMRTemporaryTableData::KeepsFieldsFor).
  void PreferSpareFor(const TKMRFieldDefs& fieldDefs);
  size_t SpareCount() const { return spares_.size(); }

 protected:
  TableFactory& Factory() override { return TemporaryTableFactory(); }

 private:
  std::vector<std::unique_ptr<TKMRTemporaryTableData>> spares_;
};
