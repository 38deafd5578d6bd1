#include "engine/foundation/KMRZlib.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/rtl/Checked.h"
#include "platform/rtl/Format.h"

namespace {

thread_local std::string zlibLastError;

// zlib's allocation callbacks: memory from the general heap, not cleared. zlib needs no cleared
// memory (its own default allocator does not clear either); clearing its window and tables would
// cost a quarter of a megabyte of writes for every buffer compressed.
voidpf HeapAlloc(voidpf, uInt items, uInt size) {
  const uint64_t bytes = uint64_t{items} * size;
  return bytes > std::numeric_limits<size_t>::max() ? nullptr : std::malloc(static_cast<size_t>(bytes));
}
void HeapFree(voidpf, voidpf address) { std::free(address); }

[[noreturn]] void RaiseZlib(int result) { throw ECompressionError(rtl::Format("error %d", {result})); }

// The deflate state of a thread, kept between buffers and reset for each one (a reset state
// compresses exactly as a new one): a new state costs a quarter of a megabyte of fresh memory,
// which the table definitions, compressed at every save, would pay each time.
class TKeptDeflate {
 public:
  TKeptDeflate() = default;
  TKeptDeflate(const TKeptDeflate&) = delete;
  TKeptDeflate& operator=(const TKeptDeflate&) = delete;
  ~TKeptDeflate() { Drop(); }

  // A state of that level ready for a new buffer.
  z_stream& For(int level) {
    if (ready_ && level_ == level && deflateReset(&s_) == Z_OK) return s_;
    Drop();
    s_ = z_stream{};
    s_.zalloc = HeapAlloc;
    s_.zfree = HeapFree;
    const int r = deflateInit(&s_, level);
    if (r < 0) RaiseZlib(r);
    ready_ = true;
    level_ = level;
    return s_;
  }
  // Forgets the state (after a failure: the next buffer starts from a new one).
  void Drop() {
    if (ready_) deflateEnd(&s_);
    ready_ = false;
  }

 private:
  z_stream s_{};
  bool ready_ = false;
  int level_ = 0;
};

thread_local TKeptDeflate keptDeflate;

// Ends an inflate stream on every way out of a scope.
struct InflateGuard {
  z_stream* s;
  ~InflateGuard() {
    if (s != nullptr) inflateEnd(s);
  }
};

int32_t ToInt32(int64_t v) { return rtl::CheckedCast<int32_t>(v); }

}  // namespace

const std::string& ZlibLastError() { return zlibLastError; }

void ZlibCompressBuf(const void* inBuf, int32_t inSize, TKMRCompressionBuffer& outBuf, int32_t& outSize,
                     int level) {
  outBuf.Reset();
  outSize = 0;
  if (inSize < 0) throw ECompressionError("error -2");
  int64_t size = ((int64_t{inSize} + inSize / 10 + 12) + 255) / 256 * 256;
  outBuf.Allocate(size, true);

  z_stream* kept = nullptr;
  try {
    kept = &keptDeflate.For(level);
  } catch (...) {
    outBuf.Reset();
    throw;
  }
  z_stream& s = *kept;
  s.next_in = static_cast<Bytef*>(const_cast<void*>(inBuf));
  s.avail_in = static_cast<uInt>(inSize);
  s.next_out = outBuf.Bytes();
  s.avail_out = static_cast<uInt>(size);
  try {
    for (;;) {
      const int r = deflate(&s, Z_FINISH);
      if (r < 0) RaiseZlib(r);
      if (r == Z_STREAM_END) break;
      // Stopped short: 256 more bytes of output.
      const int64_t done = size - s.avail_out;
      size = rtl::CheckedAdd<int64_t>(size, 256);
      ToInt32(size);
      outBuf.Resize(size);
      s.next_out = outBuf.Bytes() + done;
      s.avail_out = 256 + s.avail_out;
    }
    const int64_t total = static_cast<int64_t>(s.total_out);
    // The state keeps no pointer into the caller's buffers past this call.
    s.next_in = nullptr;
    s.next_out = nullptr;
    s.avail_in = s.avail_out = 0;
    outBuf.Resize(std::max<int64_t>(total, 1));
    outSize = ToInt32(total);
  } catch (...) {
    keptDeflate.Drop();
    outBuf.Reset();
    outSize = 0;
    throw;
  }
}

void ZlibDecompressBuf(const void* inBuf, int32_t inSize, int32_t outEstimate, TKMRCompressionBuffer& outBuf,
                       int32_t& outSize, int32_t maxOutSize) {
  outBuf.Reset();
  outSize = 0;
  if (inSize <= 0 || maxOutSize <= 0) return;
  const int64_t step = (int64_t{inSize} + 255) / 256 * 256;
  int64_t size = outEstimate > 0 ? outEstimate : step;
  size = std::min<int64_t>(size, maxOutSize);

  z_stream s{};
  s.zalloc = HeapAlloc;
  s.zfree = HeapFree;
  s.next_in = static_cast<Bytef*>(const_cast<void*>(inBuf));
  s.avail_in = static_cast<uInt>(inSize);
  int r = inflateInit(&s);
  if (r < 0) {
    zlibLastError = rtl::Format("InflateInit_ error: %d", {r});
    return;
  }
  InflateGuard guard{&s};
  try {
    outBuf.Allocate(size, false);
    s.next_out = outBuf.Bytes();
    s.avail_out = static_cast<uInt>(size);
    for (;;) {
      r = inflate(&s, Z_NO_FLUSH);
      if (r == Z_STREAM_END) break;
      // Inflate stops short only when the output is full. A dictionary request, an error or
      // input used up before the end marker makes the stream unusable.
      if (r != Z_OK || s.avail_out > 0) throw ECompressionError(rtl::Format("error %d", {r}));
      if (size >= maxOutSize) throw ECompressionError("error -5");
      const int64_t done = size;
      // Grow by the step, or by doubling once the output is larger: a small step over a large
      // output would copy it again for every step.
      size = std::min<int64_t>(size + std::max(step, size), maxOutSize);
      outBuf.Resize(size);
      s.next_out = outBuf.Bytes() + done;
      s.avail_out = static_cast<uInt>(size - done);
    }
    const int64_t total = static_cast<int64_t>(s.total_out);
    guard.s = nullptr;
    if (inflateEnd(&s) < 0 || total <= 0) throw ECompressionError("error -2");
    outBuf.Resize(total);
    outSize = static_cast<int32_t>(total);
  } catch (const std::exception&) {
    outBuf.Reset();
    outSize = 0;
  }
}
