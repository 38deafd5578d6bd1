// TKMRProcessDatabaseData: the common base of the two process-wide databases, "MEMORY" and
// "TEMP". They have no file and no page store of their own (each table has its pages), every
// session attached to them gets SessionID 0, object ids count from 1 under the database lock, and
// their table objects are made by their table units through the subclass's factory (without
// one, CreateTableData raises 10151).
#pragma once

#include <functional>
#include <string>

#include "engine/storage/catalog/KMRDatabaseData.h"

class TKMRProcessDatabaseData : public TKMRDatabaseData {
 public:
  using TableFactory = std::function<TKMRTableData*(TKMRProcessDatabaseData&, TKMRCursor&)>;

  explicit TKMRProcessDatabaseData(const std::string& name) { FileName = name; }
  ~TKMRProcessDatabaseData() override { FreeTables(); }

  void ConnectSession(TKMRBaseSession& session) override;
  TKMRTableData* CreateTableData(TKMRCursor& cursor) override;
  int32_t GetNextObjectID() override;
  // The first of count (> 0) new consecutive object ids, taken under one lock: what count calls
  // of GetNextObjectID would give.
  int32_t TakeObjectIDs(int32_t count);

 protected:
  virtual TableFactory& Factory() = 0;

 private:
  int32_t objectIDCounter_ = 0;
};
