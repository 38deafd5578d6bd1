/*
 * Routes a buffer to the zlib, bzip2 or PPM adapter and turns the adapter's outcome into a bool.
 * Both directions refuse non-codecs and empty input first, then judge success by a positive
 * outSize. A failed zlib call also copies the adapter's error text into a per-thread string, which
 * later successes do not clear.
 */
#include "engine/foundation/KMRCompression.h"

#include <exception>

#include "engine/foundation/KMRBZip2.h"
#include "engine/foundation/KMRPPM.h"
#include "engine/foundation/KMRZlib.h"

namespace {

thread_local std::string lastCompressionError;

// With caNone and values above caPPM turned away here, the default and else branches further down
// can only mean PPM.
bool IsCodec(TKMRCompressionAlgorithm alg) { return alg >= caZlib && alg <= caPPM; }

}  // namespace

bool CompressBuffer(TKMRCompressionAlgorithm alg, uint8_t mode, const void* inBuf, int32_t inSize,
                    TKMRCompressionBuffer& outBuf, int32_t& outSize) {
  outSize = 0;
  if (!IsCodec(alg) || inSize <= 0) return false;
  try {
    switch (alg) {
      case caZlib:
        ZlibCompressBuf(inBuf, inSize, outBuf, outSize, mode);
        break;
      case caBZip:
        BZip2CompressBuf(inBuf, inSize, outBuf, outSize, mode);
        break;
      default:
        PPMCompressBuf(inBuf, inSize, outBuf, outSize, mode);
        break;
    }
  } catch (const std::exception&) {
    // Only zlib has an error text to keep; a failure of another codec leaves the earlier text in
    // place.
    if (alg == caZlib) lastCompressionError = ZlibLastError();
    return false;
  }
  return outSize > 0;
}

bool DecompressBuffer(TKMRCompressionAlgorithm alg, const void* inBuf, int32_t inSize, TKMRCompressionBuffer& outBuf,
                      int32_t& outSize, int32_t maxOutSize) {
  // This refusal leaves outSize at the caller's expected size, so the return value alone tells
  // that nothing was produced.
  if (!IsCodec(alg) || inSize <= 0) return false;
  if (alg == caZlib) {
    // outSize goes in twice, first as the size estimate and then as the variable that receives the
    // actual size.
    ZlibDecompressBuf(inBuf, inSize, outSize, outBuf, outSize, maxOutSize);
    const bool ok = outSize > 0;
    if (!ok) lastCompressionError = ZlibLastError();
    return ok;
  }
  try {
    if (alg == caBZip) {
      BZip2DecompressBuf(inBuf, inSize, outSize, outBuf, outSize, maxOutSize);
    } else {
      // PPM takes the expected size as its buffer: a size beyond the bound is refused before
      // anything is allocated or decoded.
      if (outSize > maxOutSize) {
        outSize = 0;
        return false;
      }
      PPMDecompressBuf(inBuf, inSize, outBuf, outSize);
    }
  } catch (const std::exception&) {
    outSize = 0;
    return false;
  }
  return outSize > 0;
}

TKMRCompressionAlgorithm CompressionAlgorithmFromName(std::string_view name) {
  std::string upper(name);
  // Only ASCII letters are folded, independent of locale: "zlib" becomes "ZLIB", matches index 1
  // and gives caZlib.
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (uint8_t i = 0; i < 4; ++i)
    if (upper == kCompressionAlgorithmNames[i]) return static_cast<TKMRCompressionAlgorithm>(i);
  return caNone;
}

std::string GetLastCompressionError() { return lastCompressionError; }
