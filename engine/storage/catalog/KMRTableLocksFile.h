// TKMRTableLocksFile: the lock bytes of one table, a direct-access internal file of page type 7
// with N slots (N = content size div 12). Content:
//   t x N + s (t = 0..5)   lock byte of type t for slot s (type 5 is the record-lock byte)
//   6 x N + 6 x s          the record id (int32 page, int16 slot) slot s has locked, meaningful
//                          only while its record-lock byte is held
// The whole-file lock byte makes each check-and-set atomic between sessions and processes, and is
// held for the life of a tlExclusive lock. Bytes are held per slot, so sessions of one process
// exclude each other as sessions of different processes do.
//
// The tests of other slots' bytes take nothing (pure lock tests).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/storage/catalog/KMRInternalDirectFile.h"
#include "engine/storage/catalog/KMRTableLockTypes.h"

struct TKMRRecordLockID {
  int32_t PageNo = 0;
  uint16_t Slot = 0;
  bool operator==(const TKMRRecordLockID& o) const { return PageNo == o.PageNo && Slot == o.Slot; }
};

class TKMRTableLocksFile {
 public:
  explicit TKMRTableLocksFile(TKMRDiskPageManager* pageManager) : PageManager(pageManager) {}

  TKMRDiskPageManager* PageManager;
  std::unique_ptr<TKMRInternalDBDirectAccessFile> File;
  int32_t SlotCount = 0;

  // A new file of 12 x n content bytes as session -2; answers its start page.
  int32_t CreateFile(int32_t n);
  void OpenFile(int32_t startPageNo);
  // Opens as an earlier open of this file found (its size and chain stay as created), reading
  // nothing; Layout answers what this open knows.
  void OpenWithLayout(const TKMRDirectFileLayout& layout);
  TKMRDirectFileLayout Layout() const { return File->Layout(); }
  void CloseFile() { File.reset(); }
  void DeleteFile();
  // The start page (10483 when closed).
  int32_t GetTableLockID() const;
  bool LockFile();
  bool UnlockFile();
  // 20200 for a slot beyond N; false for tlExclusive.
  bool LockTableByte(int32_t slot, TKMRTableLockType type);
  bool UnlockTableByte(int32_t slot, TKMRTableLockType type);
  bool IsLockedByOthers(int32_t slot, TKMRTableLockType type);
  bool CanLock(int32_t slot, TKMRTableLockType type, bool tolerateEditLocks);
  bool LockRecordByte(int32_t slot, const TKMRRecordLockID& id);
  bool UnlockRecordByte(int32_t slot);
  bool IsRecordLockedByOthers(int32_t slot, const TKMRRecordLockID& id);

 private:
  void Adopt(std::unique_ptr<TKMRInternalDBDirectAccessFile> file);
  void CheckOpen(int32_t code) const;
  void CheckSlot(int32_t slot) const;
};
