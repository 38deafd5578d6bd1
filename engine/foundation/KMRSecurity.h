// The database password and the page cipher. TKMRPassword travels from the database component
// to the storage engine; CryptoEncryptBuffer / CryptoDecryptBuffer encrypt or decrypt one buffer
// (the data part of a page, the password-check block) in place under a cipher id and a password.
//
// The recipe is part of the database file format. For every call: a fresh cipher object of the
// id's class, the id's key hash, the key = the hash of the password's bytes (Windows-1252, as
// stored, no terminator) cut to the cipher's maximum key size, the initial vector = one block of
// kCipherIVFill, chaining mode 0 from that vector; the buffer keeps its length. Equal buffers
// under the same password and id give equal results, wherever they lie in the file.
//
//   id  name            cipher            key hash          key bytes used
//   0   "Rijndael_128"  TCipher_Rijndael  THash_RipeMD128   16 (AES-128)
//   1   "Rijndael_256"  TCipher_Rijndael  THash_RipeMD256   32 (the system's 32-byte expansion)
//   2   "DES_Single"    TCipher_1DES      THash_RipeMD128   the first 8
//   3   "DES_Triple"    TCipher_3TDES     THash_RipeMD128   16, padded to 24 (K3 = 8 zero bytes)
//   4   "Blowfish"      TCipher_Blowfish  THash_RipeMD256   32
//   5   "Twofish_128"   TCipher_Twofish   THash_RipeMD128   16
//   6   "Twofish_256"   TCipher_Twofish   THash_RipeMD256   32
//   7   "Square"        TCipher_Square    THash_RipeMD128   16
// An id above 7 leaves the buffer as it is and reports success.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/foundation/KMRCipher.h"

// The page cipher choice, 0 to 7, stored in the file header and in every encrypted page header.
using TKMRCryptoAlgorithm = uint8_t;

inline constexpr TKMRCryptoAlgorithm caRijndael_128 = 0;
inline constexpr TKMRCryptoAlgorithm caRijndael_256 = 1;
inline constexpr TKMRCryptoAlgorithm caDES_Single = 2;
inline constexpr TKMRCryptoAlgorithm caDES_Triple = 3;
inline constexpr TKMRCryptoAlgorithm caBlowfish = 4;
inline constexpr TKMRCryptoAlgorithm caTwofish_128 = 5;
inline constexpr TKMRCryptoAlgorithm caTwofish_256 = 6;
inline constexpr TKMRCryptoAlgorithm caSquare = 7;
inline constexpr int kCryptoAlgorithmCount = 8;

// The name under which the engine keeps a cipher id ("Rijndael_128" ...); "" above 7.
const char* CryptoAlgorithmName(TKMRCryptoAlgorithm id);

// A database password with its cipher choice; an empty password means nothing is encrypted.
struct TKMRPassword {
  std::string Password;  // Windows-1252 bytes, compared case-sensitively
  TKMRCryptoAlgorithm CryptoAlgorithm = caRijndael_128;

  bool operator==(const TKMRPassword&) const = default;
};

// A fresh, keyed page cipher of an id (0 to 7) ready for one buffer: the id's class and key
// hash, keyed with the password and the fill-block initial vector. nullptr above 7.
std::unique_ptr<TCipher> CreatePageCipher(TKMRCryptoAlgorithm id, std::string_view password);

// Encrypt / decrypt size bytes of buffer in place. True when the steps ran (or the id is above
// 7: nothing done); false when any step failed, with the buffer not to be trusted; also false
// for a negative size or a missing buffer, which leave the buffer untouched. Never throw.
bool CryptoEncryptBuffer(TKMRCryptoAlgorithm id, void* buffer, int32_t size, std::string_view password) noexcept;
bool CryptoDecryptBuffer(TKMRCryptoAlgorithm id, void* buffer, int32_t size, std::string_view password) noexcept;
