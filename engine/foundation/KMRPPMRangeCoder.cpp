/*
 * Enlarges the range encoder's output buffer by half, at least 256 bytes.
 */
#include "engine/foundation/KMRPPMRangeCoder.h"

#include <algorithm>



void TKMRPPMRangeEncoder::Grow() {
  const int64_t capacity = capacity_ + std::max<int64_t>(capacity_ / 2, 256);
  out_.Resize(capacity);
  capacity_ = capacity;
}


