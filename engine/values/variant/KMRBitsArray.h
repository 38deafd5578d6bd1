// TKMRBitsArray: a set of BitCount bits with the count of those set (OnesCount), the base of the
// storage engine's record bitmaps. Bit n lies in byte n / 8 at bit n % 8, least significant first;
// the bytes are a block of EngineMemoryManager() (nil when empty).
//
// Promises: bits at or beyond BitCount are always clear, so they never show as set after the set
// shrinks and grows again, after SetAll or after a load; OnesCount always equals the number of set
// bits (a load counts them and does not trust the stored count).
//
// Stored form: BitCount (int32 LE), OnesCount (int32 LE), then ceil(BitCount / 8) bytes of bits
// (none when BitCount is 0). Reading checks the stored count before allocating: a negative count,
// or more bits than the rest of the stream holds, raises 10402 with the stream's read error text
// (as the read of the bits would), and the set is left as it was.
//
// Errors (EKMRException): 10394 GetBit, 10395 SetBit, 10428 FindNthSetBit, 10429 CountSetBitsTo,
// all "Invalid bit no = %d, number of bits = %d"; stream codes 10401, 10426, 10402 (read) and
// 10398, 10427, 10400 (write), 10399 "Nil pointer occured". Negative positions raise like
// positions beyond the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/rtl/Stream.h"

class TKMRBitsArray {
 public:
  TKMRBitsArray();
  ~TKMRBitsArray();
  TKMRBitsArray(const TKMRBitsArray&) = delete;
  TKMRBitsArray& operator=(const TKMRBitsArray&) = delete;

  void SetBitCount(int32_t n);
  bool GetBit(int32_t n) const;
  void SetBit(int32_t n, bool value);
  void SetAll();
  int32_t CountSetBits() const;
  // The position of the set bit of rank k (k counted from 0).
  int32_t FindNthSetBit(int32_t k) const;
  // The rank of bit n among the set bits (-1 plus the set bits at positions 0 .. n).
  int32_t CountSetBitsTo(int32_t n) const;
  bool FindFirstWithValue(bool value, int32_t& position) const;
  // The first set bit after position (forward) or before it, or from the first / last bit with
  // fromEnd; a position beyond the count stands after every bit (backward finds the last set bit).
  bool FindNextSetBit(bool fromEnd, bool forward, int32_t position, int32_t& found) const;
  void LoadFromStream(rtl::TStream& stream);
  void SaveToStream(rtl::TStream& stream) const;

  int32_t BitCount() const { return BitCount_; }
  int32_t OnesCount() const { return OnesCount_; }
  const uint8_t* Bits() const { return Bits_; }

 private:
  int32_t ByteCount() const { return static_cast<int32_t>((int64_t{BitCount_} + 7) / 8); }
  void ClearBitsBeyondCount();
  int32_t CountBytes(int32_t bytes) const;

  uint8_t* Bits_ = nullptr;
  int32_t BitCount_ = 0;
  int32_t OnesCount_ = 0;
  // The number of set bits of each byte value, worked out once for every set.
  static constexpr std::array<uint8_t, 256> BitsPerByte_ = [] {
    std::array<uint8_t, 256> counts{};
    for (size_t b = 1; b < 256; ++b) counts[b] = static_cast<uint8_t>((b & 1) + counts[b >> 1]);
    return counts;
  }();
};
