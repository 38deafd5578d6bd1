// The chaining modes of the ciphers, each run through a coding chain of one cipher: published
// vectors (NIST SP 800-38A for AES, FIPS 81 for DES, the Blowfish reference CBC vector; in mode 0
// the first block is CBC's), every class in every mode against the modes' definitions over the
// class's block function, for lengths around the block size, with decryption by a fresh object;
// the MAC modes leave the data alone and keep their value in the feedback; ECB refuses a final part.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/KMRCipher3DES.h"
#include "engine/foundation/KMRCipherBlowfish.h"
#include "engine/foundation/KMRCipherDES.h"
#include "engine/foundation/KMRCipherException.h"
#include "engine/foundation/KMRCipherRijndael.h"
#include "engine/foundation/KMRCipherSquare.h"
#include "engine/foundation/KMRCipherTwofish.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "tests/engine/foundation/CipherTestUtil.h"

namespace {

using ciphertest::Bytes;
using ciphertest::FromHex;
using ciphertest::ToHex;
using Maker = std::function<std::unique_ptr<TCipher>()>;

// The maker gives a new object on each call, so encoder, decoder and reference objects built from
// one maker share no feedback or key state.
template <typename Cipher>
Maker Make() {
  return [] { return std::unique_ptr<TCipher>(std::make_unique<Cipher>()); };
}

// Init gets the vector as a bare pointer without a length, so iv must hold at least one block of
// the class being made.
std::unique_ptr<TCipher> Keyed(const Maker& make, const Bytes& key, const Bytes& iv, TCipherMode mode) {
  auto c = make();
  c->Init(key.data(), int32_t(key.size()), iv.data());
  c->SetMode(mode);
  return c;
}

// The data is taken by value because ProcessMemory codes in place: the caller's bytes stay as they
// were for the later comparison.
Bytes Through(TCipher& c, Bytes data, TProtectionAction action) {
  c.ProcessMemory(data.data(), int32_t(data.size()), action);
  return data;
}

// Each vector is run both ways on two separately keyed objects, so the decoder starts from the
// initial vector and not from the feedback the encoder ended with. The mode 0 case for AES has 37
// bytes: two whole blocks, then 5 bytes that take the final-part rule.
TEST(CipherModes, PublishedVectors) {
  const char* const aesKey = "2b3f4c92420bce57e3989dce43c2c7c5";
  const char* const aesIV = "000102030405060708090a0b0c0d0e0f";
  const char* const aesPlain = "6bd601d088d6e9cceb786f0a06faf1e44d7b8a571e03ac9c9eb76fac45af8e51";
  const char* const desPlain = "4e6f77206973207468652074696d6520666f7220616c6c20";  // "Now is the time for all "
  struct Case {
    const char* what;
    Maker make;
    const char *key, *iv;
    TCipherMode mode;
    // These are strings and not pointers because the mode 0 case builds its plain text by joining
    // two pieces.
    std::string plain, cipher;
  } const cases[] = {
      {"AES ECB", Make<TCipher_Rijndael>(), aesKey, aesIV, TCipherMode::ECB, aesPlain,
       "3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"},
      {"AES CBC", Make<TCipher_Rijndael>(), aesKey, aesIV, TCipherMode::CBC, aesPlain,
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"},
      {"AES CFB8", Make<TCipher_Rijndael>(), aesKey, aesIV, TCipherMode::CFB8, "6bd601d088d6e9cceb786f0a06faf1e44d7b",
       "3b79424c9c0dd436bace9e0ed4586a4f32b9"},
      {"AES mode 0", Make<TCipher_Rijndael>(), aesKey, aesIV, TCipherMode::Chain, std::string(aesPlain) + "0102030405",
       "7649abac8119b246cee98e9b12e9197d1cf678363455f7c6aff30b0a4f049418ea14aac2bc"},
      {"DES CBC", Make<TCipher_1DES>(), "0123456789abcdef", "1234567890abcdef", TCipherMode::CBC, desPlain,
       "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6"},
      {"DES mode 0", Make<TCipher_1DES>(), "0123456789abcdef", "1234567890abcdef", TCipherMode::Chain, desPlain,
       "e5c7cdde872bf27cb754511f12d9c47818854452a46e5f82"},
      {"Blowfish CBC", Make<TCipher_Blowfish>(), "0123456789abcdeff0e1d2c3b4a59687", "fedcba9876543210",
       TCipherMode::CBC, "37363534333231204e6f77206973207468652074696d6520666f722000000000",
       "6b77b4d63006dee605b156e27403979358deb9e7154616d959f1652bd5ff92cc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes key = FromHex(c.key), iv = FromHex(c.iv);
    auto encoder = Keyed(c.make, key, iv, c.mode);
    EXPECT_EQ(ToHex(Through(*encoder, FromHex(c.plain), TProtectionAction::Encode)), c.cipher);
    auto decoder = Keyed(c.make, key, iv, c.mode);
    EXPECT_EQ(ToHex(Through(*decoder, FromHex(c.cipher), TProtectionAction::Decode)), c.plain);
  }
}

using BlockFn = std::function<void(uint8_t*)>;

// A mode written out from its definition over block functions e and d; f is the feedback.
Bytes Reference(TCipherMode mode, bool decrypt, const BlockFn& e, const BlockFn& d, Bytes& f, const Bytes& in) {
  // The block size is read from the feedback, so f must come in holding exactly one block. It is
  // changed in place, and the caller can compare it with the cipher's own feedback afterwards.
  const size_t b = f.size();
  Bytes out = in;
  // Encrypts a copy of the feedback and leaves f alone. The final-part rule and the byte modes use
  // this in both directions, so decryption there needs e and not d.
  auto ek = [&] {
    Bytes k = f;
    e(k.data());
    return k;
  };
  // Drops the oldest byte and appends the new one, so f stays one block long.
  auto shiftIn = [&](uint8_t c) {
    f.erase(f.begin());
    f.push_back(c);
  };
  size_t i = 0;
  switch (mode) {
    case TCipherMode::Chain:
    case TCipherMode::CBC:
      for (; i + b <= in.size(); i += b) {
        Bytes x(in.begin() + long(i), in.begin() + long(i + b));
        Bytes y(b);
        if (!decrypt) {
          for (size_t k = 0; k < b; ++k) y[k] = x[k] ^ f[k];
          e(y.data());
          // CBC replaces the feedback with the cipher block, mode 0 xors the cipher block into it.
          // With f = IV at the start the first block is the same in both, and they part from the
          // second block on.
          for (size_t k = 0; k < b; ++k) f[k] = mode == TCipherMode::CBC ? y[k] : uint8_t(f[k] ^ y[k]);
        } else {
          y = x;
          d(y.data());
          // Here x still holds the cipher block, since d worked on the copy y. Each byte of y must
          // take the old f[k] before f[k] is updated.
          for (size_t k = 0; k < b; ++k) {
            y[k] ^= f[k];
            f[k] = mode == TCipherMode::CBC ? x[k] : uint8_t(f[k] ^ x[k]);
          }
        }
        std::copy(y.begin(), y.end(), out.begin() + long(i));
      }
      // The bytes left after the last whole block are xored with E(f), which is its own inverse,
      // so both directions share this step. With b = 8 and 11 bytes, i stops at 8 and three bytes
      // use k[0] to k[2], yet f takes in all 8 bytes of k.
      if (i < in.size()) {
        const Bytes k = ek();
        for (size_t j = i; j < in.size(); ++j) out[j] = in[j] ^ k[j - i];
        for (size_t j = 0; j < b; ++j) f[j] ^= k[j];
      }
      return out;
    case TCipherMode::CFB8:
    case TCipherMode::OFB8:
    case TCipherMode::CFB8MAC:
      for (; i < in.size(); ++i) {
        const uint8_t k0 = ek()[0];
        out[i] = in[i] ^ k0;
        // OFB8 feeds back the key byte, so its feedback does not depend on the data. CFB8 feeds
        // back the cipher byte, which is the output when encrypting and the input when decrypting.
        // CFB8MAC feeds back the computed byte in either direction.
        shiftIn(mode == TCipherMode::OFB8 ? k0 : decrypt && mode == TCipherMode::CFB8 ? in[i] : out[i]);
      }
      return mode == TCipherMode::CFB8MAC ? in : out;
    case TCipherMode::ECB:
      // The length must be a multiple of b, or the last step would run past the end of out.
      for (; i < in.size(); i += b) decrypt ? d(out.data() + i) : e(out.data() + i);
      return out;
    case TCipherMode::ChainMAC:
    case TCipherMode::CBCMAC:
      for (; i < in.size(); i += b) {
        Bytes y = f;
        // A short last block acts as if filled up with zeros: with b = 16 and 21 bytes, the second
        // round xors 5 bytes and the other 11 of y stay equal to f.
        for (size_t k = 0; k < b && i + k < in.size(); ++k) y[k] ^= in[i + k];
        e(y.data());
        for (size_t k = 0; k < b; ++k) f[k] = mode == TCipherMode::CBCMAC ? y[k] : uint8_t(f[k] ^ y[k]);
      }
      return in;
  }
  return out;
}

TEST(CipherModes, EveryClassInEveryModeMatchesItsDefinition) {
  const Maker makers[] = {Make<TCipher_Rijndael>(), Make<TCipher_Blowfish>(), Make<TCipher_1DES>(),
                          Make<TCipher_3DES>(),     Make<TCipher_3TDES>(),    Make<TCipher_Twofish>(),
                          Make<TCipher_Square>()};
  const TCipherMode modes[] = {TCipherMode::Chain, TCipherMode::CBC,      TCipherMode::CFB8,   TCipherMode::OFB8,
                               TCipherMode::ECB,   TCipherMode::ChainMAC, TCipherMode::CBCMAC, TCipherMode::CFB8MAC};
  std::mt19937 rng(44);
  for (const Maker& make : makers) {
    auto ref = make();
    const int32_t b = ref->BlockSize();
    const Bytes key = ciphertest::RandomBytes(rng, size_t(ref->MaxKeySize()));
    const Bytes iv = ciphertest::RandomBytes(rng, size_t(b));
    ref->Init(key.data(), int32_t(key.size()), iv.data());
    // The reference object serves only for its single-block functions; the feedback is kept in f
    // outside it, so one keyed object can be used for all modes and lengths.
    const BlockFn e = [&](uint8_t* p) { ref->EncryptBlock(p); };
    const BlockFn d = [&](uint8_t* p) { ref->DecryptBlock(p); };
    for (const TCipherMode mode : modes) {
      // This test relies on the MAC modes being numbered from ChainMAC upwards, after all the
      // others.
      const bool mac = mode >= TCipherMode::ChainMAC;
      // For an 8-byte block these are 1, 7, 8, 11, 24 and 38 bytes, of which ECB runs only 8 and
      // 24.
      for (const int32_t n : {1, b - 1, b, b + 3, 3 * b, 5 * b - 2}) {
        if (mode == TCipherMode::ECB && n % b != 0) continue;
        SCOPED_TRACE(std::string(ref->ClassName()) + " mode " + std::to_string(int(mode)) + " length " +
                     std::to_string(n));
        const Bytes plain = ciphertest::RandomBytes(rng, size_t(n));
        auto encoder = Keyed(make, key, iv, mode);
        const Bytes coded = Through(*encoder, plain, TProtectionAction::Calculate);  // no restart at the end
        Bytes f = iv;
        EXPECT_EQ(ToHex(coded), ToHex(Reference(mode, false, e, d, f, plain)));
        EXPECT_EQ(ToHex(encoder->Feedback(), size_t(b)), ToHex(f));
        if (mac) {
          EXPECT_EQ(coded, plain);
          // Decrypting is encrypting.
          auto again = Keyed(make, key, iv, mode);
          Bytes copy = plain;
          again->DecryptBuffer(copy.data(), copy.data(), n);
          EXPECT_EQ(copy, plain);
          EXPECT_EQ(ToHex(again->Feedback(), size_t(b)), ToHex(f));
          continue;
        }
        auto decoder = Keyed(make, key, iv, mode);
        EXPECT_EQ(Through(*decoder, coded, TProtectionAction::Decode), plain);
        // The encryption above moved f on, so it goes back to the vector before the definition is
        // checked against itself: its decryption must undo its encryption.
        f = iv;
        EXPECT_EQ(Reference(mode, true, e, d, f, coded), plain);
      }
    }
  }
}

// A MAC depends on every byte, the last of a final part included.
TEST(CipherModes, MacCoversAFinalPart) {
  const Bytes key(16, 7), iv(16, 0);
  for (const TCipherMode mode : {TCipherMode::ChainMAC, TCipherMode::CBCMAC, TCipherMode::CFB8MAC}) {
    Bytes data(21, 0x30);
    auto a = Keyed(Make<TCipher_Square>(), key, iv, mode);
    a->EncryptBuffer(data.data(), data.data(), 21);
    const Bytes macA(a->Feedback(), a->Feedback() + 16);
    // Byte 20 is the last of the 5 bytes after the first 16-byte block. The first run left the
    // data unchanged, so this one bit is the only difference between the two inputs.
    data[20] ^= 1;
    auto b = Keyed(Make<TCipher_Square>(), key, iv, mode);
    b->EncryptBuffer(data.data(), data.data(), 21);
    EXPECT_NE(Bytes(b->Feedback(), b->Feedback() + 16), macA) << int(mode);
  }
}

// A final part coded alone in ECB could not be decoded: it is refused in both directions, and
// the buffer is left as it was.
TEST(CipherModes, EcbRefusesAFinalPart) {
  const Bytes key(8, 1), iv(8, 2);
  for (const bool decrypt : {false, true}) {
    auto c = Keyed(Make<TCipher_Blowfish>(), key, iv, TCipherMode::ECB);
    Bytes data(13, 0x61);
    try {
      if (decrypt)
        c->DecryptBuffer(data.data(), data.data(), 13);
      else
        c->EncryptBuffer(data.data(), data.data(), 13);
      // This records the failure without leaving the test, so the buffer is still compared below.
      ADD_FAILURE() << "coded";
    } catch (const ECipherException& e) {
      EXPECT_EQ(e.ErrorCode(), kCipherPartialBlockCode);
      EXPECT_STREQ(e.what(),
                   "TCipher_Blowfish cannot code 13 bytes in ECB mode: the count must be a multiple of the block size 8");
    }
    EXPECT_EQ(data, Bytes(13, 0x61));
  }
}

// Keying from a text scrambles the key's digest the same way in every mode: ECB takes the
// 32-byte digest although 3TDES's block is 24 bytes, and the MAC modes do not leave it in plain.
TEST(CipherModes, KeyingFromATextInAnyMode) {
  TCipher_3TDES chain;
  chain.InitKey("clave", nullptr);
  const Bytes scrambled(chain.GetKeyHash().GetDigest(), chain.GetKeyHash().GetDigest() + 32);
  for (const TCipherMode mode : {TCipherMode::ECB, TCipherMode::ChainMAC, TCipherMode::CFB8}) {
    TCipher_3TDES c;
    // The mode is set before InitKey so that the digest is scrambled while that mode is selected;
    // the checks then see that the mode survives and the scrambled bytes match those of an object
    // left in its starting mode.
    c.SetMode(mode);
    c.InitKey("clave", nullptr);
    EXPECT_EQ(c.Mode(), mode);
    EXPECT_EQ(Bytes(c.GetKeyHash().GetDigest(), c.GetKeyHash().GetDigest() + 32), scrambled) << int(mode);
  }
}

}  // namespace
