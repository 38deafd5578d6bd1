#include "engine/storage/table/KMRTableData.h"

#include "engine/storage/catalog/KMRDatabaseData.h"

TKMRTableData::~TKMRTableData() {
  if (DatabaseData) DatabaseData->RemoveTableData(this);
}
