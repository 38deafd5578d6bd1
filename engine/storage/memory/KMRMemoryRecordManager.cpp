/*
 * Stores fixed-size records in one growable block, with a bitmap beside it that tells live indexes
 * from dead ones. An insert appends after the highest live index and calls Grow when the block is
 * full; a delete sets a bit and, at either end, pulls MinIndex_ or MaxIndex_ inward. MovePosition
 * does the stepping both for GetRecord and for that adjustment. The other methods rely on both
 * bounds naming live records while RecordCount is above zero, and on the bitmap being read only
 * within the capacity, since it is null until the first insert.
 */
#include "engine/storage/memory/KMRMemoryRecordManager.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryManager.h"

namespace {

// A clear bit is a live index, so this counts the records in one bitmap byte: 0xF2 has three clear
// bits and gives 3.
int32_t ZeroBits(uint8_t b) { return 8 - std::popcount(b); }

}  // namespace

// A step of zero or less falls back to kGrowthStep, because Grow must raise the capacity for
// InsertRecord to have room. No record memory is taken until the first insert.
TKMRMemoryRecordManager::TKMRMemoryRecordManager(int32_t recordSize, int32_t growthStep, TKMRTableData* tableData)
    : TKMRBaseRecordManager(tableData), GrowthStep_(growthStep > 0 ? growthStep : kGrowthStep) {
  if (recordSize == 0) RaiseKMR(10011, "Invalid record size = 0");
  MemoryRecordSize = recordSize;
}

TKMRMemoryRecordManager::~TKMRMemoryRecordManager() {
  EngineMemoryManager().FreeAndNillMem(RecordBlock_);
  EngineMemoryManager().FreeAndNillMem(DeletedBitmap_);
}

void TKMRMemoryRecordManager::DeleteAllRecords(int32_t) {
  RecordCount = 0;
  Capacity_ = 0;
  EngineMemoryManager().FreeAndNillMem(RecordBlock_);
  EngineMemoryManager().FreeAndNillMem(DeletedBitmap_);
  MinIndex_ = 0;
  MaxIndex_ = 0;
  AdvanceGeneration();
}

bool TKMRMemoryRecordManager::IsDeleted(int32_t i) const {
  return (DeletedBitmap_[i / 8] >> (i % 8)) & 1;
}

// With a step of 10, going from capacity 10 to 20 takes the bitmap from two bytes to three: 0xFF
// << 2 marks bits 2 to 7 of the second byte dead, and the third is filled with 0xFF.
void TKMRMemoryRecordManager::Grow() {
  int32_t capacity = Capacity_ + GrowthStep_;
  int64_t oldBytes = (int64_t{Capacity_} + 7) / 8;
  int64_t newBytes = (int64_t{capacity} + 7) / 8;
  EngineMemoryManager().ReallocMem(RecordBlock_, int64_t{capacity} * MemoryRecordSize, false);
  EngineMemoryManager().ReallocMem(DeletedBitmap_, newBytes, false);
  // The last old byte may hold bits beyond the old capacity: they and all new bytes are dead.
  if (oldBytes > 0 && Capacity_ % 8 != 0) DeletedBitmap_[oldBytes - 1] |= static_cast<uint8_t>(0xFF << (Capacity_ % 8));
  std::memset(DeletedBitmap_ + oldBytes, 0xFF, static_cast<size_t>(newBytes - oldBytes));
  // Set last, so an exception from a reallocation leaves the old capacity as the limit.
  Capacity_ = capacity;
}

bool TKMRMemoryRecordManager::InsertRecord(int32_t, const uint8_t* recordBuffer, TKMRRecordID& recordID) {
  // A std::exception, such as one thrown by Grow, becomes a false result. The bounds and
  // RecordCount change after the bytes are in place, so a failed growth adds no record.
  try {
    // Once the last live record is gone numbering restarts at 0, so an old record id can then name
    // a new record.
    int32_t i = RecordCount == 0 ? 0 : MaxIndex_ + 1;
    if (i >= Capacity_) Grow();
    std::memcpy(RecordBlock_ + int64_t{i} * MemoryRecordSize, recordBuffer, static_cast<size_t>(MemoryRecordSize));
    DeletedBitmap_[i / 8] &= static_cast<uint8_t>(~(1u << (i % 8)));
    MinIndex_ = RecordCount == 0 ? i : std::min(MinIndex_, i);
    MaxIndex_ = RecordCount == 0 ? i : std::max(MaxIndex_, i);
    RecordCount += 1;
    recordID = TKMRRecordID{i, 0};
    CountChange();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TKMRMemoryRecordManager::UpdateRecord(int32_t, const uint8_t* recordBuffer, const TKMRRecordID& recordID) {
  int32_t i = recordID.PageNo;
  // A dead index is no record: writing there would bring nothing back and lose the update.
  if (RecordCount == 0 || i < MinIndex_ || i > MaxIndex_ || IsDeleted(i)) return false;
  std::memcpy(RecordBlock_ + int64_t{i} * MemoryRecordSize, recordBuffer, static_cast<size_t>(MemoryRecordSize));
  CountChange();
  return true;
}

bool TKMRMemoryRecordManager::DeleteRecord(int32_t, const TKMRRecordID& recordID) {
  int32_t i = recordID.PageNo;
  // The bounds are tested before the bitmap: an index between them is below Capacity_, which keeps
  // IsDeleted inside the allocated bytes.
  if (RecordCount == 0 || i < MinIndex_ || i > MaxIndex_ || IsDeleted(i)) return false;
  DeletedBitmap_[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  RecordCount -= 1;
  if (RecordCount > 0) {
    // With 0, 2 and 5 live, deleting 0 moves MinIndex_ to 2, while deleting 5 moves MaxIndex_ to
    // 2. The search finds a live index because RecordCount is still above zero.
    if (i == MinIndex_) MovePosition(grmNext, MinIndex_);
    if (i == MaxIndex_) MovePosition(grmPrior, MaxIndex_);
  } else {
    MinIndex_ = 0;
    MaxIndex_ = 0;
  }
  NoDeletions_ = false;
  CountChange();
  return true;
}

uint8_t TKMRMemoryRecordManager::MovePosition(TKMRGetRecordMode mode, int32_t& i) const {
  switch (mode) {
    case grmCurrent:
      return (RecordCount == 0 || i > MaxIndex_ || i < MinIndex_ || IsDeleted(i)) ? grError : grOK;
    case grmNext:
      if (i >= Capacity_ - 1) return grEOF;
      for (;;) {
        i += 1;
        // Past the last record i is left at MaxIndex_ + 1, so a caller wanting to search the other
        // way must start again from its saved index.
        if (i > MaxIndex_ || i >= Capacity_) return grEOF;
        if (!IsDeleted(i)) return grOK;
      }
    case grmPrior:
      if (i < 1) return grBOF;
      for (;;) {
        i -= 1;
        if (i < MinIndex_ || i < 0) return grBOF;
        if (!IsDeleted(i)) return grOK;
      }
  }
  return grError;
}

void TKMRMemoryRecordManager::GetRecord(int32_t, TKMRGetRecordInfo& info) {
  if (RecordCount == 0) {
    info.Result = grEOF;
    return;
  }
  if (info.BeforeFirst) {
    if (info.GetRecordMode == grmNext) {
      info.RecordID = TKMRRecordID{MinIndex_, 0};
      info.BeforeFirst = false;
      info.Result = grOK;
    } else {
      info.Result = info.GetRecordMode == grmPrior ? grBOF : grError;
    }
  } else if (info.AfterLast) {
    if (info.GetRecordMode == grmPrior) {
      info.RecordID = TKMRRecordID{MaxIndex_, 0};
      info.AfterLast = false;
      info.Result = grOK;
    } else {
      info.Result = info.GetRecordMode == grmNext ? grEOF : grError;
    }
  } else {
    int32_t i = info.RecordID.PageNo;
    info.Result = MovePosition(info.GetRecordMode, i);
    // Written back even when the move failed, so after grEOF or grBOF the id may name no live
    // record.
    info.RecordID = TKMRRecordID{i, 0};
  }
  if (info.Result != grOK) return;
  if (!info.RecordBuffer) RaiseKMR(10019, "Error retrieving record");
  std::memcpy(info.RecordBuffer, RecordAt(info.RecordID.PageNo), static_cast<size_t>(MemoryRecordSize));
}

int32_t TKMRMemoryRecordManager::CompareRecordIDs(const TKMRRecordID& id1, const TKMRRecordID& id2) {
  return id1.PageNo > id2.PageNo ? 1 : (id1.PageNo < id2.PageNo ? -1 : 0);
}

int64_t TKMRMemoryRecordManager::EstimateRecNo(int32_t, const TKMRRecordID& recordID) {
  int32_t i = recordID.PageNo;
  if (RecordCount == 0 || i < MinIndex_ || i > MaxIndex_) return -1;
  if (RecordCount == 1 || MaxIndex_ == MinIndex_) return 1;
  // The index's share of the live range, spread over the records (holes lower no estimate
  // below 1 nor raise one above RecordCount).
  double share = static_cast<double>(i - MinIndex_) / static_cast<double>(MaxIndex_ - MinIndex_);
  // With bounds 0 and 10 and 5 records, index 5 has share 0.5, which gives 0.5 x 4 + 1 = 3; index
  // 10 gives 5.
  auto estimate = static_cast<int64_t>(std::nearbyint(share * static_cast<double>(RecordCount - 1))) + 1;
  return std::clamp<int64_t>(estimate, 1, RecordCount);
}

// Here n counts from 0. With 0 to 9 live except 3, n = 8 skips the first byte (7 live), then
// passes index 8 and returns 9.
int32_t TKMRMemoryRecordManager::RecNoToIndex(int64_t n) const {
  if (n < 0 || n >= RecordCount) return -1;
  if (NoDeletions_) return static_cast<int32_t>(n);
  int64_t s = 0;
  int32_t byteCount = (Capacity_ + 7) / 8;
  for (int32_t b = 0; b < byteCount; ++b) {
    int32_t zeros = ZeroBits(DeletedBitmap_[b]);
    if (s + zeros <= n) {
      s += zeros;
      continue;
    }
    for (int32_t bit = 0; bit < 8; ++bit) {
      if ((DeletedBitmap_[b] >> bit) & 1) continue;
      if (s == n) return b * 8 + bit;
      s += 1;
    }
  }
  return -1;
}

// The result counts from 1: in a table with 0 to 9 live except 3, index 9 gives 7 + 2 = 9. A dead
// index gets the count of live ones below it, so callers needing a real record test it first.
int64_t TKMRMemoryRecordManager::IndexToRecNo(int32_t i) const {
  if (i < 0 || i >= Capacity_) return -1;
  if (NoDeletions_) return int64_t{i} + 1;
  int64_t s = 0;
  for (int32_t b = 0; b < i / 8; ++b) s += ZeroBits(DeletedBitmap_[b]);
  uint8_t last = DeletedBitmap_[i / 8];
  for (int32_t bit = 0; bit <= i % 8; ++bit) {
    if (!((last >> bit) & 1)) s += 1;
  }
  return s;
}
