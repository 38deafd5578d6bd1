/*
 * Keeps a growable set of bits in one byte block together with a running tally of the set ones.
 * SetBit adjusts the tally by one, while shrinking and loading recount the bytes through a table
 * of bits per byte value. The rank searches and the scans for the next set bit rely on two rules:
 * the tally matches the bits, and the unused bits of the last byte are clear. Code that writes to
 * the block directly must therefore restore both before it returns.
 */
#include "engine/values/variant/KMRBitsArray.h"

#include <bit>
#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/foundation/KMRStreamChecked.h"

namespace {

[[noreturn]] void RaiseBit(int32_t code, int32_t n, int32_t count) {
  RaiseKMR(code, "Invalid bit no = %d, number of bits = %d", {n, count});
}

}  // namespace

TKMRBitsArray::TKMRBitsArray() = default;

TKMRBitsArray::~TKMRBitsArray() {
  try {
    EngineMemoryManager().FreeAndNillMem(Bits_);
  } catch (...) {
    // A damaged block found while the set is destroyed has nowhere to go.
  }
}

// With 13 bits the last byte uses 13 % 8 = 5 of its bits, so the mask is 0x1F. A count divisible
// by 8 must be skipped: its mask would come out as 0 and wipe a full byte.
void TKMRBitsArray::ClearBitsBeyondCount() {
  if (BitCount_ % 8 != 0 && Bits_ != nullptr)
    Bits_[ByteCount() - 1] &= static_cast<uint8_t>((1u << (BitCount_ % 8)) - 1);
}

int32_t TKMRBitsArray::CountBytes(int32_t bytes) const {
  int32_t sum = 0;
  for (int32_t i = 0; i < bytes; ++i) sum += BitsPerByte_[Bits_[i]];
  return sum;
}

void TKMRBitsArray::SetBitCount(int32_t n) {
  if (n < 0) RaiseBit(10394, n, BitCount_);
  if (n == 0) {
    EngineMemoryManager().FreeAndNillMem(Bits_);
    BitCount_ = 0;
    OnesCount_ = 0;
    return;
  }
  // Widened to 64 bits because n + 7 would overflow for counts near the int32 maximum.
  const int64_t bytes = (int64_t{n} + 7) / 8;
  if (Bits_ == nullptr) {
    Bits_ = static_cast<uint8_t*>(EngineMemoryManager().AllocMem(bytes));
  } else {
    EngineMemoryManager().ReallocMemZeroed(Bits_, bytes);
  }
  // Compared before BitCount_ is overwritten. Only shrinking can drop set bits and needs a
  // recount; growing keeps the tally, since the spare bits of the old last byte were already
  // clear.
  const bool shrinking = n < BitCount_;
  BitCount_ = n;
  if (shrinking) {
    ClearBitsBeyondCount();
    OnesCount_ = CountBytes(ByteCount());
  }
}

bool TKMRBitsArray::GetBit(int32_t n) const {
  if (n < 0 || n >= BitCount_) RaiseBit(10394, n, BitCount_);
  return (Bits_[n / 8] >> (n % 8)) & 1;
}

void TKMRBitsArray::SetBit(int32_t n, bool value) {
  if (n < 0 || n >= BitCount_) RaiseBit(10395, n, BitCount_);
  uint8_t mask = static_cast<uint8_t>(1u << (n % 8));
  bool current = (Bits_[n / 8] & mask) != 0;
  // Writing the value a bit already has must not move the tally.
  if (current == value) return;
  if (value) {
    Bits_[n / 8] |= mask;
    ++OnesCount_;
  } else {
    Bits_[n / 8] &= static_cast<uint8_t>(~mask);
    --OnesCount_;
  }
}

void TKMRBitsArray::SetAll() {
  if (Bits_ == nullptr) return;
  std::memset(Bits_, 0xFF, static_cast<size_t>(ByteCount()));
  // The fill also sets the spare bits of the last byte, which have to be cleared again for the
  // tally to equal BitCount_.
  ClearBitsBeyondCount();
  OnesCount_ = BitCount_;
}

int32_t TKMRBitsArray::CountSetBits() const { return Bits_ == nullptr ? 0 : CountBytes(ByteCount()); }

int32_t TKMRBitsArray::FindNthSetBit(int32_t k) const {
  if (k < 0 || k >= OnesCount_) RaiseBit(10428, k, OnesCount_);
  // In a full set rank and position are the same number, so no scan is needed.
  if (OnesCount_ == BitCount_) return k;
  int32_t sum = 0;
  const int32_t bytes = ByteCount();
  for (int32_t i = 0; i < bytes; ++i) {
    int32_t inByte = BitsPerByte_[Bits_[i]];
    // Whole bytes are passed over by their counts until the one holding rank k is reached. With
    // bytes 0x05 and 0x12 and k = 2, the first byte brings sum to 2, and the lowest set bit of the
    // second, bit 1, gives position 9.
    if (sum + inByte > k) {
      for (int bit = 0; bit < 8; ++bit) {
        if ((Bits_[i] >> bit) & 1) {
          if (sum == k) return i * 8 + bit;
          ++sum;
        }
      }
    }
    sum += inByte;
  }
  RaiseBit(10428, k, OnesCount_);  // unreachable while OnesCount matches the bits
}

int32_t TKMRBitsArray::CountSetBitsTo(int32_t n) const {
  if (n < 0 || n >= BitCount_) RaiseBit(10429, n, BitCount_);
  if (OnesCount_ == BitCount_) return n;
  int32_t byte = n / 8;
  // Starting at -1 turns a count into a rank from 0. With bits 0, 2 and 9 set in a larger set, n =
  // 9 gives -1 + 2 for byte 0 plus 1 for the masked byte 1, so 2. If bit n itself is clear, the
  // result is the rank of the nearest set bit below it, or -1 if there is none.
  int32_t rank = -1 + CountBytes(byte);
  uint8_t mask = static_cast<uint8_t>((2u << (n % 8)) - 1);  // bits 0 .. n % 8
  return rank + BitsPerByte_[Bits_[byte] & mask];
}

bool TKMRBitsArray::FindFirstWithValue(bool value, int32_t& position) const {
  const int32_t bytes = ByteCount();
  const uint8_t skip = value ? 0x00 : 0xFF;  // a byte that holds no bit of the value
  for (int32_t i = 0; i < bytes; ++i) {
    if (Bits_[i] == skip) continue;
    for (int bit = 0; bit < 8; ++bit) {
      int32_t pos = i * 8 + bit;
      // The spare bits read as clear, so a search for a clear bit would otherwise report a
      // position outside the set.
      if (pos >= BitCount_) return false;
      if ((((Bits_[i] >> bit) & 1) != 0) == value) {
        position = pos;
        return true;
      }
    }
  }
  return false;
}

bool TKMRBitsArray::FindNextSetBit(bool fromEnd, bool forward, int32_t position, int32_t& found) const {
  if (BitCount_ <= 0) return false;
  const int64_t bytes = ByteCount();
  // Bits at or beyond the count are clear: a set bit found in the bytes lies inside the count.
  if (forward) {
    // 64-bit arithmetic keeps position + 1 from overflowing at the int32 maximum.
    const int64_t pos = fromEnd ? 0 : int64_t{position} + 1;
    if (pos < 0 || pos >= BitCount_) return false;
    int64_t at = pos / 8;
    // The rest of the byte the search starts in, then eight bytes at a time, then the tail.
    const unsigned first = static_cast<unsigned>(Bits_[at]) >> (pos % 8);
    if (first != 0) {
      found = static_cast<int32_t>(pos + std::countr_zero(first));
      return true;
    }
    for (++at; at + 8 <= bytes; at += 8) {
      // Read as little-endian, the lowest address supplies the lowest bits, so the trailing zeros
      // count straight to the first set bit.
      const auto word = kmr_le::Get<uint64_t>(Bits_ + at);
      if (word == 0) continue;
      found = static_cast<int32_t>(at * 8 + std::countr_zero(word));
      return true;
    }
    for (; at < bytes; ++at) {
      if (Bits_[at] != 0) {
        found = static_cast<int32_t>(at * 8 + std::countr_zero(static_cast<unsigned>(Bits_[at])));
        return true;
      }
    }
    return false;
  }
  int64_t pos = fromEnd ? int64_t{BitCount_} - 1 : int64_t{position} - 1;
  // Every bit beyond the count is clear: backward from there the search starts at the last bit.
  if (pos >= BitCount_) pos = int64_t{BitCount_} - 1;
  if (pos < 0) return false;
  int64_t at = pos / 8;
  // Keeps bits 0 to pos % 8 of the starting byte, leaving out those after the start.
  const unsigned last = static_cast<unsigned>(Bits_[at]) & ((2u << (pos % 8)) - 1);
  if (last != 0) {
    // 31 minus the leading zeros is the index of the highest set bit: 0x12 has 27 leading zeros in
    // 32 bits, giving bit 4.
    found = static_cast<int32_t>(at * 8 + 31 - std::countl_zero(last));
    return true;
  }
  // Here at is an exclusive upper end: its own byte has been examined, and each step reads the
  // eight bytes below it.
  for (; at >= 8; at -= 8) {
    const auto word = kmr_le::Get<uint64_t>(Bits_ + at - 8);
    if (word == 0) continue;
    found = static_cast<int32_t>((at - 8) * 8 + 63 - std::countl_zero(word));
    return true;
  }
  while (at > 0) {
    --at;
    if (Bits_[at] != 0) {
      found = static_cast<int32_t>(at * 8 + 31 - std::countl_zero(static_cast<unsigned>(Bits_[at])));
      return true;
    }
  }
  return false;
}

void TKMRBitsArray::LoadFromStream(rtl::TStream& stream) {
  int32_t bitCount = 0, onesCount = 0;
  ReadStreamChecked(&bitCount, 4, stream, 10401);
  // Read to move past the field and to report a short stream; the value is not used.
  ReadStreamChecked(&onesCount, 4, stream, 10426);
  const int64_t position = stream.Position();
  const int64_t bytes = (int64_t{bitCount} + 7) / 8;
  // A count the stream cannot hold (or a negative one) fails as the read of the bits would,
  // before anything is allocated.
  if (bitCount < 0 || bytes > stream.Size() - position)
    RaiseKMR(10402, "Cannot read from stream. Position = %d, Stream size = %d, Block size = %d, Bytes Read = %d",
             {position, stream.Size(), bytes, 0});
  // Read into a new block first: a failed load leaves the set as it was.
  uint8_t* bits = nullptr;
  if (bitCount > 0) {
    bits = static_cast<uint8_t*>(EngineMemoryManager().AllocMem(bytes));
    try {
      ReadStreamChecked(bits, static_cast<int32_t>(bytes), stream, 10402);
    } catch (...) {
      EngineMemoryManager().FreeAndNillMem(bits);
      throw;
    }
  }
  EngineMemoryManager().FreeAndNillMem(Bits_);
  Bits_ = bits;
  BitCount_ = bitCount;
  // The stored bytes may carry set bits past the count, so they are cleared before the recount
  // below.
  ClearBitsBeyondCount();
  OnesCount_ = CountSetBits();  // the stored count is not trusted
}

void TKMRBitsArray::SaveToStream(rtl::TStream& stream) const {
  WriteStreamChecked(&BitCount_, 4, stream, 10398);
  WriteStreamChecked(&OnesCount_, 4, stream, 10427);
  if (BitCount_ >= 1) {
    if (Bits_ == nullptr) RaiseKMR(10399, "Nil pointer occured");
    WriteStreamChecked(Bits_, ByteCount(), stream, 10400);
  }
}
