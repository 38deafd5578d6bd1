#include "engine/storage/temp/KMRTemporaryTableData.h"

TKMRTemporaryTableData::TKMRTemporaryTableData(TKMRDatabaseData* database, bool memoryOnly)
    : TKMRTableData(database), MemoryOnly(memoryOnly), Pages(std::make_unique<TKMRTemporaryPageManager>(memoryOnly)) {
  PageManager = Pages.get();
}

TKMRTemporaryTableData::~TKMRTemporaryTableData() {
  // The managers that use the pages go before the pages.
  IndexManager.reset();
  RecordManager.reset();
}

void TKMRTemporaryTableData::CreateRecordManager(int32_t recordSize) {
  RecordManager.reset();
  RecordManager = std::make_unique<TKMRTemporaryRecordManager>(recordSize, kWriteBufferRecords, kGrowthStep, MemoryOnly, this);
}

TKMRTemporaryBlobFile& TKMRTemporaryTableData::BlobFile() {
  if (!Blobs) Blobs = std::make_unique<TKMRTemporaryBlobFile>(MemoryOnly);
  return *Blobs;
}

void TKMRTemporaryTableData::RollbackTable(int32_t) {}
