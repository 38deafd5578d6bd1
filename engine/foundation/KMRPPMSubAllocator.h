// TKMRPPMSubAllocator: the PPMd model's own memory: one heap block of MemoryMB x 2^20 bytes cut
// into 12-byte units, with no other area. The first 128 x 128 units are a reserve; the bottom
// pointer (LowUnit) starts above it and runs of units are taken upwards from there, contexts one
// unit at a time downwards from the top (HighUnit) until the two meet. Freed runs go to 38 size
// classes (1, 2, 3, 4 units, then steps of 2, 3 and 4 units up to 128), each a last-in first-out
// list; runs are never glued together. An allocation that neither its class's list nor the space
// between the two pointers can serve releases the reserve (once per model, as 128 runs of 128
// units) and then splits the first larger free run; when there is none it answers nil and the
// model restarts. Every decision depends only on the sequence of calls, so encoder and decoder
// run out of memory at the same point.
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
  // Empties the block as at the start of a model: every unit free, the reserve held back.
  void Init();

  // One unit for a context: from the top while the top and the bottom have not met, else as
  // AllocUnits(1).
  void* AllocContext() {
    if (Gap() != 0) return hiUnit_ -= kUnitSize;
    return AllocUnits(1);
  }
  // Takes one unit as AllocContext does, for a context that may be built in it later. A unit of
  // the space between the two pointers is only counted (offset 0) and placed when it is used, so
  // that units never used do not spread the contexts over more memory; a unit from a free run
  // comes with its offset. False when the memory is exhausted.
  bool HoldUnit(uint32_t& offset) {
    offset = 0;
    if (Gap() != 0) {
      ++held_;
      return true;
    }
    void* p = AllocUnits(1);
    offset = Offset(p);
    return p != nullptr;
  }
  // The unit of HoldUnit's offset, placed now when it was only counted.
  void* UseHeldUnit(uint32_t offset) {
    if (offset != 0) return Pointer(offset);
    --held_;
    return hiUnit_ -= kUnitSize;
  }
  // A run of nu (1..128) units; nil when the memory is exhausted.
  void* AllocUnits(int nu) {
    const int indx = units2Indx_[nu - 1];
    if (freeList_[indx] != 0) return RemoveNode(indx);
    const uint32_t n = U2B(kIndx2Units[indx]);
    if (Gap() >= n) {
      void* p = loUnit_;
      loUnit_ += n;
      return p;
    }
    return AllocUnitsRare(indx);
  }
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

 private:
  static const uint8_t kIndx2Units[kNumIndexes];

  // A free run's first unit holds the offset of the next run of its class.
  void InsertNode(void* p, int indx) {
    std::memcpy(p, &freeList_[indx], sizeof(uint32_t));
    freeList_[indx] = Offset(p);
  }
  void* RemoveNode(int indx) {
    void* p = Pointer(freeList_[indx]);
    std::memcpy(&freeList_[indx], p, sizeof(uint32_t));
    return p;
  }
  void SplitBlock(void* pv, int oldIndx, int newIndx);
  void* AllocUnitsRare(int indx);
  static uint32_t U2B(int nu) { return static_cast<uint32_t>(nu) * kUnitSize; }
  // The free bytes between the two pointers, less the units held there.
  uint32_t Gap() const noexcept { return static_cast<uint32_t>(hiUnit_ - loUnit_) - held_ * kUnitSize; }

  uint8_t* base_ = nullptr;
  uint8_t* heapStart_ = nullptr;
  uint32_t size_ = 0;
  uint8_t* loUnit_ = nullptr;
  uint8_t* hiUnit_ = nullptr;
  bool reserveReleased_ = false;
  uint32_t held_ = 0;  // units counted by HoldUnit between the two pointers, not yet placed
  uint32_t freeList_[kNumIndexes];
  uint8_t units2Indx_[128];
};
