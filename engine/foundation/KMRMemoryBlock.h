// TKMRMemoryBlock: a block of EngineMemoryManager() owned by one scope or object and freed when
// its owner goes. Free() releases it at once and reports a damaged block like FreeAndNillMem;
// the destructor does the same, except while another exception is already on its way (then the
// second error is dropped in favour of the first).
#pragma once

#include <cstdint>
#include <exception>

class TKMRMemoryBlock {
 public:
  TKMRMemoryBlock() noexcept = default;
  // A new block of size bytes from GetMem (zeroed: AllocMem).
  explicit TKMRMemoryBlock(int64_t size, bool zeroed = false);
  // Takes ownership of an existing block of the engine memory manager (or nil).
  static TKMRMemoryBlock Adopt(void* block) noexcept;

  TKMRMemoryBlock(TKMRMemoryBlock&& other) noexcept : p_(other.Release()) {}
  TKMRMemoryBlock& operator=(TKMRMemoryBlock&& other);
  TKMRMemoryBlock(const TKMRMemoryBlock&) = delete;
  TKMRMemoryBlock& operator=(const TKMRMemoryBlock&) = delete;
  ~TKMRMemoryBlock() noexcept(false);

  void* Get() const noexcept { return p_; }
  uint8_t* Bytes() const noexcept { return static_cast<uint8_t*>(p_); }
  template <typename T>
  T* As() const noexcept {
    return static_cast<T*>(p_);
  }
  explicit operator bool() const noexcept { return p_ != nullptr; }

  // The block's size as the memory manager recorded it; 0 when empty.
  int64_t Size() const;
  // ReallocMem of the owned block (an empty one grows from nothing).
  void Realloc(int64_t newSize, bool zeroTail);
  // Frees the block now (FreeAndNillMem); empty afterwards even when this raises.
  void Free();
  // Gives up ownership; the caller frees the block.
  void* Release() noexcept;

 private:
  void* p_ = nullptr;
};
