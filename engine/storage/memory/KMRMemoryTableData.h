// TKMRMemoryTableData: the table object of an in-memory table of "MEMORY". It owns the table's
// page store (index pages, TKMRMemoryPageManager) and its BLOB values (handles in the records,
// TKMRMemoryBlobStore); its record store is a TKMRMemoryRecordManager made for the table's
// record size. A record's position for record bitmaps is its index. MemoryOnly is always set.
//
// Records and index pages never disagree: records change in place and cannot be rolled back,
// so every record operation commits the index pages it touched as soon as it succeeds, in a
// transaction or not, and one that fails part way rolls the pages back and undoes its record
// change before the error passes on. A session's rollback therefore finds nothing of this
// table to drop (RollbackTable does nothing), and the trees always index exactly the records.
//
// Errors: 10025 (no fields), 30040 (constraint kind), 10009 / 10010 / 10013 / 10014 / 10033 /
// 10074 (no record manager), 10017 / 10018 (no record buffer), all "Nil pointer occured" but
// the first two.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/memory/KMRProcessTableData.h"
#include "engine/storage/memory/KMRMemoryBlobFields.h"
#include "engine/storage/memory/KMRMemoryBlobStore.h"
#include "engine/storage/memory/KMRMemoryPageManager.h"
#include "engine/storage/memory/KMRMemoryRecordManager.h"

class TKMRConstraintDefs;
class TKMRFieldDefs;
class TKMRIndexDef;
class TKMRIndexDefs;

class TKMRMemoryTableData : public TKMRProcessTableData {
 public:
  explicit TKMRMemoryTableData(TKMRProcessDatabaseData* database, int32_t growthStep = TKMRMemoryRecordManager::kGrowthStep);
  ~TKMRMemoryTableData() override;

  // A new, empty record store for records of recordSize bytes (the old one is freed).
  void CreateRecordManager(int32_t recordSize);
  int64_t RecordIDToPosition(const TKMRRecordID& recordID) const override { return recordID.PageNo; }
  TKMRRecordID PositionToRecordID(int64_t position) const override {
    return TKMRRecordID{static_cast<int32_t>(position), 0};
  }

  TKMRMemoryRecordManager* MemoryRecords() const { return static_cast<TKMRMemoryRecordManager*>(RecordManager.get()); }

  // The table's fields, indexes (built empty) and constraints; the name is the cursor's.
  void CreateTable(TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs, const TKMRIndexDefs& indexDefs,
                   const TKMRConstraintDefs& constraintDefs);
  // Every record, BLOB value and key goes; autoinc counters start again.
  void EmptyTable(TKMRCursor& cursor);

  int64_t GetTableRecordCount(TKMRCursor& cursor) override;
  void SetRecNoInTableOrder(TKMRCursor& cursor, int64_t recNo) override;
  int64_t GetRecNoInTableOrder(TKMRCursor& cursor) override;

  // The cursor's record buffer becomes a record (its id the cursor's current record id), its
  // BLOB drafts stored values; false when the store refuses it.
  bool InsertRecord(TKMRCursor& cursor);
  // The buffer replaces the cursor's current record; false when there is no live record there.
  bool UpdateRecord(TKMRCursor& cursor);
  // The current record and its BLOB values go; the cursor moves to the next record, else the
  // prior one, else before the first.
  bool DeleteRecord(TKMRCursor& cursor);

  const int32_t GrowthStep;
  const bool MemoryOnly = true;
  std::unique_ptr<TKMRMemoryPageManager> Pages;
  TKMRMemoryBlobStore Blobs;
  // The BLOB fields on record buffers, made with the field definitions.
  std::unique_ptr<TKMRMemoryBlobFields> BlobFields;

 private:
  // Runs op; the index pages are committed after success and rolled back after a failure
  // (undo puts the record back as it was first).
  template <typename Op, typename Undo>
  bool Settled(int32_t sessionID, Op op, Undo undo);
  // The live record i into buffer; false when i holds none.
  bool ReadStored(int32_t i, uint8_t* buffer) const;
  size_t BufferSize() const;
};
