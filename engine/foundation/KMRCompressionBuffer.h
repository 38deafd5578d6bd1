// TKMRCompressionBuffer: a buffer of the general heap of the process, as the compression codecs
// return their results. It is deliberately not a block of EngineMemoryManager(): the codecs grow
// it with the heap's realloc and whoever takes it over with Release() frees it with std::free.
// The holder frees what it still owns when it goes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>

class TKMRCompressionBuffer {
 public:
  TKMRCompressionBuffer() noexcept = default;

  // Replaces the content by a new buffer of size bytes (size >= 1), zero-filled when asked.
  // Raises rtl::EOutOfMemory when the heap refuses.
  void Allocate(int64_t size, bool zeroed);
  // Resizes the buffer (an empty holder allocates), keeping the bytes up to the smaller size; the
  // grown tail is undefined. Raises rtl::EOutOfMemory when the heap refuses; the old buffer is
  // then kept.
  void Resize(int64_t size);
  // Frees the buffer now.
  void Reset() noexcept { p_.reset(); }
  // Gives up ownership; the caller frees the buffer with std::free.
  uint8_t* Release() noexcept { return p_.release(); }

  uint8_t* Bytes() const noexcept { return p_.get(); }
  explicit operator bool() const noexcept { return p_ != nullptr; }

 private:
  struct HeapFree {
    void operator()(uint8_t* p) const noexcept { std::free(p); }
  };
  std::unique_ptr<uint8_t, HeapFree> p_;
};
