// Compression dispatch: the one pair of buffer-to-buffer routines through which the engine
// compresses BLOB blocks and its internal files, selecting a codec by TKMRCompressionAlgorithm
// and a mode 0..9:
//   0 NONE  nothing (both routines return false)
//   1 ZLIB  zlib format, deflate level = mode (0 stores), window 15, memory level 8
//   2 BZIP  bzip2, block size = mode x 100000 bytes; mode 0 makes every compression fail
//   3 PPM   the engine's PPMd (variant G) codec; mode 0 counts as 1, above 9 as 9
// Neither routine raises for a codec failure: corrupt input, an unusable mode or an exhausted heap
// give false, and the caller raises its own error. OutBuf is a buffer of the general heap (see
// TKMRCompressionBuffer); on false it may still hold something, which its holder frees.
//
// LastCompressionError (GetLastCompressionError) keeps the zlib adapter's last-error text as it
// stood when a ZLIB call failed. It is kept per thread, so that threads compressing at once never
// see each other's text.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "engine/foundation/KMRCompressionBuffer.h"

enum TKMRCompressionAlgorithm : uint8_t {
  caNone = 0,
  caZlib = 1,
  caBZip = 2,
  caPPM = 3,
};

// Names of the algorithms, index = the algorithm's byte.
inline constexpr const char* kCompressionAlgorithmNames[4] = {"NONE", "ZLIB", "BZIP", "PPM"};

// The largest size a decompression may produce unless the caller asks for less.
inline constexpr int32_t kMaxDecompressedSize = std::numeric_limits<int32_t>::max();

// Compresses inSize bytes. True when outBuf holds outSize (> 0) bytes of compressed data. False
// (outSize 0) for NONE, an algorithm above 3, an input size of 0 or below, or any codec failure.
bool CompressBuffer(TKMRCompressionAlgorithm alg, uint8_t mode, const void* inBuf, int32_t inSize,
                    TKMRCompressionBuffer& outBuf, int32_t& outSize);

// Decompresses inSize bytes. On entry outSize is the expected size of the result: a first guess
// for ZLIB and BZIP (0 allowed), the exact size for PPM. True when outBuf holds the outSize (> 0)
// bytes produced. False for NONE, an algorithm above 3, an empty input, corrupt data, or data that
// would produce more than maxOutSize bytes (PPM: more than the expected size, and an expected
// size above maxOutSize).
bool DecompressBuffer(TKMRCompressionAlgorithm alg, const void* inBuf, int32_t inSize, TKMRCompressionBuffer& outBuf,
                      int32_t& outSize, int32_t maxOutSize = kMaxDecompressedSize);

// The upper-cased name "NONE", "ZLIB", "BZIP" or "PPM" gives 0 to 3; any other name gives NONE.
TKMRCompressionAlgorithm CompressionAlgorithmFromName(std::string_view name);

// The text of the last zlib failure recorded by CompressBuffer or DecompressBuffer on this thread.
std::string GetLastCompressionError();
