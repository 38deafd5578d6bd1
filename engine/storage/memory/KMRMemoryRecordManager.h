// TKMRMemoryRecordManager: the records of an in-memory table. Record i (its record id is
// {PageNo i, slot 0}) lives at i x R in one block that grows by GrowthStep records and never
// shrinks until the table is emptied; a deletion bitmap marks dead indexes (bit set = deleted).
// A new record always takes MaxIndex + 1, so indexes are never reused while records live above
// them; table order is ascending index, dead indexes skipped.
//
// Promises beyond the plain store: an update of a dead index answers false like a delete of one;
// the estimated record number lies in 1 .. RecordCount; record numbers are counted over the bitmap
// a byte at a time, and are the index itself while no record has ever been deleted (NoDeletions).
// Bitmap bytes beyond the live range are kept marked deleted, so they never count as records.
#pragma once

#include <cstdint>

#include "engine/storage/table/KMRRecordManager.h"

class TKMRMemoryRecordManager : public TKMRBaseRecordManager {
 public:
  static constexpr int32_t kGrowthStep = 1000;

  // recordSize 0 raises 10011 "Invalid record size = 0".
  TKMRMemoryRecordManager(int32_t recordSize, int32_t growthStep = kGrowthStep, TKMRTableData* tableData = nullptr);
  ~TKMRMemoryRecordManager() override;

  void DeleteAllRecords(int32_t sessionID) override;
  bool InsertRecord(int32_t sessionID, const uint8_t* recordBuffer, TKMRRecordID& recordID) override;
  bool UpdateRecord(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID) override;
  bool DeleteRecord(int32_t sessionID, const TKMRRecordID& recordID) override;
  void GetRecord(int32_t sessionID, TKMRGetRecordInfo& info) override;
  int32_t CompareRecordIDs(const TKMRRecordID& id1, const TKMRRecordID& id2) override;
  int64_t EstimateRecNo(int32_t sessionID, const TKMRRecordID& recordID) override;

  // The index of the live record with exactly n live records before it; -1 when there is none.
  int32_t RecNoToIndex(int64_t n) const;
  // The number of live indexes from 0 to i inclusive; -1 when i is beyond the capacity.
  int64_t IndexToRecNo(int32_t i) const;
  // grmCurrent: 0 when i is live, else 3. grmNext / grmPrior: moves i to the next / prior live
  // index and answers 0, or 2 / 1 when there is none (i may then have moved).
  uint8_t MovePosition(TKMRGetRecordMode mode, int32_t& i) const;

  bool IsDeleted(int32_t i) const;
  // The stored bytes of record i (no check).
  const uint8_t* RecordAt(int32_t i) const { return RecordBlock_ + static_cast<int64_t>(i) * MemoryRecordSize; }
  int32_t Capacity() const { return Capacity_; }
  int32_t MinIndex() const { return MinIndex_; }
  int32_t MaxIndex() const { return MaxIndex_; }
  bool NoDeletions() const { return NoDeletions_; }

 private:
  void Grow();

  uint8_t* RecordBlock_ = nullptr;
  uint8_t* DeletedBitmap_ = nullptr;
  int32_t Capacity_ = 0;
  int32_t GrowthStep_;
  int32_t MinIndex_ = 0;
  int32_t MaxIndex_ = 0;
  bool NoDeletions_ = true;
};
