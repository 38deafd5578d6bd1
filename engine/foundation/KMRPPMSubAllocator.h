// TKMRPPMSubAllocator: the PPMd model's own memory: one heap block of MemoryMB x 2^20 bytes cut
// into a text area (the first eighth, growing upwards from HeapStart) and 12-byte units above it.
// Contexts are taken from the top (HiUnit downwards), runs of units from the bottom of the unit
// area (LoUnit upwards), freed runs go to 38 size classes (1, 2, 3, 4 units, then steps of 2, 3
// and 4 units up to 128), each a last-in first-out list. When a class is empty the free runs are
// glued together (at most every 255 rare allocations) or units are taken from the text area;
// when nothing is left an allocation answers nil and the model restarts. Every decision depends
// only on the sequence of calls, so encoder and decoder run out of memory at the same point.
//
// Objects in the block refer to each other by 32-bit offsets from Base() (0 is nil); the block is
// kept between models of the same size (Start) and released by Stop or the destructor.
#pragma once

#include <cstdint>
#include <cstring>

class TKMRPPMSubAllocator {
 public:
  static constexpr uint32_t kUnitSize = 12;
  static constexpr int kNumIndexes = 38;

  TKMRPPMSubAllocator();
  TKMRPPMSubAllocator(const TKMRPPMSubAllocator&) = delete;
  TKMRPPMSubAllocator& operator=(const TKMRPPMSubAllocator&) = delete;
  ~TKMRPPMSubAllocator();

  // Makes sure a block of size bytes is held (keeping the one held when the size matches).
  // False when the heap refuses.
  bool Start(uint32_t size);
  void Stop() noexcept;
  uint32_t Size() const noexcept { return size_; }
  // Empties the block: text area and unit area as at the start of a model.
  void Init();

  void* AllocContext();
  void* AllocUnits(int nu);
  // Grows a run of oldNU units by one unit (moving it when its size class changes); nil when out
  // of memory (the old run is then kept).
  void* ExpandUnits(void* oldPtr, int oldNU);
  void* ShrinkUnits(void* oldPtr, int oldNU, int newNU);
  void FreeUnits(void* ptr, int nu) { InsertNode(ptr, units2Indx_[nu - 1]); }

  uint8_t* Base() const noexcept { return base_; }
  uint32_t Offset(const void* p) const noexcept {
    return p == nullptr ? 0 : static_cast<uint32_t>(static_cast<const uint8_t*>(p) - base_);
  }
  void* Pointer(uint32_t offset) const noexcept { return offset == 0 ? nullptr : base_ + offset; }

  // The text area: the model writes the symbols it has seen at Text (growing upwards); the
  // unit area starts at UnitsStart.
  uint8_t* text;
  uint8_t* unitsStart;

 private:
  struct Node;
  static const uint8_t kIndx2Units[kNumIndexes];

  void InsertNode(void* p, int indx);
  void* RemoveNode(int indx);
  void SplitBlock(void* pv, int oldIndx, int newIndx);
  void GlueFreeBlocks();
  void* AllocUnitsRare(int indx);
  uint32_t U2B(int nu) const { return static_cast<uint32_t>(nu) * kUnitSize; }

  uint8_t* base_ = nullptr;
  uint8_t* heapStart_ = nullptr;
  uint32_t size_ = 0;
  uint8_t* loUnit_ = nullptr;
  uint8_t* hiUnit_ = nullptr;
  int glueCount_ = 0;
  uint32_t freeList_[kNumIndexes];
  uint8_t units2Indx_[128];
};
