/*
 * Encrypts or decrypts one buffer in place with a cipher object built for that single call. Both
 * entry points check the id, then the arguments, and then let CreatePageCipher choose the class,
 * select the key hash and key the object. No cipher outlives its call, so no chaining state passes
 * from one buffer to the next. The class and key hash chosen for an id must stay paired, or data
 * already stored under it can no longer be read.
 */
#include "engine/foundation/KMRSecurity.h"

#include "engine/foundation/KMRCipher3DES.h"
#include "engine/foundation/KMRCipherBlowfish.h"
#include "engine/foundation/KMRCipherDES.h"
#include "engine/foundation/KMRCipherRijndael.h"
#include "engine/foundation/KMRCipherSquare.h"
#include "engine/foundation/KMRCipherTwofish.h"
#include "engine/foundation/KMRHashRipeMD128.h"
#include "engine/foundation/KMRHashRipeMD256.h"

namespace {

// Indexed by the id itself, so the order must follow the ca constants: id 5 gives "Twofish_128".
const char* const kNames[kCryptoAlgorithmCount] = {"Rijndael_128", "Rijndael_256", "DES_Single",  "DES_Triple",
                                                   "Blowfish",     "Twofish_128",  "Twofish_256", "Square"};

// The objects are created without a key: the constructor's keying through the default hash would
// be replaced entirely by InitKey below, so it is left out.
std::unique_ptr<TCipher> NewCipher(TKMRCryptoAlgorithm id) {
  switch (id) {
    case caRijndael_128:
    case caRijndael_256: return std::make_unique<TCipher_Rijndael>();
    case caDES_Single: return std::make_unique<TCipher_1DES>();
    case caDES_Triple: return std::make_unique<TCipher_3TDES>();
    case caBlowfish: return std::make_unique<TCipher_Blowfish>();
    case caTwofish_128:
    case caTwofish_256: return std::make_unique<TCipher_Twofish>();
    case caSquare: return std::make_unique<TCipher_Square>();
    default: return nullptr;
  }
}

THashClass KeyHashOf(TKMRCryptoAlgorithm id) {
  switch (id) {
    case caRijndael_256:
    case caBlowfish:
    case caTwofish_256: return THash_RipeMD256::Class();
    default: return THash_RipeMD128::Class();
  }
}

bool BadArguments(const void* buffer, int32_t size) { return size < 0 || (buffer == nullptr && size > 0); }

}  // namespace

const char* CryptoAlgorithmName(TKMRCryptoAlgorithm id) { return id < kCryptoAlgorithmCount ? kNames[id] : ""; }

std::unique_ptr<TCipher> CreatePageCipher(TKMRCryptoAlgorithm id, std::string_view password) {
  std::unique_ptr<TCipher> cipher = NewCipher(id);
  if (!cipher) return nullptr;
  // Must come before InitKey, which derives the key from the password with the hash selected here.
  cipher->SelectKeyHash(KeyHashOf(id));
  // The initial vector is read from the cipher's own vector area after Init has wiped it, so it
  // is one block of kCipherIVFill.
  cipher->InitKey(password, cipher->Vector());
  return cipher;
}

bool CryptoEncryptBuffer(TKMRCryptoAlgorithm id, void* buffer, int32_t size, std::string_view password) noexcept {
  // Tested before the buffer, so id 8 with a null buffer still reports success; it also keeps
  // CreatePageCipher's null result from being dereferenced below.
  if (id >= kCryptoAlgorithmCount) return true;
  if (BadArguments(buffer, size)) return false;
  try {
    CreatePageCipher(id, password)->EncryptBuffer(buffer, buffer, size);
    return true;
  } catch (...) {
    return false;
  }
}

bool CryptoDecryptBuffer(TKMRCryptoAlgorithm id, void* buffer, int32_t size, std::string_view password) noexcept {
  if (id >= kCryptoAlgorithmCount) return true;
  if (BadArguments(buffer, size)) return false;
  // The function is noexcept, so an escaping exception would end the program; a failed step is
  // turned into false instead.
  try {
    CreatePageCipher(id, password)->DecryptBuffer(buffer, buffer, size);
    return true;
  } catch (...) {
    return false;
  }
}
