// Known answers of the key hashes (RFC 1320 for MD4, the designers' suites for RIPEMD-128 and
// RIPEMD-256), the same bytes fed in pieces, the padding boundaries, and MD4 against OpenSSL.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "engine/foundation/KMRHashMD4.h"
#include "engine/foundation/KMRHashRipeMD128.h"
#include "engine/foundation/KMRHashRipeMD256.h"
#include "tests/engine/foundation/CipherTestUtil.h"

namespace {

using ciphertest::Bytes;
using ciphertest::ToHex;

// Each call makes its own hash object, so no state passes from one message to the next. The order
// is fixed: StartDigest, AddData, FinishDigest, and GetDigest last. The result comes back as hex
// text of the size the class reports, so one helper serves both 16-byte and 32-byte digests.
std::string Digest(THashClass cls, const std::string& msg) {
  auto h = cls->Create();
  h->StartDigest();
  h->AddData(msg.data(), int32_t(msg.size()));
  h->FinishDigest();
  return ToHex(h->GetDigest(), size_t(h->GetDigestSize()));
}

// 62 bytes: they fit in one 64-byte block, but the padding byte and the 8-byte length no longer
// do, so a second block is hashed.
const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// 80 bytes, one full block and 16 more, so data is carried over from one block to the next.
const std::string kDigits8 = [] {
  std::string s;
  for (int i = 0; i < 8; ++i) s += "1234567890";
  return s;
}();
// 56 bytes, the shortest message whose length field is pushed into a second block.
const std::string kAbcdbcde = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";

// The class is held as a pointer to its static Class function and is looked up when the row is
// run. The message is a std::string, so a row can hold a built value such as a million letters.
struct Vector {
  THashClass (*cls)();
  std::string message;
  const char* digest;
};

TEST(HashKnownAnswer, PublishedVectors) {
  const Vector vectors[] = {
      {&THash_MD4::Class, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
      {&THash_MD4::Class, "a", "bde52cb31de33e46245e05fbdbd6fb24"},
      {&THash_MD4::Class, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
      {&THash_MD4::Class, "message digest", "d9130a8164549fe818874806e1c7014b"},
      {&THash_MD4::Class, "abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
      {&THash_MD4::Class, kAlnum, "043f8582f241db351ce627e153e7f0e4"},
      {&THash_MD4::Class, kDigits8, "e33b4ddc9c38f2199c3e7b164fcc0536"},

      {&THash_RipeMD128::Class, "", "cdf26213a150dc3ecb610f18f6b38b46"},
      {&THash_RipeMD128::Class, "a", "86be7afa339d0fc7cfc785e72f578d33"},
      {&THash_RipeMD128::Class, "abc", "c14a12199c66e4ba84636b0f69144c77"},
      {&THash_RipeMD128::Class, "message digest", "9e327b3d6e523062afc1132d7df9d1b8"},
      {&THash_RipeMD128::Class, "abcdefghijklmnopqrstuvwxyz", "fd2aa607f71dc8f510714922b371834e"},
      {&THash_RipeMD128::Class, kAbcdbcde, "a1aa0689d0fafa2ddc22e88b49133a06"},
      {&THash_RipeMD128::Class, kAlnum, "d1e959eb179c911faea4624c60c5c702"},
      {&THash_RipeMD128::Class, kDigits8, "3f45ef194732c2dbb2c4a2c769795fa3"},
      {&THash_RipeMD128::Class, std::string(1000000, 'a'), "4a7f5723f954eba1216c9d8f6320431f"},

      {&THash_RipeMD256::Class, "", "02ba4c4e5f8ecd1877fc52d64d30e37a2d9774fb1e5d026380ae0168e3c5522d"},
      {&THash_RipeMD256::Class, "a", "f9333e45d857f5d90a91bab70a1eba0cfb1be4b0783c9acfcd883a9134692925"},
      {&THash_RipeMD256::Class, "abc", "afbd6e228b9d8cbbcef5ca2d03e6dba10ac0bc7dcbe4680e1e42d2e975459b65"},
      {&THash_RipeMD256::Class, "message digest",
       "87e971759a1ce47a514d5c914c392c9018c7c46bc14465554afcdf54a5070c0e"},
      {&THash_RipeMD256::Class, "abcdefghijklmnopqrstuvwxyz",
       "649d3034751ea216776bf9a18acc81bc7896118a5197968782dd1fd97d8d5133"},
      {&THash_RipeMD256::Class, kAbcdbcde, "3843045583aac6c8c8d9128573e7a9809afb2a0f34ccc36ea9e72f16f6368e3f"},
      {&THash_RipeMD256::Class, kAlnum, "5740a408ac16b720b84424ae931cbb1fe363d1d0bf4017f1a89f7ea6de77a0b8"},
      {&THash_RipeMD256::Class, kDigits8, "06fdcc7a409548aaf91368c06a6275b553e3f099bf0ea4edfd6778df89a890dd"},
      {&THash_RipeMD256::Class, std::string(1000000, 'a'),
       "ac953744e10e31514c150d4d8d7b677342e33399788296e43ae4850ce4f97978"},
  };
  for (const auto& v : vectors) {
    // The message is cut to 30 characters so that a failure in the million-byte rows does not
    // flood the output.
    SCOPED_TRACE(std::string(v.cls()->ClassName) + " of " + v.message.substr(0, 30));
    EXPECT_EQ(Digest(v.cls(), v.message), v.digest);
  }
}

// The digest size must agree whether it is read from an object or from the class reference,
// because Digest and the other tests size their hex output by it.
TEST(HashKnownAnswer, ClassSizes) {
  EXPECT_EQ(THash_MD4().GetDigestSize(), 16);
  EXPECT_EQ(THash_RipeMD128().GetDigestSize(), 16);
  EXPECT_EQ(THash_RipeMD256().GetDigestSize(), 32);
  EXPECT_EQ(THash_RipeMD256::Class()->DigestSize, 32);
  // An object made through a class reference must give back that same reference as its type.
  EXPECT_EQ(THash_RipeMD128::Class()->Create()->ClassType(), THash_RipeMD128::Class());
}

// The same 200 bytes added in one call and in pieces that cross the block boundaries anywhere.
TEST(HashKnownAnswer, PiecesGiveTheSameDigest) {
  // The fixed seed gives the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  const Bytes msg = ciphertest::RandomBytes(rng, 200);
  // Each row adds up to 200. In the row 63, 2, 63, 72 the second piece fills the first block and
  // leaves one byte over, the third ends exactly on byte 128, and the last holds one whole block
  // and 8 bytes. The zeros in the last row check empty pieces before and after the data.
  const std::vector<std::vector<int>> splits = {
      {10, 60, 1, 129}, {64, 64, 64, 8}, {1, 1, 1, 197}, {63, 2, 63, 72}, {0, 200, 0}};
  for (THashClass cls : {THash_MD4::Class(), THash_RipeMD128::Class(), THash_RipeMD256::Class()}) {
    auto whole = cls->Create();
    whole->StartDigest();
    whole->AddData(msg.data(), int32_t(msg.size()));
    whole->FinishDigest();
    for (const auto& split : splits) {
      SCOPED_TRACE(cls->ClassName);
      auto h = cls->Create();
      h->StartDigest();
      // Running offset into the message. After the last piece it is 200, so the call with the
      // negative count gets a pointer one past the end, from which nothing may be read.
      size_t at = 0;
      for (int n : split) {
        h->AddData(msg.data() + at, n);
        at += size_t(n);
      }
      h->AddData(msg.data() + at, -5);  // a negative count adds nothing
      h->FinishDigest();
      EXPECT_EQ(ToHex(h->GetDigest(), size_t(h->GetDigestSize())),
                ToHex(whole->GetDigest(), size_t(whole->GetDigestSize())));
    }
  }
}

// Messages around the padding boundary (a second block is needed from 56 bytes on) against
// OpenSSL's MD4, and random messages of every length up to 300.
TEST(HashKnownAnswer, MD4MatchesOpenSSL) {
  std::mt19937 rng(11);
  // The range covers the step to an extra padding block at 55/56 and again 64 bytes later each
  // time: 119/120, 183/184 and 247/248.
  for (size_t n = 0; n <= 300; ++n) {
    const Bytes msg = ciphertest::RandomBytes(rng, n);
    THash_MD4 h;
    h.StartDigest();
    h.AddData(msg.data(), int32_t(n));
    h.FinishDigest();
    // ASSERT stops at the first length that differs, which is the most useful one to look at.
    ASSERT_EQ(ToHex(h.GetDigest(), 16), ToHex(ciphertest::OpenSSLDigest("MD4", msg))) << "length " << n;
  }
}

TEST(HashKnownAnswer, PaddingBoundaries) {
  // Digests of 55, 56, 63, 64 and 65 bytes of "a" computed once, then again after a restart:
  // StartDigest must bring back the initial state whatever came before.
  for (THashClass cls : {THash_RipeMD128::Class(), THash_RipeMD256::Class()}) {
    // With one padding byte and 8 length bytes, 55 bytes fill a block exactly (55 + 1 + 8 = 64)
    // and 56 do not. At 63 only the padding byte still fits, at 64 the second block is all
    // padding, and at 65 it starts with one byte of data.
    for (size_t n : {55u, 56u, 63u, 64u, 65u}) {
      const std::string msg(n, 'a');
      auto h = cls->Create();
      h->StartDigest();
      // A complete digest of other data comes first, so the object enters the second StartDigest
      // with a changed state, a byte count of 4 and a used buffer. If any of these survived, the
      // digest would differ from the one a new object gives.
      h->AddData("junk", 4);
      h->FinishDigest();
      h->StartDigest();
      h->AddData(msg.data(), int32_t(n));
      h->FinishDigest();
      EXPECT_EQ(ToHex(h->GetDigest(), size_t(h->GetDigestSize())), Digest(cls, msg));
    }
  }
  // A count of 0 leaves the digest of the empty message.
  THash_RipeMD128 h;
  h.StartDigest();
  h.AddData("x", 0);
  h.FinishDigest();
  // The same value as the empty RIPEMD-128 message in the table of published vectors.
  EXPECT_EQ(ToHex(h.GetDigest(), 16), "cdf26213a150dc3ecb610f18f6b38b46");
}

}  // namespace
