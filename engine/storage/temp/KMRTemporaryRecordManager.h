// TKMRTemporaryRecordManager: the append-only records of a temporary table. Record n (its record
// id holds n in its 6 bytes: PageNo the low 32 bits, slot the next 16) is the n-th insert. The
// first MemoryRecordLimit records (a tenth of the free memory at creation, in records) stay in
// memory, in blocks of GrowthStep records (the capacity grows by one block at a time and no record
// ever moves, so filling the store costs no copies); later ones go to a temporary record file
// (unlinked at once), record n at (n - MemoryRecordLimit) x R, through a write buffer of
// WriteBufferRecords records that is written before the next file insert or read. With
// MemoryOnly every record stays in memory and no file is made. Records are never updated or
// deleted one by one (both answer false); ChangeCounter never moves, the table's generation does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/KMRFileStream.h"
#include "engine/storage/table/KMRRecordManager.h"

class TKMRTemporaryRecordManager : public TKMRBaseRecordManager {
 public:
  // recordSize 0 raises 10124 "Invalid record size = 0"; writeBufferRecords 0 counts as 1.
  TKMRTemporaryRecordManager(int32_t recordSize, int32_t writeBufferRecords, int32_t growthStep, bool memoryOnly,
                             TKMRTableData* tableData = nullptr);
  ~TKMRTemporaryRecordManager() override;

  // Every record goes; a whole first block of at most kKeptBlockBytes stays for the next records.
  void DeleteAllRecords(int32_t sessionID) override;
  // Never raises: a failure answers false and leaves the store as it was.
  bool InsertRecord(int32_t sessionID, const uint8_t* recordBuffer, TKMRRecordID& recordID) override;
  bool UpdateRecord(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID) override;
  bool DeleteRecord(int32_t sessionID, const TKMRRecordID& recordID) override;
  void GetRecord(int32_t sessionID, TKMRGetRecordInfo& info) override;
  // A step forward also copies the records after the one read that are in memory (up to the end
  // of its block, at most kRunRecords) into run, dense and in the buffer's form.
  void GetRecordFillingRun(int32_t sessionID, TKMRGetRecordInfo& info, TKMRRecordRun& run) override;
  static constexpr int64_t kRunRecords = 256;
  int32_t CompareRecordIDs(const TKMRRecordID& id1, const TKMRRecordID& id2) override;
  int64_t EstimateRecNo(int32_t sessionID, const TKMRRecordID& recordID) override;

  // Emptying keeps the first block of records when it is whole and at most this many bytes.
  static constexpr int64_t kKeptBlockBytes = int64_t{256} << 10;
  // Empties the store and takes its memory limit anew from the free memory, as a new store of its
  // record size would have it (a block kept by the emptying goes when the new limit is below it).
  void Renew();
  bool MemoryOnly() const { return MemoryOnly_; }

  void FlushWriteBuffer();
  // Takes back the last insert (the table's undo of an insert whose keys failed); nothing when
  // the store is empty.
  void DropLastRecord();
  void ReadRecord(uint8_t* buffer, int64_t n);

  static int64_t SequenceOf(const TKMRRecordID& id);
  static TKMRRecordID RecordIDOf(int64_t n);

  int32_t MemoryRecordLimit() const { return MemoryRecordLimit_; }
  int32_t MemoryCapacity() const { return MemoryCapacity_; }
  int32_t MemoryRecordCount() const { return MemoryRecordCount_; }
  int32_t WriteBufferCount() const { return WriteBufferCount_; }
  // The record file, nil before the first record goes there.
  TKMRFileStream* RecordFile() const { return RecordFile_.get(); }

 private:
  // MemoryRecordLimit_ from the free memory now.
  void TakeMemoryRecordLimit();
  // Whether the store holds nothing but what DeleteAllRecords leaves (no record, no file, at
  // most the block it keeps).
  bool LeftAsEmptied() const;
  uint8_t* MemoryRecord(int64_t n) const;
  void FreeMemoryBlocks();

  int32_t WriteBufferRecords_;
  int32_t MemoryRecordCount_ = 0;
  // Record n lives in MemoryBlocks_[n / GrowthStep_] at (n % GrowthStep_) x R; every block but the
  // last holds GrowthStep_ records (the last one may be cut short by MemoryRecordLimit_).
  std::vector<uint8_t*> MemoryBlocks_;
  int32_t MemoryCapacity_ = 0;
  // Made with the first record that goes to the file: most tables never need it.
  std::vector<uint8_t> WriteBuffer_;
  int32_t WriteBufferCount_ = 0;
  std::unique_ptr<TKMRFileStream> RecordFile_;
  int32_t MemoryRecordLimit_;
  int32_t GrowthStep_;
  bool MemoryOnly_;
};
