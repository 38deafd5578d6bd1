// The page cipher: every cipher id round trips buffers of the sizes that matter, is
// deterministic and depends on every byte of the password; ids 0, 2 and 4 are rebuilt from
// OpenSSL's block ciphers with the RIPEMD key and the fill-block initial vector; ids above 7
// leave the buffer alone; the bytes of every id are pinned, since they are the file format.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

#include "engine/foundation/KMRCipher3DES.h"
#include "engine/foundation/KMRHashRipeMD128.h"
#include "engine/foundation/KMRHashRipeMD256.h"
#include "engine/foundation/KMRSecurity.h"
#include "tests/engine/foundation/CipherTestUtil.h"

namespace {

using ciphertest::Bytes;
using ciphertest::FromHex;
using ciphertest::ToHex;

const int32_t kBlock[kCryptoAlgorithmCount] = {16, 16, 8, 24, 8, 16, 16, 16};

Bytes Encrypted(TKMRCryptoAlgorithm id, Bytes data, const std::string& password) {
  EXPECT_TRUE(CryptoEncryptBuffer(id, data.data(), int32_t(data.size()), password));
  return data;
}

Bytes Decrypted(TKMRCryptoAlgorithm id, Bytes data, const std::string& password) {
  EXPECT_TRUE(CryptoDecryptBuffer(id, data.data(), int32_t(data.size()), password));
  return data;
}

Bytes Digest(THashClass cls, const std::string& text) {
  auto h = cls->Create();
  h->StartDigest();
  h->AddData(text.data(), int32_t(text.size()));
  h->FinishDigest();
  return Bytes(h->GetDigest(), h->GetDigest() + h->GetDigestSize());
}

TEST(CryptoBuffer, NamesAndIVFill) {
  const char* names[] = {"Rijndael_128", "Rijndael_256", "DES_Single",  "DES_Triple",
                         "Blowfish",     "Twofish_128",  "Twofish_256", "Square"};
  for (int id = 0; id < kCryptoAlgorithmCount; ++id) {
    EXPECT_STREQ(CryptoAlgorithmName(TKMRCryptoAlgorithm(id)), names[id]);
    auto c = CreatePageCipher(TKMRCryptoAlgorithm(id), "pw");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->BlockSize(), kBlock[id]);
    EXPECT_EQ(Bytes(c->Vector(), c->Vector() + c->BlockSize()), Bytes(size_t(kBlock[id]), kCipherIVFill));
  }
  EXPECT_STREQ(CryptoAlgorithmName(8), "");
  EXPECT_EQ(CreatePageCipher(8, "pw"), nullptr);
  // The fill byte is part of the file format.
  EXPECT_EQ(kCipherIVFill, 0xFF);
  const TKMRPassword p;
  EXPECT_EQ(p.CryptoAlgorithm, 0);
  EXPECT_TRUE(p.Password.empty());
}

TEST(CryptoBuffer, RoundTripsEverySize) {
  std::mt19937 rng(41);
  const std::string password = "Contrase\xF1" "a";  // Windows-1252 bytes, as the engine keeps text
  for (int id = 0; id < kCryptoAlgorithmCount; ++id) {
    const int32_t b = kBlock[id];
    for (int32_t n : {1, b - 1, b, b + 1, 256, 4056}) {
      SCOPED_TRACE(std::string(CryptoAlgorithmName(TKMRCryptoAlgorithm(id))) + " size " + std::to_string(n));
      const Bytes plain = ciphertest::RandomBytes(rng, size_t(n));
      const Bytes cipher = Encrypted(TKMRCryptoAlgorithm(id), plain, password);
      if (n >= 4) {  // one byte may keep its value by chance
        EXPECT_NE(cipher, plain);
      }
      EXPECT_EQ(cipher.size(), plain.size());
      EXPECT_EQ(Decrypted(TKMRCryptoAlgorithm(id), cipher, password), plain);
    }
  }
}

TEST(CryptoBuffer, DeterministicAndKeyedByEveryPasswordByte) {
  std::mt19937 rng(42);
  const Bytes plain = ciphertest::RandomBytes(rng, 4056);
  for (int id = 0; id < kCryptoAlgorithmCount; ++id) {
    SCOPED_TRACE(CryptoAlgorithmName(TKMRCryptoAlgorithm(id)));
    const auto a = TKMRCryptoAlgorithm(id);
    const Bytes once = Encrypted(a, plain, "Secreto");
    EXPECT_EQ(Encrypted(a, plain, "Secreto"), once);
    EXPECT_NE(Encrypted(a, plain, "secreto"), once);  // letter case counts
    EXPECT_NE(Encrypted(a, plain, "Secret"), once);
    EXPECT_NE(Encrypted(a, plain, ""), once);
    // Equal blocks inside a buffer do not give equal output blocks (the chaining).
    const Bytes zeros(64, 0);
    const Bytes z = Encrypted(a, zeros, "Secreto");
    EXPECT_NE(Bytes(z.begin(), z.begin() + kBlock[id]), Bytes(z.begin() + kBlock[id], z.begin() + 2 * kBlock[id]));
    // Decrypting with another id does not give the plaintext back.
    const auto other = TKMRCryptoAlgorithm((id + 1) % kCryptoAlgorithmCount);
    EXPECT_NE(Decrypted(other, once, "Secreto"), plain);
  }
}

TEST(CryptoBuffer, IdsAboveSevenLeaveTheBuffer) {
  const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
  for (int id : {8, 9, 100, 255}) {
    Bytes b = plain;
    EXPECT_TRUE(CryptoEncryptBuffer(TKMRCryptoAlgorithm(id), b.data(), 16, "pw"));
    EXPECT_TRUE(CryptoDecryptBuffer(TKMRCryptoAlgorithm(id), b.data(), 16, "pw"));
    EXPECT_EQ(b, plain);
  }
}

TEST(CryptoBuffer, BadArgumentsAreRefused) {
  Bytes b = FromHex("0011223344556677");
  EXPECT_FALSE(CryptoEncryptBuffer(0, b.data(), -1, "pw"));
  EXPECT_FALSE(CryptoDecryptBuffer(0, nullptr, 8, "pw"));
  EXPECT_EQ(ToHex(b), "0011223344556677");
  EXPECT_TRUE(CryptoEncryptBuffer(0, nullptr, 0, "pw"));
  EXPECT_TRUE(CryptoEncryptBuffer(0, b.data(), 0, "pw"));
  EXPECT_EQ(ToHex(b), "0011223344556677");
}

// Mode 0 from an OpenSSL block cipher in ECB mode: C := E(P xor F), F := C xor F, and the final
// part xor E(F).
Bytes ReferenceMode0(const char* ecbName, const Bytes& key, size_t block, const Bytes& plain) {
  auto e = [&](const Bytes& x) { return ciphertest::OpenSSLEcb(ecbName, key, x, true); };
  Bytes f(block, 0xFF), out;
  size_t i = 0;
  for (; i + block <= plain.size(); i += block) {
    Bytes x(plain.begin() + long(i), plain.begin() + long(i + block));
    for (size_t k = 0; k < block; ++k) x[k] ^= f[k];
    const Bytes c = e(x);
    for (size_t k = 0; k < block; ++k) f[k] ^= c[k];
    out.insert(out.end(), c.begin(), c.end());
  }
  if (i < plain.size()) {
    const Bytes k = e(f);
    for (size_t j = i; j < plain.size(); ++j) out.push_back(plain[j] ^ k[j - i]);
  }
  return out;
}

TEST(CryptoBuffer, IndependentReferences) {
  std::mt19937 rng(43);
  for (int round = 0; round < 8; ++round) {
    const std::string password = "clave" + std::to_string(rng() % 100000);
    const size_t n = 1 + rng() % 300;
    const Bytes plain = ciphertest::RandomBytes(rng, n);
    const Bytes d128 = Digest(THash_RipeMD128::Class(), password);
    const Bytes d256 = Digest(THash_RipeMD256::Class(), password);
    SCOPED_TRACE(password + " size " + std::to_string(n));
    // id 0: AES-128 keyed with the RIPEMD-128 digest.
    EXPECT_EQ(ToHex(Encrypted(0, plain, password)), ToHex(ReferenceMode0("AES-128-ECB", d128, 16, plain)));
    // id 1: not what standard AES-256 with the RIPEMD-256 digest gives.
    EXPECT_NE(ToHex(Encrypted(1, plain, password)), ToHex(ReferenceMode0("AES-256-ECB", d256, 16, plain)));
    // id 2: DES with the first 8 bytes of the RIPEMD-128 digest.
    EXPECT_EQ(ToHex(Encrypted(2, plain, password)),
              ToHex(ReferenceMode0("DES-ECB", Bytes(d128.begin(), d128.begin() + 8), 8, plain)));
    // id 4: Blowfish with the 32 bytes of the RIPEMD-256 digest.
    EXPECT_EQ(ToHex(Encrypted(4, plain, password)), ToHex(ReferenceMode0("BF-ECB", d256, 8, plain)));
  }
}

// id 3: the 24-byte triple DES with K1, K2 = the RIPEMD-128 digest and K3 = eight zero bytes.
TEST(CryptoBuffer, TripleDESThirdKeyIsZero) {
  const std::string password = "Quorvel";
  Bytes key = Digest(THash_RipeMD128::Class(), password);
  key.resize(24, 0);
  const Bytes plain(100, 0x5A);
  TCipher_3TDES c;
  c.Init(key.data(), 24, c.Vector());
  Bytes expected = plain;
  c.EncryptBuffer(expected.data(), expected.data(), int32_t(expected.size()));
  EXPECT_EQ(Encrypted(3, plain, password), expected);
}

// The bytes every id gives for one buffer and password: the database file format. A change here
// makes existing files unreadable.
TEST(CryptoBuffer, PinnedFileFormat) {
  Bytes plain(40);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 + 1);
  const char* pinned[kCryptoAlgorithmCount] = {
      "560549cdec85cd9fd1700c95c2279aba2c9f7b25618919700ca9e7e5488001611caf28f89763e776",
      "a7a69647bf4ba65a01c76cd9a80ea091f499d2070c9835d6452f78f30eb2de470e091a12f3ce2027",
      "b79bb3273eabc14d9db4289053cc511df847af16442eb2f81a096b889261cb862a934ffa74bd2d97",
      "25585b10498ccf038406f85d55f338b2aa179ff9e2e766c6392af4da0a3e1f7d45f822ab9b08368a",
      "bb5f2b3b6939e3b2a043c10d604970a843898d1d52f3c920f8667672003d2091fd97ea80b2dd8d05",
      "5a5ebbf2236ac857d37eef6c8422cd705dece42c6d3b85898052fe587f31b995727929162f5fc507",
      "e03dc825283d9dc8f41a4095e2956890a5947be43bc5bff703169f742d7bc54bb0ac3a8fe4065ccd",
      "472e5e6db0a3a4119c21a190bbd3be4cc79e63bf81b704e98a4fb8017c1e2f90554c05f8c18c3109",
  };
  for (int id = 0; id < kCryptoAlgorithmCount; ++id)
    EXPECT_EQ(ToHex(Encrypted(TKMRCryptoAlgorithm(id), plain, "Quorvel16")), pinned[id])
        << CryptoAlgorithmName(TKMRCryptoAlgorithm(id));
}

}  // namespace
