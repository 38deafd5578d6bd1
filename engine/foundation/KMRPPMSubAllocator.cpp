#include "engine/foundation/KMRPPMSubAllocator.h"

#include <cstddef>
#include <cstdlib>

#include <sys/mman.h>

const uint8_t TKMRPPMSubAllocator::kIndx2Units[kNumIndexes] = {
    1,  2,  3,  4,  6,  8,  10, 12, 15, 18, 21,  24,  28,  32,  36,  40,  44,  48,  52,
    56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128};

namespace {
// Bytes in front of the heap, so that offset 0 is never an object.
constexpr uint32_t kFrontPad = 4;
// The reserve: this many runs of the largest size at the start of the heap.
constexpr uint32_t kReserveRuns = 128;
constexpr size_t kHugePage = size_t{2} << 20;
}  // namespace

TKMRPPMSubAllocator::TKMRPPMSubAllocator() {
  std::memset(freeList_, 0, sizeof(freeList_));
  for (int i = 0, k = 0; i < 128; ++i) {
    if (kIndx2Units[k] < i + 1) ++k;
    units2Indx_[i] = static_cast<uint8_t>(k);
  }
}

TKMRPPMSubAllocator::~TKMRPPMSubAllocator() { Stop(); }

bool TKMRPPMSubAllocator::Start(uint32_t size) {
  if (size_ == size && base_ != nullptr) return true;
  Stop();
  // The model needs the reserve and a few hundred units above it.
  if (size / kUnitSize < kReserveRuns * 128 + 1024) return false;
  // Aligned to and rounded up to 2 MB so that the kernel may back it with huge pages: the model
  // reaches all over its block, and small pages would cost a TLB miss on most accesses.
  const size_t bytes = (size_t{size} + kFrontPad + kHugePage - 1) / kHugePage * kHugePage;
  base_ = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, bytes));
  if (base_ == nullptr) return false;
#ifdef MADV_HUGEPAGE
  (void)madvise(base_, bytes, MADV_HUGEPAGE);  // advice only: without it the block still works
#endif
  size_ = size;
  heapStart_ = base_ + kFrontPad;
  return true;
}

void TKMRPPMSubAllocator::Stop() noexcept {
  std::free(base_);
  base_ = heapStart_ = loUnit_ = hiUnit_ = nullptr;
  size_ = 0;
}

void TKMRPPMSubAllocator::Init() {
  std::memset(freeList_, 0, sizeof(freeList_));
  hiUnit_ = heapStart_ + U2B(static_cast<int>(size_ / kUnitSize));
  loUnit_ = heapStart_ + U2B(kReserveRuns * 128);
  reserveReleased_ = false;
  held_ = 0;
}

void TKMRPPMSubAllocator::SplitBlock(void* pv, int oldIndx, int newIndx) {
  int uDiff = kIndx2Units[oldIndx] - kIndx2Units[newIndx];
  uint8_t* p = static_cast<uint8_t*>(pv) + U2B(kIndx2Units[newIndx]);
  int i = units2Indx_[uDiff - 1];
  if (kIndx2Units[i] != uDiff) {
    InsertNode(p, --i);
    p += U2B(kIndx2Units[i]);
    uDiff -= kIndx2Units[i];
  }
  InsertNode(p, units2Indx_[uDiff - 1]);
}

void* TKMRPPMSubAllocator::AllocUnitsRare(int indx) {
  if (!reserveReleased_) {
    reserveReleased_ = true;
    for (uint32_t k = 0; k < kReserveRuns; ++k) InsertNode(heapStart_ + U2B(128) * k, kNumIndexes - 1);
  }
  int i = indx;
  do {
    if (++i == kNumIndexes) return nullptr;
  } while (freeList_[i] == 0);
  void* retVal = RemoveNode(i);
  SplitBlock(retVal, i, indx);
  return retVal;
}

void* TKMRPPMSubAllocator::ExpandUnits(void* oldPtr, int oldNU) {
  const int i0 = units2Indx_[oldNU - 1], i1 = units2Indx_[oldNU];
  if (i0 == i1) return oldPtr;
  void* ptr = AllocUnits(oldNU + 1);
  if (ptr != nullptr) {
    std::memcpy(ptr, oldPtr, U2B(oldNU));
    InsertNode(oldPtr, i0);
  }
  return ptr;
}

void* TKMRPPMSubAllocator::ShrinkUnits(void* oldPtr, int oldNU, int newNU) {
  const int i0 = units2Indx_[oldNU - 1], i1 = units2Indx_[newNU - 1];
  if (i0 == i1) return oldPtr;
  if (freeList_[i1] != 0) {
    void* ptr = RemoveNode(i1);
    std::memcpy(ptr, oldPtr, U2B(newNU));
    InsertNode(oldPtr, i0);
    return ptr;
  }
  SplitBlock(oldPtr, i0, i1);
  return oldPtr;
}
