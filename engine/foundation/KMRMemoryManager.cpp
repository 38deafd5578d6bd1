#include "engine/foundation/KMRMemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/foundation/KMRExcept.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/Exception.h"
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

}  // namespace

TKMRMemoryManager::TKMRMemoryManager() = default;
TKMRMemoryManager::~TKMRMemoryManager() = default;

void* TKMRMemoryManager::GetMem(int64_t size) {
  if (size == 0) RaiseKMR(30286, "Cannot allocate 0 bytes");
  {
    std::lock_guard guard(lock_);
    if (memoryLimit_ != 0 && size > memoryLimit_ - allocatedBytes_)
      RaiseKMR(30004, "Memory limit exceeded (Limit = %d bytes)", {memoryLimit_});
  }
  try {
    // The heap cannot give a block of a negative size or one the header cannot record.
    if (size < 0 || size > std::numeric_limits<int32_t>::max()) throw rtl::EOutOfMemory();
    auto* base = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size + kHeaderSize + kTrailerSize)));
    if (!base) throw rtl::EOutOfMemory();
    const auto raw = static_cast<uint32_t>(size);
    std::memset(base, 0, kHeaderSize);
    Store32(base + kSizeOffset, raw);
    base[kMethodOffset] = kMethodProcessHeap;
    Store32(base + kSizeCheckOffset, raw ^ kSizeCheckMask);
    Store32(base + kHeaderGuardOffset, kHeaderGuard);
    Store32(base + kHeaderSize + size, kTrailingGuard);
    try {
      std::lock_guard guard(lock_);
      allocatedBytes_ = rtl::CheckedAdd(allocatedBytes_, size);
    } catch (...) {
      std::free(base);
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
    {
      std::lock_guard guard(lock_);
      allocatedBytes_ = rtl::CheckedSub(allocatedBytes_, size);
    }
    // Wipe the header guard so that a second free of the same pointer is refused.
    Store32(base + kHeaderGuardOffset, 0);
    std::free(base);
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
  std::lock_guard guard(lock_);
  lastFreeMemory_ = available;
  if (memoryLimit_ != 0 && memoryLimit_ < available) return memoryLimit_;
  return available;
}

int64_t TKMRMemoryManager::MemoryLimit() const {
  std::lock_guard guard(lock_);
  return memoryLimit_;
}

void TKMRMemoryManager::SetMemoryLimit(int64_t limit) {
  std::lock_guard guard(lock_);
  memoryLimit_ = limit;
}

int64_t TKMRMemoryManager::AllocatedBytes() const {
  std::lock_guard guard(lock_);
  return allocatedBytes_;
}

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
