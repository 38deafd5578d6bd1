// TKMRMemoryDatabaseData: the process-wide database "MEMORY" of in-memory tables; its table
// objects are made by the in-memory table unit through MemoryTableFactory.
#pragma once

#include "engine/storage/memory/KMRProcessDatabaseData.h"

class TKMRMemoryDatabaseData : public TKMRProcessDatabaseData {
 public:
  TKMRMemoryDatabaseData() : TKMRProcessDatabaseData("MEMORY") {}

  static TableFactory& MemoryTableFactory() {
    static TableFactory factory;
    return factory;
  }

 protected:
  TableFactory& Factory() override { return MemoryTableFactory(); }
};
