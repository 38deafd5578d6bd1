// Coding chains: the order in which a chain encodes and decodes, circles refused, the action
// set, the restart of the chaining at each action, streams coded in chunks (into another stream
// or in place) with their progress, files (also one file under two names), strings through the
// text formats, the cipher list, and the errors of the chain, the ciphers' actions and their
// test vectors.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/foundation/KMRCipher3DES.h"
#include "engine/foundation/KMRCipherBlowfish.h"
#include "engine/foundation/KMRCipherDES.h"
#include "engine/foundation/KMRCipherException.h"
#include "engine/foundation/KMRCipherList.h"
#include "engine/foundation/KMRCipherRijndael.h"
#include "engine/foundation/KMRCipherSquare.h"
#include "engine/foundation/KMRCipherTwofish.h"
#include "engine/foundation/KMRFileStream.h"
#include "engine/foundation/KMRMemoryStream.h"
#include "engine/foundation/KMRProtection.h"
#include "engine/foundation/KMRStringFormatList.h"
#include "platform/rtl/Exception.h"
#include "tests/engine/foundation/CipherTestUtil.h"
#include "tests/engine/foundation/support/ScratchDir.h"

namespace {

using ciphertest::Bytes;

// The message of the exception fn raises, "" when none.
std::string ErrorOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

Bytes Encrypted(TCipher&& c, Bytes data) {
  c.EncryptBuffer(data.data(), data.data(), int32_t(data.size()));
  return data;
}

// Rijndael in front of Blowfish.
struct TwoCiphers {
  std::shared_ptr<TCipher> head = std::make_shared<TCipher_Rijndael>("uno");
  std::shared_ptr<TCipher> tail = std::make_shared<TCipher_Blowfish>("dos");
  TwoCiphers() { head->SetNext(tail); }
};

TEST(ProtectionChain, EncodesFromTheTailAndDecodesFromTheHead) {
  std::mt19937 rng(7);
  const Bytes plain = ciphertest::RandomBytes(rng, 45);
  TwoCiphers chain;
  Bytes data = plain;
  chain.head->ProcessMemory(data.data(), int32_t(data.size()), TProtectionAction::Encode);
  EXPECT_EQ(data, Encrypted(TCipher_Rijndael("uno"), Encrypted(TCipher_Blowfish("dos"), plain)));
  chain.head->ProcessMemory(data.data(), int32_t(data.size()), TProtectionAction::Decode);
  EXPECT_EQ(data, plain);

  // An object leaves out the actions not in its set and passes them on.
  chain.tail->SetActions(kAllProtectionActions & ~(1 << int(TProtectionAction::Encode)));
  data = plain;
  chain.head->ProcessMemory(data.data(), int32_t(data.size()), TProtectionAction::Encode);
  EXPECT_EQ(data, Encrypted(TCipher_Rijndael("uno"), plain));

  // A chain of plain coding objects codes nothing.
  auto first = std::make_shared<TProtection>();
  first->SetNext(std::make_shared<TProtection>());
  data = plain;
  first->ProcessMemory(data.data(), int32_t(data.size()), TProtectionAction::Encode);
  EXPECT_EQ(data, plain);
}

TEST(ProtectionChain, CirclesAreRefused) {
  const std::string circular = "Circular Protection detected, Protection Object is invalid.";
  auto a = std::make_shared<TCipher_Rijndael>("a");
  auto b = std::make_shared<TCipher_Square>("b");
  auto c = std::make_shared<TProtection>();
  EXPECT_EQ(ErrorOf([&] { a->SetNext(a); }), circular);
  a->SetNext(b);
  b->SetNext(c);
  EXPECT_EQ(ErrorOf([&] { c->SetNext(a); }), circular);
  EXPECT_EQ(ErrorOf([&] { b->SetNext(a); }), circular);
  EXPECT_EQ(b->Next(), c);  // unchanged by the refusal
  EXPECT_EQ(c->Next(), nullptr);
  // Relinking releases the previous next object.
  std::weak_ptr<TProtection> oldNext = c;
  c.reset();
  b->SetNext(nullptr);
  EXPECT_TRUE(oldNext.expired());
}

// Encode and decode restart the chaining at start and finish, so each call codes from the
// initial vector; calculate keeps the feedback from call to call.
TEST(ProtectionChain, ActionsRestartTheChaining) {
  const Bytes plain(37, 0x5a);
  TCipher_Twofish c("clave");
  Bytes one = plain, two = plain;
  c.ProcessMemory(one.data(), 37, TProtectionAction::Encode);
  c.ProcessMemory(two.data(), 37, TProtectionAction::Encode);
  EXPECT_EQ(one, two);
  EXPECT_EQ(one, Encrypted(TCipher_Twofish("clave"), plain));
  Bytes three = plain, four = plain;
  c.ProcessMemory(three.data(), 37, TProtectionAction::Calculate);
  c.ProcessMemory(four.data(), 37, TProtectionAction::Calculate);
  EXPECT_EQ(three, one);
  EXPECT_NE(four, three);
}

TEST(ProtectionChain, Errors) {
  struct Case {
    const char* what;
    std::function<void()> fn;
    std::string message;
  } const cases[] = {
      {"start on a cipher without a key",
       [] {
         TCipher_Square c;
         uint8_t b[4] = {};
         c.ProcessMemory(b, 4, TProtectionAction::Encode);
       },
       "TCipher_Square is not initialized call Init() or InitKey() before."},
      {"a chain whose second cipher has no key",
       [] {
         auto head = std::make_shared<TCipher_Rijndael>("k");
         head->SetNext(std::make_shared<TCipher_1DES>());
         uint8_t b[4] = {};
         head->ProcessMemory(b, 4, TProtectionAction::Decode);
       },
       "TCipher_1DES is not initialized call Init() or InitKey() before."},
      {"the wipe action",
       [] {
         TCipher_Rijndael c("k");
         uint8_t b[4] = {};
         c.ProcessMemory(b, 4, TProtectionAction::Wipe);
       },
       "Not implemented 12"},
      {"Rijndael's test vector", [] { TCipher_Rijndael().TestVector(); }, "TCipher_Rijndael.TestVector not implemented 20"},
      {"Blowfish's", [] { TCipher_Blowfish().TestVector(); }, "TCipher_Blowfish.TestVector not implemented 21"},
      {"DES's", [] { TCipher_1DES().TestVector(); }, "TCipher_1DES.TestVector not implemented"},
      {"3DES's", [] { TCipher_3DES().TestVector(); }, "TCipher_3DES.TestVector not implemented 24"},
      {"3TDES's", [] { TCipher_3TDES().TestVector(); }, "TCipher_3TDES.TestVector not implemented 25"},
      {"Twofish's", [] { TCipher_Twofish().TestVector(); }, "TCipher_Twofish.TestVector not implemented 26"},
      {"Square's", [] { TCipher_Square().TestVector(); }, "TCipher_Square.TestVector not implemented 27"},
      {"a string in an unknown format", [] { TCipher_Rijndael("k").ProcessString("abc", TProtectionAction::Encode, 17); },
       "String Format \"17\" not exists."},
      {"a text in a format without its table",
       [] { TCipher_Rijndael("k").ProcessString("0G", TProtectionAction::Decode, 16); }, "Not Implemented 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorOf(c.fn), c.message) << c.what;

  try {
    TCipher_Blowfish c;
    c.StartAction(TProtectionAction::Encode);
    ADD_FAILURE();
  } catch (const ECipherException& e) {
    EXPECT_EQ(e.ErrorCode(), kCipherErrorNotInitialized);
  }
}

// The progress reports of ProcessStream, collected while the recorder lives.
struct ProgressLog {
  std::vector<std::pair<int64_t, int64_t>> calls;
  TProtectionProgress previous;
  ProgressLog() {
    previous = SetProtectionProgress([this](int64_t current, int64_t maximum) { calls.emplace_back(current, maximum); });
  }
  ~ProgressLog() { SetProtectionProgress(std::move(previous)); }
};

Bytes Content(TKMRMemoryStream& s) {
  Bytes b(size_t(s.Size()));
  s.SetPosition(0);
  s.ReadBuffer(b.data(), int64_t(b.size()));
  return b;
}

TEST(ProtectionChain, StreamsInChunks) {
  std::mt19937 rng(8);
  const Bytes plain = ciphertest::RandomBytes(rng, 10000);
  TKMRMemoryStream source, coded;
  source.WriteBuffer(plain.data(), int64_t(plain.size()));
  source.SetPosition(0);
  ProgressLog log;
  TCipher_Rijndael c("stream");
  c.ProcessStream(source, coded, -1, TProtectionAction::Encode);
  // 4096 is whole blocks of 16: the chunks chain as one buffer.
  EXPECT_EQ(Content(coded), Encrypted(TCipher_Rijndael("stream"), plain));
  EXPECT_EQ(log.calls, (std::vector<std::pair<int64_t, int64_t>>{{0, 10000}, {4096, 10000}, {8192, 10000},
                                                                  {10000, 10000}, {0, 0}}));

  // In place, with a 24-byte block whose chaining restarts its final-part rule at each chunk.
  TCipher_3TDES t("stream");
  coded.SetPosition(0);
  t.ProcessStream(coded, coded, -1, TProtectionAction::Encode);
  EXPECT_EQ(coded.Size(), 10000);
  coded.SetPosition(0);
  t.ProcessStream(coded, coded, -1, TProtectionAction::Decode);
  EXPECT_EQ(coded.Position(), 10000);
  TKMRMemoryStream back;
  coded.SetPosition(0);
  c.ProcessStream(coded, back, -1, TProtectionAction::Decode);
  EXPECT_EQ(Content(back), plain);

  // A count: only that many bytes from the source's position, written at the destination's.
  TKMRMemoryStream part;
  part.WriteBuffer("xy", 2);
  source.SetPosition(100);
  log.calls.clear();
  c.ProcessStream(source, part, 32, TProtectionAction::Encode);
  const Bytes got = Content(part);
  ASSERT_EQ(got.size(), 34u);
  EXPECT_EQ(Bytes(got.begin() + 2, got.end()),
            Encrypted(TCipher_Rijndael("stream"), Bytes(plain.begin() + 100, plain.begin() + 132)));
  EXPECT_EQ(log.calls, (std::vector<std::pair<int64_t, int64_t>>{{0, 32}, {32, 32}, {0, 0}}));

  // A source shorter than the count: the read error, and the progress is ended.
  log.calls.clear();
  source.SetPosition(9990);
  TKMRMemoryStream rest;
  EXPECT_THROW(c.ProcessStream(source, rest, 20, TProtectionAction::Encode), rtl::EReadError);
  ASSERT_FALSE(log.calls.empty());
  EXPECT_EQ(log.calls.back(), (std::pair<int64_t, int64_t>{0, 0}));
}

Bytes ReadFile(const std::string& name) {
  TKMRFileStream f(name, TKMRFileStream::fmOpenRead, false);
  Bytes b(size_t(f.Size()));
  f.ReadBuffer(b.data(), int64_t(b.size()));
  return b;
}

void WriteFile(const std::string& name, const Bytes& b) {
  TKMRFileStream f(name, TKMRFileStream::kCreateMode, false);
  f.WriteBuffer(b.data(), int64_t(b.size()));
}

TEST(ProtectionChain, Files) {
  ScratchDir dir;
  std::mt19937 rng(9);
  const Bytes plain = ciphertest::RandomBytes(rng, 5000);
  WriteFile(dir.File("plain"), plain);
  TwoCiphers chain;
  chain.head->ProcessFile(dir.File("plain"), dir.File("coded"), TProtectionAction::Encode);
  EXPECT_EQ(ReadFile(dir.File("coded")).size(), plain.size());
  EXPECT_NE(ReadFile(dir.File("coded")), plain);
  chain.head->ProcessFile(dir.File("coded"), dir.File("back"), TProtectionAction::Decode);
  EXPECT_EQ(ReadFile(dir.File("back")), plain);

  // One file under the same name or another name is coded in place, never emptied first.
  const Bytes coded = ReadFile(dir.File("coded"));
  chain.head->ProcessFile(dir.File("plain"), dir.File("plain"), TProtectionAction::Encode);
  EXPECT_EQ(ReadFile(dir.File("plain")), coded);
  chain.head->ProcessFile(dir.File("plain"), dir.Path() + "/./plain", TProtectionAction::Decode);
  EXPECT_EQ(ReadFile(dir.File("plain")), plain);

  EXPECT_FALSE(ErrorOf([&] { chain.head->ProcessFile(dir.File("none"), dir.File("x"), TProtectionAction::Encode); })
                   .empty());
}

TEST(ProtectionChain, StringsThroughTextFormats) {
  const std::string plain = "Datos del centro";
  TwoCiphers chain;
  Bytes bytes(plain.begin(), plain.end());
  chain.head->ProcessMemory(bytes.data(), int32_t(bytes.size()), TProtectionAction::Encode);
  const std::string raw(bytes.begin(), bytes.end());
  for (const int32_t format : {1, 4196}) {
    SCOPED_TRACE(format);
    const std::string text = chain.head->ProcessString(plain, TProtectionAction::Encode, format);
    EXPECT_EQ(text, ConvertToText(raw, format));
    EXPECT_EQ(chain.head->ProcessString(text, TProtectionAction::Decode, format), plain);
  }
}

TEST(ProtectionChain, CipherList) {
  ASSERT_EQ(CipherCount(), 1);
  EXPECT_EQ(CipherAt(0)->Text(), "Rijndael=TCipher_Rijndael");
  EXPECT_EQ(CipherAt(1), nullptr);
  EXPECT_EQ(CipherAt(-1), nullptr);
  for (const char* name : {"Rijndael", "RIJNDAEL", "rijndael"}) {
    const TCipherListEntry* entry = FindCipher(name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_STREQ(entry->Create()->ClassName(), "TCipher_Rijndael");
  }
  for (const char* name : {"Blowfish", "TCipher_Rijndael", "Rijndael_128", ""}) EXPECT_EQ(FindCipher(name), nullptr) << name;
}

}  // namespace
