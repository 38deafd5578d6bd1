/*
 * Supplies the RIPEMD-128 block transform and class record; buffering, padding and the four
 * initial values come from THash_MD4.
 */
#include "engine/foundation/KMRHashRipeMD128.h"

#include "engine/foundation/KMRByteOrder.h"
#include "engine/foundation/KMRCipherWipe.h"
#include "engine/foundation/KMRHashRipeMDLines.h"

namespace {
std::unique_ptr<THash> Create() { return std::make_unique<THash_RipeMD128>(); }
const THashClassInfo kClass{"THash_RipeMD128", 16, &Create};
}  // namespace

THashClass THash_RipeMD128::Class() { return &kClass; }

void THash_RipeMD128::TransformBlock(const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
  uint32_t h[4];
  for (int i = 0; i < 4; ++i) h[i] = LoadLE32(digest_ + 4 * i);

  ripemd::Line l{h[0], h[1], h[2], h[3]};
  // Both lines start from the same chaining values and read the same words x; they meet again only
  // in the sums below.
  ripemd::Line r = l;
  ripemd::Round<0>(l, r, x);
  ripemd::Round<1>(l, r, x);
  ripemd::Round<2>(l, r, x);
  ripemd::Round<3>(l, r, x);

  // The new h[0] waits in t because the old h[0] is still needed for h[3]. Each sum takes one old
  // value and a different register from either line.
  uint32_t t = h[1] + l.c + r.d;
  h[1] = h[2] + l.d + r.a;
  h[2] = h[3] + l.a + r.b;
  h[3] = h[0] + l.b + r.c;
  h[0] = t;
  for (int i = 0; i < 4; ++i) StoreLE32(digest_ + 4 * i, h[i]);
  // The last transform leaves the digest (a cipher key) in these locals.
  CipherSecureZero(x, sizeof x);
  CipherSecureZero(h, sizeof h);
  CipherSecureZero(&l, sizeof l);
  CipherSecureZero(&r, sizeof r);
}
