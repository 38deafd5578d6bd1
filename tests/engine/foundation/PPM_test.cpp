// The PPMd (variant G) codec: framing, levels, bounds, model restarts, shared model memory and
// compatibility with an independent decoder of standalone variant G files (unar).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/KMRCRC32.h"
#include "engine/foundation/KMRCompression.h"
#include "engine/foundation/KMRPPM.h"
#include "engine/foundation/KMRPPMModel.h"
#include "platform/rtl/Exception.h"
#include "tests/engine/foundation/support/ScratchDir.h"
#include "tests/engine/foundation/support/TestBytes.h"

namespace {

using testsupport::Bytes;

Bytes Random(size_t n, uint32_t seed) { return testsupport::RandomBytes(n, seed); }

// Text-like data with words, digits, spaces and line ends, repeatable from the seed.
Bytes Text(size_t n, uint32_t seed) {
  return testsupport::WordText(n, seed, {"alumno ", "centro ", "grupo ", "curso ", "nota ", "12 ", "examen\n",
                                         "sexto ", "tercero ", "lengua ", "ciencias ", "7,5 "});
}

Bytes PPMCompress(const Bytes& in, int32_t level) {
  TKMRCompressionBuffer out;
  int32_t outSize = 0;
  PPMCompressBuf(in.data(), static_cast<int32_t>(in.size()), out, outSize, level);
  return Bytes(out.Bytes(), out.Bytes() + outSize);
}

Bytes PPMDecompress(const Bytes& in, int32_t expected) {
  TKMRCompressionBuffer out;
  int32_t size = expected;
  PPMDecompressBuf(in.data(), static_cast<int32_t>(in.size()), out, size);
  return Bytes(out.Bytes(), out.Bytes() + size);
}

uint32_t HeaderWord(const Bytes& b) { return b[0] | (b[1] << 8) | (b[2] << 16) | (uint32_t{b[3]} << 24); }

std::string ExceptionText(const std::function<void()>& f) {
  try {
    f();
  } catch (const rtl::Exception& e) {
    return e.Message();
  }
  return "";
}

// ---------------------------------------------------------------------------------------------

TEST(PPMFraming, HeaderWordsAndLevelClamping) {
  const Bytes text = Text(3000, 1);
  struct Case {
    int32_t level;
    uint32_t header;
  };
  const Case cases[] = {{1, 0x6011}, {2, 0x6022}, {3, 0x6063}, {4, 0x60F4}, {5, 0x6156},
                        {6, 0x6187}, {7, 0x6279}, {8, 0x663C}, {9, 0x663F}};
  for (const auto& c : cases) {
    EXPECT_EQ(PPMHeaderWord(c.level), c.header) << c.level;
    EXPECT_EQ(HeaderWord(PPMCompress(text, c.level)), c.header) << c.level;
  }
  EXPECT_EQ(PPMCompress(text, 0), PPMCompress(text, 1));
  EXPECT_EQ(PPMCompress(text, 12), PPMCompress(text, 9));
  EXPECT_EQ(PPMCompress(text, -3), PPMCompress(text, 1));

  // Through the dispatch the mode byte chooses the level the same way.
  TKMRCompressionBuffer out;
  int32_t outSize = 0;
  ASSERT_TRUE(CompressBuffer(caPPM, 0, text.data(), static_cast<int32_t>(text.size()), out, outSize));
  EXPECT_EQ(Bytes(out.Bytes(), out.Bytes() + outSize), PPMCompress(text, 1));
}

TEST(PPMFraming, OneByteAndExactSizes) {
  const Bytes one = {0x5A};
  const Bytes packed = PPMCompress(one, 5);
  EXPECT_LE(packed.size(), 12u);
  EXPECT_EQ(PPMDecompress(packed, 1), one);
  // A larger expectation is no error: the result has the size the stream decodes to.
  EXPECT_EQ(PPMDecompress(packed, 100), one);
  // A smaller one is: the decoder stops at the expected size instead of writing past it.
  const Bytes text = Text(500, 2);
  EXPECT_EQ(ExceptionText([&] { PPMDecompress(PPMCompress(text, 5), 499); }), "PPM Decompression error");
  EXPECT_EQ(ExceptionText([&] { PPMDecompress(packed, 0); }), "PPM DecpmpressBuf: OutSize must be set");
  EXPECT_EQ(ExceptionText([&] { PPMDecompress(packed, -1); }), "PPM DecpmpressBuf: OutSize must be set");
}

TEST(PPMFraming, OtherVariantsAndShortHeadersFail) {
  Bytes packed = PPMCompress(Text(2000, 3), 1);
  ASSERT_EQ(HeaderWord(packed), 0x6011u);
  packed[1] = 0x70;  // variant H
  EXPECT_EQ(ExceptionText([&] { PPMDecompress(packed, 2000); }), "PPM Decompression error");
  TKMRCompressionBuffer out;
  int32_t size = 2000;
  EXPECT_FALSE(DecompressBuffer(caPPM, packed.data(), static_cast<int32_t>(packed.size()), out, size));
  EXPECT_EQ(size, 0);
  const Bytes shortHeader = {0x11, 0x60, 0x00};
  EXPECT_EQ(ExceptionText([&] { PPMDecompress(shortHeader, 10); }), "PPM Decompression error");
}

// ---------------------------------------------------------------------------------------------

struct RoundTripInput {
  const char* name;
  Bytes bytes;
};

const std::vector<RoundTripInput>& RoundTripInputs() {
  static const std::vector<RoundTripInput> inputs = {
      {"one byte", {0x00}},
      {"text", Text(60000, 4)},
      {"random", Random(40000, 5)},
      {"zeros", Bytes(300000, 0)},
      {"bytes 0 to 255", [] {
         Bytes b(256 * 40);
         for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 7);
         return b;
       }()},
  };
  return inputs;
}

class PPMRoundTrip : public testing::TestWithParam<int32_t> {};

TEST_P(PPMRoundTrip, EveryInputComesBack) {
  for (const auto& in : RoundTripInputs()) {
    SCOPED_TRACE(in.name);
    const Bytes packed = PPMCompress(in.bytes, GetParam());
    EXPECT_EQ(PPMDecompress(packed, static_cast<int32_t>(in.bytes.size())), in.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, PPMRoundTrip, testing::Range(1, 10));

TEST(PPMModel, RestartsWhenItsMemoryRunsOut) {
  // Level 1 has 2 MB of model memory; random bytes fill it after about 67 KB, so this input
  // goes through several restarts, which encoder and decoder must make at the same symbols.
  Bytes in = Random(200000, 6);
  const Bytes text = Text(150000, 7);
  in.insert(in.end(), text.begin(), text.end());
  for (int32_t level : {1, 2}) {
    const Bytes packed = PPMCompress(in, level);
    EXPECT_EQ(PPMDecompress(packed, static_cast<int32_t>(in.size())), in) << level;
  }
}

TEST(PPMModel, KeptModelMemoryDoesNotChangeTheOutput) {
  const Bytes a = Text(20000, 8), b = Random(30000, 9);
  const Bytes first = PPMCompress(a, 5);
  PPMCompress(b, 5);  // same memory size, filled with another model
  EXPECT_EQ(PPMCompress(a, 5), first);
  PPMCompress(b, 9);  // another size: the memory is replaced
  EXPECT_EQ(PPMCompress(a, 5), first);
  PPMDecompress(PPMCompress(b, 5), 30000);
  EXPECT_EQ(PPMCompress(a, 5), first);
}

TEST(PPMModel, EncoderOutputGrowsWithoutChangingTheBytes) {
  // Drives the model directly with an output buffer of one byte, then of plenty: the encoder
  // grows its buffer as it goes and writes the same bytes.
  const Bytes in = Random(5000, 10);
  auto encode = [&](int64_t capacity) {
    TKMRPPMSubAllocator alloc;
    EXPECT_TRUE(alloc.Start(2u << 20));
    TKMRPPMModel model(alloc);
    EXPECT_TRUE(model.Start(2, static_cast<int64_t>(in.size())));
    TKMRCompressionBuffer out;
    out.Allocate(capacity, true);
    TKMRPPMRangeEncoder rc(out, capacity, 0);
    for (uint8_t c : in) model.EncodeSymbol(rc, c);
    EXPECT_FALSE(model.EncodeSymbol(rc, -1));
    rc.Flush();
    return Bytes(out.Bytes(), out.Bytes() + rc.Position());
  };
  const Bytes small = encode(1);
  EXPECT_GT(small.size(), in.size());
  EXPECT_EQ(small, encode(1 << 20));
}

// ---------------------------------------------------------------------------------------------

TEST(PPMCorruptInput, NeverWritesPastTheExpectedSizeNorCrashes) {
  const Bytes text = Text(8000, 11);
  const Bytes packed = PPMCompress(text, 3);
  std::mt19937 rng(12);
  int decoded = 0, failed = 0;
  auto tryDecode = [&](const Bytes& in, int32_t expected) {
    TKMRCompressionBuffer out;
    int32_t size = expected;
    if (DecompressBuffer(caPPM, in.data(), static_cast<int32_t>(in.size()), out, size)) {
      EXPECT_GT(size, 0);
      EXPECT_LE(size, expected);
      ++decoded;
    } else {
      EXPECT_EQ(size, 0);
      ++failed;
    }
  };
  for (int i = 0; i < 60; ++i) {
    Bytes damaged = packed;
    for (int k = 0; k < 1 + i % 4; ++k) damaged[4 + rng() % (damaged.size() - 4)] ^= static_cast<uint8_t>(1 + rng() % 255);
    tryDecode(damaged, static_cast<int32_t>(text.size()));
    tryDecode(Bytes(packed.begin(), packed.begin() + 4 + rng() % (packed.size() - 4)), static_cast<int32_t>(text.size()));
  }
  for (int i = 0; i < 20; ++i) {
    Bytes garbage = Random(50 + rng() % 2000, 100 + i);
    garbage[0] = 0x56;
    garbage[1] = 0x61;  // level 5's header, then noise
    garbage[2] = garbage[3] = 0;
    tryDecode(garbage, 1 + static_cast<int32_t>(rng() % 20000));
  }
  EXPECT_EQ(decoded + failed, 140);
}

TEST(PPMThreads, CallsFromSeveralThreadsRunOneAfterTheOther) {
  std::vector<std::thread> threads;
  std::vector<int> ok(6, 0);
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([t, &ok] {
      const Bytes in = t % 2 ? Text(20000, 20 + t) : Random(15000, 20 + t);
      for (int round = 0; round < 3; ++round) {
        TKMRCompressionBuffer packed, back;
        int32_t packedSize = 0;
        if (!CompressBuffer(caPPM, static_cast<uint8_t>(1 + (t + round) % 9), in.data(),
                            static_cast<int32_t>(in.size()), packed, packedSize))
          return;
        int32_t size = static_cast<int32_t>(in.size());
        if (!DecompressBuffer(caPPM, packed.Bytes(), packedSize, back, size)) return;
        if (Bytes(back.Bytes(), back.Bytes() + size) != in) return;
      }
      ok[t] = 1;
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < 6; ++t) EXPECT_EQ(ok[t], 1) << t;
}

// ---------------------------------------------------------------------------------------------
// The coded bytes themselves: checksums of the output for fixed inputs, taken when the codec was
// checked against an independent decoder, so that any change of the model shows here.

TEST(PPMCompatibility, KnownOutputs) {
  const Bytes text = Text(50000, 30);
  const Bytes bytes = Random(20000, 31);
  struct Case {
    const Bytes* in;
    int32_t level;
    uint32_t crc;
  };
  const Case cases[] = {
      {&text, 1, 0x10FD6FA3u}, {&text, 5, 0x7F486276u}, {&text, 9, 0xAA5FB6F4u},
      {&bytes, 1, 0x6865D22Au}, {&bytes, 5, 0x40A09FC1u},
  };
  for (const auto& c : cases) {
    const Bytes packed = PPMCompress(*c.in, c.level);
    EXPECT_EQ(CalcCRC32(0, packed.data(), static_cast<uint32_t>(packed.size())), c.crc)
        << "level " << c.level << ", size " << packed.size();
  }
}

// Inputs that fill the model memory of the lower levels several times.

// Appends what piece(rng) gives until there are n bytes, and cuts there.
template <class Piece>
Bytes Pieces(size_t n, uint32_t seed, Piece piece) {
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const Bytes p = piece(rng);
    b.insert(b.end(), p.begin(), p.end());
  }
  b.resize(n);
  return b;
}

// Words of a vocabulary of some thousands, the frequent ones first, with spaces and line ends.
Bytes RichText(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::string> words(4000);
  for (auto& w : words) {
    w.resize(2 + rng() % 9);
    for (auto& ch : w) ch = static_cast<char>('a' + rng() % 26);
  }
  return Pieces(n, seed + 1, [&](std::mt19937& r) {
    const size_t span = 1 + r() % words.size();  // two statements: the draws in a fixed order
    const std::string& w = words[r() % span];
    Bytes p(w.begin(), w.end());
    p.push_back(r() % 12 == 0 ? '\n' : ' ');
    return p;
  });
}

// Random strings of 1 to 300 bytes, each repeated 1 to 8 times.
Bytes Repetitive(size_t n, uint32_t seed) {
  return Pieces(n, seed, [](std::mt19937& r) {
    const Bytes one = Random(1 + r() % 300, static_cast<uint32_t>(r()));
    Bytes p;
    for (uint32_t k = 1 + r() % 8; k > 0; --k) p.insert(p.end(), one.begin(), one.end());
    return p;
  });
}

// Pieces of up to 3000 bytes of random bytes, one repeated byte, text or a repeated string.
Bytes Mixed(size_t n, uint32_t seed) {
  return Pieces(n, seed, [](std::mt19937& r) {
    const size_t m = 1 + r() % 3000;
    switch (r() % 4) {
      case 0: return Random(m, static_cast<uint32_t>(r()));
      case 1: return Bytes(m, static_cast<uint8_t>(r()));
      case 2: return RichText(m, static_cast<uint32_t>(r()));
      default: return Repetitive(m, static_cast<uint32_t>(r()));
    }
  });
}

// Blocks of 20000 bytes, random bytes and text in turn.
Bytes Alternating(size_t n, uint32_t seed) {
  uint32_t k = 0;
  return Pieces(n, seed, [&](std::mt19937&) {
    ++k;
    return k % 2 ? Random(20000, seed + k) : RichText(20000, seed + k);
  });
}

// The header word of a stream of another model order and memory than the levels': the decoder
// takes both from it.
uint32_t ModelHeader(int maxOrder, int memoryMB) {
  return static_cast<uint32_t>(maxOrder - 1) | (static_cast<uint32_t>(memoryMB - 1) << 4) | 0x6000u;
}

// Compresses with the model of the header word and counts its restarts; for a level's header the
// bytes are those of PPMCompressBuf.
Bytes CompressCountingRestarts(const Bytes& in, uint32_t header, int& restarts) {
  TKMRPPMSubAllocator alloc;
  EXPECT_TRUE(alloc.Start((((header >> 4) & 0xFF) + 1) << 20));
  TKMRPPMModel model(alloc);
  EXPECT_TRUE(model.Start(static_cast<int>(header & 0x0F) + 1, static_cast<int64_t>(in.size())));
  TKMRCompressionBuffer out;
  out.Allocate(static_cast<int64_t>(in.size()) + 64, true);
  for (int k = 0; k < 4; ++k) out.Bytes()[k] = static_cast<uint8_t>(header >> (8 * k));
  TKMRPPMRangeEncoder rc(out, static_cast<int64_t>(in.size()) + 64, 4);
  for (uint8_t c : in) model.EncodeSymbol(rc, c);
  model.EncodeSymbol(rc, -1);
  rc.Flush();
  restarts = model.Restarts();
  return Bytes(out.Bytes(), out.Bytes() + rc.Position());
}

// unar (Debian package "unar") decodes standalone PPMd variant G files: a 16-byte header
// (signature 0x84ACAF8F, attributes, the header word's low 16 bits, name length, time, date), the
// file name, then the coder's bytes. It is an implementation of the published variant written
// independently of ours, so it checks the model, its memory and its restarts. It reads a little
// past the end of a stream (so zero bytes are appended) and ends every such file with "Wrong
// checksum" although the bytes are right: only the bytes are compared. Empty when unar produced
// no file.
Bytes UnarDecode(const Bytes& packed, const ScratchDir& tmp, const std::string& name) {
  const std::string file = "data.bin";
  Bytes pmd = {0x8F, 0xAF, 0xAC, 0x84, 0x20, 0, 0, 0, packed[0], packed[1],
               static_cast<uint8_t>(file.size()), 0, 0x21, 0x3A, 0x21, 0x3A};
  pmd.insert(pmd.end(), file.begin(), file.end());
  pmd.insert(pmd.end(), packed.begin() + 4, packed.end());
  pmd.insert(pmd.end(), 64, 0);
  const std::string path = tmp.File(name + ".pmd"), outDir = tmp.File(name);
  {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(pmd.data()), static_cast<std::streamsize>(pmd.size()));
  }
  (void)std::system(("timeout 600 unar -q -o " + outDir + " " + path + " >/dev/null 2>&1").c_str());
  std::ifstream f(outDir + "/" + file, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

bool HaveUnar() { return std::system("command -v unar >/dev/null 2>&1") == 0; }

struct RestartCase {
  std::string name;
  Bytes in;
  int32_t level;    // 0: the model of header
  int minRestarts;  // what the input is sized for, so that the case keeps testing restarts
  uint32_t header = 0;
};

// Our stream decodes to the input in unar and in our decoder, after the model restarted.
void CheckAcrossRestarts(const RestartCase& c, const ScratchDir& tmp) {
  SCOPED_TRACE(c.name + " level " + std::to_string(c.level));
  int restarts = 0;
  const Bytes packed = CompressCountingRestarts(c.in, c.level != 0 ? PPMHeaderWord(c.level) : c.header, restarts);
  if (c.level != 0) {
    EXPECT_EQ(packed, PPMCompress(c.in, c.level));
  }
  EXPECT_GE(restarts, c.minRestarts);
  EXPECT_EQ(PPMDecompress(packed, static_cast<int32_t>(c.in.size())), c.in);
  if (HaveUnar()) {
    EXPECT_EQ(UnarDecode(packed, tmp, c.name + std::to_string(c.level)), c.in);
  }
}

TEST(PPMCompatibility, UnarDecodesOurStreams) {
  if (!HaveUnar()) GTEST_SKIP() << "no unar command";
  ScratchDir tmp;
  struct Case {
    const char* name;
    Bytes in;
    int32_t level;
  };
  const std::vector<Case> cases = {
      {"text1", Text(120000, 40), 1},
      {"text5", Text(120000, 41), 5},
      {"text9", Text(120000, 42), 9},
      {"mixed3", [] {
         Bytes b = Random(30000, 43);
         Bytes z(20000, 0);
         b.insert(b.end(), z.begin(), z.end());
         const Bytes t = Text(30000, 44);
         b.insert(b.end(), t.begin(), t.end());
         return b;
       }(), 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnarDecode(PPMCompress(c.in, c.level), tmp, c.name), c.in);
  }
}

TEST(PPMCompatibility, StreamsAcrossModelRestarts) {
  ScratchDir tmp;
  const RestartCase cases[] = {
      {"random", Random(200000, 50), 1, 2},
      {"random", Random(200000, 51), 2, 2},
      {"alternating", Alternating(300000, 52), 1, 2},
      // High orders in 1 MB: the memory runs out fragmented, where the order of an update's
      // allocations decides whether it still serves them (a successor built before the update's
      // new states took the unit that one of their runs needed).
      {"text-order-8", RichText(300000, 3), 0, 6, ModelHeader(8, 1)},
      {"text-order-16", RichText(300000, 16), 0, 8, ModelHeader(16, 1)},
      {"mixed-order-8", Mixed(300000, 15), 0, 3, ModelHeader(8, 1)},
  };
  for (const auto& c : cases) CheckAcrossRestarts(c, tmp);
}

// Every level, on inputs that fill even the 100 MB model at least twice (many minutes under the
// sanitizers). Text fills the small models of levels 1 to 3 seldom or never: their low orders
// have too few contexts. unar stops a standalone file after about 13 MB of output, so the inputs
// stay at 12 MB. These streams are where the order of the model's allocations within one update
// showed: memory fragmented near its end served one order and failed the other.
TEST(PPMCompatibility, StreamsAcrossModelRestartsAtEveryLevel) {
  if (std::getenv("QUORVEL_LONG_TESTS") == nullptr) GTEST_SKIP() << "set QUORVEL_LONG_TESTS=1 to run";
  ScratchDir tmp;
  const size_t n = 12u << 20;
  for (int32_t level = 1; level <= 9; ++level) {
    CheckAcrossRestarts({"random", Random(n, 60), level, 2}, tmp);
    CheckAcrossRestarts({"text", RichText(n, 61), level, level <= 2 ? 0 : level == 3 ? 1 : 2}, tmp);
    CheckAcrossRestarts({"repetitive", Repetitive(n, 62), level, 2}, tmp);
    CheckAcrossRestarts({"mixed", Mixed(n, 63), level, 2}, tmp);
    CheckAcrossRestarts({"alternating", Alternating(n, 64), level, 2}, tmp);
  }
}

}  // namespace
