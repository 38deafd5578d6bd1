// TKMRMemoryManager: the allocator of the engine's own buffers. Every block carries a guard word
// in its header and another right after its data, so that a pointer that is not one of its
// blocks is refused and a write past the end of a block is found when the block is freed,
// reallocated or asked for its size; it counts the bytes held by live blocks and can refuse
// allocations above a limit. EngineMemoryManager() is the one process-wide instance.
//
// Block layout (internal, never stored): a 16-byte header (the requested size, the way the block
// was obtained, a check of the size and the header guard in its last 4 bytes), the data, then
// the 4-byte trailing guard. The data is therefore aligned like any heap allocation (16 bytes).
// Sizes are int64 in the interface; a block holds 1 to 2^31 - 1 bytes.
//
// Errors (EKMRException):
//   30286 "Cannot allocate 0 bytes"                    GetMem / AllocMem of size 0
//   30004 "Memory limit exceeded (Limit = %d bytes)"   the limit would be exceeded
//   30015 "GetMem error: %s"                           the heap failed (a negative size or one
//                                                      above 2^31 - 1 fails as "Out of memory")
//   30001 "Invalid pointer"                            FreeAndNillMem of a damaged header
//   30137 "Memory overrun detected"                    the trailing guard was overwritten; the
//                                                      block is freed and the pointer nil already
//   30138 "FreeAndNillMem error: %s"                   any other failure while freeing
//   30002 "Invalid pointer"                            ReallocMem of a damaged header, arriving
//                                                      wrapped in 30014
//   30014 "ReallocMem error: %s"                       any failure inside ReallocMem
//   30005 "Invalid pointer"                            GetMemSize of a damaged header
// The pointer checks read the 16 bytes in front of the pointer; a pointer passed in must have
// readable memory there (any pointer into or just past the start of a heap buffer does).
#pragma once

#include <cstdint>
#include <mutex>

class TKMRMemoryManager {
 public:
  TKMRMemoryManager();
  TKMRMemoryManager(const TKMRMemoryManager&) = delete;
  TKMRMemoryManager& operator=(const TKMRMemoryManager&) = delete;
  ~TKMRMemoryManager();

  // A new block of size bytes, contents undefined.
  void* GetMem(int64_t size);
  // A new block of size bytes, all zero.
  void* AllocMem(int64_t size);

  // Frees the block and sets p to nil. A nil p does nothing.
  void FreeAndNillMem(void*& p);
  template <typename T>
  void FreeAndNillMem(T*& p) {
    void* v = const_cast<void*>(static_cast<const void*>(p));
    try {
      FreeAndNillMem(v);
    } catch (...) {
      p = static_cast<T*>(v);
      throw;
    }
    p = nullptr;
  }

  // Replaces the block by one of newSize bytes holding the old contents up to the smaller size;
  // with zeroTail the bytes beyond the old size are zero. p then points to the new block. A nil
  // p counts as an empty block. On an error nothing leaks: the new block is released again and
  // p is left as it was, or nil when the old block had to be freed (an overrun found).
  void ReallocMem(void*& p, int64_t newSize, bool zeroTail);
  template <typename T>
  void ReallocMem(T*& p, int64_t newSize, bool zeroTail) {
    void* v = const_cast<void*>(static_cast<const void*>(p));
    try {
      ReallocMem(v, newSize, zeroTail);
    } catch (...) {
      p = static_cast<T*>(v);
      throw;
    }
    p = static_cast<T*>(v);
  }
  template <typename T>
  void ReallocMemZeroed(T*& p, int64_t newSize) {
    ReallocMem(p, newSize, true);
  }

  // The size asked for when the block was allocated; 0 for nil.
  int64_t GetMemSize(const void* p) const;

  // The available physical memory in bytes (kept in LastFreeMemory), or the limit when one is
  // set and smaller.
  int64_t GetFreeMemory();

  // The most bytes live blocks may hold together; 0 means no limit (the default).
  int64_t MemoryLimit() const;
  void SetMemoryLimit(int64_t limit);
  // The sum of the requested sizes of all live blocks.
  int64_t AllocatedBytes() const;
  int64_t LastFreeMemory() const;

 private:
  mutable std::mutex lock_;
  int64_t memoryLimit_ = 0;
  int64_t allocatedBytes_ = 0;
  int64_t lastFreeMemory_ = 0;
};

// The one process-wide manager. Created on first use and never destroyed, so that blocks freed
// while the process ends still find it.
TKMRMemoryManager& EngineMemoryManager();

// Copies count bytes from source to destination; the two areas may overlap. A count below 1
// copies nothing.
void OverlapSafeMove(const void* source, void* destination, int64_t count);
