/*
 * Drives CompressBuffer, DecompressBuffer and CalcCRC32 with generated text, random bytes and
 * damaged streams. Most cases pack an input with Compress, unpack it with Decompress and compare
 * the bytes; Decompress also checks what a refusal leaves behind, so tests that expect failure get
 * that check for free. Agreement with zlib, Python and the bzip2 command shows that the streams
 * and checksums hold up outside the engine too. Other cases look for state that leaks from one
 * call into the next or between threads.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/KMRCRC32.h"
#include "engine/foundation/KMRCompression.h"
#include "tests/engine/foundation/support/ScratchDir.h"
#include "tests/engine/foundation/support/TestBytes.h"

namespace {

using testsupport::Bytes;

Bytes Random(size_t n, uint32_t seed) { return testsupport::RandomBytes(n, seed); }

Bytes Text(size_t n, uint32_t seed) {
  return testsupport::WordText(n, seed, {"alumno ", "centro ", "grupo ", "curso ", "nota ", "12 ", "examen\n", "sexto "});
}

// The valid length is reported apart from the buffer, so only the first size bytes are copied out.
Bytes Take(const TKMRCompressionBuffer& buf, int32_t size) { return Bytes(buf.Bytes(), buf.Bytes() + size); }

// Uses EXPECT rather than ASSERT because a function that returns a value cannot hold a fatal gtest
// assertion. outSize starts at -1 so that a call that never sets it fails the check, and a failure
// yields empty Bytes.
Bytes Compress(TKMRCompressionAlgorithm alg, uint8_t mode, const Bytes& in) {
  TKMRCompressionBuffer out;
  int32_t outSize = -1;
  EXPECT_TRUE(CompressBuffer(alg, mode, in.data(), static_cast<int32_t>(in.size()), out, outSize));
  EXPECT_GT(outSize, 0);
  return outSize > 0 ? Take(out, outSize) : Bytes{};
}

// Decompresses; answers false (and checks that nothing is handed out) when the codec refuses.
bool Decompress(TKMRCompressionAlgorithm alg, const Bytes& in, int32_t estimate, Bytes& out,
                int32_t maxOut = kMaxDecompressedSize) {
  TKMRCompressionBuffer buf;
  // The size goes in as the caller's estimate, with 0 for none, and comes back as the real length.
  int32_t size = estimate;
  const bool ok = DecompressBuffer(alg, in.data(), static_cast<int32_t>(in.size()), buf, size, maxOut);
  if (!ok) {
    // A refusal must reset the size and leave the buffer empty. The caller's out is not touched,
    // so it still holds the result of its last successful call.
    EXPECT_EQ(size, 0);
    EXPECT_FALSE(buf);
    return false;
  }
  out = Take(buf, size);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Round trips: algorithm x mode x input.

struct Input {
  const char* name;
  Bytes bytes;
};

// Built once and shared by the nine codec and mode combinations. 102401 is 100 * 1024 + 1, which
// also exceeds bzip2's smallest block of 100000 bytes; the 70000 random bytes exceed zlib's 32 KB
// window and hardly compress.
const std::vector<Input>& Inputs() {
  static const std::vector<Input> inputs = {
      {"one byte", {0x41}},
      {"text", Text(50000, 1)},
      {"random", Random(70000, 2)},
      {"zeros 1 MB", Bytes(1048576, 0)},
      {"just over a block", Text(102401, 3)},
  };
  return inputs;
}

// The parameter is the pair of algorithm and mode; the fixture itself holds no state.
class CodecRoundTrip : public testing::TestWithParam<std::tuple<TKMRCompressionAlgorithm, uint8_t>> {};

TEST_P(CodecRoundTrip, EveryInputComesBack) {
  const auto [alg, mode] = GetParam();
  for (const Input& input : Inputs()) {
    SCOPED_TRACE(input.name);
    const Bytes packed = Compress(alg, mode, input.bytes);
    const int32_t size = static_cast<int32_t>(input.bytes.size());
    Bytes back;
    if (alg == caPPM) {
      // PPM needs the exact size; a smaller one or none fails, and so does a bound below it.
      ASSERT_TRUE(Decompress(alg, packed, size, back));
      EXPECT_EQ(back, input.bytes);
      // For the one-byte input size - 1 is 0, so both estimates are the same case there.
      for (int32_t estimate : {0, size - 1}) EXPECT_FALSE(Decompress(alg, packed, estimate, back)) << estimate;
      EXPECT_FALSE(Decompress(alg, packed, size, back, size - 1));
    } else {
      // The exact size, no estimate, and an estimate far too small all work.
      for (int32_t estimate : {size, 0, 10}) {
        // For the one-byte input the estimate of 10 is too large instead of too small, so an
        // overshoot is covered as well.
        ASSERT_TRUE(Decompress(alg, packed, estimate, back)) << "estimate " << estimate;
        EXPECT_EQ(back, input.bytes) << "estimate " << estimate;
      }
    }
    // Bounded by the exact size.
    ASSERT_TRUE(Decompress(alg, packed, size, back, size));
    // The bound is inclusive: a result of exactly maxOut bytes is accepted.
    EXPECT_EQ(back, input.bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCodec, CodecRoundTrip,
                         testing::Combine(testing::Values(caZlib, caBZip, caPPM), testing::Values(uint8_t{1}, uint8_t{5}, uint8_t{9})),
                         [](const auto& info) {
                           // The name table is indexed by the algorithm's value. gtest wants test
                           // names that are unique and free of blanks and punctuation, so the
                           // table's entries must be too.
                           return std::string(kCompressionAlgorithmNames[std::get<0>(info.param)]) + "_mode" +
                                  std::to_string(std::get<1>(info.param));
                         });

TEST(CompressionDispatch, NoneEmptyInputAndUnusableModes) {
  const Bytes text = Text(1000, 4);
  TKMRCompressionBuffer out;
  // 77 is a marker that no refused call may leave standing: CompressBuffer has to overwrite it
  // with 0.
  int32_t outSize = 77;
  for (uint8_t alg : {uint8_t{caNone}, uint8_t{4}, uint8_t{255}}) {
    outSize = 77;
    EXPECT_FALSE(CompressBuffer(static_cast<TKMRCompressionAlgorithm>(alg), 5, text.data(), 1000, out, outSize));
    EXPECT_EQ(outSize, 0);
    // For decompression the same variable is the estimate, so it is set to the true size here; the
    // refusal is then not due to a bad estimate.
    outSize = 1000;
    EXPECT_FALSE(DecompressBuffer(static_cast<TKMRCompressionAlgorithm>(alg), text.data(), 1000, out, outSize));
  }
  for (auto alg : {caZlib, caBZip, caPPM}) {
    outSize = 77;
    EXPECT_FALSE(CompressBuffer(alg, 5, text.data(), 0, out, outSize)) << int{alg};
    EXPECT_EQ(outSize, 0);
    outSize = 10;
    EXPECT_FALSE(DecompressBuffer(alg, text.data(), 0, out, outSize)) << int{alg};
  }
  // bzip2 has no block size 0; zlib's level 0 stores the data.
  outSize = 77;
  EXPECT_FALSE(CompressBuffer(caBZip, 0, text.data(), 1000, out, outSize));
  EXPECT_EQ(outSize, 0);
  const Bytes stored = Compress(caZlib, 0, text);
  // A stored stream adds at least 11 bytes: 2 of zlib header, 5 of stored block header and 4 of
  // Adler-32. The 1000 bytes of text thus give 1011 or more.
  ASSERT_GE(stored.size(), text.size() + 11);
  EXPECT_EQ(stored[0], 0x78);
  // The second header byte carries the level hint and a check: the two bytes read as one number
  // must divide by 31, and 0x7801 is 30721 = 31 * 991.
  EXPECT_EQ(stored[1], 0x01);
  // Bit 0 of a deflate block marks the last block and bits 1 and 2 give its type, so the mask 0x06
  // isolates the type; 0 means stored.
  EXPECT_EQ(stored[2] & 0x06, 0) << "first deflate block is a stored block";
  Bytes back;
  ASSERT_TRUE(Decompress(caZlib, stored, 0, back));
  EXPECT_EQ(back, text);
  // A zlib level above 9 is refused.
  EXPECT_FALSE(CompressBuffer(caZlib, 10, text.data(), 1000, out, outSize));
}

// zlib's window and tables come uncleared from the heap, where the buffers compressed before
// left their bytes. Each buffer of a run (other sizes, other contents, other levels, a refused
// level, a long input before a short one) must come out byte for byte as a thread that never
// compressed anything makes it: nothing of an earlier buffer may reach the output.
TEST(CompressionDispatch, ZlibRunOnOneThreadMatchesFreshThreads) {
  struct Step {
    uint8_t level;
    Bytes input;
  };
  const Bytes text = Text(70000, 21);
  // The order matters. The 3000-byte prefix follows the full text, so leftover window bytes would
  // offer tempting false matches. Text(3000, 22) occurs twice after different predecessors, and
  // the refused level 10 is followed by the same input at level 9.
  const std::vector<Step> run = {
      {6, text},
      {6, Bytes(text.begin(), text.begin() + 3000)},
      {6, Text(3000, 22)},
      {1, text},
      {9, Random(5000, 23)},
      {10, Text(800, 24)},
      {9, Text(800, 24)},
      {0, Text(20000, 25)},
      {6, Bytes(1, 0x41)},
      {6, Bytes(200000, 7)},
      {6, Text(3000, 22)},
  };
  const auto compress = [](const Step& step, Bytes& out) {
    TKMRCompressionBuffer buf;
    int32_t size = 0;
    const bool ok =
        CompressBuffer(caZlib, step.level, step.input.data(), static_cast<int32_t>(step.input.size()), buf, size);
    out = ok ? Take(buf, size) : Bytes{};
    return ok;
  };
  std::vector<Bytes> onOneThread(run.size());
  std::vector<bool> okOnOneThread(run.size());
  // The run gets its own thread so that nothing compressed earlier on the test's thread plays a
  // part. One thread writes okOnOneThread; vector<bool> packs its bits, so several writers would
  // race even on different elements. The join makes the results ready to read.
  std::thread([&] {
    for (size_t i = 0; i < run.size(); ++i) okOnOneThread[i] = compress(run[i], onOneThread[i]);
  }).join();
  for (size_t i = 0; i < run.size(); ++i) {
    Bytes fresh;
    bool okFresh = false;
    std::thread([&] { okFresh = compress(run[i], fresh); }).join();
    EXPECT_EQ(okOnOneThread[i], okFresh) << "step " << i;
    EXPECT_EQ(onOneThread[i], fresh) << "step " << i;
    // A refused step has no stream to unpack; the comparisons above already showed that both sides
    // refused it.
    if (!okFresh) continue;
    Bytes back;
    ASSERT_TRUE(Decompress(caZlib, onOneThread[i], 0, back)) << "step " << i;
    EXPECT_EQ(back, run[i].input) << "step " << i;
  }
}

// Letter case is ignored but blanks are not trimmed, and a name that matches nothing gives caNone
// rather than an error.
TEST(CompressionDispatch, AlgorithmFromName) {
  EXPECT_EQ(CompressionAlgorithmFromName("ppm"), caPPM);
  EXPECT_EQ(CompressionAlgorithmFromName("Zlib"), caZlib);
  EXPECT_EQ(CompressionAlgorithmFromName("BZIP"), caBZip);
  EXPECT_EQ(CompressionAlgorithmFromName("NONE"), caNone);
  EXPECT_EQ(CompressionAlgorithmFromName("LZMA"), caNone);
  EXPECT_EQ(CompressionAlgorithmFromName(""), caNone);
  EXPECT_EQ(CompressionAlgorithmFromName("zlib "), caNone);
}

// ---------------------------------------------------------------------------------------------

TEST(CalcCRC32, KnownValueAndZlibIdentity) {
  // Starting at 0 here equals starting zlib at 0xFFFFFFFF, so this is not the usual CRC-32 of
  // "abc", which is 0x352441C2.
  EXPECT_EQ(CalcCRC32(0, "abc", 3), 0xCA6598D0u);
  // zlib inverts the running value on the way in and on the way out; the engine does neither:
  //   CalcCRC32(s, buf, n) == ~crc32(~s, buf, n)
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) {
    const size_t n = 1 + rng() % 3000;
    const Bytes b = Random(n, static_cast<uint32_t>(i));
    const uint32_t start = i % 3 == 0 ? 0u : static_cast<uint32_t>(rng());
    const uint32_t z = static_cast<uint32_t>(crc32(~start & 0xFFFFFFFFu, b.data(), static_cast<uInt>(n)));
    ASSERT_EQ(CalcCRC32(start, b.data(), static_cast<uint32_t>(n)), ~z) << "length " << n;
    // Chaining over two pieces gives the checksum of the whole.
    const size_t cut = rng() % n;
    // cut lies between 0 and n - 1, so the first piece may be empty but the second never is.
    EXPECT_EQ(CalcCRC32(CalcCRC32(start, b.data(), static_cast<uint32_t>(cut)), b.data() + cut,
                        static_cast<uint32_t>(n - cut)),
              ~z);
  }
  // With length 0 the running value comes back unchanged.
  EXPECT_EQ(CalcCRC32(0x1234, "x", 0), 0x1234u);
  // Lengths where the wide path starts and folds, at offsets off any alignment.
  const Bytes big = Random(70000, 99);
  // The lengths sit on and beside multiples of 64 and 16, such as 79 and 80 around 64 + 16. The
  // furthest read ends at 7 + 65537 = 65544, inside the 70000 bytes.
  for (size_t n : {63, 64, 65, 79, 80, 127, 128, 129, 143, 4056, 4096, 65537}) {
    for (size_t offset : {0, 1, 7}) {
      const uint32_t start = static_cast<uint32_t>(rng());
      const uint32_t z =
          static_cast<uint32_t>(crc32(~start & 0xFFFFFFFFu, big.data() + offset, static_cast<uInt>(n)));
      EXPECT_EQ(CalcCRC32(start, big.data() + offset, static_cast<uint32_t>(n)), ~z)
          << "length " << n << " offset " << offset;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Cross-decoding with independent implementations: Debian's Python zlib module and the bzip2
// command.

class CrossDecoding : public testing::Test {
 protected:
  // The stream is flushed and closed when f goes out of scope, so a command started afterwards
  // sees the whole file.
  void WriteFile(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  // A stream buffer iterator keeps whitespace bytes, which a formatted read would skip. A missing
  // file reads as empty, so the comparison with the text fails.
  Bytes ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  // Runs a shell command, bounded in time; answers its exit status.
  int Run(const std::string& cmd) { return std::system(("timeout 60 " + cmd).c_str()); }

  // gtest builds a new fixture object for each test, so each one gets its own ScratchDir.
  ScratchDir tmp_;
};

TEST_F(CrossDecoding, PythonZlibReadsOursAndWeReadItsStreams) {
  if (std::system("test -x /usr/bin/python3") != 0) GTEST_SKIP() << "no /usr/bin/python3";
  const Bytes text = Text(200000, 9);
  const std::string in = tmp_.File("in"), packed = tmp_.File("packed"), out = tmp_.File("out");
  WriteFile(in, text);
  for (uint8_t mode : {uint8_t{0}, uint8_t{1}, uint8_t{9}}) {
    WriteFile(packed, Compress(caZlib, mode, text));
    // With -c, Python puts "-c" itself in argv[0], so argv[1] is the packed file and argv[2] the
    // output.
    ASSERT_EQ(Run("/usr/bin/python3 -c \"import sys,zlib; open(sys.argv[2],'wb').write(zlib.decompress("
                  "open(sys.argv[1],'rb').read()))\" " + packed + " " + out),
              0);
    EXPECT_EQ(ReadFile(out), text) << int{mode};
  }
  ASSERT_EQ(Run("/usr/bin/python3 -c \"import sys,zlib; open(sys.argv[2],'wb').write(zlib.compress("
                "open(sys.argv[1],'rb').read(), 6))\" " + in + " " + packed),
            0);
  Bytes back;
  // A zlib stream does not record its unpacked length, so with estimate 0 the decoder has to find
  // the size while decoding.
  ASSERT_TRUE(Decompress(caZlib, ReadFile(packed), 0, back));
  EXPECT_EQ(back, text);
}

TEST_F(CrossDecoding, Bzip2CommandReadsOursAndWeReadItsFiles) {
  if (std::system("command -v bzip2 >/dev/null") != 0) GTEST_SKIP() << "no bzip2 command";
  const Bytes text = Text(250000, 10);
  const std::string in = tmp_.File("in"), packed = tmp_.File("packed.bz2"), out = tmp_.File("out");
  WriteFile(in, text);
  // At mode 1 the 250000 bytes span several bzip2 blocks of 100000; at mode 9 they fit in a single
  // one.
  for (uint8_t mode : {uint8_t{1}, uint8_t{9}}) {
    WriteFile(packed, Compress(caBZip, mode, text));
    ASSERT_EQ(Run("bzip2 -dc " + packed + " > " + out), 0);
    EXPECT_EQ(ReadFile(out), text) << int{mode};
  }
  ASSERT_EQ(Run("bzip2 -c -9 " + in + " > " + packed), 0);
  Bytes back;
  ASSERT_TRUE(Decompress(caBZip, ReadFile(packed), 0, back));
  EXPECT_EQ(back, text);
}

// ---------------------------------------------------------------------------------------------
// Corrupt and hostile input: every case ends as a plain false result.

TEST(CorruptInput, TruncatedStreamsFail) {
  const Bytes text = Text(30000, 11);
  for (auto alg : {caZlib, caBZip}) {
    const Bytes packed = Compress(alg, 6, text);
    // Losing just the last byte damages only the closing checksum, yet the stream must still be
    // refused although its data could be decoded. Keeping 3 bytes or 1 leaves little more than a
    // header or part of one.
    for (size_t keep : {packed.size() - 1, packed.size() / 2, size_t{3}, size_t{1}}) {
      Bytes back;
      EXPECT_FALSE(Decompress(alg, Bytes(packed.begin(), packed.begin() + static_cast<std::ptrdiff_t>(keep)), 0, back))
          << int{alg} << " keep " << keep;
    }
  }
}

TEST(CorruptInput, DecompressionBombsStopAtTheBound) {
  const Bytes zeros(4 << 20, 0);
  for (auto alg : {caZlib, caBZip}) {
    const Bytes packed = Compress(alg, 9, zeros);
    // Confirms that the input really is a bomb: 4194304 bytes packed into fewer than 20000, over
    // 200 to 1.
    ASSERT_LT(packed.size(), 20000u);
    Bytes back;
    EXPECT_FALSE(Decompress(alg, packed, 0, back, 100000)) << int{alg};
    // One byte below the real size of 4194304 must fail, and the exact size below must pass, which
    // pins the bound to the byte.
    EXPECT_FALSE(Decompress(alg, packed, 1000, back, (4 << 20) - 1)) << int{alg};
    ASSERT_TRUE(Decompress(alg, packed, 10, back, 4 << 20)) << int{alg};
    EXPECT_EQ(back.size(), zeros.size());
  }
}

TEST(CorruptInput, ZlibStreamAskingForADictionaryFails) {
  const Bytes text = Text(5000, 12);
  const Bytes dict = Text(300, 13);
  z_stream s{};
  ASSERT_EQ(deflateInit(&s, 6), Z_OK);
  // The dictionary has to be set after deflateInit and before the first deflate call. It sets a
  // flag in the zlib header, and inflate then stops and asks for the dictionary.
  ASSERT_EQ(deflateSetDictionary(&s, dict.data(), static_cast<uInt>(dict.size())), Z_OK);
  // deflateBound gives enough room for the single Z_FINISH call to reach Z_STREAM_END.
  Bytes packed(deflateBound(&s, static_cast<uLong>(text.size())));
  s.next_in = const_cast<Bytef*>(text.data());
  s.avail_in = static_cast<uInt>(text.size());
  s.next_out = packed.data();
  s.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
  // total_out is read before deflateEnd releases the stream's state.
  packed.resize(s.total_out);
  deflateEnd(&s);
  Bytes back;
  EXPECT_FALSE(Decompress(caZlib, packed, 0, back));
  // Knowing the right size does not help, since the dictionary is still lacking.
  EXPECT_FALSE(Decompress(caZlib, packed, 5000, back));
}

TEST(CorruptInput, GarbageAndFlippedBytesNeverCrash) {
  // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
  std::mt19937 rng(424242);
  for (auto alg : {caZlib, caBZip}) {
    const Bytes text = Text(20000, 14);
    const Bytes packed = Compress(alg, 5, text);
    for (int round = 0; round < 150; ++round) {
      Bytes b = packed;
      const int flips = 1 + static_cast<int>(rng() % 6);
      // The XOR value runs from 1 to 255, never 0, so a flip always changes its byte. Two flips at
      // the same place can still cancel out.
      for (int k = 0; k < flips; ++k) b[rng() % b.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
      Bytes back;
      // Success is allowed, because some damage leaves the data decodable; then the length must be
      // right. Rounds alternate between no estimate and the exact 20000, and the bound is twice
      // the text.
      if (Decompress(alg, b, round % 2 == 0 ? 0 : 20000, back, 40000)) {
        EXPECT_EQ(back.size(), text.size()) << int{alg} << " round " << round;
      }
    }
    for (int round = 0; round < 30; ++round) {
      Bytes back;
      const Bytes junk = Random(1 + rng() % 4000, static_cast<uint32_t>(round));
      // Either outcome is fine for junk. The helper still checks that a refusal hands out nothing,
      // and the bound caps the output at 1 MB.
      Decompress(alg, junk, 0, back, 1 << 20);
    }
  }
}

// ---------------------------------------------------------------------------------------------

TEST(CompressionThreads, SeveralThreadsCompressAtOnce) {
  const Bytes text = Text(40000, 15);
  // The workers only count failures; the total is asserted on the main thread after the joins.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // Threads 0 and 2 use zlib, 1 and 3 bzip2, so each codec runs beside itself and beside the
      // other.
      const auto alg = t % 2 == 0 ? caZlib : caBZip;
      const Bytes junk = Random(500, static_cast<uint32_t>(t));
      for (int i = 0; i < 8; ++i) {
        TKMRCompressionBuffer packed;
        int32_t packedSize = 0;
        // i runs from 0 to 7, so the modes used are 1 to 8.
        if (!CompressBuffer(alg, static_cast<uint8_t>(1 + i % 9), text.data(), static_cast<int32_t>(text.size()),
                            packed, packedSize)) {
          ++failures;
          continue;
        }
        TKMRCompressionBuffer out;
        int32_t outSize = 0;
        // The size is tested first, so the comparison does not run past a shorter result.
        if (!DecompressBuffer(alg, packed.Bytes(), packedSize, out, outSize) || outSize != 40000 ||
            !std::equal(text.begin(), text.end(), out.Bytes()))
          ++failures;
        int32_t junkSize = 0;
        // The junk goes to zlib in the bzip2 threads as well, so errors arise while other threads
        // are succeeding.
        if (DecompressBuffer(caZlib, junk.data(), 500, out, junkSize)) ++failures;
        // Each thread reads its own text; reading it while others fail is safe.
        if (GetLastCompressionError().size() > 1000) ++failures;
      }
    });
  }
  // The workers hold references to text, threads' shared counter and other locals, so they must
  // end before this scope does.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
