// THash: the base of the engine's hash functions, which turn a key string into key bytes for the
// ciphers. A digest is computed by StartDigest, any number of AddData calls and FinishDigest;
// GetDigest then points at the digest bytes inside the object (valid until the next StartDigest
// or the destruction, which wipes them). THashClass stands for a hash class: it names the class,
// gives its digest size and creates objects of it.
#pragma once

#include <cstdint>
#include <memory>

class THash;

struct THashClassInfo {
  const char* ClassName;
  int32_t DigestSize;
  std::unique_ptr<THash> (*Create)();
};

// A hash class; nullptr stands for "no class chosen" where an operation allows it.
using THashClass = const THashClassInfo*;

class THash {
 public:
  THash() = default;
  THash(const THash&) = delete;
  THash& operator=(const THash&) = delete;
  virtual ~THash() = default;

  virtual THashClass ClassType() const = 0;

  // Starts a new message: byte count 0, chaining values at their initial values.
  virtual void StartDigest() = 0;
  // Adds count bytes; a count of 0 or less adds nothing.
  virtual void AddData(const void* data, int32_t count) = 0;
  // Pads, runs the last transform and leaves the digest in GetDigest. StartDigest must come
  // before the next message.
  virtual void FinishDigest() = 0;
  // The digest bytes inside the object (GetDigestSize of them). Writable: the cipher key set-up
  // encrypts them in place so that the key does not linger in plain form.
  virtual uint8_t* GetDigest() = 0;
  virtual int32_t GetDigestSize() const = 0;
};
