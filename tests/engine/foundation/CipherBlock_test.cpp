// Block operations of the cipher classes: the published vectors where the system keeps the
// published algorithm, the system's own values where it departs (Rijndael with a 32-byte key,
// Twofish's subkeys, the 24-byte triple DES), random keys and blocks against OpenSSL, and the
// zero padding of short keys.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <nettle/twofish.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "engine/foundation/KMRCipher3DES.h"
#include "engine/foundation/KMRCipherBlowfish.h"
#include "engine/foundation/KMRCipherDES.h"
#include "engine/foundation/KMRCipherRijndael.h"
#include "engine/foundation/KMRCipherSquare.h"
#include "engine/foundation/KMRCipherTwofish.h"
#include "tests/engine/foundation/CipherTestUtil.h"

namespace {

using ciphertest::Bytes;
using ciphertest::FromHex;
using ciphertest::ToHex;

// Keys the cipher with raw key bytes (no initial vector: the IV does not matter for one block).
template <typename Cipher>
void Key(Cipher& c, const Bytes& key) {
  // The length is passed separately from the pointer, so an empty vector keys the cipher with
  // length 0, whatever data() returns for it.
  c.Init(key.data(), int32_t(key.size()), nullptr);
}

template <typename Cipher>
std::string EncryptHex(Cipher& c, const Bytes& block) {
  // EncryptBlock works in place, so it gets a copy and the caller's block can be used again. No
  // length is passed: the block must hold at least BlockSize() bytes.
  Bytes b = block;
  c.EncryptBlock(b.data());
  return ToHex(b);
}

template <typename Cipher>
std::string DecryptHex(Cipher& c, const Bytes& block) {
  // As in EncryptHex, the work is done on a copy, which lets a test decrypt the same bytes that it
  // compares elsewhere.
  Bytes b = block;
  c.DecryptBlock(b.data());
  return ToHex(b);
}

// Every class: decryption inverts encryption for random keys of every length up to the maximum.
void CheckInverse(TCipher& c, std::mt19937& rng) {
  // Both ends count: a maximum of 8 gives nine lengths, 0 to 8. The same object is keyed again on
  // each pass, so Init also has to work on a cipher that already holds a key.
  for (int32_t len = 0; len <= c.MaxKeySize(); ++len) {
    const Bytes key = ciphertest::RandomBytes(rng, size_t(len));
    c.Init(key.data(), len, nullptr);
    for (int i = 0; i < 4; ++i) {
      const Bytes plain = ciphertest::RandomBytes(rng, size_t(c.BlockSize()));
      Bytes b = plain;
      c.EncryptBlock(b.data());
      // Without this check a cipher that left the block unchanged would pass the round trip below.
      EXPECT_NE(b, plain);
      c.DecryptBlock(b.data());
      // A failed ASSERT returns from this helper only. A test that checks several ciphers in a row
      // still goes on to the next one.
      ASSERT_EQ(b, plain) << c.ClassName() << " key length " << len;
    }
  }
}

// ---------------------------------------------------------------- Rijndael

struct RijndaelVector {
  const char* key;
  const char* plain;
  const char* cipher;
  // It changes the answer for a 32-byte key: the same key and plaintext appear twice in the table,
  // giving 8ea2b7ca... with true and 7db8ca4e... with false.
  bool standard;  // through the test switch
};

// Each TEST_P on this fixture runs once with false and once with true. The parameter reaches a
// cipher object only through Prepare, which the tests call before they set the key.
class RijndaelTest : public ::testing::TestWithParam<bool> {
 protected:
  // Parameter: AES instructions (where the processor has them) or round tables.
  void Prepare(TCipher_Rijndael& c) { c.SelectHardwareRounds(GetParam()); }
};

TEST_P(RijndaelTest, KnownAnswers) {
  const RijndaelVector vectors[] = {
      // FIPS-197 appendix C
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a",
       false},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00112233445566778899aabbccddeeff",
       "dda97ca4864cdfe06eaf70a0ec0d7191", false},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
       "8ea2b7ca516745bfeafc49904b496089", true},
      // FIPS-197 appendix B
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32",
       false},
      // The system's expansion of a 32-byte key.
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00112233445566778899aabbccddeeff",
       "7db8ca4ebc1555cd9b4e8c321b572299", false},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.key);
    TCipher_Rijndael c;
    Prepare(c);
    // Both selections come before Key, so that the key is set up under the chosen rule.
    c.SelectStandardKeySchedule(v.standard);
    Key(c, FromHex(v.key));
    EXPECT_EQ(EncryptHex(c, FromHex(v.plain)), v.cipher);
    // Decryption starts from the ciphertext in the table, not from the output of the line above,
    // so an error in one direction cannot hide an error in the other.
    EXPECT_EQ(DecryptHex(c, FromHex(v.cipher)), v.plain);
  }
}

TEST_P(RijndaelTest, RoundsByKeyLength) {
  TCipher_Rijndael c;
  // The length is rounded up to 16, 24 or 32 bytes, and the rounds are the number of 4-byte key
  // words plus 6. A 17-byte key counts as 24 bytes, or 6 words, which gives 12 rounds. The lengths
  // sit on both sides of each step, and 40 shows that an overlong key stays at 14.
  const std::pair<int, int> cases[] = {{0, 10}, {1, 10}, {16, 10}, {17, 12}, {24, 12}, {25, 14}, {32, 14}, {40, 14}};
  for (auto [len, rounds] : cases) {
    // The parentheses matter: this is len bytes of value 7, where braces would make a list of two
    // bytes. One cipher object serves all the cases, so the round count has to follow each new
    // key.
    const Bytes key(size_t(len), 7);
    Key(c, key);
    EXPECT_EQ(c.Rounds(), rounds) << len;
  }
}

TEST_P(RijndaelTest, ShortKeysArePaddedWithZeros) {
  // The fixed seed produces the same keys on each run, so a failure that reports only the key
  // length can be reproduced.
  std::mt19937 rng(1);
  const Bytes plain = ciphertest::RandomBytes(rng, 16);
  for (int len = 0; len <= 32; ++len) {
    const Bytes key = ciphertest::RandomBytes(rng, size_t(len));
    Bytes padded = key;
    // The target is the next key size up, not always 32: a 17-byte key has to equal a 24-byte key
    // that ends in seven zeros. Padding it to 32 would select another round count and give another
    // result.
    padded.resize(len <= 16 ? 16 : len <= 24 ? 24 : 32, 0);
    TCipher_Rijndael a, b;
    Prepare(a);
    Prepare(b);
    Key(a, key);
    Key(b, padded);
    EXPECT_EQ(EncryptHex(a, plain), EncryptHex(b, plain)) << len;
  }
  // Key bytes past the maximum are ignored.
  Bytes longKey = ciphertest::RandomBytes(rng, 40);
  TCipher_Rijndael a, b;
  Key(a, longKey);
  // The first cipher was keyed with all 40 bytes. Cutting the same buffer to its first 32 gives
  // the second cipher the part that has to count.
  longKey.resize(32);
  Key(b, longKey);
  EXPECT_EQ(EncryptHex(a, plain), EncryptHex(b, plain));
}

// The system's 32-byte expansion differs from AES-256; 16- and 24-byte keys match OpenSSL.
TEST_P(RijndaelTest, MatchesOpenSSLOnRandomKeys) {
  std::mt19937 rng(2);
  // The key length and the OpenSSL name have to agree, because the reference is chosen by name
  // while the tested class goes by the length alone.
  const struct {
    const char* name;
    size_t keyLen;
  } kinds[] = {{"AES-128-ECB", 16}, {"AES-192-ECB", 24}, {"AES-256-ECB", 32}};
  for (const auto& kind : kinds) {
    for (int round = 0; round < 20; ++round) {
      const Bytes key = ciphertest::RandomBytes(rng, kind.keyLen);
      const Bytes data = ciphertest::RandomBytes(rng, 16 * 8);
      TCipher_Rijndael c;
      Prepare(c);
      c.SelectStandardKeySchedule(true);
      Key(c, key);
      Bytes mine = data;
      // ECB treats each block independently, so eight separate EncryptBlock calls have to give the
      // same 128 bytes as one OpenSSL call over the whole buffer.
      for (size_t i = 0; i < mine.size(); i += 16) c.EncryptBlock(mine.data() + i);
      ASSERT_EQ(ToHex(mine), ToHex(ciphertest::OpenSSLEcb(kind.name, key, data, true))) << kind.name;
      for (size_t i = 0; i < mine.size(); i += 16) c.DecryptBlock(mine.data() + i);
      ASSERT_EQ(mine, data);
      // Only the 32-byte key has two expansions. The second cipher gets the same key and the same
      // rounds implementation but not the switch, so a different first block can come only from
      // the key expansion.
      if (kind.keyLen == 32) {
        TCipher_Rijndael system;
        Prepare(system);
        Key(system, key);
        EXPECT_NE(EncryptHex(system, Bytes(data.begin(), data.begin() + 16)),
                  EncryptHex(c, Bytes(data.begin(), data.begin() + 16)));
      }
    }
  }
}

TEST_P(RijndaelTest, DecryptInvertsEncrypt) {
  std::mt19937 rng(3);
  TCipher_Rijndael c;
  // One call is enough for the whole test, although CheckInverse then keys this object 33 times,
  // for lengths 0 to 32.
  Prepare(c);
  CheckInverse(c, rng);
}

// The AES instructions run whole buffers in the engine's chaining (several blocks at a time when
// decrypting); they give the bytes of the round tables for every key size and buffer length.
TEST(RijndaelChain, InstructionsAndTablesAgree) {
  std::mt19937 rng(17);
  for (size_t keyLen : {16u, 24u, 32u}) {
    // The sizes cover less than one block, exactly one, one byte more, eight blocks with 5 bytes
    // left over (133), and a long buffer of 253 blocks with 8 bytes left over (4056).
    for (int32_t n : {1, 15, 16, 17, 16 * 8 + 5, 4056}) {
      SCOPED_TRACE("key " + std::to_string(keyLen) + " size " + std::to_string(n));
      const Bytes key = ciphertest::RandomBytes(rng, keyLen);
      const Bytes plain = ciphertest::RandomBytes(rng, size_t(n));
      // Index 0 holds the results of the round tables and index 1 those of the hardware selection.
      Bytes out[2], back[2];
      for (int hw = 0; hw < 2; ++hw) {
        TCipher_Rijndael c;
        c.SelectHardwareRounds(hw == 1);
        // The block tests pass null here, but chaining starts from a vector, so the cipher is
        // given its own. Both passes use a new object, which gives them the same starting point.
        c.Init(key.data(), int32_t(keyLen), c.Vector());
        out[hw] = plain;
        // Source and destination are the same buffer, so this also covers chaining in place, where
        // the input is overwritten as the output is produced.
        c.EncryptBuffer(out[hw].data(), out[hw].data(), n);
        // Encryption moves the chaining state along. Decryption has to begin from the state that
        // encryption began with, so the state is reset between the two calls.
        c.ResetFeedback();
        back[hw] = out[hw];
        c.DecryptBuffer(back[hw].data(), back[hw].data(), n);
      }
      EXPECT_EQ(ToHex(out[1]), ToHex(out[0]));
      // The comparison above only shows that the two implementations agree. These two checks tie
      // each of them to the plaintext, so an error shared by both encryptions that loses data
      // would show here.
      EXPECT_EQ(back[0], plain);
      EXPECT_EQ(back[1], plain);
    }
  }
}

// The name generator turns the parameter into a readable suffix, as in
// Rounds/RijndaelTest.KnownAnswers/Tables, in place of an index.
INSTANTIATE_TEST_SUITE_P(Rounds, RijndaelTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Hardware" : "Tables"; });

// ---------------------------------------------------------------- DES family

TEST(DESTest, KnownAnswers) {
  // The last two rows show the complement property of DES: inverting every bit of key and
  // plaintext inverts the ciphertext. Thus 8ca64de9c1b123a7 for all zeros becomes 7359b2163e4edc58
  // for all ones.
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } vectors[] = {
      {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
      {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
      {"0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},
      {"ffffffffffffffff", "ffffffffffffffff", "7359b2163e4edc58"},
  };
  for (const auto& v : vectors) {
    TCipher_1DES c;
    Key(c, FromHex(v.key));
    EXPECT_EQ(EncryptHex(c, FromHex(v.plain)), v.cipher) << v.key;
    EXPECT_EQ(DecryptHex(c, FromHex(v.cipher)), v.plain) << v.key;
  }
}

// DES uses 56 of the 64 key bits and leaves out the lowest bit of each byte, so key bytes 0x12 and
// 0x13 are equivalent. Two keys that differ only there have to encrypt alike.
TEST(DESTest, ParityBitsAndShortKeys) {
  std::mt19937 rng(4);
  const Bytes plain = ciphertest::RandomBytes(rng, 8);
  const Bytes key = ciphertest::RandomBytes(rng, 8);
  Bytes flipped = key;
  for (auto& b : flipped) b ^= 1;  // the parity bits only
  TCipher_1DES a, b;
  Key(a, key);
  Key(b, flipped);
  EXPECT_EQ(EncryptHex(a, plain), EncryptHex(b, plain));
  // A 3-byte key is that key followed by five zero bytes.
  Key(a, Bytes{1, 2, 3});
  Key(b, Bytes{1, 2, 3, 0, 0, 0, 0, 0});
  EXPECT_EQ(EncryptHex(a, plain), EncryptHex(b, plain));
}

TEST(DESTest, MatchesOpenSSLOnRandomKeys) {
  std::mt19937 rng(5);
  for (int round = 0; round < 50; ++round) {
    const Bytes key = ciphertest::RandomBytes(rng, 8);
    const Bytes data = ciphertest::RandomBytes(rng, 64);
    TCipher_1DES c;
    Key(c, key);
    Bytes mine = data;
    for (size_t i = 0; i < mine.size(); i += 8) c.EncryptBlock(mine.data() + i);
    ASSERT_EQ(ToHex(mine), ToHex(ciphertest::OpenSSLEcb("DES-ECB", key, data, true)));

    const Bytes key3 = ciphertest::RandomBytes(rng, 24);
    TCipher_3DES c3;
    Key(c3, key3);
    // The buffer holds single DES output at this point, so it is filled again with the plaintext
    // before the triple DES run.
    mine = data;
    for (size_t i = 0; i < mine.size(); i += 8) c3.EncryptBlock(mine.data() + i);
    // EDE3 encrypts with key bytes 0 to 7, decrypts with 8 to 15 and encrypts with 16 to 23.
    // Random keys make the three parts differ, so using them in the wrong order would show.
    ASSERT_EQ(ToHex(mine), ToHex(ciphertest::OpenSSLEcb("DES-EDE3-ECB", key3, data, true)));
    for (size_t i = 0; i < mine.size(); i += 8) c3.DecryptBlock(mine.data() + i);
    ASSERT_EQ(mine, data);
  }
}

// Triple DES encrypts, decrypts and encrypts again. With one key in all three places the
// decryption cancels the first encryption, and a single encryption remains.
TEST(DESTest, TripleDESWithEqualKeysIsSingleDES) {
  std::mt19937 rng(6);
  const Bytes key = ciphertest::RandomBytes(rng, 8);
  Bytes key3 = key;
  key3.insert(key3.end(), key.begin(), key.end());
  key3.insert(key3.end(), key.begin(), key.end());
  const Bytes plain = ciphertest::RandomBytes(rng, 8);
  TCipher_1DES one;
  TCipher_3DES three;
  Key(one, key);
  Key(three, key3);
  EXPECT_EQ(EncryptHex(three, plain), EncryptHex(one, plain));
}

// The engine's 24-byte triple DES: with three equal keys bytes 16 to 23 are single DES of their
// input (no exchange reaches them) and bytes 0 to 15 are not.
TEST(DESTest, ThreeBlockTripleDESWithEqualKeys) {
  std::mt19937 rng(7);
  const Bytes key = ciphertest::RandomBytes(rng, 8);
  Bytes key3 = key;
  key3.insert(key3.end(), key.begin(), key.end());
  key3.insert(key3.end(), key.begin(), key.end());
  const Bytes plain = ciphertest::RandomBytes(rng, 24);
  TCipher_3TDES t;
  TCipher_1DES one;
  Key(t, key3);
  Key(one, key);
  Bytes out = plain;
  t.EncryptBlock(out.data());
  Bytes single = plain;
  for (size_t i = 0; i < 24; i += 8) one.EncryptBlock(single.data() + i);
  // Two hex digits stand for one byte, so position 32 of the string is byte 16 and the rest is the
  // third block.
  EXPECT_EQ(ToHex(out).substr(32), ToHex(single).substr(32));
  // In the first two blocks the exchange alters what the middle decryption receives, so that
  // decryption no longer cancels the first encryption. Digits 0 to 15 are the first block and
  // digits 16 to 31 the second.
  EXPECT_NE(ToHex(out).substr(0, 16), ToHex(single).substr(0, 16));
  EXPECT_NE(ToHex(out).substr(16, 16), ToHex(single).substr(16, 16));
  t.DecryptBlock(out.data());
  EXPECT_EQ(out, plain);
}

// The 24-byte triple DES written out with OpenSSL's single DES: E(K1) on the three blocks, the
// one exchange, D(K2), the exchange, E(K3).
TEST(DESTest, ThreeBlockTripleDESMatchesItsDefinition) {
  std::mt19937 rng(8);
  for (int round = 0; round < 20; ++round) {
    const Bytes key = ciphertest::RandomBytes(rng, 24);
    const Bytes plain = ciphertest::RandomBytes(rng, 24);
    // With a 24-byte buffer, ECB applies the one 8-byte key to each of the three blocks
    // separately, which is one stage of the cipher.
    auto run = [](const Bytes& k, Bytes data, bool encrypt) {
      return ciphertest::OpenSSLEcb("DES-ECB", k, data, encrypt);
    };
    const Bytes k1(key.begin(), key.begin() + 8), k2(key.begin() + 8, key.begin() + 16),
        k3(key.begin() + 16, key.end());
    // Bytes 4 to 7 trade places with bytes 8 to 11: the second half of the first block with the
    // first half of the second. Bytes 0 to 3 and 12 to 23 stay. The parameter is a copy, so the
    // result has to be taken from the return value.
    auto exchange = [](Bytes b) {
      std::swap_ranges(b.begin() + 4, b.begin() + 8, b.begin() + 8);
      return b;
    };
    // Read this from the inside out. The flags true, false, true make the stages encrypt, decrypt,
    // encrypt, and an exchange stands between each pair of stages, with none after the last.
    const Bytes expected = run(k3, exchange(run(k2, exchange(run(k1, plain, true)), false)), true);
    TCipher_3TDES t;
    Key(t, key);
    EXPECT_EQ(EncryptHex(t, plain), ToHex(expected));
    EXPECT_EQ(t.BlockSize(), 24);
  }
}

TEST(DESTest, DecryptInvertsEncrypt) {
  std::mt19937 rng(9);
  TCipher_1DES one;
  TCipher_3DES three;
  TCipher_3TDES threeBlocks;
  CheckInverse(one, rng);
  CheckInverse(three, rng);
  // The helper asks the cipher for its block size, so the random blocks are 24 bytes here and 8
  // bytes in the two calls above.
  CheckInverse(threeBlocks, rng);
}

// ---------------------------------------------------------------- Blowfish

TEST(BlowfishTest, KnownAnswers) {
  // The variable-length rows use prefixes of one key with one plaintext. Blowfish repeats a short
  // key cyclically instead of padding it, so f0 acts as f0f0f0f0... and not as f0000000....
  const struct {
    const char* key;
    const char* plain;
    const char* cipher;
  } vectors[] = {
      {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
      // the variable-key-length series
      {"f0", "fedcba9876543210", "f9ad597c49db005e"},
      {"f0e1", "fedcba9876543210", "e91d21c1d961a6d6"},
      {"f0e1d2", "fedcba9876543210", "e9c2b70a1bc65cf3"},
      {"f0e1d2c3b4a59687", "fedcba9876543210", "e87a244e2cc85e82"},
  };
  for (const auto& v : vectors) {
    TCipher_Blowfish c;
    Key(c, FromHex(v.key));
    EXPECT_EQ(EncryptHex(c, FromHex(v.plain)), v.cipher) << v.key;
    EXPECT_EQ(DecryptHex(c, FromHex(v.cipher)), v.plain) << v.key;
  }
}

TEST(BlowfishTest, MatchesOpenSSLOnRandomKeysOfEveryLength) {
  std::mt19937 rng(10);
  // The range ends at 56 bytes, the class's maximum key size, and starts at 1 because the empty
  // key has its own test below.
  for (size_t len = 1; len <= 56; ++len) {
    const Bytes key = ciphertest::RandomBytes(rng, len);
    const Bytes data = ciphertest::RandomBytes(rng, 64);
    TCipher_Blowfish c;
    Key(c, key);
    Bytes mine = data;
    for (size_t i = 0; i < mine.size(); i += 8) c.EncryptBlock(mine.data() + i);
    ASSERT_EQ(ToHex(mine), ToHex(ciphertest::OpenSSLEcb("BF-ECB", key, data, true))) << len;
  }
}

// A key of 0 bytes does not divide by its length: it keys as a key of zero bytes does.
TEST(BlowfishTest, EmptyKey) {
  TCipher_Blowfish empty, zero;
  // Length 0 comes with a null pointer here, so Init must not read from the key at all.
  empty.Init(nullptr, 0, nullptr);
  EXPECT_TRUE(empty.IsInitialized());
  // One zero byte is enough for the comparison: repeated cyclically, it gives the same key
  // material as a zero key of any length.
  Key(zero, Bytes{0});
  const Bytes plain = FromHex("0123456789abcdef");
  EXPECT_EQ(EncryptHex(empty, plain), EncryptHex(zero, plain));
  EXPECT_EQ(DecryptHex(empty, FromHex(EncryptHex(empty, plain))), ToHex(plain));
  TCipher_Blowfish negative;
  // The pointer leads to real bytes, so the match with the empty key shows that none of them
  // entered the key.
  negative.Init("abc", -4, nullptr);  // a negative size counts as 0
  EXPECT_EQ(EncryptHex(negative, plain), EncryptHex(empty, plain));
}

TEST(BlowfishTest, DecryptInvertsEncrypt) {
  std::mt19937 rng(11);
  TCipher_Blowfish c;
  CheckInverse(c, rng);
}

// ---------------------------------------------------------------- Twofish

struct TwofishVector {
  const char* key;
  const char* plain;
  const char* cipher;
  bool standard;
};

TEST(TwofishTest, KnownAnswers) {
  // The first three rows form a chain: each plaintext is the ciphertext of the row before, and
  // each key is the plaintext of the row before. The first row and the first one under the
  // system's subkeys share key and plaintext and differ only in the switch, giving 9f589f5c... and
  // 9ccca731....
  const TwofishVector vectors[] = {
      // the designers' vectors, through the published subkey rule
      {"00000000000000000000000000000000", "00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a",
       true},
      {"00000000000000000000000000000000", "9f589f5cf6122c32b6bfec2f2ae8c35a", "d491db16e7b1c39e86cb086b789f5419",
       true},
      {"9f589f5cf6122c32b6bfec2f2ae8c35a", "d491db16e7b1c39e86cb086b789f5419", "019f9809de1711858faac3a3ba20fbc3",
       true},
      {"0123456789abcdeffedcba98765432100011223344556677", "00000000000000000000000000000000",
       "cfd1d2e5a9be9cdf501f13b892bd2248", true},
      {"0123456789abcdeffedcba987654321000112233445566778899aabbccddeeff", "00000000000000000000000000000000",
       "37527be0052334b89f0cfccae87cfa20", true},
      // the system's subkeys
      {"00000000000000000000000000000000", "00000000000000000000000000000000", "9ccca731b3d900d85d912173155ba26d",
       false},
      {"0000000000000000000000000000000000000000000000000000000000000000", "00000000000000000000000000000000",
       "80b70a7bc36430ff520def79bc67f700", false},
  };
  for (const auto& v : vectors) {
    SCOPED_TRACE(v.key);
    TCipher_Twofish c;
    c.SelectStandardKeySchedule(v.standard);
    Key(c, FromHex(v.key));
    EXPECT_EQ(EncryptHex(c, FromHex(v.plain)), v.cipher);
    EXPECT_EQ(DecryptHex(c, FromHex(v.cipher)), v.plain);
  }
}

// Nettle's Twofish, loaded at run time, as the independent reference for the published rule.
class NettleTwofish {
 public:
  // If the library cannot be opened, the constructor returns early and both function pointers keep
  // their null initial values, which Loaded() then reports. RTLD_LOCAL keeps the library's symbols
  // from resolving references in libraries loaded later.
  NettleTwofish() : lib_(dlopen("libnettle.so.8", RTLD_NOW | RTLD_LOCAL)) {
    if (lib_ == nullptr) return;
    setKey_ = reinterpret_cast<SetKey>(dlsym(lib_, "nettle_twofish_set_key"));
    encrypt_ = reinterpret_cast<Crypt>(dlsym(lib_, "nettle_twofish_encrypt"));
  }
  ~NettleTwofish() {
    if (lib_ != nullptr) dlclose(lib_);
  }
  // Encrypt calls both pointers without checking them, so a caller has to test this first. It is
  // also false when the library opened but one of the symbols was not found.
  bool Loaded() const { return setKey_ != nullptr && encrypt_ != nullptr; }
  Bytes Encrypt(const Bytes& key, const Bytes& data) const {
    // The context type comes from the header at build time and the functions from the library at
    // run time, so both have to agree on its layout.
    twofish_ctx ctx;
    setKey_(&ctx, key.size(), key.data());
    Bytes out(data.size());
    // Nettle encrypts each 16-byte block independently here, so the data length has to be a
    // multiple of 16.
    encrypt_(&ctx, data.size(), out.data(), data.data());
    return out;
  }

 private:
  using SetKey = void (*)(twofish_ctx*, size_t, const uint8_t*);
  using Crypt = void (*)(const twofish_ctx*, size_t, uint8_t*, const uint8_t*);
  void* lib_;
  SetKey setKey_ = nullptr;
  Crypt encrypt_ = nullptr;
};

TEST(TwofishTest, PublishedRuleMatchesNettleOnRandomKeys) {
  NettleTwofish nettle;
  // ASSERT ends the test at this point. With EXPECT the loop below would go on and call through
  // null pointers.
  ASSERT_TRUE(nettle.Loaded()) << "libnettle.so.8 (Debian package nettle-dev) is needed as the reference";
  std::mt19937 rng(12);
  for (size_t len : {16u, 24u, 32u}) {
    for (int round = 0; round < 10; ++round) {
      const Bytes key = ciphertest::RandomBytes(rng, len);
      const Bytes data = ciphertest::RandomBytes(rng, 64);
      TCipher_Twofish c;
      c.SelectStandardKeySchedule(true);
      Key(c, key);
      Bytes mine = data;
      for (size_t i = 0; i < mine.size(); i += 16) c.EncryptBlock(mine.data() + i);
      ASSERT_EQ(ToHex(mine), ToHex(nettle.Encrypt(key, data))) << len;
    }
  }
}

TEST(TwofishTest, ShortKeysArePaddedWithZeros) {
  std::mt19937 rng(13);
  const Bytes plain = ciphertest::RandomBytes(rng, 16);
  for (int len = 0; len <= 32; ++len) {
    const Bytes key = ciphertest::RandomBytes(rng, size_t(len));
    Bytes padded = key;
    // As with Rijndael, the length selects one of three key sizes: 16 bytes need no padding, while
    // 25 bytes are filled with seven zeros up to 32.
    padded.resize(len <= 16 ? 16 : len <= 24 ? 24 : 32, 0);
    TCipher_Twofish a, b;
    Key(a, key);
    Key(b, padded);
    EXPECT_EQ(EncryptHex(a, plain), EncryptHex(b, plain)) << len;
  }
}

TEST(TwofishTest, DecryptInvertsEncrypt) {
  std::mt19937 rng(14);
  TCipher_Twofish c;
  CheckInverse(c, rng);
}

// ---------------------------------------------------------------- Square

TEST(SquareTest, KnownAnswer) {
  TCipher_Square c;
  Key(c, FromHex("000102030405060708090a0b0c0d0e0f"));
  EXPECT_EQ(EncryptHex(c, FromHex("000102030405060708090a0b0c0d0e0f")), "7c3491d94994e70f0ec2e7a5ccb5a14f");
  EXPECT_EQ(DecryptHex(c, FromHex("7c3491d94994e70f0ec2e7a5ccb5a14f")), "000102030405060708090a0b0c0d0e0f");
}

TEST(SquareTest, ShortKeysArePaddedWithZeros) {
  std::mt19937 rng(15);
  const Bytes plain = ciphertest::RandomBytes(rng, 16);
  // The range goes past the 16-byte maximum on purpose. For lengths 17 to 20 the resize below cuts
  // the key instead of padding it, so the same comparison also shows that the extra bytes are
  // ignored.
  for (int len = 0; len <= 20; ++len) {
    const Bytes key = ciphertest::RandomBytes(rng, size_t(len));
    Bytes padded = key;
    padded.resize(16, 0);
    TCipher_Square a, b;
    Key(a, key);
    Key(b, padded);
    EXPECT_EQ(EncryptHex(a, plain), EncryptHex(b, plain)) << len;
  }
}

TEST(SquareTest, DecryptInvertsEncrypt) {
  std::mt19937 rng(16);
  TCipher_Square c;
  CheckInverse(c, rng);
}

// ---------------------------------------------------------------- all classes

TEST(CipherClasses, Sizes) {
  // The ciphers are held through base class pointers, so the checks below get each value through
  // the TCipher interface, as code that does not know the concrete class would.
  const struct {
    std::unique_ptr<TCipher> cipher;
    const char* name;
    int32_t block, maxKey, workArea;
  } cases[] = {
      {std::make_unique<TCipher_Rijndael>(), "TCipher_Rijndael", 16, 32, 480},
      {std::make_unique<TCipher_Blowfish>(), "TCipher_Blowfish", 8, 56, 4168},
      {std::make_unique<TCipher_1DES>(), "TCipher_1DES", 8, 8, 256},
      {std::make_unique<TCipher_3DES>(), "TCipher_3DES", 8, 24, 768},
      {std::make_unique<TCipher_3TDES>(), "TCipher_3TDES", 24, 24, 768},
      {std::make_unique<TCipher_Twofish>(), "TCipher_Twofish", 16, 32, 4256},
      {std::make_unique<TCipher_Square>(), "TCipher_Square", 16, 16, 288},
  };
  for (const auto& c : cases) {
    // EXPECT_STREQ compares the characters. EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(c.cipher->ClassName(), c.name);
    EXPECT_EQ(c.cipher->BlockSize(), c.block) << c.name;
    EXPECT_EQ(c.cipher->MaxKeySize(), c.maxKey) << c.name;
    EXPECT_EQ(c.cipher->WorkAreaSize(), c.workArea) << c.name;
  }
}

}  // namespace
