/*
 * Allocates and resizes a malloc-family buffer, turning refused sizes and failed allocations into
 * rtl::EOutOfMemory.
 */
#include "engine/foundation/KMRCompressionBuffer.h"

#include <cstddef>

#include "platform/rtl/Exception.h"

namespace {

size_t HeapSize(int64_t size) {
  // Size 0 is refused too, since malloc and realloc may answer it with null.
  if (size < 1 || static_cast<uint64_t>(size) > SIZE_MAX) throw rtl::EOutOfMemory();
  return static_cast<size_t>(size);
}

}  // namespace

void TKMRCompressionBuffer::Allocate(int64_t size, bool zeroed) {
  const size_t n = HeapSize(size);
  void* p = zeroed ? std::calloc(n, 1) : std::malloc(n);
  if (p == nullptr) throw rtl::EOutOfMemory();
  p_.reset(static_cast<uint8_t*>(p));
}

void TKMRCompressionBuffer::Resize(int64_t size) {
  const size_t n = HeapSize(size);
  void* p = std::realloc(p_.get(), n);
  if (p == nullptr) throw rtl::EOutOfMemory();
  (void)p_.release();
  // realloc has already disposed of the old block, so the pointer was released rather than freed a
  // second time.
  p_.reset(static_cast<uint8_t*>(p));
}
