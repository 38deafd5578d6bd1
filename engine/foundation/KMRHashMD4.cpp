/*
 * Computes MD4 over data that arrives in pieces of any length. AddData collects bytes into 64-byte
 * blocks and passes each full one to TransformBlock, which updates the chaining values in digest_;
 * FinishDigest pads the rest and runs the last transforms. TransformBlock and InitialValues are
 * virtual, so derived hashes reuse the buffering and padding and replace just the arithmetic.
 */
#include "engine/foundation/KMRHashMD4.h"

#include <bit>
#include <cstring>

#include "engine/foundation/KMRByteOrder.h"
#include "engine/foundation/KMRCipherWipe.h"

namespace {
const uint32_t kMD4Initial[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};

std::unique_ptr<THash> CreateMD4() { return std::make_unique<THash_MD4>(); }
const THashClassInfo kMD4Class{"THash_MD4", 16, &CreateMD4};
}  // namespace

// A new object holds zeros, not the initial chaining values, so StartDigest must run before the
// first AddData.
THash_MD4::THash_MD4() : digest_{}, count_(0), block_{} {}

THash_MD4::~THash_MD4() {
  CipherSecureZero(digest_, sizeof digest_);
  CipherSecureZero(block_, sizeof block_);
}

THashClass THash_MD4::Class() { return &kMD4Class; }

void THash_MD4::InitialValues() {
  for (int i = 0; i < 4; ++i) StoreLE32(digest_ + 4 * i, kMD4Initial[i]);
}

void THash_MD4::StartDigest() {
  count_ = 0;
  std::memset(block_, 0, sizeof block_);
  std::memset(digest_, 0, sizeof digest_);
  InitialValues();
}

void THash_MD4::AddData(const void* data, int32_t count) {
  if (count <= 0 || data == nullptr) return;
  const auto* p = static_cast<const uint8_t*>(data);
  uint32_t n = uint32_t(count);
  uint32_t used = count_ % 64;
  // The count may wrap at 2^32 without harming the block position, because 2^32 is a multiple of
  // 64.
  count_ += n;
  // Tops up a partial block first. With 60 bytes held and 10 added, 4 complete the block, which is
  // transformed, and the other 6 start the next one.
  if (used != 0) {
    uint32_t take = 64 - used;
    if (take > n) take = n;
    std::memcpy(block_ + used, p, take);
    p += take;
    n -= take;
    if (used + take < 64) return;
    TransformBlock(block_);
  }
  for (; n >= 64; n -= 64, p += 64) TransformBlock(p);
  if (n != 0) std::memcpy(block_, p, n);
}

void THash_MD4::FinishDigest() {
  uint32_t used = count_ % 64;
  block_[used++] = 0x80;
  // The length field needs the last 8 bytes. With 55 bytes held, the 0x80 marker brings used to 56
  // and everything fits; with 56 it reaches 57, so this block is zero-filled and transformed and
  // the length goes into another.
  if (used > 56) {
    std::memset(block_ + used, 0, 64 - used);
    TransformBlock(block_);
    used = 0;
  }
  std::memset(block_ + used, 0, 56 - used);
  StoreLE32(block_ + 56, count_ * 8u);
  StoreLE32(block_ + 60, 0);
  TransformBlock(block_);
  CipherSecureZero(block_, sizeof block_);
}

void THash_MD4::TransformBlock(const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
  uint32_t a = LoadLE32(digest_), b = LoadLE32(digest_ + 4), c = LoadLE32(digest_ + 8),
           d = LoadLE32(digest_ + 12);

  // f picks y or z bit by bit according to x, g takes the majority of the three, and h is their
  // parity.
  auto f = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); };
  auto g = [](uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (x & z) | (y & z); };
  auto h = [](uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; };

  static const int kS1[4] = {3, 7, 11, 19};
  for (int i = 0; i < 16; ++i) {
    uint32_t t = std::rotl(a + f(b, c, d) + x[i], kS1[i % 4]);
    // The registers shift by one place each step, so after four steps each has been replaced once.
    a = d, d = c, c = b, b = t;
  }
  static const int kS2[4] = {3, 5, 9, 13};
  static const int kOrder2[16] = {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15};
  for (int i = 0; i < 16; ++i) {
    uint32_t t = std::rotl(a + g(b, c, d) + x[kOrder2[i]] + 0x5A827999u, kS2[i % 4]);
    a = d, d = c, c = b, b = t;
  }
  static const int kS3[4] = {3, 9, 11, 15};
  // The word order is the 4-bit index with its bits reversed: 1 (0001) becomes 8 (1000), and 3
  // (0011) becomes 12 (1100).
  static const int kOrder3[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
  for (int i = 0; i < 16; ++i) {
    uint32_t t = std::rotl(a + h(b, c, d) + x[kOrder3[i]] + 0x6ED9EBA1u, kS3[i % 4]);
    a = d, d = c, c = b, b = t;
  }

  // Adding the previous chaining values carries the result of earlier blocks into this one.
  StoreLE32(digest_, LoadLE32(digest_) + a);
  StoreLE32(digest_ + 4, LoadLE32(digest_ + 4) + b);
  StoreLE32(digest_ + 8, LoadLE32(digest_ + 8) + c);
  StoreLE32(digest_ + 12, LoadLE32(digest_ + 12) + d);
  CipherSecureZero(x, sizeof x);
}
