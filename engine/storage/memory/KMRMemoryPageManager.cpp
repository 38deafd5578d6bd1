/*
 * Keeps pages in heap blocks indexed by page number, with a bit set telling which numbers are in
 * use. Adding a page reserves a number and gives the page a zeroed buffer, reading copies the
 * block into the page's buffer, and writing copies it back, so changes reach a block only through
 * InternalWritePage. The whole state can be saved to a stream and loaded again, the load building
 * new blocks aside before it swaps them in.
 */
#include "engine/storage/memory/KMRMemoryPageManager.h"

#include <cstring>
#include <string>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/foundation/KMRStreamChecked.h"

namespace {

uint8_t* NewZeroBlock() {
  return static_cast<uint8_t*>(EngineMemoryManager().AllocMem(TKMRMemoryPageManager::kPageSize));
}

// Gives the page a buffer of its own (a page read earlier may already have one).
void EnsureOwnBuffer(TKMRPage* page) {
  // A buffer the page does not own is replaced, not freed, since it belongs to someone else.
  if (page->Buffer && page->OwnsBuffer) return;
  page->Buffer = NewZeroBlock();
  page->OwnsBuffer = true;
}

[[noreturn]] void RaiseFormat(const std::string& what) {
  RaiseKMR(kMemoryPagesFormatCode, "Invalid memory page stream: %s", {what});
}

}  // namespace

TKMRMemoryPageManager::TKMRMemoryPageManager() {
  PageSize = kPageSize;
  PageHeaderSize = 0;
  PageDataSize = kPageSize;
}

TKMRMemoryPageManager::~TKMRMemoryPageManager() { FreeBlocks(PageBlocks_); }

void TKMRMemoryPageManager::FreeBlocks(std::vector<uint8_t*>& blocks) {
  for (uint8_t*& block : blocks) EngineMemoryManager().FreeAndNillMem(block);
  blocks.clear();
}

// The range test comes first, so negative or too large numbers answer false and the bit set is not
// read out of bounds.
bool TKMRMemoryPageManager::IsAllocated(int32_t pageNo) const {
  return pageNo >= 0 && pageNo < AllocatedPages_.BitCount() && AllocatedPages_.GetBit(pageNo);
}

const uint8_t* TKMRMemoryPageManager::Block(int32_t pageNo) const {
  if (pageNo < 0 || pageNo >= BlockCount()) return nullptr;
  return PageBlocks_[static_cast<size_t>(pageNo)];
}

void TKMRMemoryPageManager::InternalAddPage(TKMRPage* page) {
  int32_t p = 0;
  // With no free bit left, the number after the highest one is taken. The first page gets 0 and
  // Capacity_ becomes 50; when 0 to 49 are all in use, the next page gets 50 and Capacity_ becomes
  // 100.
  if (!AllocatedPages_.FindFirstWithValue(false, p)) p = Capacity_ == 0 ? 0 : MaxPageNo_ + 1;
  if (p >= Capacity_) {
    Capacity_ += GrowthStep_;
    AllocatedPages_.SetBitCount(Capacity_);
  }
  TotalPageCount += 1;
  if (AllocatedPages_.GetBit(p)) RaiseKMR(20037, "Page allocation not released");
  AllocatedPages_.SetBit(p, true);
  if (p >= BlockCount()) {
    // Blocks grow by at least kGrowthStep, while Capacity_ grows by GrowthStep_, which a load may
    // have changed, so the two counts can differ. Reserving first means push_back cannot fail and
    // lose a block just allocated.
    size_t grown = std::max<size_t>(static_cast<size_t>(p) + 1, PageBlocks_.size() + kGrowthStep);
    PageBlocks_.reserve(grown);
    while (PageBlocks_.size() < grown) PageBlocks_.push_back(NewZeroBlock());
  }
  MaxPageNo_ = std::max(MaxPageNo_, p);
  page->PageNo = p;
  // A new page starts zero-filled in a buffer of its own; its block is written at commit.
  if (page->Buffer && page->OwnsBuffer) {
    // A reused buffer may still hold another page's bytes.
    std::memset(page->Buffer, 0, kPageSize);
  } else {
    EnsureOwnBuffer(page);
  }
}

void TKMRMemoryPageManager::InternalFreePage(int32_t pageNo) {
  TotalPageCount -= 1;
  // Only the bit is cleared. The block keeps its old bytes and MaxPageNo_ does not go down; the
  // number is free for the next InternalAddPage.
  if (pageNo >= 0 && pageNo < AllocatedPages_.BitCount()) AllocatedPages_.SetBit(pageNo, false);
}

bool TKMRMemoryPageManager::InternalReadPage(TKMRPage* page) {
  if (!IsAllocated(page->PageNo)) RaiseKMR(10392, "Page allocation not released");
  EnsureOwnBuffer(page);
  std::memcpy(page->Buffer, PageBlocks_[static_cast<size_t>(page->PageNo)], kPageSize);
  return true;
}

void TKMRMemoryPageManager::InternalWritePage(TKMRPage* page) {
  if (!IsAllocated(page->PageNo)) RaiseKMR(10393, "Page allocation not released");
  uint8_t* block = PageBlocks_[static_cast<size_t>(page->PageNo)];
  // The page may already use the block itself as its buffer, and memcpy must not be given
  // overlapping ranges.
  if (page->Buffer != block) std::memcpy(block, page->Buffer, kPageSize);
}

void TKMRMemoryPageManager::SaveToStream(rtl::TStream& stream) {
  WriteStreamChecked(&Capacity_, 4, stream, 10362);
  WriteStreamChecked(&MaxPageNo_, 4, stream, 10363);
  WriteStreamChecked(&GrowthStep_, 4, stream, 10364);
  WriteStreamChecked(&PageSize, 2, stream, 10365);
  WriteStreamChecked(&PageHeaderSize, 2, stream, 10366);
  WriteStreamChecked(&TotalPageCount, 4, stream, 10367);
  AllocatedPages_.SaveToStream(stream);
  for (int32_t p = 0; p < Capacity_; ++p) {
    // Numbers that have no block yet are written as zeros, so the stream holds exactly Capacity_
    // pages, as the load expects.
    const uint8_t* block = p < BlockCount() ? PageBlocks_[static_cast<size_t>(p)] : nullptr;
    if (block) {
      WriteStreamChecked(block, PageSize, stream, 10368);
    } else {
      std::vector<uint8_t> zero(PageSize, 0);
      WriteStreamChecked(zero.data(), PageSize, stream, 10368);
    }
  }
}

// Everything is read into locals and checked first; the members change only after the last block
// has been read, so a failure leaves the manager as it was.
void TKMRMemoryPageManager::LoadFromStream(rtl::TStream& stream) {
  int32_t capacity = 0, maxPageNo = 0, growthStep = 0, total = 0;
  uint16_t pageSize = 0, headerSize = 0;
  ReadStreamChecked(&capacity, 4, stream, 10369);
  ReadStreamChecked(&maxPageNo, 4, stream, 10370);
  ReadStreamChecked(&growthStep, 4, stream, 10371);
  ReadStreamChecked(&pageSize, 2, stream, 10372);
  ReadStreamChecked(&headerSize, 2, stream, 10373);
  ReadStreamChecked(&total, 4, stream, 10374);
  if (pageSize != PageSize || headerSize != PageHeaderSize) {
    RaiseFormat("page size " + std::to_string(pageSize) + ", header size " + std::to_string(headerSize));
  }
  if (capacity < 0 || growthStep < 1 || maxPageNo < 0 || (capacity > 0 && maxPageNo >= capacity)) {
    RaiseFormat("capacity " + std::to_string(capacity));
  }
  TKMRBitsArray allocated;
  allocated.LoadFromStream(stream);
  if (allocated.BitCount() != capacity) {
    RaiseFormat("bit count " + std::to_string(allocated.BitCount()) + " for capacity " + std::to_string(capacity));
  }
  if (total != allocated.OnesCount()) RaiseFormat("page count " + std::to_string(total));
  int64_t left = stream.Size() - stream.Position();
  // The product is taken in 64 bits so a huge capacity cannot overflow and pass. A capacity of 50
  // needs 204800 bytes left in the stream.
  if (int64_t{capacity} * pageSize > left) RaiseFormat("capacity " + std::to_string(capacity) + " beyond the stream");
  std::vector<uint8_t*> blocks;
  try {
    // Reserved up front so that each new block is in the list, and thus freed by the handler,
    // before the read that may raise.
    blocks.reserve(static_cast<size_t>(capacity));
    for (int32_t p = 0; p < capacity; ++p) {
      blocks.push_back(NewZeroBlock());
      ReadStreamChecked(blocks.back(), pageSize, stream, 10375);
    }
  } catch (...) {
    FreeBlocks(blocks);
    throw;
  }
  FreeBlocks(PageBlocks_);
  PageBlocks_.swap(blocks);
  Capacity_ = capacity;
  MaxPageNo_ = maxPageNo;
  GrowthStep_ = growthStep;
  TotalPageCount = total;
  // Shrinking to 0 first drops the old bits, so the loop below needs to set only the ones.
  AllocatedPages_.SetBitCount(0);
  AllocatedPages_.SetBitCount(capacity);
  for (int32_t p = 0; p < capacity; ++p) {
    if (allocated.GetBit(p)) AllocatedPages_.SetBit(p, true);
  }
}
