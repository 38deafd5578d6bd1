// TKMRMemoryPageManager: the page store of an in-memory table's indexes (and of the temporary
// store's first pages). Pages are 4096 bytes without header; each page number has one engine
// memory block, made zero-filled when the number range grows by GrowthStep and kept until the
// manager dies (a freed number keeps its block for the next page that takes it). The lowest free
// number is handed out first.
//
// Promise: the blocks hold the committed state only. A page that is read gets its own copy of
// the block and a new page its own zero-filled buffer; only the page cache's commit writes a
// page's buffer back into its block. So a session's rollback, which drops the session's pages and
// returns its new numbers, leaves every tree exactly as it was committed.
//
// Stream form (SaveToStream / LoadFromStream), little-endian: Capacity int32, MaxPageNo int32,
// GrowthStep int32, PageSize uint16, PageHeaderSize uint16, allocated-page count int32, the bit
// set of numbers in use (TKMRBitsArray's stored form), then Capacity x PageSize bytes, the
// blocks of numbers 0 .. Capacity - 1. A load checks the page and header sizes, that the blocks
// fit in the rest of the stream and that the bit set covers exactly Capacity numbers before it
// allocates anything, and leaves the manager unchanged when a check fails.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/storage/file/KMRPageManager.h"
#include "engine/values/variant/KMRBitsArray.h"
#include "platform/rtl/Stream.h"

class TKMRMemoryPageManager : public TKMRPageManager {
 public:
  static constexpr uint16_t kPageSize = 4096;
  static constexpr int32_t kGrowthStep = 50;

  TKMRMemoryPageManager();
  ~TKMRMemoryPageManager() override;

  void InternalAddPage(TKMRPage* page) override;
  void InternalFreePage(int32_t pageNo) override;
  bool InternalReadPage(TKMRPage* page) override;
  void InternalWritePage(TKMRPage* page) override;

  void SaveToStream(rtl::TStream& stream);
  void LoadFromStream(rtl::TStream& stream);

  bool IsAllocated(int32_t pageNo) const;
  int32_t Capacity() const { return Capacity_; }
  int32_t MaxPageNo() const { return MaxPageNo_; }
  int32_t BlockCount() const { return static_cast<int32_t>(PageBlocks_.size()); }
  // The committed bytes of a page number (nil beyond the blocks).
  const uint8_t* Block(int32_t pageNo) const;

 private:
  void FreeBlocks(std::vector<uint8_t*>& blocks);

  TKMRBitsArray AllocatedPages_;
  int32_t Capacity_ = 0;
  int32_t GrowthStep_ = kGrowthStep;
  int32_t MaxPageNo_ = 0;
  std::vector<uint8_t*> PageBlocks_;
};
