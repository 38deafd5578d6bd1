/*
 * Takes and frees connection slots by locking bytes of one internal file, with the file lock held
 * around the scan so that two processes cannot judge the same byte at once. OpenFile has to come
 * first, because it sets both File and SlotCount; CreateFile works on a local object and leaves
 * File as it was. When a slot call throws under the file lock, that lock is released before the
 * exception goes on.
 */
#include "engine/storage/catalog/KMRActiveSessionsFile.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/file/KMRRetry.h"

namespace {

constexpr const char* kUnlockSessions = "Cannot unlock sessions file";

}  // namespace

int32_t TKMRActiveSessionsFile::CreateFile(int32_t count) {
  SlotCount = count;
  TKMRInternalDBDirectAccessFile file(PageManager, ptActiveSessionList);
  file.CreateFile(count);
  return file.StartPageNo;
}

void TKMRActiveSessionsFile::OpenFile(int32_t startPageNo) {
  auto file = std::make_unique<TKMRInternalDBDirectAccessFile>(PageManager, ptActiveSessionList);
  file->OpenFile(startPageNo);
  // The smaller of the recorded size and the chain's capacity counts, and never less than 0: size
  // 100 over a capacity of 60 gives 60 slots. File is replaced last, so an open that throws leaves
  // the previous state.
  SlotCount = std::max(0, std::min(file->SizeAtOpen(), file->ChainCapacity()));
  File = std::move(file);
}

bool TKMRActiveSessionsFile::WaitFileLock() { return RetryLock([this] { return File->LockFile(); }); }

void TKMRActiveSessionsFile::ReleaseFileLock(int32_t code) {
  if (!File->UnlockFile()) RaiseKMR(code, kUnlockSessions);
}

int32_t TKMRActiveSessionsFile::ConnectSession() {
  if (!PageManager->MultiUser) return 0;
  if (!WaitFileLock()) {
    RaiseKMR(20094,
             "Cannot connect session. Maximum connections quantity exceeded or database is open in single-user mode");
  }
  int32_t slot = -1;
  try {
    // LockByte both tests and takes the slot, so with bytes 0 and 1 held elsewhere the session
    // gets 2.
    for (int32_t n = 0; n < SlotCount; ++n) {
      if (File->LockByte(n)) {
        slot = n;
        break;
      }
    }
  } catch (...) {
    File->UnlockFile();
    throw;
  }
  if (!File->UnlockFile()) {
    // The connection does not keep a slot it reports as failed.
    if (slot >= 0) File->UnlockByte(slot);
    RaiseKMR(20093, kUnlockSessions);
  }
  if (slot < 0) {
    RaiseKMR(20094,
             "Cannot connect session. Maximum connections quantity exceeded or database is open in single-user mode");
  }
  return slot;
}

void TKMRActiveSessionsFile::DisconnectSession(int32_t slot) {
  if (!PageManager->MultiUser) return;
  // The slot's own byte needs no scan: without the file lock it is freed all the same.
  if (!WaitFileLock()) {
    File->UnlockByte(slot);
    return;
  }
  bool released = false;
  try {
    released = File->UnlockByte(slot);
  } catch (...) {
    File->UnlockFile();
    throw;
  }
  if (!released) {
    // The file lock goes before the raise, otherwise other connections would wait on it.
    File->UnlockFile();
    RaiseKMR(20095, "Cannot disconnect session");
  }
  ReleaseFileLock(20096);
}

bool TKMRActiveSessionsFile::ClaimAllSlots() {
  if (!WaitFileLock()) return false;
  bool claimed = false;
  try {
    if (!File->IsRegionLocked(0, SlotCount)) claimed = File->LockRegion(0, SlotCount);
  } catch (...) {
    File->UnlockFile();
    throw;
  }
  if (!File->UnlockFile()) {
    // The caller gets an exception instead of true and could not know that it owns the range, so
    // it is given back.
    if (claimed) File->UnlockRegion(0, SlotCount);
    RaiseKMR(20240, kUnlockSessions);
  }
  return claimed;
}

void TKMRActiveSessionsFile::ReleaseAllSlots() {
  if (!WaitFileLock()) {
    File->UnlockRegion(0, SlotCount);
    return;
  }
  try {
    File->UnlockRegion(0, SlotCount);
  } catch (...) {
    File->UnlockFile();
    throw;
  }
  ReleaseFileLock(20241);
}
