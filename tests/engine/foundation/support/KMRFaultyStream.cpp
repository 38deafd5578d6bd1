/*
 * Caps each transfer of the memory stream at what is left of its budget, so the caller gets a
 * short count instead of an error, and undoes a seek that lands too far.
 */
#include "tests/engine/foundation/support/KMRFaultyStream.h"

#include <algorithm>

namespace {

int32_t Allowed(int64_t budget, int32_t count) {
  return budget < 0 ? count : static_cast<int32_t>(std::min<int64_t>(budget, count));
}

}  // namespace

int32_t TKMRFaultyStream::Read(void* buffer, int32_t count) {
  reads.push_back(count);
  const int32_t n = TKMRMemoryStream::Read(buffer, Allowed(readBudget, count));
  // Charges the bytes really moved, not those asked for: with 10 left, a read of 16 takes at most
  // 10.
  if (readBudget >= 0) readBudget -= n;
  return n;
}

int32_t TKMRFaultyStream::Write(const void* buffer, int32_t count) {
  writes.push_back(count);
  const int32_t n = TKMRMemoryStream::Write(buffer, Allowed(writeBudget, count));
  if (writeBudget >= 0) writeBudget -= n;
  return n;
}

int64_t TKMRFaultyStream::Seek(int64_t offset, rtl::TSeekOrigin origin) {
  const int64_t before = TKMRMemoryStream::Seek(0, rtl::soCurrent);
  const int64_t after = TKMRMemoryStream::Seek(offset, origin);
  if (maxPosition >= 0 && after > maxPosition) {
    TKMRMemoryStream::Seek(before, rtl::soBeginning);
    return -1;
  }
  return after;
}
