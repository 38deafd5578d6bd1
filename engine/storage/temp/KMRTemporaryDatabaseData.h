// TKMRTemporaryDatabaseData: the process-wide database "TEMP" of intermediate tables (result
// tables and work tables of SQL statements); its table objects are made by the temporary table
// unit through TemporaryTableFactory.
#pragma once

#include "engine/storage/memory/KMRProcessDatabaseData.h"

class TKMRTemporaryDatabaseData : public TKMRProcessDatabaseData {
 public:
  TKMRTemporaryDatabaseData() : TKMRProcessDatabaseData("TEMP") {}

  static TableFactory& TemporaryTableFactory() {
    static TableFactory factory;
    return factory;
  }

 protected:
  TableFactory& Factory() override { return TemporaryTableFactory(); }
};
