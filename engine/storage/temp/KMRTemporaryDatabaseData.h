// TKMRTemporaryDatabaseData: the process-wide database "TEMP" of intermediate tables (result
// tables and work tables of SQL statements). Every session attached to it gets SessionID 0; its
// table objects are made by the temporary table unit through TableFactory; object ids count
// from 1.
#pragma once

#include <functional>

#include "engine/storage/catalog/KMRDatabaseData.h"

class TKMRTemporaryDatabaseData : public TKMRDatabaseData {
 public:
  TKMRTemporaryDatabaseData();
  ~TKMRTemporaryDatabaseData() override;

  // Makes the table object of a cursor; without one, CreateTableData raises 10151.
  using TableFactory = std::function<TKMRTableData*(TKMRTemporaryDatabaseData&, TKMRCursor&)>;
  static TableFactory& TemporaryTableFactory();

  void ConnectSession(TKMRBaseSession& session) override;
  TKMRTableData* CreateTableData(TKMRCursor& cursor) override;
  int32_t GetNextObjectID() override;

 private:
  int32_t objectIDCounter_ = 0;
};
