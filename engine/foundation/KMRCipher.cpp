/*
 * Runs a block cipher over buffers in the chained mode and hands the other modes to EncryptInMode
 * and DecryptInMode. A key, hashed by InitKey or given raw to Init, sets up the cipher and its
 * starting vector, which must happen before data is processed. Whole blocks go through
 * EncodeBlocks or DecodeBlocks and the rest through FinalPart; these advance a feedback register
 * that carries over from one call to the next until ResetFeedback restores the vector. They also
 * share buffer_ as scratch space, so one object cannot serve two threads at once.
 */
#include "engine/foundation/KMRCipher.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KMRCipherException.h"
#include "engine/foundation/KMRCipherWipe.h"
#include "engine/foundation/KMRHashRipeMD256.h"
#include "platform/rtl/Format.h"

namespace {
// Largest maximum key size of the cipher classes (Blowfish).
constexpr int32_t kLargestKey = 56;

// memcpy permits unaligned addresses. The machine's byte order does not matter, because the words
// are only xored and stored back the same way.
inline uint64_t LoadU64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void StoreU64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }

void XorInto(uint8_t* dst, const uint8_t* src, size_t n) {
  for (size_t i = 0; i < n; ++i) dst[i] ^= src[i];
}
}  // namespace

TCipher::TCipher(const TCipherSizes& sizes) : sizes_(sizes), keyHashClass_(THash_RipeMD256::Class()) {
  const size_t block = size_t(sizes_.BlockSize);
  // One allocation holds all four areas, so Wipe can sweep them together: with 8-byte blocks
  // buffer_ starts at 0, vector_ at 8, feedback_ at 16 and workArea_ at 24.
  areas_ = std::make_unique<uint8_t[]>(3 * block + size_t(sizes_.WorkAreaSize));
  buffer_ = areas_.get();
  vector_ = buffer_ + block;
  feedback_ = vector_ + block;
  workArea_ = feedback_ + block;
  Wipe();
}

TCipher::~TCipher() { Wipe(); }

void TCipher::CompleteCreate(std::string_view key) {
  if (!key.empty()) InitKey(key, nullptr);
}

void TCipher::SelectKeyHash(THashClass hashClass) {
  if (hashClass == nullptr) hashClass = THash_RipeMD256::Class();
  // The same class keeps its hash object; another class drops it, and GetKeyHash creates the new
  // one on demand. A key already set up is not affected.
  if (hashClass == keyHashClass_) return;
  keyHash_.reset();
  keyHashClass_ = hashClass;
}

THash& TCipher::GetKeyHash() {
  if (!keyHash_) keyHash_ = keyHashClass_->Create();
  return *keyHash_;
}

void TCipher::InitKey(std::string_view key, const void* iv) {
  THash& hash = GetKeyHash();
  hash.StartDigest();
  for (size_t at = 0; at < key.size();) {  // AddData takes at most 2^31 - 1 bytes at a time
    const size_t n = std::min<size_t>(key.size() - at, size_t(1) << 30);
    hash.AddData(key.data() + at, int32_t(n));
    at += n;
  }
  hash.FinishDigest();
  const int32_t digestSize = hash.GetDigestSize();
  const int32_t n = digestSize < sizes_.MaxKeySize ? digestSize : sizes_.MaxKeySize;
  // Init goes first because the digest is then encrypted under the key just made from it. Init
  // also clears kKeyedFlag through Wipe, which is why that flag is set last.
  Init(hash.GetDigest(), n, iv);
  // The digest is scrambled in mode 0 whatever the mode: ECB would refuse a digest that is not
  // whole blocks and the MAC modes would leave it as it is. Mode 0 cannot fail here.
  const TCipherMode mode = mode_;
  mode_ = TCipherMode::Chain;
  EncryptBuffer(hash.GetDigest(), hash.GetDigest(), digestSize);
  mode_ = mode;
  // Scrambling the digest moved the feedback on, so it must return to the vector before real data
  // is coded.
  ResetFeedback();
  flags_ |= kKeyedFlag;
}

void TCipher::Init(const void* key, int32_t size, const void* iv) {
  // The key is copied first: the caller's bytes may lie in an area that Wipe clears.
  uint8_t padded[kLargestKey] = {};
  if (size < 0 || key == nullptr) size = 0;
  if (size > sizes_.MaxKeySize) size = sizes_.MaxKeySize;
  if (size > kLargestKey) size = kLargestKey;
  if (size > 0) std::memcpy(padded, key, size_t(size));

  flags_ &= ~kInitializedFlag;
  Wipe();
  // This must follow Wipe, which zeroes the work area, and precede the EncryptBlock below, which
  // needs the key.
  SetupKey(padded, size);
  CipherSecureZero(padded, sizeof padded);

  const size_t block = size_t(sizes_.BlockSize);
  if (iv != nullptr) {
    std::memmove(vector_, iv, block);
  } else {
    // Without a given vector, the fill that Wipe left in vector_ is encrypted in place, so the
    // starting value depends on the key.
    EncryptBlock(vector_);
  }
  std::memcpy(feedback_, vector_, block);
  flags_ |= kInitializedFlag;
}

void TCipher::CheckInitialized() const {
  if (!IsInitialized())
    throw ECipherException(kCipherErrorNotInitialized,
                           rtl::Format("%s is not initialized call Init() or InitKey() before.", {ClassName()}));
}

void TCipher::EncryptBuffer(const void* source, void* dest, int32_t count) {
  CheckInitialized();
  if (count <= 0) return;
  const auto* src = static_cast<const uint8_t*>(source);
  auto* dst = static_cast<uint8_t*>(dest);
  if (mode_ != TCipherMode::Chain) {
    EncryptInMode(src, dst, count);
    return;
  }
  // With 8-byte blocks, 20 bytes make two blocks and a tail of 4. Calls of 16 and 4 bytes give the
  // same result as one of 20, but calls of 10 and 10 do not, since a call finishes its odd bytes
  // with FinalPart.
  const size_t blocks = size_t(count) / size_t(sizes_.BlockSize);
  EncodeBlocks(src, dst, blocks, feedback_);
  const size_t done = blocks * size_t(sizes_.BlockSize);
  FinalPart(src + done, dst + done, count - int32_t(done));
}

void TCipher::DecryptBuffer(const void* source, void* dest, int32_t count) {
  CheckInitialized();
  if (count <= 0) return;
  const auto* src = static_cast<const uint8_t*>(source);
  auto* dst = static_cast<uint8_t*>(dest);
  if (mode_ != TCipherMode::Chain) {
    DecryptInMode(src, dst, count);
    return;
  }
  const size_t blocks = size_t(count) / size_t(sizes_.BlockSize);
  DecodeBlocks(src, dst, blocks, feedback_);
  const size_t done = blocks * size_t(sizes_.BlockSize);
  FinalPart(src + done, dst + done, count - int32_t(done));
}

void TCipher::EncryptBuffersFromVector(const uint8_t* const* sources, uint8_t* const* dests, size_t count,
                                       int32_t size) {
  CheckInitialized();
  if (mode_ != TCipherMode::Chain) {
    for (size_t i = 0; i < count; ++i) {
      ResetFeedback();
      EncryptBuffer(sources[i], dests[i], size);
    }
    ResetFeedback();
    return;
  }
  if (size <= 0 || count == 0) {
    ResetFeedback();
    return;
  }
  const size_t block = size_t(sizes_.BlockSize);
  const size_t blocks = size_t(size) / block;
  const size_t done = blocks * block;
  // One feedback register per lane, wiped when the call ends.
  std::unique_ptr<uint8_t[]> feedbacks = std::make_unique<uint8_t[]>(kCipherLanes * block);
  struct Wiper {
    uint8_t* p;
    size_t n;
    ~Wiper() { CipherSecureZero(p, n); }
  } wiper{feedbacks.get(), kCipherLanes * block};
  for (size_t first = 0; first < count; first += kCipherLanes) {
    const size_t lanes = std::min(kCipherLanes, count - first);
    for (size_t i = 0; i < lanes; ++i) std::memcpy(feedbacks.get() + i * block, vector_, block);
    EncodeLanes(sources + first, dests + first, lanes, blocks, feedbacks.get());
    for (size_t i = 0; i < lanes; ++i) {
      // FinalPart reads and changes feedback_, so the lane's own register is copied there before
      // its tail is coded.
      std::memcpy(feedback_, feedbacks.get() + i * block, block);
      FinalPart(sources[first + i] + done, dests[first + i] + done, size - int32_t(done));
    }
  }
  ResetFeedback();
}

// The final part of a buffer, the same in both directions: K := E(F), out := in xor K, F ^= K.
void TCipher::FinalPart(const uint8_t* source, uint8_t* dest, int32_t count) {
  if (count <= 0) return;
  const size_t block = size_t(sizes_.BlockSize);
  std::memcpy(buffer_, feedback_, block);
  EncryptBlock(buffer_);
  for (int32_t i = 0; i < count; ++i) dest[i] = uint8_t(source[i] ^ buffer_[i]);
  // Mixing the key stream into the register gives a following call a different starting point.
  XorInto(feedback_, buffer_, block);
}

// Block sizes are multiples of 8 bytes, so the chaining works on 64-bit words.
void TCipher::EncodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks, uint8_t* feedback) {
  const size_t block = size_t(sizes_.BlockSize);
  for (size_t b = 0; b < blocks; ++b, source += block, dest += block) {
    // The feedback accumulates: after two blocks it is V ^ C1 ^ C2, not just the last cipher
    // block. The xor goes to buffer_ and dest is written afterwards, so source and dest may be the
    // same.
    for (size_t i = 0; i < block; i += 8) StoreU64(buffer_ + i, LoadU64(source + i) ^ LoadU64(feedback + i));
    EncryptBlock(buffer_);
    for (size_t i = 0; i < block; i += 8) {
      const uint64_t c = LoadU64(buffer_ + i);
      StoreU64(dest + i, c);
      StoreU64(feedback + i, LoadU64(feedback + i) ^ c);
    }
  }
}

void TCipher::EncodeLanes(const uint8_t* const* sources, uint8_t* const* dests, size_t lanes, size_t blocks,
                          uint8_t* feedbacks) {
  const size_t block = size_t(sizes_.BlockSize);
  for (size_t i = 0; i < lanes; ++i) EncodeBlocks(sources[i], dests[i], blocks, feedbacks + i * block);
}

void TCipher::DecodeBlocks(const uint8_t* source, uint8_t* dest, size_t blocks, uint8_t* feedback) {
  const size_t block = size_t(sizes_.BlockSize);
  for (size_t b = 0; b < blocks; ++b, source += block, dest += block) {
    std::memcpy(buffer_, source, block);
    DecryptBlock(buffer_);
    for (size_t i = 0; i < block; i += 8) {
      const uint64_t c = LoadU64(source + i);  // read before dest, which may be the same, is written
      const uint64_t f = LoadU64(feedback + i);
      StoreU64(dest + i, LoadU64(buffer_ + i) ^ f);
      StoreU64(feedback + i, f ^ c);
    }
  }
}

void TCipher::TestVector() const { throw rtl::Exception("Not implemented 14"); }

void TCipher::StartAction(TProtectionAction action) {
  CheckInitialized();
  if (action == TProtectionAction::Wipe) throw rtl::Exception("Not implemented 12");
  // Calculate keeps the register and so continues from where earlier data left it; the other
  // accepted actions start again at the vector.
  if (action != TProtectionAction::Calculate) ResetFeedback();
  TProtection::StartAction(action);
}

void TCipher::FinishAction(TProtectionAction action) {
  if (action == TProtectionAction::Wipe) throw rtl::Exception("Not implemented 12");
  if (action != TProtectionAction::Calculate) ResetFeedback();
  TProtection::FinishAction(action);
}

// Decoding undoes the chain from its head: decrypt here, then pass on. Every other action codes
// behind the rest of the chain: pass on, then encrypt.
void TCipher::ProcessBlock(void* buffer, int32_t size, TProtectionAction action) {
  if (action == TProtectionAction::Decode) {
    if (Codes(action)) DecryptBuffer(buffer, buffer, size);
    TProtection::ProcessBlock(buffer, size, action);
    return;
  }
  TProtection::ProcessBlock(buffer, size, action);
  if (Codes(action)) EncryptBuffer(buffer, buffer, size);
}

void TCipher::ResetFeedback() {
  const size_t block = size_t(sizes_.BlockSize);
  // When the register has moved, its old value also replaces whatever the last block operation
  // left in buffer_; otherwise buffer_ stays as it is.
  if (std::memcmp(feedback_, vector_, block) != 0) {
    std::memcpy(buffer_, feedback_, block);
    std::memcpy(feedback_, vector_, block);
  }
}

void TCipher::Wipe() {
  flags_ &= ~(kKeyedFlag | kInitializedFlag);
  const size_t all = 3 * size_t(sizes_.BlockSize) + size_t(sizes_.WorkAreaSize);
  // The two patterns cover the whole allocation, vector and feedback included, so the starting
  // fill of those two has to be written afterwards. Init relies on that fill when it is given no
  // vector.
  CipherSecureFill(areas_.get(), 0xAA, all);
  CipherSecureFill(areas_.get(), 0x55, all);
  CipherSecureFill(vector_, kCipherIVFill, size_t(sizes_.BlockSize));
  CipherSecureFill(feedback_, kCipherIVFill, size_t(sizes_.BlockSize));
  CipherSecureZero(buffer_, size_t(sizes_.BlockSize));
  CipherSecureZero(workArea_, size_t(sizes_.WorkAreaSize));
}
