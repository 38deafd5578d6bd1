/*
 * Compresses and decompresses whole memory buffers with libbz2, turning its failure codes into
 * exceptions that carry the number. Compression is one call into a buffer sized up front;
 * decompression drives a bz_stream in a loop and enlarges the buffer as output arrives. Both clear
 * the output buffer and size on entry, and reset the buffer again when bzip2 reports a failure, so
 * no partial output is handed back.
 */
#include "engine/foundation/KMRBZip2.h"

#include <bzlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/rtl/Format.h"

namespace {

// bzip2's allocation callbacks: the general heap.
void* HeapAlloc(void*, int items, int size) {
  return std::malloc(static_cast<size_t>(items) * static_cast<size_t>(size));
}
void HeapFree(void*, void* address) { std::free(address); }

[[noreturn]] void RaiseCompress(int result) { throw EBZCompressionError(rtl::Format("error %d", {result})); }
[[noreturn]] void RaiseDecompress(int result) {
  throw EBZDecompressionError(rtl::Format("error %d", {result}));
}

struct DecompressGuard {
  bz_stream* s;
  ~DecompressGuard() { BZ2_bzDecompressEnd(s); }
};

}  // namespace

void BZip2CompressBuf(const void* inBuf, int32_t inSize, TKMRCompressionBuffer& outBuf, int32_t& outSize,
                      int blockSize100k) {
  outBuf.Reset();
  outSize = 0;
  if (inSize < 0) RaiseCompress(BZ_PARAM_ERROR);
  // The room is fixed before the call, as nothing here retries with more: 1000 bytes get 1010 +
  // 600 = 1610. The sum is held in 64 bits so that an input near 2 GB is caught by the next test
  // instead of wrapping.
  const int64_t size = std::llround(inSize * 1.01) + 600;
  if (size > INT32_MAX) RaiseCompress(BZ_OUTBUFF_FULL);
  outBuf.Allocate(size, false);
  unsigned int destLen = static_cast<unsigned int>(size);
  const int r = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(outBuf.Bytes()), &destLen,
                                         static_cast<char*>(const_cast<void*>(inBuf)),
                                         static_cast<unsigned int>(inSize), blockSize100k, 0, 0);
  if (r < 0) {
    outBuf.Reset();
    RaiseCompress(r);
  }
  outSize = static_cast<int32_t>(destLen);
}

void BZip2DecompressBuf(const void* inBuf, int32_t inSize, int32_t outEstimate, TKMRCompressionBuffer& outBuf,
                        int32_t& outSize, int32_t maxOutSize) {
  outBuf.Reset();
  outSize = 0;
  if (inSize <= 0 || maxOutSize <= 0) RaiseDecompress(BZ_PARAM_ERROR);
  // For example, 7000 input bytes give 70000, rounded up to 131072.
  const int64_t step = (int64_t{inSize} * 10 + 65535) / 65536 * 65536;
  int64_t size = std::min<int64_t>(outEstimate > 0 ? outEstimate : step, maxOutSize);
  outBuf.Allocate(size, false);

  bz_stream s{};
  s.bzalloc = HeapAlloc;
  s.bzfree = HeapFree;
  int r = BZ2_bzDecompressInit(&s, 0, 0);
  if (r != BZ_OK) {
    outBuf.Reset();
    RaiseDecompress(r);
  }
  // Declared only after a successful init, so the stream is ended on both the normal and the
  // throwing exit.
  DecompressGuard guard{&s};
  s.next_in = static_cast<char*>(const_cast<void*>(inBuf));
  s.avail_in = static_cast<unsigned int>(inSize);
  s.next_out = reinterpret_cast<char*>(outBuf.Bytes());
  s.avail_out = static_cast<unsigned int>(size);
  try {
    for (;;) {
      const unsigned int inBefore = s.avail_in, outBefore = s.avail_out;
      r = BZ2_bzDecompress(&s);
      if (r == BZ_STREAM_END) break;
      if (r != BZ_OK) RaiseDecompress(r);
      if (s.avail_out > 0) {
        // bzip2 returns early only when the input is used up or the output is full; a call
        // that moved nothing would never end.
        if (s.avail_in == 0 || (s.avail_in == inBefore && s.avail_out == outBefore))
          RaiseDecompress(BZ_UNEXPECTED_EOF);
        continue;
      }
      if (size >= maxOutSize) RaiseDecompress(BZ_OUTBUFF_FULL);
      const int64_t done = size;
      // An estimate of 1000 with a step of 65536 grows to 66536, then to 133072, unless maxOutSize
      // cuts it short.
      size = std::min<int64_t>(size + std::max(step, size), maxOutSize);
      outBuf.Resize(size);
      // The write position is recomputed from Bytes(), since a resize may move the storage.
      s.next_out = reinterpret_cast<char*>(outBuf.Bytes()) + done;
      s.avail_out = static_cast<unsigned int>(size - done);
    }
  } catch (...) {
    outBuf.Reset();
    throw;
  }
  outSize = static_cast<int32_t>(size - s.avail_out);
}
