#include "engine/foundation/KMRMemoryManager.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/foundation/KMRExcept.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/HeapPolicy.h"
#include "platform/rtl/SysMemory.h"

namespace {

// Header: int32 size, uint8 method, 3 bytes padding, uint32 size check, uint32 header guard.
constexpr int64_t kHeaderSize = 16;
constexpr int64_t kTrailerSize = 4;
constexpr int64_t kSizeOffset = 0;
constexpr int64_t kMethodOffset = 4;
constexpr int64_t kSizeCheckOffset = 8;
constexpr int64_t kHeaderGuardOffset = 12;
constexpr uint32_t kHeaderGuard = 0x4B4D5248u;    // "HRMK"
constexpr uint32_t kTrailingGuard = 0x52544B4Du;  // "MKTR"
constexpr uint32_t kSizeCheckMask = 0xA5C3E187u;
constexpr uint8_t kMethodProcessHeap = 0;

uint8_t* Base(const void* p) { return static_cast<uint8_t*>(const_cast<void*>(p)) - kHeaderSize; }

uint32_t Load32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

void Store32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, sizeof v); }

// The block's size when its header is intact (the guard and the size check agree), else -1.
int64_t CheckedBlockSize(const void* p) {
  const uint8_t* base = Base(p);
  if (Load32(base + kHeaderGuardOffset) != kHeaderGuard) return -1;
  const uint32_t raw = Load32(base + kSizeOffset);
  if ((raw ^ kSizeCheckMask) != Load32(base + kSizeCheckOffset)) return -1;
  const auto size = static_cast<int32_t>(raw);
  return size > 0 ? size : -1;
}

// Blocks of up to kKeptLargest heap bytes (header and guard included) are taken from the heap in
// steps of kKeptStep bytes, so that a freed one serves any later block of its step; a thread
// keeps up to kKeptPerStep of each step for its next blocks (the engine gets and frees a few
// small buffers for every statement and cursor). Address sanitizer builds keep none and take
// exact sizes, so that a block used after it was freed, or written past its heap end, is still
// reported.
constexpr int64_t kKeptStep = 32;
constexpr int64_t kKeptLargest = 1024;
constexpr size_t kKeptSteps = kKeptLargest / kKeptStep;
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kKeptPerStep = 0;
#else
constexpr size_t kKeptPerStep = 4;
#endif

// The step of a block of heapBytes, kKeptSteps for one that is not kept.
size_t StepOf(int64_t heapBytes) {
  if (kKeptPerStep == 0 || heapBytes > kKeptLargest) return kKeptSteps;
  return static_cast<size_t>((heapBytes - 1) / kKeptStep);
}

// Set once the thread's keeper is gone (thread exit): blocks then come from and go to the heap.
thread_local bool keptGone = false;

struct KeptBlocks {
  KeptBlocks() = default;
  KeptBlocks(const KeptBlocks&) = delete;
  KeptBlocks& operator=(const KeptBlocks&) = delete;
  ~KeptBlocks() {
    for (size_t step = 0; step < kKeptSteps; ++step)
      while (counts[step] > 0) std::free(blocks[step][--counts[step]]);
    keptGone = true;
  }
  uint8_t* blocks[kKeptSteps][kKeptPerStep > 0 ? kKeptPerStep : 1] = {};
  size_t counts[kKeptSteps] = {};
};

KeptBlocks& Kept() {
  thread_local KeptBlocks kept;
  return kept;
}

// Heap memory for a block of heapBytes: a kept one of its step, else new; nil when the heap
// has none.
uint8_t* TakeBlock(int64_t heapBytes) {
  const size_t step = StepOf(heapBytes);
  if (step == kKeptSteps) return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(heapBytes)));
  if (!keptGone) {
    KeptBlocks& kept = Kept();
    if (kept.counts[step] > 0) return kept.blocks[step][--kept.counts[step]];
  }
  return static_cast<uint8_t*>(std::malloc(static_cast<size_t>(step + 1) * kKeptStep));
}

// Gives back the heap memory of a block of heapBytes (see TakeBlock).
void GiveBlock(uint8_t* base, int64_t heapBytes) {
  const size_t step = StepOf(heapBytes);
  if (step != kKeptSteps && !keptGone) {
    KeptBlocks& kept = Kept();
    if (kept.counts[step] < kKeptPerStep) {
      kept.blocks[step][kept.counts[step]++] = base;
      return;
    }
  }
  std::free(base);
}

// The byte count and the limit are read and changed atomically, without the lock: every block
// got and freed changes the count. The lock serves the rest.
int64_t LoadAtomic(const int64_t& value) {
  return std::atomic_ref<int64_t>(const_cast<int64_t&>(value)).load(std::memory_order_relaxed);
}

// counter + delta, refused (EIntOverflow) when the sum would overflow.
void AddAtomic(int64_t& counter, int64_t delta) {
  std::atomic_ref<int64_t> count(counter);
  int64_t held = count.load(std::memory_order_relaxed);
  while (!count.compare_exchange_weak(held, rtl::CheckedAdd(held, delta), std::memory_order_relaxed)) {
  }
}

}  // namespace

// The engine takes and frees page buffers by the thousand: freed memory stays in the process.
TKMRMemoryManager::TKMRMemoryManager() { rtl::SetHeapThresholds(); }
TKMRMemoryManager::~TKMRMemoryManager() = default;

void* TKMRMemoryManager::GetMem(int64_t size) {
  if (size == 0) RaiseKMR(30286, "Cannot allocate 0 bytes");
  // The limit is checked at the time of the call: blocks got at the same moment on other threads
  // may pass it together.
  if (const int64_t limit = LoadAtomic(memoryLimit_); limit != 0 && size > limit - LoadAtomic(allocatedBytes_))
    RaiseKMR(30004, "Memory limit exceeded (Limit = %d bytes)", {limit});
  try {
    // The heap cannot give a block of a negative size or one the header cannot record.
    if (size < 0 || size > std::numeric_limits<int32_t>::max()) throw rtl::EOutOfMemory();
    uint8_t* base = TakeBlock(size + kHeaderSize + kTrailerSize);
    if (!base) throw rtl::EOutOfMemory();
    const auto raw = static_cast<uint32_t>(size);
    std::memset(base, 0, kHeaderSize);
    Store32(base + kSizeOffset, raw);
    base[kMethodOffset] = kMethodProcessHeap;
    Store32(base + kSizeCheckOffset, raw ^ kSizeCheckMask);
    Store32(base + kHeaderGuardOffset, kHeaderGuard);
    Store32(base + kHeaderSize + size, kTrailingGuard);
    try {
      AddAtomic(allocatedBytes_, size);
    } catch (...) {
      GiveBlock(base, size + kHeaderSize + kTrailerSize);
      throw;
    }
    return base + kHeaderSize;
  } catch (const std::exception& e) {
    RaiseKMR(30015, "GetMem error: %s", {e.what()});
  }
}

void* TKMRMemoryManager::AllocMem(int64_t size) {
  void* p = GetMem(size);
  std::memset(p, 0, static_cast<size_t>(size));
  return p;
}

void TKMRMemoryManager::FreeAndNillMem(void*& p) {
  if (!p) return;
  try {
    const int64_t size = CheckedBlockSize(p);
    if (size < 0) RaiseKMR(30001, "Invalid pointer");
    uint8_t* base = Base(p);
    const bool overrun = Load32(base + kHeaderSize + size) != kTrailingGuard;
    AddAtomic(allocatedBytes_, -size);
    // Wipe the header guard so that a second free of the same pointer is refused.
    Store32(base + kHeaderGuardOffset, 0);
    // A damaged block goes back to the heap, never to the next buffer.
    if (overrun) std::free(base);
    else GiveBlock(base, size + kHeaderSize + kTrailerSize);
    p = nullptr;
    if (overrun) RaiseKMR(30137, "Memory overrun detected");
  } catch (const EKMRException&) {
    throw;
  } catch (const std::exception& e) {
    RaiseKMR(30138, "FreeAndNillMem error: %s", {e.what()});
  }
}

void TKMRMemoryManager::ReallocMem(void*& p, int64_t newSize, bool zeroTail) {
  void* q = nullptr;
  try {
    int64_t oldSize = 0;
    if (p) {
      oldSize = CheckedBlockSize(p);
      if (oldSize < 0) RaiseKMR(30002, "Invalid pointer");
    }
    q = GetMem(newSize);
    const int64_t kept = oldSize < newSize ? oldSize : newSize;
    if (kept > 0) std::memcpy(q, p, static_cast<size_t>(kept));
    if (zeroTail && newSize > oldSize)
      std::memset(static_cast<uint8_t*>(q) + oldSize, 0, static_cast<size_t>(newSize - oldSize));
    FreeAndNillMem(p);
    p = q;
  } catch (const std::exception& e) {
    // The new block never reaches the caller on a failure.
    if (q) {
      try {
        FreeAndNillMem(q);
      } catch (const std::exception&) {
        // q is a sound block of ours; releasing it cannot fail on a guard.
      }
    }
    RaiseKMR(30014, "ReallocMem error: %s", {e.what()});
  }
}

int64_t TKMRMemoryManager::GetMemSize(const void* p) const {
  if (!p) return 0;
  const int64_t size = CheckedBlockSize(p);
  if (size < 0) RaiseKMR(30005, "Invalid pointer");
  return size;
}

int64_t TKMRMemoryManager::GetFreeMemory() {
  const int64_t available = rtl::AvailablePhysicalMemory();
  const int64_t limit = LoadAtomic(memoryLimit_);
  {
    std::lock_guard guard(lock_);
    lastFreeMemory_ = available;
  }
  if (limit != 0 && limit < available) return limit;
  return available;
}

int64_t TKMRMemoryManager::MemoryLimit() const { return LoadAtomic(memoryLimit_); }

void TKMRMemoryManager::SetMemoryLimit(int64_t limit) {
  std::atomic_ref<int64_t>(memoryLimit_).store(limit, std::memory_order_relaxed);
}

int64_t TKMRMemoryManager::AllocatedBytes() const { return LoadAtomic(allocatedBytes_); }

int64_t TKMRMemoryManager::LastFreeMemory() const {
  std::lock_guard guard(lock_);
  return lastFreeMemory_;
}

TKMRMemoryManager& EngineMemoryManager() {
  static TKMRMemoryManager* const instance = new TKMRMemoryManager();
  return *instance;
}

void OverlapSafeMove(const void* source, void* destination, int64_t count) {
  // memmove copies correctly for every overlap, including distances below a word.
  if (count < 1 || source == destination) return;
  std::memmove(destination, source, static_cast<size_t>(count));
}
