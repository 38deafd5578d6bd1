// A memory stream for tests that can be told to fall short: reads and writes stop after a
// budget of bytes, seeks beyond a position fail, and every transfer's count is recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/KMRMemoryStream.h"

class TKMRFaultyStream : public TKMRMemoryStream {
 public:
  int64_t readBudget = -1;   // bytes that may still be read; -1: no limit
  int64_t writeBudget = -1;  // bytes that may still be written; -1: no limit
  int64_t maxPosition = -1;  // seeks to a position above it fail; -1: no limit
  std::vector<int32_t> reads;   // counts asked of Read
  std::vector<int32_t> writes;  // counts asked of Write

  int32_t Read(void* buffer, int32_t count) override;
  int32_t Write(const void* buffer, int32_t count) override;
  int64_t Seek(int64_t offset, rtl::TSeekOrigin origin) override;
};
