// Adapter between the compression dispatch and libbz2: whole buffers in the bzip2 format. Only
// CompressBuffer / DecompressBuffer call these.
//
// BZip2CompressBuf compresses with the block size given (1 to 9, in units of 100000 bytes;
// anything else fails), verbosity 0 and bzip2's default work factor, into a buffer of
// round(InSize x 1.01) + 600 bytes, which is not shrunk: OutSize is the compressed size. A
// negative bzip2 result raises EBZCompressionError "error <n>".
//
// BZip2DecompressBuf starts with OutEstimate bytes (or InSize x 10 rounded up to 65536 when the
// estimate is 0) and grows while bzip2 needs more room, by at least that step and at least
// doubling, never beyond maxOutSize. A bzip2 error, input that ends before the end of the
// stream, or output beyond maxOutSize raises EBZDecompressionError "error <n>".
//
// Debian's libbz2 handles its internal consistency failures itself (it reports and ends the
// process); EBZip2Error ("Compression Error %d") is the engine's class for them.
#pragma once

#include <cstdint>

#include "engine/foundation/KMRCompressionBuffer.h"
#include "platform/rtl/Exception.h"

class EBZip2Error : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};
class EBZCompressionError : public EBZip2Error {
 public:
  using EBZip2Error::EBZip2Error;
};
class EBZDecompressionError : public EBZip2Error {
 public:
  using EBZip2Error::EBZip2Error;
};

void BZip2CompressBuf(const void* inBuf, int32_t inSize, TKMRCompressionBuffer& outBuf, int32_t& outSize,
                      int blockSize100k);
void BZip2DecompressBuf(const void* inBuf, int32_t inSize, int32_t outEstimate, TKMRCompressionBuffer& outBuf,
                        int32_t& outSize, int32_t maxOutSize);
