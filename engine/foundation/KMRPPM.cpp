/*
 * Compresses a buffer into a four-byte little-endian header followed by range-coded symbols, and
 * reverses it. The header carries the model order and memory size, so decompression needs no
 * level, only the expected output size. Both directions restart the one shared allocator and model
 * under a lock before coding. A failed result resets the output buffer and raises.
 */
#include "engine/foundation/KMRPPM.h"

#include <algorithm>
#include <mutex>

#include "engine/foundation/KMRPPMModel.h"
#include "engine/foundation/KMRPPMRangeCoder.h"
#include "engine/foundation/KMRPPMSubAllocator.h"
#include "platform/rtl/Exception.h"

namespace {

constexpr uint8_t kMaxOrders[9] = {2, 3, 4, 5, 7, 8, 10, 13, 16};
constexpr uint16_t kMemoryMB[9] = {2, 3, 7, 16, 22, 25, 40, 100, 100};
constexpr uint32_t kVariantG = 'G' - 'A';
constexpr int kHeaderSize = 4;

int ClampLevel(int32_t level) { return std::clamp(level, 1, 9); }

// The codec's process-wide state: the model and its memory, and the lock that serialises calls.
struct Codec {
  std::mutex lock;
  TKMRPPMSubAllocator alloc;
  TKMRPPMModel model{alloc};
};

Codec& TheCodec() {
  static Codec codec;
  return codec;
}

[[noreturn]] void CompressionError() { throw rtl::Exception("PPM Compression error"); }
[[noreturn]] void DecompressionError() { throw rtl::Exception("PPM Decompression error"); }

}  // namespace

uint32_t PPMHeaderWord(int32_t level) {
  const int i = ClampLevel(level) - 1;
  // Order and memory are stored less one, so that order 16 fits four bits. Level 1 gives 1 | (1 <<
  // 4) | (6 << 12) = 0x6011.
  return (kMaxOrders[i] - 1u) | ((kMemoryMB[i] - 1u) << 4) | (kVariantG << 12);
}

void PPMCompressBuf(const void* inBuf, int32_t inSize, TKMRCompressionBuffer& outBuf, int32_t& outSize,
                    int32_t level) {
  outBuf.Reset();
  outSize = 0;
  if (inSize < 0) CompressionError();
  const int i = ClampLevel(level) - 1;
  // Leaves room for data that grows: 1000 bytes get 1000 + 50 + 50 = 1100. The 64-bit sum cannot
  // overflow for an int32 size.
  const int64_t capacity = int64_t{inSize} + inSize / 20 + 50;
  int64_t written = 0;
  {
    Codec& codec = TheCodec();
    std::lock_guard<std::mutex> guard(codec.lock);
    outBuf.Allocate(capacity, true);
    const uint32_t header = PPMHeaderWord(level);
    for (int k = 0; k < kHeaderSize; ++k) outBuf.Bytes()[k] = static_cast<uint8_t>(header >> (8 * k));
    if (codec.alloc.Start(uint32_t{kMemoryMB[i]} << 20) && codec.model.Start(kMaxOrders[i], inSize)) {
      TKMRPPMRangeEncoder rc(outBuf, capacity, kHeaderSize);
      auto in = static_cast<const uint8_t*>(inBuf);
      for (int32_t k = 0; k < inSize; ++k) codec.model.EncodeSymbol(rc, in[k]);
      // The symbol -1 marks the end of the data; the decoding loop stops when it gets a negative
      // symbol.
      codec.model.EncodeSymbol(rc, -1);
      rc.Flush();
      written = rc.Position();
    }
  }
  // written is still 0 when the allocator or the model did not start.
  if (written <= 0 || written > INT32_MAX) {
    outBuf.Reset();
    CompressionError();
  }
  outBuf.Resize(written);
  outSize = static_cast<int32_t>(written);
}

void PPMDecompressBuf(const void* inBuf, int32_t inSize, TKMRCompressionBuffer& outBuf, int32_t& outSize) {
  outBuf.Reset();
  if (outSize <= 0) throw rtl::Exception("PPM DecpmpressBuf: OutSize must be set");
  // outSize comes in as the expected size; clearing it now means that a later raise leaves it 0.
  const int32_t expected = outSize;
  outSize = 0;
  int32_t decoded = 0;
  bool tooLong = false;
  if (inSize >= kHeaderSize) {
    Codec& codec = TheCodec();
    std::lock_guard<std::mutex> guard(codec.lock);
    outBuf.Allocate(expected, true);
    auto in = static_cast<const uint8_t*>(inBuf);
    const uint32_t header = in[0] | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
    const int maxOrder = static_cast<int>(header & 0x0F) + 1;
    const uint32_t memoryMB = ((header >> 4) & 0xFF) + 1;
    // The decoder stops one symbol past the expected size at the latest.
    if ((header >> 12) == kVariantG && codec.alloc.Start(memoryMB << 20) &&
        codec.model.Start(maxOrder, int64_t{expected} + 1)) {
      TKMRPPMRangeDecoder rc(in + kHeaderSize, in + inSize);
      uint8_t* out = outBuf.Bytes();
      for (;;) {
        const int c = codec.model.DecodeSymbol(rc);
        if (c < 0) break;
        // Tested before the store, so out never receives more than expected bytes. Data of exactly
        // that length passes, because its end mark breaks the loop first.
        if (decoded == expected) {
          tooLong = true;
          break;
        }
        out[decoded++] = static_cast<uint8_t>(c);
      }
    }
  }
  // Input shorter than the header, a refused header and an empty result all arrive here with
  // decoded at 0.
  if (decoded <= 0 || tooLong) {
    outBuf.Reset();
    DecompressionError();
  }
  outSize = decoded;
}
