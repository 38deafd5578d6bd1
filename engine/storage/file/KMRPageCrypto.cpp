/*
 * Encrypts and decrypts page data, either with two stateless functions or through an object that
 * holds on to its last keyed cipher. In the object, each coding call passes through Keyed, which
 * reuses or rebuilds that cipher, and a raised error ends in Clear and the answer false. The held
 * cipher is changed by every use, so one object must not serve two threads at once.
 */
#include "engine/storage/file/KMRPageCrypto.h"

#include <cstring>

#include "engine/foundation/KMRCipher.h"
#include "engine/foundation/KMRCipherWipe.h"
#include "engine/foundation/KMRSecurity.h"

bool EncryptPageData(uint8_t cipherID, void* buffer, int32_t size, const std::string& password) {
  return CryptoEncryptBuffer(cipherID, buffer, size, password);
}

bool DecryptPageData(uint8_t cipherID, void* buffer, int32_t size, const std::string& password) {
  return CryptoDecryptBuffer(cipherID, buffer, size, password);
}

TKMRPageCipher::TKMRPageCipher() = default;

TKMRPageCipher::~TKMRPageCipher() { Clear(); }

void TKMRPageCipher::Clear() {
  cipher_.reset();  // the cipher wipes its key schedule
  // Wiped before clear(), which only sets the length to zero and would leave the characters in
  // memory.
  if (!password_.empty()) CipherSecureZero(password_.data(), password_.size());
  password_.clear();
}

TCipher* TKMRPageCipher::Keyed(uint8_t cipherID, const std::string& password) {
  // Clear leaves cipherID_ as it was, so cipher_ alone tells whether a key is held.
  if (cipher_ && cipherID == cipherID_ && password == password_) {
    cipher_->ResetFeedback();
    return cipher_.get();
  }
  // The old key goes first, so if creating the new cipher raises, nothing half-matching is left
  // for the next call.
  Clear();
  cipher_ = CreatePageCipher(cipherID, password);
  if (cipher_) {
    cipherID_ = cipherID;
    password_ = password;
  }
  return cipher_.get();
}

bool TKMRPageCipher::Encrypt(uint8_t cipherID, const void* source, void* dest, int32_t size,
                             const std::string& password) {
  if (cipherID >= kCryptoAlgorithmCount) {
    // An id outside the range still fills dest, with a plain copy; memcpy is skipped for the same
    // buffer, as it must not overlap.
    if (source != dest && size > 0) std::memcpy(dest, source, static_cast<size_t>(size));
    return true;
  }
  if (size < 0 || ((source == nullptr || dest == nullptr) && size > 0)) return false;
  try {
    Keyed(cipherID, password)->EncryptBuffer(source, dest, size);
    return true;
  } catch (...) {
    Clear();  // the cipher's state after a failure is not to be trusted
    return false;
  }
}

bool TKMRPageCipher::EncryptPages(uint8_t cipherID, const uint8_t* const* sources, uint8_t* const* dests,
                                  size_t count, int32_t size, const std::string& password) {
  if (count == 0) return true;
  if (cipherID >= kCryptoAlgorithmCount) {
    for (size_t i = 0; i < count; ++i)
      if (sources[i] != dests[i] && size > 0) std::memcpy(dests[i], sources[i], static_cast<size_t>(size));
    return true;
  }
  if (size < 0) return false;
  // All pointers are tested before the first page is coded, so a null one leaves every dest
  // unwritten.
  for (size_t i = 0; i < count; ++i)
    if ((sources[i] == nullptr || dests[i] == nullptr) && size > 0) return false;
  try {
    Keyed(cipherID, password)->EncryptBuffersFromVector(sources, dests, count, size);
    return true;
  } catch (...) {
    Clear();
    return false;
  }
}

bool TKMRPageCipher::Decrypt(uint8_t cipherID, void* buffer, int32_t size, const std::string& password) {
  if (cipherID >= kCryptoAlgorithmCount) return true;
  if (size < 0 || (buffer == nullptr && size > 0)) return false;
  try {
    // Decodes in place, with the buffer as both source and destination.
    Keyed(cipherID, password)->DecryptBuffer(buffer, buffer, size);
    return true;
  } catch (...) {
    Clear();
    return false;
  }
}
