/*
 * Turns table and record locks into byte locks inside one internal file, with one byte per lock
 * type and slot. Testing with CanLock or IsRecordLockedByOthers and then taking the byte are
 * separate steps, so a caller holds the whole-file lock around both to keep other sessions from
 * slipping in between. tlExclusive has no byte of its own, and the table-byte methods answer false
 * for it.
 */
#include "engine/storage/catalog/KMRTableLocksFile.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"

void TKMRTableLocksFile::CheckOpen(int32_t code) const {
  if (!File) RaiseKMR(code, "Nil pointer occured");
}

void TKMRTableLocksFile::CheckSlot(int32_t slot) const {
  if (slot < 0 || slot >= SlotCount) {
    RaiseKMR(20200, "Cannot set table lock. Try to repair database or to increase number of allowed connections");
  }
}

int32_t TKMRTableLocksFile::CreateFile(int32_t n) {
  TKMRInternalDBDirectAccessFile file(PageManager, ptTableLocks);
  // Twelve bytes a slot: six lock bytes, one for each type but tlExclusive, and six for a record
  // id.
  file.CreateFile(12 * n);
  SlotCount = n;
  return file.StartPageNo;
}

void TKMRTableLocksFile::OpenFile(int32_t startPageNo) {
  auto file = std::make_unique<TKMRInternalDBDirectAccessFile>(PageManager, ptTableLocks);
  file->OpenFile(startPageNo);
  Adopt(std::move(file));
}

void TKMRTableLocksFile::OpenWithLayout(const TKMRDirectFileLayout& layout) {
  auto file = std::make_unique<TKMRInternalDBDirectAccessFile>(PageManager, ptTableLocks);
  file->OpenWithLayout(layout);
  Adopt(std::move(file));
}

void TKMRTableLocksFile::Adopt(std::unique_ptr<TKMRInternalDBDirectAccessFile> file) {
  // The smaller value counts, so that no slot lies beyond the file's chain: a size of 1200 and a
  // capacity of 1000 give 83 slots.
  SlotCount = std::min(file->SizeAtOpen(), file->ChainCapacity()) / 12;
  if (SlotCount < 0) SlotCount = 0;
  File = std::move(file);
}

void TKMRTableLocksFile::DeleteFile() {
  if (File) File->DeleteFile(-1);
  File.reset();
}

int32_t TKMRTableLocksFile::GetTableLockID() const {
  CheckOpen(10483);
  return File->StartPageNo;
}

bool TKMRTableLocksFile::LockFile() { return File->LockFile(); }
bool TKMRTableLocksFile::UnlockFile() { return File->UnlockFile(); }

bool TKMRTableLocksFile::LockTableByte(int32_t slot, TKMRTableLockType type) {
  CheckOpen(10489);
  CheckSlot(slot);
  if (type == tlExclusive) return false;
  return File->LockByte(type * SlotCount + slot);
}

bool TKMRTableLocksFile::UnlockTableByte(int32_t slot, TKMRTableLockType type) {
  CheckOpen(10494);
  if (type == tlExclusive) return false;
  CheckSlot(slot);
  return File->UnlockByte(type * SlotCount + slot);
}

bool TKMRTableLocksFile::IsLockedByOthers(int32_t slot, TKMRTableLockType type) {
  CheckOpen(10490);
  if (type == tlExclusive) return false;
  CheckSlot(slot);
  // The two tests below cover the slots before and after this one and leave out its own byte. With
  // 10 slots, tlEdit and slot 3, they are bytes 20 to 22 and 24 to 29.
  int32_t base = type * SlotCount;
  return File->IsRegionLocked(base, slot) || File->IsRegionLocked(base + slot + 1, SlotCount - slot - 1);
}

bool TKMRTableLocksFile::CanLock(int32_t slot, TKMRTableLockType type, bool tolerateEditLocks) {
  for (int h = 0; h < kTableLockTypeCount; ++h) {
    auto held = static_cast<TKMRTableLockType>(h);
    if (LockTypesCompatible(held, type)) continue;
    if (tolerateEditLocks && type == tlPendingWrite && held == tlEdit) continue;
    if (IsLockedByOthers(slot, held)) return false;
  }
  return true;
}

bool TKMRTableLocksFile::LockRecordByte(int32_t slot, const TKMRRecordLockID& id) {
  CheckOpen(10491);
  CheckSlot(slot);
  if (!File->LockByte(tlRecord * SlotCount + slot)) return false;
  uint8_t bytes[6];
  kmr_le::Put<int32_t>(bytes, id.PageNo);
  kmr_le::Put<uint16_t>(bytes + 4, id.Slot);
  // The id goes in only once the byte is held, since the other slots read it only while that byte
  // is locked. With 10 slots, slot 3 has lock byte 53 and its id at 78.
  File->DirectWriteBuffer(bytes, 6, 6 * SlotCount + 6 * slot);
  return true;
}

bool TKMRTableLocksFile::UnlockRecordByte(int32_t slot) {
  CheckOpen(10492);
  CheckSlot(slot);
  return File->UnlockByte(tlRecord * SlotCount + slot);
}

bool TKMRTableLocksFile::IsRecordLockedByOthers(int32_t slot, const TKMRRecordLockID& id) {
  CheckOpen(10493);
  CheckSlot(slot);
  // One test over the other slots' record bytes spares the loop when none of them is held.
  if (!IsLockedByOthers(slot, tlRecord)) return false;
  for (int32_t i = 0; i < SlotCount; ++i) {
    if (i == slot || !File->IsByteLocked(tlRecord * SlotCount + i)) continue;
    uint8_t bytes[6];
    File->DirectReadBuffer(bytes, 6, 6 * SlotCount + 6 * i);
    if (TKMRRecordLockID{kmr_le::Get<int32_t>(bytes), kmr_le::Get<uint16_t>(bytes + 4)} == id) return true;
  }
  return false;
}
