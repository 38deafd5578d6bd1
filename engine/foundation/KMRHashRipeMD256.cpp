/*
 * Supplies the RIPEMD-256 block transform, its eight initial values and its class record, on top
 * of the buffering and padding of THash_MD4. The left line works on the first four chaining words
 * and the right line on the last four.
 */
#include "engine/foundation/KMRHashRipeMD256.h"

#include <utility>

#include "engine/foundation/KMRByteOrder.h"
#include "engine/foundation/KMRCipherWipe.h"
#include "engine/foundation/KMRHashRipeMDLines.h"

namespace {
const uint32_t kInitial[8] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                              0x76543210u, 0xFEDCBA98u, 0x89ABCDEFu, 0x01234567u};

std::unique_ptr<THash> Create() { return std::make_unique<THash_RipeMD256>(); }
const THashClassInfo kClass{"THash_RipeMD256", 32, &Create};
}  // namespace

THashClass THash_RipeMD256::Class() { return &kClass; }

// StartDigest calls this after clearing digest_; it fills 32 of the 40 bytes, where the MD4
// version would leave the right line's words zero.
void THash_RipeMD256::InitialValues() {
  for (int i = 0; i < 8; ++i) StoreLE32(digest_ + 4 * i, kInitial[i]);
}

void THash_RipeMD256::TransformBlock(const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
  uint32_t h[8];
  for (int i = 0; i < 8; ++i) h[i] = LoadLE32(digest_ + 4 * i);

  ripemd::Line l{h[0], h[1], h[2], h[3]};
  ripemd::Line r{h[4], h[5], h[6], h[7]};
  ripemd::Round<0>(l, r, x);
  // The exchanges after the rounds, a, b, c and d in turn, are the only mixing between the lines;
  // without them the two halves of the digest would be independent.
  std::swap(l.a, r.a);
  ripemd::Round<1>(l, r, x);
  std::swap(l.b, r.b);
  ripemd::Round<2>(l, r, x);
  std::swap(l.c, r.c);
  ripemd::Round<3>(l, r, x);
  std::swap(l.d, r.d);

  // Each line is added to its own half, with no crosswise sums as in RIPEMD-128.
  h[0] += l.a, h[1] += l.b, h[2] += l.c, h[3] += l.d;
  h[4] += r.a, h[5] += r.b, h[6] += r.c, h[7] += r.d;
  for (int i = 0; i < 8; ++i) StoreLE32(digest_ + 4 * i, h[i]);
  // The last transform leaves the digest (a cipher key) in these locals.
  CipherSecureZero(x, sizeof x);
  CipherSecureZero(h, sizeof h);
  CipherSecureZero(&l, sizeof l);
  CipherSecureZero(&r, sizeof r);
}
