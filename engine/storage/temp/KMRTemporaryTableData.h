// TKMRTemporaryTableData: the table object of an append-only table of "TEMP". It owns the table's
// page store (index pages, TKMRTemporaryPageManager) and, when the table has BLOB fields, its
// BLOB file; its record store is a TKMRTemporaryRecordManager. A record's position for record
// bitmaps is its sequence number (the record id's 6 bytes as an unsigned number). MemoryOnly comes
// from the creating cursor: nothing of the table then reaches a file.
//
// The table operations of the table contract join this object with that contract.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/table/KMRTableData.h"
#include "engine/storage/temp/KMRTemporaryBlobFile.h"
#include "engine/storage/temp/KMRTemporaryPageManager.h"
#include "engine/storage/temp/KMRTemporaryRecordManager.h"

class TKMRTemporaryTableData : public TKMRTableData {
 public:
  static constexpr int32_t kWriteBufferRecords = 10;
  static constexpr int32_t kGrowthStep = 1000;

  TKMRTemporaryTableData(TKMRDatabaseData* database, bool memoryOnly);
  ~TKMRTemporaryTableData() override;

  // A new, empty record store for records of recordSize bytes (the old one is freed).
  void CreateRecordManager(int32_t recordSize);
  // The BLOB file, made on first need.
  TKMRTemporaryBlobFile& BlobFile();
  bool HasBlobFile() const { return Blobs != nullptr; }
  void RollbackTable(int32_t sessionID) override;
  int64_t RecordIDToPosition(const TKMRRecordID& recordID) const override {
    return TKMRTemporaryRecordManager::SequenceOf(recordID);
  }
  TKMRRecordID PositionToRecordID(int64_t position) const override {
    return TKMRTemporaryRecordManager::RecordIDOf(position);
  }

  const bool MemoryOnly;
  std::unique_ptr<TKMRTemporaryPageManager> Pages;
  std::unique_ptr<TKMRTemporaryBlobFile> Blobs;
};
