// The carry-less range coder of the PPMd codec: 32-bit low and range, a byte is shifted out
// whenever the top byte of low is settled (range below 2^24 after low's top byte stops changing)
// or the range falls below 2^15 (then it is cut so that no carry can reach settled bytes). The
// encoder starts with low 0 and range 0xFFFFFFFF and ends by writing low's four bytes; the
// decoder reads four bytes first. All arithmetic is modulo 2^32.
//
// TKMRPPMRangeEncoder writes into a heap buffer that it grows as needed (the bytes are the same
// as with a buffer large enough from the start). TKMRPPMRangeDecoder never reads outside its
// input: a byte past the end reads as -1, which sets the whole code word to 0xFFFFFFFF.
#pragma once

#include <cstdint>

#include "engine/foundation/KMRCompressionBuffer.h"



inline constexpr uint32_t kPPMRangeTop = 1u << 24;
inline constexpr uint32_t kPPMRangeBottom = 1u << 15;

class TKMRPPMRangeEncoder {
 public:
  // Output goes to out from offset start on; capacity is the buffer's current size.
  TKMRPPMRangeEncoder(TKMRCompressionBuffer& out, int64_t capacity, int64_t start)
      : out_(out), capacity_(capacity), pos_(start) {}

  void Encode(uint32_t lowCount, uint32_t highCount, uint32_t scale) {
    low_ += lowCount * (range_ /= scale);
    range_ *= highCount - lowCount;
  }
  void EncodeShift(uint32_t lowCount, uint32_t highCount, unsigned shift) {
    low_ += lowCount * (range_ >>= shift);
    range_ *= highCount - lowCount;
  }
  void Normalize() {
    while ((low_ ^ (low_ + range_)) < kPPMRangeTop || (range_ < kPPMRangeBottom && ((range_ = (0u - low_) & (kPPMRangeBottom - 1)), true))) {
      Put(static_cast<uint8_t>(low_ >> 24));
      range_ <<= 8;
      low_ <<= 8;
    }
  }
  void Flush() {
    for (int i = 0; i < 4; ++i) {
      Put(static_cast<uint8_t>(low_ >> 24));
      low_ <<= 8;
    }
  }
  int64_t Position() const { return pos_; }

 private:
  void Put(uint8_t b) {
    if (pos_ == capacity_) Grow();
    out_.Bytes()[pos_++] = b;
  }
  void Grow();

  TKMRCompressionBuffer& out_;
  int64_t capacity_;
  int64_t pos_;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
};

class TKMRPPMRangeDecoder {
 public:
  TKMRPPMRangeDecoder(const uint8_t* in, const uint8_t* end) : in_(in), end_(end) {
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | Get();
  }

  // A symbol is decoded in steps: the range is divided by the scale of its counts (SetScale, or
  // SetShift for a scale of 2^shift), then CountBelow(n) tells whether the coded count lies below
  // n (n at most the scale) without a division, and Count() gives the count itself.
  void SetScale(uint32_t scale) { range_ /= scale; }
  void SetShift(unsigned shift) { range_ >>= shift; }
  bool CountBelow(uint32_t n) const { return code_ - low_ < n * range_; }
  uint32_t Count() const { return (code_ - low_) / range_; }
  void RemoveSubrange(uint32_t lowCount, uint32_t highCount) {
    low_ += range_ * lowCount;
    range_ *= highCount - lowCount;
  }
  void Normalize() {
    while ((low_ ^ (low_ + range_)) < kPPMRangeTop || (range_ < kPPMRangeBottom && ((range_ = (0u - low_) & (kPPMRangeBottom - 1)), true))) {
      code_ = (code_ << 8) | Get();
      range_ <<= 8;
      low_ <<= 8;
    }
  }

 private:
  uint32_t Get() { return in_ < end_ ? *in_++ : 0xFFFFFFFFu; }

  const uint8_t* in_;
  const uint8_t* end_;
  uint32_t low_ = 0;
  uint32_t code_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
};


