// Adapter between the compression dispatch and zlib: whole buffers in the zlib format (header and
// Adler-32 trailer), deflate with the level given, its 15-bit window and memory level 8. Only
// CompressBuffer / DecompressBuffer call these.
//
// ZlibCompressBuf sizes its output at about 1.1 times the input (the first multiple of 256 above
// InSize + InSize div 10 + 11) and grows it by 256 bytes whenever deflate stops short. A negative
// zlib result raises ECompressionError "error <n>".
//
// ZlibDecompressBuf starts with OutEstimate bytes (or the input size rounded up to 256 when the
// estimate is 0) and grows by that rounded size, at least doubling, so that a large output is not
// copied once per small step; it fails (empty OutBuf, OutSize 0, nothing
// raised) on any zlib error, on a stream that asks for a preset dictionary, on a stream that ends
// before its end marker and once the output would exceed maxOutSize. Failures of inflateInit are
// recorded in ZlibLastError as "InflateInit_ error: <n>"; other failures leave it as it was.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/KMRCompressionBuffer.h"
#include "platform/rtl/Exception.h"

class ECompressionError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

void ZlibCompressBuf(const void* inBuf, int32_t inSize, TKMRCompressionBuffer& outBuf, int32_t& outSize,
                     int level);
void ZlibDecompressBuf(const void* inBuf, int32_t inSize, int32_t outEstimate, TKMRCompressionBuffer& outBuf,
                       int32_t& outSize, int32_t maxOutSize);

// The adapter's last-error text on the calling thread (empty at start).
const std::string& ZlibLastError();
