/*
 * Stores fixed-size records by insert number and serves them back by stepping or by record id. An
 * insert fills the memory blocks first, then goes through the write buffer to the file, and a read
 * picks the same place by comparing the number with the memory limit. That works because the limit
 * changes only while the store is empty, and the file gets no record until memory is filled
 * exactly to the limit. The write buffer's place in the file is derived from the counts, so their
 * order of change matters. Inserts, undo and emptying advance the table's generation.
 */
#include "engine/storage/temp/KMRTemporaryRecordManager.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/foundation/KMRStreamChecked.h"
#include "engine/foundation/KMRTemporaryStream.h"
#include "engine/storage/temp/KMRTemporaryMemoryBound.h"

TKMRTemporaryRecordManager::TKMRTemporaryRecordManager(int32_t recordSize, int32_t writeBufferRecords, int32_t growthStep,
                                                       bool memoryOnly, TKMRTableData* tableData)
    : TKMRBaseRecordManager(tableData),
      WriteBufferRecords_(writeBufferRecords > 0 ? writeBufferRecords : 1),
      MemoryRecordLimit_(0),
      GrowthStep_(growthStep > 0 ? growthStep : 1000),
      MemoryOnly_(memoryOnly) {
  if (recordSize == 0) RaiseKMR(10124, "Invalid record size = 0");
  MemoryRecordSize = recordSize;
  // Needs MemoryRecordSize set just above, since the limit is counted in records of that size.
  TakeMemoryRecordLimit();
}

void TKMRTemporaryRecordManager::TakeMemoryRecordLimit() {
  MemoryRecordLimit_ = TemporaryItemsInMemory(MemoryRecordSize);
}

bool TKMRTemporaryRecordManager::LeftAsEmptied() const {
  if (RecordCount != 0 || MemoryRecordCount_ != 0 || WriteBufferCount_ != 0 || RecordFile_) return false;
  // No block, or only the whole first block an emptying keeps.
  return MemoryBlocks_.empty() || (MemoryBlocks_.size() == 1 && MemoryCapacity_ == GrowthStep_ &&
                                   int64_t{GrowthStep_} * MemoryRecordSize <= kKeptBlockBytes);
}

// Ends with no records, so the limit can change without moving any record between memory and file.
// A kept block larger than the new limit must go: InsertRecord would fill it past the limit, and
// ReadRecord would look for those records in the file.
void TKMRTemporaryRecordManager::Renew() {
  // A store its table emptied as it was deleted is not emptied a second time.
  if (!LeftAsEmptied()) DeleteAllRecords(0);
  TakeMemoryRecordLimit();
  // A block kept by the emptying serves while the new limit still holds a whole block.
  if (!MemoryOnly_ && MemoryCapacity_ > MemoryRecordLimit_) FreeMemoryBlocks();
}

TKMRTemporaryRecordManager::~TKMRTemporaryRecordManager() { FreeMemoryBlocks(); }

// Leaves MemoryRecordCount_ alone, so the caller must have it at zero or set it there before the
// store is used again.
void TKMRTemporaryRecordManager::FreeMemoryBlocks() {
  for (uint8_t*& block : MemoryBlocks_) EngineMemoryManager().FreeAndNillMem(block);
  MemoryBlocks_.clear();
  MemoryCapacity_ = 0;
}

uint8_t* TKMRTemporaryRecordManager::MemoryRecord(int64_t n) const {
  return MemoryBlocks_[static_cast<size_t>(n / GrowthStep_)] + (n % GrowthStep_) * MemoryRecordSize;
}

// PageNo is widened as unsigned, or a number with bit 31 set would turn negative. For example,
// PageNo 5 with SlotNo 1 gives 4294967301, and RecordIDOf turns that back into the same pair.
int64_t TKMRTemporaryRecordManager::SequenceOf(const TKMRRecordID& id) {
  return int64_t{static_cast<uint32_t>(id.PageNo)} | (int64_t{id.SlotNo} << 32);
}

TKMRRecordID TKMRTemporaryRecordManager::RecordIDOf(int64_t n) {
  return TKMRRecordID{static_cast<int32_t>(static_cast<uint32_t>(n & 0xFFFFFFFF)), static_cast<uint16_t>((n >> 32) & 0xFFFF)};
}

void TKMRTemporaryRecordManager::DeleteAllRecords(int32_t) {
  RecordCount = 0;
  WriteBufferCount_ = 0;
  // A whole first block of moderate size stays for the records to come (most tables need no
  // other): its capacity is within the memory limit, as it was when the block was made.
  uint8_t* kept = nullptr;
  // A capacity of at least one growth step proves that the first block was not cut short by the
  // limit. The swap takes it out of the list before the list is freed.
  if (!MemoryBlocks_.empty() && MemoryCapacity_ >= GrowthStep_ &&
      int64_t{GrowthStep_} * MemoryRecordSize <= kKeptBlockBytes)
    std::swap(kept, MemoryBlocks_.front());
  FreeMemoryBlocks();
  if (kept != nullptr) {
    MemoryBlocks_.push_back(kept);
    MemoryCapacity_ = GrowthStep_;
  }
  MemoryRecordCount_ = 0;
  RecordFile_.reset();
  AdvanceGeneration();
}

bool TKMRTemporaryRecordManager::InsertRecord(int32_t, const uint8_t* recordBuffer, TKMRRecordID& recordID) {
  try {
    // A record id has 48 bits for the number, so a further record would have no id of its own.
    if (RecordCount >= (int64_t{1} << 48)) return false;
    const auto r = static_cast<size_t>(MemoryRecordSize);
    bool toMemory = true;
    if (MemoryRecordCount_ < MemoryCapacity_) {
    } else if (MemoryOnly_ || MemoryCapacity_ < MemoryRecordLimit_) {
      // With a step of 1000 and a limit of 2500 the capacity goes 1000, 2000, 2500, so the last
      // block holds 500 records and record 2500 is the first in the file.
      int32_t capacity = MemoryOnly_ ? MemoryCapacity_ + GrowthStep_ : std::min(MemoryCapacity_ + GrowthStep_, MemoryRecordLimit_);
      // Room in the list is reserved first, so that push_back cannot throw and lose the block just
      // allocated.
      MemoryBlocks_.reserve(MemoryBlocks_.size() + 1);
      MemoryBlocks_.push_back(
          static_cast<uint8_t*>(EngineMemoryManager().GetMem(int64_t{capacity - MemoryCapacity_} * MemoryRecordSize)));
      MemoryCapacity_ = capacity;
    } else {
      toMemory = false;
    }
    if (toMemory) {
      std::memcpy(MemoryRecord(MemoryRecordCount_), recordBuffer, r);
      MemoryRecordCount_ += 1;
    } else {
      if (!RecordFile_) RecordFile_ = std::make_unique<TKMRFileStream>(MakeTempFileName(), TKMRFileStream::kCreateMode, true);
      if (WriteBuffer_.empty()) WriteBuffer_.resize(static_cast<size_t>(WriteBufferRecords_) * r);
      // A full buffer is written before the new record joins it and before RecordCount moves,
      // because the flush computes its position from both counts.
      if (WriteBufferCount_ >= WriteBufferRecords_) FlushWriteBuffer();
      std::memcpy(WriteBuffer_.data() + static_cast<size_t>(WriteBufferCount_) * r, recordBuffer, r);
      WriteBufferCount_ += 1;
    }
    recordID = RecordIDOf(RecordCount);
    RecordCount += 1;
    AdvanceGeneration();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The newest record is in memory, in the write buffer or already in the file, and the counts tell
// which. Memory needs no freeing, as the next insert overwrites the same place.
void TKMRTemporaryRecordManager::DropLastRecord() {
  if (RecordCount == 0) return;
  const int64_t n = RecordCount - 1;
  if (n < MemoryRecordCount_) MemoryRecordCount_ -= 1;
  else if (WriteBufferCount_ > 0) WriteBufferCount_ -= 1;
  // A record already in the file is written over by the next one (its place follows the count).
  RecordCount = n;
  AdvanceGeneration();
}

void TKMRTemporaryRecordManager::FlushWriteBuffer() {
  if (WriteBufferCount_ == 0) return;
  if (WriteBufferCount_ > WriteBufferRecords_) {
    RaiseKMR(10126, "Invalid record count = %d. Limit is %d", {WriteBufferCount_, WriteBufferRecords_});
  }
  // The buffered records are the last ones counted. With a limit of 2500, 2510 records and 10
  // buffered, they start at file record 0.
  int64_t position = (RecordCount - MemoryRecordLimit_ - WriteBufferCount_) * MemoryRecordSize;
  SetStreamPositionChecked(*RecordFile_, 10128, position);
  int32_t bytes = WriteBufferCount_ * MemoryRecordSize;
  if (RecordFile_->Write(WriteBuffer_.data(), bytes) != bytes) RaiseKMR(10125, "Error writing to stream");
  // Cleared after the whole write succeeded, so a failed write leaves the records buffered.
  WriteBufferCount_ = 0;
}

void TKMRTemporaryRecordManager::ReadRecord(uint8_t* buffer, int64_t n) {
  if (MemoryOnly_ || n < MemoryRecordLimit_) {
    if (!buffer || n < 0 || n >= MemoryRecordCount_) RaiseKMR(10127, "Error retrieving record");
    std::memcpy(buffer, MemoryRecord(n), static_cast<size_t>(MemoryRecordSize));
    return;
  }
  // The wanted record may still be in the write buffer, so the buffer goes to the file before the
  // read.
  FlushWriteBuffer();
  if (!RecordFile_) RaiseKMR(10127, "Error retrieving record");
  SetStreamPositionChecked(*RecordFile_, 10129, (n - MemoryRecordLimit_) * MemoryRecordSize);
  ReadStreamChecked(buffer, MemoryRecordSize, *RecordFile_, 10130);
}

bool TKMRTemporaryRecordManager::UpdateRecord(int32_t, const uint8_t*, const TKMRRecordID&) { return false; }
bool TKMRTemporaryRecordManager::DeleteRecord(int32_t, const TKMRRecordID&) { return false; }

// Picks the record number from the mode and the two end flags, then reads it. An empty store
// answers grEOF in every mode, even for a step back. When a step fails, the record id and the
// flags stay as they were, so the caller keeps its place.
void TKMRTemporaryRecordManager::GetRecord(int32_t, TKMRGetRecordInfo& info) {
  int64_t n = SequenceOf(info.RecordID);
  if (RecordCount == 0) {
    info.Result = grEOF;
  } else if (info.BeforeFirst) {
    if (info.GetRecordMode == grmNext) {
      n = 0;
      info.Result = grOK;
      info.BeforeFirst = false;
    } else {
      info.Result = info.GetRecordMode == grmPrior ? grBOF : grError;
    }
  } else if (info.AfterLast) {
    if (info.GetRecordMode == grmPrior) {
      n = RecordCount - 1;
      info.Result = grOK;
      info.AfterLast = false;
    } else {
      info.Result = info.GetRecordMode == grmNext ? grEOF : grError;
    }
  } else if (info.GetRecordMode == grmNext) {
    info.Result = n >= RecordCount - 1 ? grEOF : grOK;
    if (info.Result == grOK) n += 1;
  } else if (info.GetRecordMode == grmPrior) {
    info.Result = n <= 0 ? grBOF : grOK;
    if (info.Result == grOK) n -= 1;
  } else {
    info.Result = (n < 0 || n >= RecordCount) ? grError : grOK;
  }
  info.RecordID = RecordIDOf(n);
  if (info.Result == grOK) ReadRecord(info.RecordBuffer, n);
}

void TKMRTemporaryRecordManager::GetRecordFillingRun(int32_t sessionID, TKMRGetRecordInfo& info, TKMRRecordRun& run) {
  run.Invalidate();
  GetRecord(sessionID, info);
  if (info.Result != grOK || info.GetRecordMode != grmNext) return;
  const int64_t n = SequenceOf(info.RecordID);
  // The records after n in its memory block (a block's records lie one after the other).
  const int64_t blockEnd = (n / GrowthStep_ + 1) * GrowthStep_;
  // With a step of 1000, n = 998 gives an end of 1000 and a run of record 999 alone, while n = 0
  // in a full block gives records 1 to 256. For a record in the file the memory count is at most
  // n, so the run stays invalid.
  const int64_t end = std::min({blockEnd, int64_t{MemoryRecordCount_}, n + 1 + kRunRecords});
  if (end <= n + 1) return;
  run.StoredRecordSize = MemoryRecordSize;
  run.After = info.RecordID;
  run.Dense = true;
  run.BufferForm = true;
  const auto count = static_cast<size_t>(end - n - 1);
  run.Ids.resize(count);
  for (size_t k = 0; k < count; ++k) run.Ids[k] = RecordIDOf(n + 1 + static_cast<int64_t>(k));
  const uint8_t* first = MemoryRecord(n + 1);
  run.Stored.assign(first, first + count * static_cast<size_t>(MemoryRecordSize));
}

int32_t TKMRTemporaryRecordManager::CompareRecordIDs(const TKMRRecordID& id1, const TKMRRecordID& id2) {
  int64_t a = SequenceOf(id1), b = SequenceOf(id2);
  return a > b ? 1 : (a < b ? -1 : 0);
}

// Record numbers start at 0 and positions at 1; an id past the last record gives -1.
int64_t TKMRTemporaryRecordManager::EstimateRecNo(int32_t, const TKMRRecordID& recordID) {
  int64_t n = SequenceOf(recordID);
  return n < RecordCount ? n + 1 : -1;
}
