// THash_RipeMD128: RIPEMD-128, the 128-bit variant of the RIPEMD-160 designers: two parallel
// lines of four rounds combined into the four chaining values. Digest of 16 bytes.
#pragma once

#include "engine/foundation/KMRHashMD4.h"

class THash_RipeMD128 : public THash_MD4 {
 public:
  static THashClass Class();
  THashClass ClassType() const override { return Class(); }
  int32_t GetDigestSize() const override { return 16; }

 protected:
  void TransformBlock(const uint8_t* block) override;
};
