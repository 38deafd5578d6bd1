// TKMRMemoryTableData: the table object of an in-memory table of "MEMORY". It owns the table's
// page store (index pages, TKMRMemoryPageManager) and its BLOB values (handles in the records,
// TKMRMemoryBlobStore); its record store is a TKMRMemoryRecordManager made for the table's
// record size. A record's position for record bitmaps is its index. MemoryOnly is always set.
//
// The table operations of the table contract join this object with that contract.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/memory/KMRMemoryBlobStore.h"
#include "engine/storage/memory/KMRMemoryPageManager.h"
#include "engine/storage/memory/KMRMemoryRecordManager.h"
#include "engine/storage/table/KMRTableData.h"

class TKMRMemoryTableData : public TKMRTableData {
 public:
  explicit TKMRMemoryTableData(TKMRDatabaseData* database, int32_t growthStep = TKMRMemoryRecordManager::kGrowthStep);
  ~TKMRMemoryTableData() override;

  // A new, empty record store for records of recordSize bytes (the old one is freed).
  void CreateRecordManager(int32_t recordSize);
  void RollbackTable(int32_t sessionID) override;
  int64_t RecordIDToPosition(const TKMRRecordID& recordID) const override { return recordID.PageNo; }
  TKMRRecordID PositionToRecordID(int64_t position) const override {
    return TKMRRecordID{static_cast<int32_t>(position), 0};
  }

  TKMRMemoryRecordManager* MemoryRecords() const { return static_cast<TKMRMemoryRecordManager*>(RecordManager.get()); }

  const int32_t GrowthStep;
  const bool MemoryOnly = true;
  std::unique_ptr<TKMRMemoryPageManager> Pages;
  TKMRMemoryBlobStore Blobs;
};
