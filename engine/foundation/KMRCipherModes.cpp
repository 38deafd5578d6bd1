// The chaining modes of TCipher other than mode 0 (the rules are in KMRCipher.h).
#include <cstring>

#include "engine/foundation/KMRCipher.h"
#include "engine/foundation/KMRCipherException.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "platform/rtl/Format.h"

namespace {

// The registers a mode works on: the cipher's scratch block and feedback, B bytes each.
struct Registers {
  const TCipher& cipher;
  uint8_t* buffer;
  uint8_t* feedback;
  size_t block;

  // buffer := E(F).
  void EncryptFeedback() const {
    std::memcpy(buffer, feedback, block);
    cipher.EncryptBlock(buffer);
  }
  // buffer := E(P xor F) for the n bytes of P (a final part counts as filled up with zeros).
  void EncryptMixed(const uint8_t* p, size_t n) const {
    std::memcpy(buffer, feedback, block);
    for (size_t i = 0; i < n; ++i) buffer[i] ^= p[i];
    cipher.EncryptBlock(buffer);
  }
  // F shifted left by one byte, last := c.
  void ShiftIn(uint8_t c) const {
    std::memmove(feedback, feedback + 1, block - 1);
    feedback[block - 1] = c;
  }
  // A final part as in mode 0: K := E(F), out := in xor K, F := F xor K; none when n is 0.
  void FinalPart(const uint8_t* source, uint8_t* dest, size_t n) const {
    if (n == 0) return;
    EncryptFeedback();
    for (size_t i = 0; i < n; ++i) dest[i] = uint8_t(source[i] ^ buffer[i]);
    for (size_t i = 0; i < block; ++i) feedback[i] ^= buffer[i];
  }
};

void CbcEncrypt(const Registers& r, const uint8_t* source, uint8_t* dest, size_t count) {
  size_t i = 0;
  for (; i + r.block <= count; i += r.block) {
    r.EncryptMixed(source + i, r.block);
    std::memcpy(r.feedback, r.buffer, r.block);
    std::memcpy(dest + i, r.buffer, r.block);
  }
  r.FinalPart(source + i, dest + i, count - i);
}

void CbcDecrypt(const Registers& r, const uint8_t* source, uint8_t* dest, size_t count) {
  size_t i = 0;
  for (; i + r.block <= count; i += r.block) {
    std::memcpy(r.buffer, source + i, r.block);
    r.cipher.DecryptBlock(r.buffer);
    for (size_t k = 0; k < r.block; ++k) {
      const uint8_t c = source[i + k];  // read before dest, which may be the same, is written
      dest[i + k] = uint8_t(r.buffer[k] ^ r.feedback[k]);
      r.feedback[k] = c;
    }
  }
  r.FinalPart(source + i, dest + i, count - i);
}

// CFB8 and OFB8; dest null for the CFB8 MAC, which writes nothing.
void ByteMode(const Registers& r, TCipherMode mode, bool decrypt, const uint8_t* source, uint8_t* dest, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    r.EncryptFeedback();
    const uint8_t in = source[i], out = uint8_t(in ^ r.buffer[0]);
    if (dest != nullptr) dest[i] = out;
    if (mode == TCipherMode::OFB8)
      r.ShiftIn(r.buffer[0]);
    else
      r.ShiftIn(decrypt ? in : out);
  }
}

void Ecb(const Registers& r, bool decrypt, const uint8_t* source, uint8_t* dest, size_t count) {
  for (size_t i = 0; i < count; i += r.block) {
    std::memcpy(r.buffer, source + i, r.block);
    if (decrypt)
      r.cipher.DecryptBlock(r.buffer);
    else
      r.cipher.EncryptBlock(r.buffer);
    std::memcpy(dest + i, r.buffer, r.block);
  }
}

void Mac(const Registers& r, TCipherMode mode, const uint8_t* source, size_t count) {
  if (mode == TCipherMode::CFB8MAC) {
    ByteMode(r, TCipherMode::CFB8, false, source, nullptr, count);
    return;
  }
  for (size_t i = 0; i < count; i += r.block) {
    r.EncryptMixed(source + i, count - i < r.block ? count - i : r.block);
    if (mode == TCipherMode::ChainMAC)
      for (size_t k = 0; k < r.block; ++k) r.feedback[k] ^= r.buffer[k];
    else
      std::memcpy(r.feedback, r.buffer, r.block);
  }
}

// ECB codes whole blocks only.
void CheckWholeBlocks(const TCipher& cipher, int32_t count) {
  if (count % cipher.BlockSize() != 0)
    throw ECipherException(kCipherPartialBlockCode,
                           rtl::Format("%s cannot code %d bytes in ECB mode: the count must be a multiple of the "
                                       "block size %d",
                                       {cipher.ClassName(), count, cipher.BlockSize()}));
}

}  // namespace

void TCipher::EncryptInMode(const uint8_t* source, uint8_t* dest, int32_t count) {
  const Registers r{*this, buffer_, feedback_, size_t(sizes_.BlockSize)};
  switch (mode_) {
    case TCipherMode::Chain: break;  // coded by EncryptBuffer itself
    case TCipherMode::CBC: CbcEncrypt(r, source, dest, size_t(count)); break;
    case TCipherMode::CFB8:
    case TCipherMode::OFB8: ByteMode(r, mode_, false, source, dest, size_t(count)); break;
    case TCipherMode::ECB:
      CheckWholeBlocks(*this, count);
      Ecb(r, false, source, dest, size_t(count));
      break;
    case TCipherMode::ChainMAC:
    case TCipherMode::CBCMAC:
    case TCipherMode::CFB8MAC: Mac(r, mode_, source, size_t(count)); break;
  }
}

void TCipher::DecryptInMode(const uint8_t* source, uint8_t* dest, int32_t count) {
  const Registers r{*this, buffer_, feedback_, size_t(sizes_.BlockSize)};
  switch (mode_) {
    case TCipherMode::CBC: CbcDecrypt(r, source, dest, size_t(count)); break;
    case TCipherMode::CFB8:
    case TCipherMode::OFB8: ByteMode(r, mode_, true, source, dest, size_t(count)); break;
    case TCipherMode::ECB:
      CheckWholeBlocks(*this, count);
      Ecb(r, true, source, dest, size_t(count));
      break;
    default: EncryptInMode(source, dest, count); break;  // the MAC modes: decrypting is encrypting
  }
}
