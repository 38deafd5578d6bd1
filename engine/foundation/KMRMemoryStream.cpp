/*
 * Keeps a byte stream in one manager block, tracking used size, reserved capacity and position
 * separately. Write and SetSize grow the stream through Resize, which takes, reallocates or frees
 * the block, and they clear newly exposed bytes themselves because Resize leaves them as found.
 * Read and Seek move only the position.
 */
#include "engine/foundation/KMRMemoryStream.h"

#include <cstring>
#include <limits>

#include "engine/foundation/KMRMemoryManager.h"
#include "platform/rtl/Checked.h"

namespace {
constexpr int32_t kMaxSize = std::numeric_limits<int32_t>::max();
}

TKMRMemoryStream::TKMRMemoryStream(void* memory, int32_t initialCapacity) {
  if (memory) {
    const auto size = static_cast<int32_t>(EngineMemoryManager().GetMemSize(memory));
    // Ownership starts only once GetMemSize has accepted the header; if that raises, the stream
    // holds nothing.
    memory_ = static_cast<uint8_t*>(memory);
    size_ = size;
    capacity_ = size;
  } else if (initialCapacity > 0) {
    memory_ = static_cast<uint8_t*>(EngineMemoryManager().GetMem(initialCapacity));
    capacity_ = initialCapacity;
  }
}

TKMRMemoryStream::~TKMRMemoryStream() {
  if (!memory_) return;
  try {
    EngineMemoryManager().FreeAndNillMem(memory_);
  } catch (const std::exception&) {
    // A destructor cannot raise: the block is released all the same (an overrun is found only
    // after the release) and the stream goes.
  }
}

void TKMRMemoryStream::Resize(int32_t newSize) {
  if (newSize <= 0) {
    EngineMemoryManager().FreeAndNillMem(memory_);
    size_ = 0;
    capacity_ = 0;
  } else if (capacity_ == 0) {
    memory_ = static_cast<uint8_t*>(EngineMemoryManager().GetMem(newSize));
    size_ = newSize;
    capacity_ = newSize;
  } else {
    if (newSize > capacity_) {
      // Doubling spares a reallocation for each small write: with capacity 100, a size of 150
      // reserves 300. Above 1,073,741,823 the double would not fit int32, so the maximum is taken.
      const int32_t grown = newSize > kMaxSize / 2 ? kMaxSize : newSize * 2;
      EngineMemoryManager().ReallocMem(memory_, grown, false);
      capacity_ = grown;
    }
    size_ = newSize;
  }
  if (position_ > size_) position_ = size_;
}

int64_t TKMRMemoryStream::GetSize() { return size_; }

void TKMRMemoryStream::SetSize(int64_t newSize) {
  const int32_t oldSize = size_;
  // The cast raises before Resize runs, so an oversized request leaves the stream as it was.
  const auto size = newSize <= 0 ? 0 : rtl::CheckedCast<int32_t>(newSize);
  Resize(size);
  // Shrinking to a size above 0 keeps the old bytes in the block: going from 10 to 4 and back to
  // 10 must clear bytes 4 to 9.
  if (size > oldSize) std::memset(memory_ + oldSize, 0, static_cast<size_t>(size - oldSize));
}

int32_t TKMRMemoryStream::Read(void* buffer, int32_t count) {
  if (position_ >= size_ || count < 1) return 0;
  const int32_t left = size_ - position_;
  const int32_t n = count < left ? count : left;
  std::memcpy(buffer, memory_ + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int32_t TKMRMemoryStream::Write(const void* buffer, int32_t count) {
  if (count < 1) return 0;
  // An end past 2^31 - 1 raises here, before size, position or content changes.
  const int32_t end = rtl::CheckedAdd(position_, count);
  if (end > size_) {
    const int32_t oldSize = size_;
    const int32_t position = position_;
    Resize(end);
    position_ = position;
    // A write past the end leaves a gap; it reads as zero, never as stale bytes.
    if (position > oldSize) std::memset(memory_ + oldSize, 0, static_cast<size_t>(position - oldSize));
  }
  std::memcpy(memory_ + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TKMRMemoryStream::Seek(int64_t offset, rtl::TSeekOrigin origin) {
  const int64_t target =
      rtl::SeekTarget(offset, origin, position_, [this] { return int64_t{size_}; }, kMaxSize);
  if (target < 0) return -1;
  position_ = static_cast<int32_t>(target);
  return position_;
}
