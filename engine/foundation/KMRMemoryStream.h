// TKMRMemoryStream: a stream held in one block of EngineMemoryManager(), owned by the stream.
// Size, Capacity and Position are int32, so the stream holds at most 2^31 - 1 bytes.
//
//   SetSize(n)  n > 0: the first block is taken at exactly n bytes; later growth past Capacity
//               reallocates to 2n (at most 2^31 - 1). Bytes between the old and the new size
//               read as zero. n <= 0 frees the block. Position is lowered to Size if beyond it.
//               A size above 2^31 - 1 raises "Integer overflow" (nothing changes).
//   Read        0 at or past the end or for a count below 1, else min(count, Size - Position).
//   Write       grows the stream when it would pass the end (a gap left by a seek past the end
//               reads as zero); answers count, or 0 for a count below 1. Raises when the stream
//               cannot grow (memory manager errors, "Integer overflow" past 2^31 - 1).
//   Seek        any position from 0 to 2^31 - 1, also past the end; a negative or larger target
//               answers -1 and leaves the position unchanged.
#pragma once

#include <cstdint>

#include "engine/foundation/KMRStream.h"

class TKMRMemoryStream : public TKMRStream {
 public:
  // With memory (a block of EngineMemoryManager()), the stream takes ownership of it and its
  // content: Size = Capacity = the block's size. Otherwise an initialCapacity above 0 takes a
  // block of that many bytes, Size 0.
  explicit TKMRMemoryStream(void* memory = nullptr, int32_t initialCapacity = 0);
  ~TKMRMemoryStream() override;

  int64_t GetSize() override;
  void SetSize(int64_t newSize) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;

  // The block holding the content (nil when empty); valid until the next size change.
  void* Memory() const noexcept { return memory_; }
  uint8_t* Bytes() const noexcept { return memory_; }
  int32_t Capacity() const noexcept { return capacity_; }

 private:
  // Makes room for newSize bytes; the bytes from the old size on are left as they are.
  void Resize(int32_t newSize);

  uint8_t* memory_ = nullptr;
  int32_t size_ = 0;
  int32_t capacity_ = 0;
  int32_t position_ = 0;
};
