// TKMRTemporaryPageManager: the page store of temporary tables' indexes and of disk tables'
// temporary indexes. Pages are 4096 bytes without header. Page numbers below MemoryPageLimit
// (a tenth of the free memory at creation, in pages) live in an inner memory page store; once as
// many numbers as that have been handed out, every new page goes to a temporary file (unlinked at
// once, made on first need), page p at byte p x 4096, and a freed file number is not used again.
// With MemoryOnly every page stays in memory and no file is ever made.
//
// Like the memory store, the store holds committed pages only: a page read gets its own copy
// and only the page cache's commit writes it back, so a rollback leaves every tree whole.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/KMRFileStream.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/storage/memory/KMRMemoryPageManager.h"
#include "engine/values/variant/KMRBitsArray.h"

class TKMRTemporaryPageManager : public TKMRPageManager {
 public:
  static constexpr uint16_t kPageSize = 4096;

  explicit TKMRTemporaryPageManager(bool memoryOnly);
  ~TKMRTemporaryPageManager() override;

  void InternalAddPage(TKMRPage* page) override;
  void InternalFreePage(int32_t pageNo) override;
  bool InternalReadPage(TKMRPage* page) override;
  void InternalWritePage(TKMRPage* page) override;

  bool IsAllocated(int32_t pageNo) const;
  int32_t MemoryPageLimit() const { return MemoryPageLimit_; }
  int32_t PageNumberCount() const { return PageNumberCount_; }
  bool MemoryOnly() const { return MemoryOnly_; }
  // The page file, nil before the first file page.
  TKMRFileStream* PageFile() const { return PageFile_.get(); }

 private:
  bool IsMemoryPage(int32_t pageNo) const { return MemoryOnly_ || pageNo < MemoryPageLimit_; }
  void CheckAllocated(int32_t pageNo, int32_t code) const;
  TKMRFileStream& EnsurePageFile();
  // The inner memory store, made with the first page (most result tables have no index).
  TKMRMemoryPageManager& MemoryPages();

  TKMRBitsArray AllocatedPages_;
  int32_t PageNumberCount_ = 0;
  std::unique_ptr<TKMRFileStream> PageFile_;
  int32_t MemoryPageLimit_;
  std::unique_ptr<TKMRMemoryPageManager> MemoryPages_;
  bool MemoryOnly_;
};
