// The cipher framework: key set-up from a text, the initial vector, the engine's chaining
// (mode 0) with its final-part rule fed whole and in pieces, the feedback between calls, the
// not-initialised error and wiping.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <random>

#include "engine/foundation/KMRCipher3DES.h"
#include "engine/foundation/KMRCipherBlowfish.h"
#include "engine/foundation/KMRCipherDES.h"
#include "engine/foundation/KMRCipherException.h"
#include "engine/foundation/KMRCipherRijndael.h"
#include "engine/foundation/KMRCipherSquare.h"
#include "engine/foundation/KMRCipherTwofish.h"
#include "engine/foundation/KMRHashMD4.h"
#include "engine/foundation/KMRHashRipeMD128.h"
#include "engine/foundation/KMRHashRipeMD256.h"
#include "tests/engine/foundation/CipherTestUtil.h"

namespace {

using ciphertest::Bytes;
using ciphertest::ToHex;

using BlockFn = std::function<Bytes(const Bytes&)>;

// Mode 0 written out from its definition over a block function E (and D for decryption); f is
// the feedback, carried on to the next piece.
Bytes Mode0(const BlockFn& e, const BlockFn* d, Bytes& f, const Bytes& in) {
  const size_t b = f.size();
  Bytes out(in.size());
  size_t i = 0;
  for (; i + b <= in.size(); i += b) {
    Bytes x(in.begin() + long(i), in.begin() + long(i + b));
    Bytes y;
    if (d == nullptr) {
      for (size_t k = 0; k < b; ++k) x[k] ^= f[k];
      y = e(x);
      for (size_t k = 0; k < b; ++k) f[k] ^= y[k];
    } else {
      y = (*d)(x);
      for (size_t k = 0; k < b; ++k) {
        y[k] ^= f[k];
        f[k] ^= x[k];
      }
    }
    std::copy(y.begin(), y.end(), out.begin() + long(i));
  }
  if (i < in.size()) {
    const Bytes k = e(f);
    for (size_t j = i; j < in.size(); ++j) out[j] = in[j] ^ k[j - i];
    for (size_t j = 0; j < b; ++j) f[j] ^= k[j];
  }
  return out;
}

// The block functions of a keyed cipher object, for Mode0.
struct BlockFns {
  explicit BlockFns(TCipher& c)
      : e([&c](const Bytes& x) {
          Bytes y = x;
          c.EncryptBlock(y.data());
          return y;
        }),
        d([&c](const Bytes& x) {
          Bytes y = x;
          c.DecryptBlock(y.data());
          return y;
        }) {}
  BlockFn e, d;
};

std::vector<std::function<std::unique_ptr<TCipher>()>> AllClasses() {
  return {[] { return std::make_unique<TCipher_Rijndael>(); }, [] { return std::make_unique<TCipher_Blowfish>(); },
          [] { return std::make_unique<TCipher_1DES>(); },     [] { return std::make_unique<TCipher_3DES>(); },
          [] { return std::make_unique<TCipher_3TDES>(); },    [] { return std::make_unique<TCipher_Twofish>(); },
          [] { return std::make_unique<TCipher_Square>(); }};
}

Bytes Encrypt(TCipher& c, const Bytes& in) {
  Bytes out(in.size());
  c.EncryptBuffer(in.data(), out.data(), int32_t(in.size()));
  return out;
}
Bytes Decrypt(TCipher& c, const Bytes& in) {
  Bytes out(in.size());
  c.DecryptBuffer(in.data(), out.data(), int32_t(in.size()));
  return out;
}

// Mode 0 of every class against its definition, for lengths around the block size, with the
// initial vector of the fill block; decryption by a fresh object gives the input back, in place.
TEST(CipherChaining, ModeZeroMatchesDefinition) {
  std::mt19937 rng(31);
  for (const auto& make : AllClasses()) {
    auto c = make();
    const int32_t b = c->BlockSize();
    const Bytes key = ciphertest::RandomBytes(rng, size_t(c->MaxKeySize()));
    auto ref = make();
    ref->Init(key.data(), int32_t(key.size()), nullptr);
    const BlockFns fns(*ref);
    for (int32_t n : {1, b - 1, b, b + 1, 2 * b, 2 * b + 3, 5 * b - 1, 257}) {
      SCOPED_TRACE(std::string(c->ClassName()) + " length " + std::to_string(n));
      const Bytes plain = ciphertest::RandomBytes(rng, size_t(n));
      c = make();
      c->Init(key.data(), int32_t(key.size()), c->Vector());
      const Bytes iv(size_t(b), kCipherIVFill);
      ASSERT_EQ(Bytes(c->Vector(), c->Vector() + b), iv);
      const Bytes cipher = Encrypt(*c, plain);
      Bytes f = iv;
      EXPECT_EQ(ToHex(cipher), ToHex(Mode0(fns.e, nullptr, f, plain)));
      f = iv;
      EXPECT_EQ(ToHex(Mode0(fns.e, &fns.d, f, cipher)), ToHex(plain));

      auto fresh = make();
      fresh->Init(key.data(), int32_t(key.size()), fresh->Vector());
      Bytes inPlace = cipher;
      fresh->DecryptBuffer(inPlace.data(), inPlace.data(), n);
      EXPECT_EQ(inPlace, plain);
    }
  }
}

// The Part's cases: 20 bytes over a 16-byte block (one block and 4 bytes), 5 bytes over an
// 8-byte block (the final-part rule alone: the input xor E(IV)).
TEST(CipherChaining, FinalPartRule) {
  const Bytes key = {1, 2, 3, 4, 5};
  const Bytes plain20(20, 0x41);
  TCipher_Rijndael a, b;
  a.Init(key.data(), 5, a.Vector());
  b.Init(key.data(), 5, b.Vector());
  EXPECT_EQ(Decrypt(b, Encrypt(a, plain20)), plain20);

  TCipher_Blowfish bf;
  bf.Init(key.data(), 5, bf.Vector());
  const Bytes plain5 = {10, 20, 30, 40, 50};
  const Bytes out = Encrypt(bf, plain5);
  Bytes k(8, kCipherIVFill);
  bf.EncryptBlock(k.data());
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(out[i], plain5[i] ^ k[i]);
  // The feedback took in the whole block K.
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(bf.Feedback()[i], uint8_t(kCipherIVFill ^ k[i]));
}

// The feedback stays in the object: pieces that are whole blocks chain as one call, a first
// piece that ends inside a block does not.
TEST(CipherChaining, PiecesAndFeedback) {
  std::mt19937 rng(32);
  for (const auto& make : AllClasses()) {
    auto whole = make();
    const int32_t b = whole->BlockSize();
    SCOPED_TRACE(whole->ClassName());
    const Bytes key = ciphertest::RandomBytes(rng, 16);
    const Bytes plain = ciphertest::RandomBytes(rng, size_t(6 * b + 5));
    whole->Init(key.data(), 16, whole->Vector());
    const Bytes expected = Encrypt(*whole, plain);

    for (int32_t first : {b, 2 * b, 4 * b}) {
      auto c = make();
      c->Init(key.data(), 16, c->Vector());
      Bytes out(plain.size());
      c->EncryptBuffer(plain.data(), out.data(), first);
      c->EncryptBuffer(plain.data() + first, out.data() + first, int32_t(plain.size()) - first);
      EXPECT_EQ(out, expected) << first;
      // Decryption in the same pieces.
      auto d = make();
      d->Init(key.data(), 16, d->Vector());
      Bytes back(out.size());
      d->DecryptBuffer(out.data(), back.data(), first);
      d->DecryptBuffer(out.data() + first, back.data() + first, int32_t(out.size()) - first);
      EXPECT_EQ(back, plain);
    }
    // A first piece that ends inside a block takes the final-part rule, F := F xor E(F) over the
    // whole block, and the next piece chains on from that F: not the output of one call, but
    // what the definition gives, and decryption in the same pieces undoes it.
    for (int32_t first : {1, b - 1, b + 1, 3 * b + 2}) {
      auto c = make();
      c->Init(key.data(), 16, c->Vector());
      Bytes out(plain.size());
      c->EncryptBuffer(plain.data(), out.data(), first);
      c->EncryptBuffer(plain.data() + first, out.data() + first, int32_t(plain.size()) - first);
      EXPECT_NE(out, expected) << first;
      auto ref = make();
      ref->Init(key.data(), 16, nullptr);
      const BlockFns fns(*ref);
      Bytes f(size_t(b), kCipherIVFill);
      Bytes defined = Mode0(fns.e, nullptr, f, Bytes(plain.begin(), plain.begin() + first));
      const Bytes rest = Mode0(fns.e, nullptr, f, Bytes(plain.begin() + first, plain.end()));
      defined.insert(defined.end(), rest.begin(), rest.end());
      EXPECT_EQ(ToHex(out), ToHex(defined)) << first;
      EXPECT_EQ(Bytes(c->Feedback(), c->Feedback() + b), f) << first;
      auto d = make();
      d->Init(key.data(), 16, d->Vector());
      d->DecryptBuffer(out.data(), out.data(), first);
      d->DecryptBuffer(out.data() + first, out.data() + first, int32_t(out.size()) - first);
      EXPECT_EQ(out, plain) << first;
    }

    // The same object twice gives another output; after ResetFeedback the same one again.
    auto e = make();
    e->Init(key.data(), 16, e->Vector());
    const Bytes first = Encrypt(*e, plain);
    EXPECT_EQ(first, expected);
    EXPECT_NE(Encrypt(*e, plain), first);
    e->ResetFeedback();
    EXPECT_EQ(Encrypt(*e, plain), first);
    EXPECT_NE(Bytes(e->Feedback(), e->Feedback() + b), Bytes(e->Vector(), e->Vector() + b));
    e->ResetFeedback();
    EXPECT_EQ(Bytes(e->Feedback(), e->Feedback() + b), Bytes(e->Vector(), e->Vector() + b));
  }
}

// Buffers coded side by side, each from the initial vector, give what one call after another
// with ResetFeedback gives: every class, Rijndael with 10, 12 and 14 rounds on both its
// instructions and its tables, counts around the number of lanes, sizes with and without a final
// part, separate and in-place output, and a mode other than 0.
TEST(CipherChaining, BuffersFromTheVectorMatchOneAfterAnother) {
  struct Case {
    std::function<std::unique_ptr<TCipher>()> make;
    int32_t keySize;
    bool tables;  // Rijndael on its round tables
    TCipherMode mode;
  };
  std::vector<Case> cases;
  for (const auto& make : AllClasses()) cases.push_back({make, 16, false, TCipherMode::Chain});
  auto rijndael = [] { return std::make_unique<TCipher_Rijndael>(); };
  for (int32_t keySize : {16, 24, 32})
    for (bool tables : {false, true}) cases.push_back({rijndael, keySize, tables, TCipherMode::Chain});
  cases.push_back({rijndael, 16, false, TCipherMode::CBC});
  cases.push_back({[] { return std::make_unique<TCipher_Blowfish>(); }, 16, false, TCipherMode::CBC});

  std::mt19937 rng(33);
  for (const Case& k : cases) {
    auto c = k.make();
    if (k.tables) static_cast<TCipher_Rijndael&>(*c).SelectHardwareRounds(false);
    const Bytes key = ciphertest::RandomBytes(rng, size_t(k.keySize));
    c->Init(key.data(), k.keySize, c->Vector());
    c->SetMode(k.mode);
    const int32_t b = c->BlockSize();
    for (size_t count : {size_t(1), size_t(2), size_t(5), kCipherLanes, kCipherLanes + 1, 2 * kCipherLanes + 3}) {
      for (int32_t size : {0, b - 1, 3 * b, 4056}) {
        SCOPED_TRACE(std::string(c->ClassName()) + " key " + std::to_string(k.keySize) + (k.tables ? " tables" : "") +
                     " mode " + std::to_string(int(k.mode)) + " count " + std::to_string(count) + " size " +
                     std::to_string(size));
        std::vector<Bytes> plain, expected, out(count, Bytes(size_t(size))), inPlace;
        for (size_t i = 0; i < count; ++i) {
          plain.push_back(ciphertest::RandomBytes(rng, size_t(size)));
          c->ResetFeedback();
          expected.push_back(Encrypt(*c, plain.back()));
        }
        inPlace = plain;
        std::vector<const uint8_t*> sources, inPlaceSources;
        std::vector<uint8_t*> dests, inPlaceDests;
        for (size_t i = 0; i < count; ++i) {
          sources.push_back(plain[i].data());
          dests.push_back(out[i].data());
          inPlaceSources.push_back(inPlace[i].data());
          inPlaceDests.push_back(inPlace[i].data());
        }
        c->EncryptBuffersFromVector(sources.data(), dests.data(), count, size);
        EXPECT_EQ(out, expected);
        EXPECT_EQ(Bytes(c->Feedback(), c->Feedback() + b), Bytes(c->Vector(), c->Vector() + b));
        c->EncryptBuffersFromVector(inPlaceSources.data(), inPlaceDests.data(), count, size);
        EXPECT_EQ(inPlace, expected);
      }
    }
  }
}

// Rijndael decrypts many blocks of a buffer at once: over random pages and sizes around the
// number of blocks taken together, with every key length, it gives what the definition gives
// block by block on the round tables, and the same feedback.
TEST(CipherChaining, RijndaelDecryptsRunsOfBlocksAsOneByOne) {
  std::mt19937 rng(34);
  for (int32_t keySize : {16, 24, 32}) {
    const Bytes key = ciphertest::RandomBytes(rng, size_t(keySize));
    TCipher_Rijndael fast, tables;
    fast.Init(key.data(), keySize, fast.Vector());
    tables.SelectHardwareRounds(false);
    tables.Init(key.data(), keySize, tables.Vector());
    const BlockFns fns(tables);
    for (int32_t size : {16 * 7, 16 * 8, 16 * 15 + 3, 16 * 16, 16 * 17, 16 * 33 + 8, 4056, 4096}) {
      SCOPED_TRACE("key " + std::to_string(keySize) + " size " + std::to_string(size));
      const Bytes cipher = ciphertest::RandomBytes(rng, size_t(size));
      Bytes f(16, kCipherIVFill);
      const Bytes expected = Mode0(fns.e, &fns.d, f, cipher);
      Bytes out = cipher;
      fast.ResetFeedback();
      fast.DecryptBuffer(out.data(), out.data(), size);
      EXPECT_EQ(ToHex(out), ToHex(expected));
      EXPECT_EQ(Bytes(fast.Feedback(), fast.Feedback() + 16), f);
    }
  }
}

TEST(CipherChaining, InitialVector) {
  const Bytes key = {9, 8, 7};
  // Without an initial vector it is the encryption of the fill block.
  TCipher_Square c;
  c.Init(key.data(), 3, nullptr);
  Bytes fill(16, kCipherIVFill);
  c.EncryptBlock(fill.data());
  EXPECT_EQ(Bytes(c.Vector(), c.Vector() + 16), fill);
  EXPECT_EQ(Bytes(c.Feedback(), c.Feedback() + 16), fill);
  // A given vector: its first block-size bytes.
  Bytes iv(40);
  for (size_t i = 0; i < iv.size(); ++i) iv[i] = uint8_t(i);
  c.Init(key.data(), 3, iv.data());
  EXPECT_EQ(Bytes(c.Vector(), c.Vector() + 16), Bytes(iv.begin(), iv.begin() + 16));
  // The object's own area, whatever it held, is wiped to the fill before it is read.
  c.Init(key.data(), 3, c.Vector());
  EXPECT_EQ(Bytes(c.Vector(), c.Vector() + 16), Bytes(16, kCipherIVFill));
}

TEST(CipherChaining, InitKeyUsesTheDigestCutToTheKeySize) {
  const std::string text(40, 'k');
  for (THashClass cls : {THash_RipeMD128::Class(), THash_RipeMD256::Class()}) {
    auto h = cls->Create();
    h->StartDigest();
    h->AddData(text.data(), int32_t(text.size()));
    h->FinishDigest();
    const Bytes digest(h->GetDigest(), h->GetDigest() + h->GetDigestSize());

    TCipher_Square viaText, viaBytes;  // 16-byte maximum key
    viaText.SelectKeyHash(cls);
    viaText.InitKey(text, nullptr);
    EXPECT_TRUE(viaText.IsKeyed());
    EXPECT_TRUE(viaText.IsInitialized());
    viaBytes.Init(digest.data(), 16, nullptr);
    const Bytes plain(48, 0x33);
    EXPECT_EQ(Encrypt(viaText, plain), Encrypt(viaBytes, plain)) << cls->ClassName;

    TCipher_1DES des;  // 8-byte maximum key: only the first 8 digest bytes
    des.SelectKeyHash(cls);
    des.InitKey(text, nullptr);
    TCipher_1DES desBytes;
    desBytes.Init(digest.data(), 8, nullptr);
    EXPECT_EQ(Encrypt(des, plain), Encrypt(desBytes, plain));

    // The digest no longer lies in the hash object in plain form.
    const uint8_t* left = viaText.GetKeyHash().GetDigest();
    EXPECT_NE(Bytes(left, left + digest.size()), digest);
    EXPECT_FALSE(desBytes.IsKeyed());  // keyed from bytes, not through InitKey
  }
}

TEST(CipherChaining, KeyHashSelection) {
  TCipher_Rijndael c;
  EXPECT_EQ(c.KeyHashClass(), THash_RipeMD256::Class());
  c.SelectKeyHash(THash_RipeMD128::Class());
  EXPECT_EQ(c.GetKeyHash().ClassType(), THash_RipeMD128::Class());
  c.SelectKeyHash(nullptr);
  EXPECT_EQ(c.KeyHashClass(), THash_RipeMD256::Class());
  EXPECT_EQ(c.GetKeyHash().GetDigestSize(), 32);

  // The constructor with a key string keys through the default hash.
  TCipher_Rijndael keyed("secret"), manual;
  EXPECT_TRUE(keyed.IsInitialized());
  manual.InitKey("secret", nullptr);
  const Bytes plain(32, 1);
  EXPECT_EQ(Encrypt(keyed, plain), Encrypt(manual, plain));
}

// The work area of a cipher class, for the wipe test.
template <typename Cipher>
struct WorkAreaOf : Cipher {
  using Cipher::Cipher;
  using TCipher::WorkArea;
};

bool AllZero(const uint8_t* p, size_t n) {
  return std::all_of(p, p + n, [](uint8_t x) { return x == 0; });
}

// Wipe clears the key schedule; a hash object clears its digest (the key bytes) as it goes away.
// A plain fill of memory that is freed or whose object ends right after may be dropped by the
// optimiser: these checks see whether the fill survived.
TEST(CipherChaining, KeyMaterialIsWiped) {
  WorkAreaOf<TCipher_Blowfish> bf("clave");
  WorkAreaOf<TCipher_Rijndael> aes("clave");
  for (TCipher* c : {static_cast<TCipher*>(&bf), static_cast<TCipher*>(&aes)}) {
    const uint8_t* area = c == &bf ? bf.WorkArea() : aes.WorkArea();
    EXPECT_FALSE(AllZero(area, size_t(c->WorkAreaSize()))) << c->ClassName();
    c->Wipe();
    EXPECT_TRUE(AllZero(area, size_t(c->WorkAreaSize()))) << c->ClassName();
  }

  for (THashClass cls : {THash_MD4::Class(), THash_RipeMD128::Class(), THash_RipeMD256::Class()}) {
    SCOPED_TRACE(cls->ClassName);
    alignas(std::max_align_t) unsigned char storage[512];
    THash* h = nullptr;
    if (cls == THash_MD4::Class())
      h = new (storage) THash_MD4;
    else if (cls == THash_RipeMD128::Class())
      h = new (storage) THash_RipeMD128;
    else
      h = new (storage) THash_RipeMD256;
    h->StartDigest();
    h->AddData("clave", 5);
    h->FinishDigest();
    const size_t at = size_t(h->GetDigest() - storage), size = size_t(h->GetDigestSize());
    ASSERT_LE(at + size, sizeof storage);
    EXPECT_FALSE(AllZero(storage + at, size));
    h->~THash();
    EXPECT_TRUE(AllZero(storage + at, size));
  }
}

TEST(CipherChaining, NotInitialisedAndWipe) {
  TCipher_Rijndael c;
  EXPECT_FALSE(c.IsInitialized());
  uint8_t buf[16] = {};
  try {
    c.EncryptBuffer(buf, buf, 16);
    FAIL() << "no exception";
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.ErrorCode(), 3);
    EXPECT_STREQ(e.what(), "TCipher_Rijndael is not initialized call Init() or InitKey() before.");
  }
  TCipher_Twofish t("key");
  EXPECT_TRUE(t.IsInitialized());
  t.EncryptBuffer(buf, buf, 16);
  t.Wipe();
  EXPECT_FALSE(t.IsInitialized());
  EXPECT_FALSE(t.IsKeyed());
  EXPECT_EQ(Bytes(t.Vector(), t.Vector() + 16), Bytes(16, kCipherIVFill));
  EXPECT_EQ(Bytes(t.Feedback(), t.Feedback() + 16), Bytes(16, kCipherIVFill));
  EXPECT_THROW(t.DecryptBuffer(buf, buf, 16), ECipherException);
  // A count of 0 or less does nothing on an initialised cipher.
  TCipher_1DES d("key");
  uint8_t same[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  d.EncryptBuffer(same, same, 0);
  d.EncryptBuffer(same, same, -3);
  EXPECT_EQ(same[0], 1);
  EXPECT_EQ(same[7], 8);
}

}  // namespace
