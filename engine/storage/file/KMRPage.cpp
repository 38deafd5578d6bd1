/*
 * Manages the memory behind one page and the header fields that live inside it. A page starts
 * without a buffer, and one must be in place before the header accessors may be used. OwnsBuffer
 * decides whether that memory is released or merely let go of when it is replaced. The session
 * stamps stand apart from the buffer and survive its replacement.
 */
#include "engine/storage/file/KMRPage.h"

#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/file/KMRPageManager.h"

using namespace kmr_page;

TKMRPage::TKMRPage(TKMRPageManager* pageManager) : PageManager(pageManager), sizes_(pageManager) {}

TKMRPage::~TKMRPage() noexcept(false) {
  if (OwnsBuffer) FreeBuffer();
}

void TKMRPage::AllocBuffer() {
  // A borrowed buffer is not released, only overwritten as a pointer; from here on the page owns
  // its memory.
  if (Buffer && OwnsBuffer) FreeBuffer();
  Buffer = static_cast<uint8_t*>(EngineMemoryManager().AllocMem(GetPageSize()));
  OwnsBuffer = true;
  InitHeader();
}

void TKMRPage::AllocBufferForRead() {
  if (Buffer && OwnsBuffer) FreeBuffer();
  Buffer = static_cast<uint8_t*>(EngineMemoryManager().GetMem(GetPageSize()));
  OwnsBuffer = true;
}

void TKMRPage::FreeBuffer() {
  if (!Buffer) return;
  if (OwnsBuffer) {
    EngineMemoryManager().FreeAndNillMem(Buffer);
  }
  // Cleared for a borrowed buffer too, so a second call returns at once.
  Buffer = nullptr;
}

// Writes through Buffer without a check, so a buffer of at least 32 bytes must exist. Where the
// page header size is 0, GetData starts at these same bytes.
void TKMRPage::InitHeader() {
  std::memcpy(Buffer + kSignature, "KMRP", 4);
  kmr_le::Put<int32_t>(Buffer + kModCounter, 0);
  kmr_le::Put<uint16_t>(Buffer + kPageType, ptUnknown);
  kmr_le::Put<int32_t>(Buffer + kNextPageNo, -1);
  kmr_le::Put<uint32_t>(Buffer + kDataCRC, 0);
  Buffer[18] = 0;
  Buffer[19] = 0;
  Buffer[kCipherID] = 0;
  Buffer[21] = 0;
  kmr_le::Put<int32_t>(Buffer + kOwnerID, -1);
  kmr_le::Put<int32_t>(Buffer + kUnused26, -1);
  kmr_le::Put<int16_t>(Buffer + kUnused30, 0);
}


// The page size itself stays as it was: GetPageSize and GetDataSize still answer the manager's
// values. Buffer may move, so pointers taken from GetData before the call must be fetched again.
void TKMRPage::ResizeBuffer(int32_t newSize) {
  if (!Buffer) RaiseKMR(20038, "Invalid page buffer. Buffer is Nil");
  if (newSize < GetPageSize()) RaiseKMR(20039, "Invalid page modification");
  if (OwnsBuffer) {
    EngineMemoryManager().ReallocMem(Buffer, newSize, false);
    return;
  }
  // A borrowed buffer cannot be reallocated here, so its page is copied into owned memory and the
  // lender's bytes stay untouched.
  auto* owned = static_cast<uint8_t*>(EngineMemoryManager().AllocMem(newSize));
  std::memcpy(owned, Buffer, static_cast<size_t>(GetPageSize()));
  Buffer = owned;
  OwnsBuffer = true;
}

bool TKMRPage::Refresh() { return PageManager->RefreshPage(this); }

bool TKMRPage::GetSessionStamp(int32_t sessionID, int32_t& stamp) const {
  // Widened before adding, so no session number can overflow; anything below -2 gives a negative
  // index and answers false.
  int64_t i = static_cast<int64_t>(sessionID) + 2;
  if (i < 0 || i >= static_cast<int64_t>(SessionStamps.size()) || !SessionStamps[i].Valid) return false;
  stamp = SessionStamps[i].Stamp;
  return true;
}

void TKMRPage::SetSessionStamp(int32_t sessionID, int32_t tableKey, int32_t stamp) {
  // This call must come first: it makes the entry exist and resets its TableKey to 0.
  SetSessionStamp(sessionID, stamp);
  SessionStamps[static_cast<size_t>(sessionID + 2)].TableKey = tableKey;
}

void TKMRPage::SetSessionStamp(int32_t sessionID, int32_t stamp) {
  int64_t i = static_cast<int64_t>(sessionID) + 2;
  if (i < 0) return;
  // Session 5 uses entry 7, so the vector grows to 8; entries added in between stay invalid.
  if (i >= static_cast<int64_t>(SessionStamps.size())) SessionStamps.resize(static_cast<size_t>(i) + 1);
  SessionStamps[i] = {stamp, true};
}

TKMRPageType TKMRPage::GetPageType() const { return kmr_le::Get<uint16_t>(Buffer + kPageType); }
void TKMRPage::SetPageType(TKMRPageType type) { kmr_le::Put<uint16_t>(Buffer + kPageType, type); }
int32_t TKMRPage::GetModCounter() const { return kmr_le::Get<int32_t>(Buffer + kModCounter); }
void TKMRPage::SetModCounter(int32_t value) { kmr_le::Put<int32_t>(Buffer + kModCounter, value); }
int32_t TKMRPage::GetNextPageNo() const { return kmr_le::Get<int32_t>(Buffer + kNextPageNo); }
void TKMRPage::SetNextPageNo(int32_t pageNo) { kmr_le::Put<int32_t>(Buffer + kNextPageNo, pageNo); }
int32_t TKMRPage::GetOwnerID() const { return kmr_le::Get<int32_t>(Buffer + kOwnerID); }
void TKMRPage::SetOwnerID(int32_t ownerID) { kmr_le::Put<int32_t>(Buffer + kOwnerID, ownerID); }
uint32_t TKMRPage::GetDataCRC() const { return kmr_le::Get<uint32_t>(Buffer + kDataCRC); }
void TKMRPage::SetDataCRC(uint32_t crc) { kmr_le::Put<uint32_t>(Buffer + kDataCRC, crc); }
uint8_t TKMRPage::GetCipherID() const { return Buffer[kCipherID]; }
void TKMRPage::SetCipherID(uint8_t cipherID) { Buffer[kCipherID] = cipherID; }
