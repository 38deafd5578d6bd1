// TKMRMemoryDatabaseData: the process-wide database "MEMORY" of in-memory tables. It has no page
// store of its own (each table has one); every session attached to it gets SessionID 0. Its table
// objects are made by the in-memory table unit through TableFactory; object ids count from 1.
#pragma once

#include <functional>

#include "engine/storage/catalog/KMRDatabaseData.h"

class TKMRMemoryDatabaseData : public TKMRDatabaseData {
 public:
  TKMRMemoryDatabaseData();
  ~TKMRMemoryDatabaseData() override;

  // Makes the table object of a cursor; without one, CreateTableData raises 10151.
  using TableFactory = std::function<TKMRTableData*(TKMRMemoryDatabaseData&, TKMRCursor&)>;
  static TableFactory& MemoryTableFactory();

  void ConnectSession(TKMRBaseSession& session) override;
  TKMRTableData* CreateTableData(TKMRCursor& cursor) override;
  int32_t GetNextObjectID() override;

 private:
  int32_t objectIDCounter_ = 0;
};
