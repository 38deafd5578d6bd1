/*
 * Forwards page encryption and decryption to the security layer, which works in place, and returns
 * its answer unchanged.
 */
#include "engine/storage/KMRPageCrypto.h"

#include "engine/foundation/KMRSecurity.h"

bool EncryptPageData(uint8_t cipherID, void* buffer, int32_t size, const std::string& password) {
  return CryptoEncryptBuffer(cipherID, buffer, size, password);
}

bool DecryptPageData(uint8_t cipherID, void* buffer, int32_t size, const std::string& password) {
  return CryptoDecryptBuffer(cipherID, buffer, size, password);
}
