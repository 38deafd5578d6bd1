// THash_RipeMD256: RIPEMD-256, the 256-bit variant of the RIPEMD-160 designers: the two lines of
// RIPEMD-128 exchange one working word after each round and feed eight chaining values. Digest
// of 32 bytes.
#pragma once

#include "engine/foundation/KMRHashMD4.h"

class THash_RipeMD256 : public THash_MD4 {
 public:
  static THashClass Class();
  THashClass ClassType() const override { return Class(); }
  int32_t GetDigestSize() const override { return 32; }

 protected:
  void TransformBlock(const uint8_t* block) override;
  void InitialValues() override;
};
