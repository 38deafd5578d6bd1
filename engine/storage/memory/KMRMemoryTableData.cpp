#include "engine/storage/memory/KMRMemoryTableData.h"

TKMRMemoryTableData::TKMRMemoryTableData(TKMRDatabaseData* database, int32_t growthStep)
    : TKMRTableData(database), GrowthStep(growthStep), Pages(std::make_unique<TKMRMemoryPageManager>()) {
  PageManager = Pages.get();
}

TKMRMemoryTableData::~TKMRMemoryTableData() {
  // The managers that use the pages go before the pages.
  IndexManager.reset();
  RecordManager.reset();
  Blobs.Clear();
}

void TKMRMemoryTableData::CreateRecordManager(int32_t recordSize) {
  RecordManager.reset();
  RecordManager = std::make_unique<TKMRMemoryRecordManager>(recordSize, GrowthStep, this);
}

void TKMRMemoryTableData::RollbackTable(int32_t) {}
