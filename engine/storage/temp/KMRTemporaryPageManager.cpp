/*
 * Hands out pages from memory until the page numbers reach a limit measured at construction, then
 * from a temporary file; a memory-only manager keeps to memory. One numbering runs through both
 * stores, and AllocatedPages_ marks the numbers in use. Reads and writes check that mark before
 * IsMemoryPage picks the store. The file and the memory store are each created on first need.
 */
#include "engine/storage/temp/KMRTemporaryPageManager.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/foundation/KMRStreamChecked.h"
#include "engine/foundation/KMRTemporaryStream.h"
#include "engine/storage/temp/KMRTemporaryMemoryBound.h"

TKMRTemporaryPageManager::TKMRTemporaryPageManager(bool memoryOnly)
    : MemoryPageLimit_(TemporaryItemsInMemory(kPageSize)), MemoryOnly_(memoryOnly) {
  PageSize = kPageSize;
  PageHeaderSize = 0;
  PageDataSize = kPageSize;
}

TKMRTemporaryPageManager::~TKMRTemporaryPageManager() = default;

// The range test keeps GetBit within the bit array, so negative numbers and numbers never handed
// out count as not allocated.
bool TKMRTemporaryPageManager::IsAllocated(int32_t pageNo) const {
  return pageNo >= 0 && pageNo < AllocatedPages_.BitCount() && AllocatedPages_.GetBit(pageNo);
}

void TKMRTemporaryPageManager::CheckAllocated(int32_t pageNo, int32_t code) const {
  if (!IsAllocated(pageNo)) RaiseKMR(code, "Page allocation not released");
}

TKMRFileStream& TKMRTemporaryPageManager::EnsurePageFile() {
  if (!PageFile_) PageFile_ = std::make_unique<TKMRFileStream>(MakeTempFileName(), TKMRFileStream::kCreateMode, true);
  return *PageFile_;
}

TKMRMemoryPageManager& TKMRTemporaryPageManager::MemoryPages() {
  if (!MemoryPages_) MemoryPages_ = std::make_unique<TKMRMemoryPageManager>();
  return *MemoryPages_;
}

void TKMRTemporaryPageManager::InternalAddPage(TKMRPage* page) {
  // PageNumberCount_ counts numbers handed out, not pages in use, and freeing does not lower it.
  // With a limit of 100, pages 0 to 99 are in memory and the next is file page 100.
  if (!MemoryOnly_ && PageNumberCount_ >= MemoryPageLimit_) {
    TKMRFileStream& file = EnsurePageFile();
    int32_t p = PageNumberCount_;
    PageNumberCount_ += 1;
    AllocatedPages_.SetBitCount(PageNumberCount_);
    TotalPageCount += 1;
    AllocatedPages_.SetBit(p, true);
    int64_t needed = int64_t{kPageSize} * PageNumberCount_;
    // Growing by half saves a resize per page: when 10 pages are needed the file gets room for 15,
    // and the next resize comes with the 16th, to 24.
    if (file.Size() < needed) file.SetSize(needed * 3 / 2);
    page->PageNo = p;
    if (!page->Buffer || !page->OwnsBuffer) {
      page->Buffer = static_cast<uint8_t*>(EngineMemoryManager().AllocMem(kPageSize));
      page->OwnsBuffer = true;
    }
    return;
  }
  MemoryPages().InternalAddPage(page);
  int32_t p = page->PageNo;
  // A number below the count is a reused one that the bit array already covers; only a new highest
  // number extends it.
  if (p >= PageNumberCount_) {
    PageNumberCount_ = p + 1;
    AllocatedPages_.SetBitCount(PageNumberCount_);
  }
  AllocatedPages_.SetBit(p, true);
  TotalPageCount += 1;
}

void TKMRTemporaryPageManager::InternalFreePage(int32_t pageNo) {
  TotalPageCount -= 1;
  // With the bit cleared, a later read or write of this number raises instead of reaching old
  // bytes.
  if (pageNo >= 0 && pageNo < AllocatedPages_.BitCount()) AllocatedPages_.SetBit(pageNo, false);
  if (IsMemoryPage(pageNo)) MemoryPages().InternalFreePage(pageNo);
}

bool TKMRTemporaryPageManager::InternalReadPage(TKMRPage* page) {
  CheckAllocated(page->PageNo, 10396);
  if (IsMemoryPage(page->PageNo)) return MemoryPages().InternalReadPage(page);
  // The read overwrites the buffer, so a page holding one it does not own first gets its own.
  if (!page->Buffer || !page->OwnsBuffer) {
    page->Buffer = static_cast<uint8_t*>(EngineMemoryManager().AllocMem(kPageSize));
    page->OwnsBuffer = true;
  }
  if (!PageFile_) RaiseKMR(30482, "Invalid pointer");
  // Widening before the multiplication keeps offsets beyond 2 GiB from overflowing int32.
  SetStreamPositionChecked(*PageFile_, 10129, int64_t{page->PageNo} * kPageSize);
  ReadStreamChecked(page->Buffer, kPageSize, *PageFile_, 10130);
  return true;
}

void TKMRTemporaryPageManager::InternalWritePage(TKMRPage* page) {
  CheckAllocated(page->PageNo, 10397);
  if (IsMemoryPage(page->PageNo)) {
    MemoryPages().InternalWritePage(page);
    return;
  }
  TKMRFileStream& file = EnsurePageFile();
  SetStreamPositionChecked(file, 10128, int64_t{page->PageNo} * kPageSize);
  WriteStreamChecked(page->Buffer, kPageSize, file, 10125);
}
