// PPM compression of whole buffers (algorithm 3 of the compression dispatch): the PPMd codec,
// variant G, with the engine's framing. Only CompressBuffer / DecompressBuffer call these; they
// turn every exception into a false result.
//
// Compressed form: a 4-byte little-endian header word
//   (MaxOrder - 1) | ((MemoryMB - 1) << 4) | (('G' - 'A') << 12)
// followed by the range coder's output, which ends with the end-of-data symbol. The uncompressed
// length is not stored; the caller gives it to PPMDecompressBuf.
//
// Levels (the compression mode, 0 counting as 1 and above 9 as 9):
//   level     1  2  3  4  5  6  7   8   9
//   MaxOrder  2  3  4  5  7  8  10  13  16
//   MemoryMB  2  3  7  16 22 25 40  100 100
//
// One model exists in the process; every call holds the codec's lock from start to end, so calls
// from several threads run one after the other. The model memory is kept for the next call of
// the same size instead of being allocated for every call.
//
// Errors (rtl::Exception): "PPM Compression error" when the model memory cannot be had;
// "PPM DecpmpressBuf: OutSize must be set" for an expected size of 0 or below; "PPM Decompression
// error" for another variant, no model memory, or a stream that decodes to nothing or to more
// bytes than expected. Neither routine writes outside its buffers: the encoder grows its output
// for incompressible input (same bytes as with a large enough buffer), the decoder stops at the
// expected size.
#pragma once

#include <cstdint>

#include "engine/foundation/KMRCompressionBuffer.h"

void PPMCompressBuf(const void* inBuf, int32_t inSize, TKMRCompressionBuffer& outBuf, int32_t& outSize,
                    int32_t level);
void PPMDecompressBuf(const void* inBuf, int32_t inSize, TKMRCompressionBuffer& outBuf, int32_t& outSize);

// The header word for a level (after clamping to 1..9).
uint32_t PPMHeaderWord(int32_t level);
