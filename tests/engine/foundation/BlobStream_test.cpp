/*
 * Tests a stream that stores a value as separately compressed blocks, each behind a 20-byte
 * header, on top of another stream. Scenarios apply the same steps to the stream and to a plain
 * byte vector, compare the two, and then reopen the stored bytes and append to them. The damage
 * tests build a value with MakeValue, spoil its bytes or its descriptor and check through
 * OpenAndRead which native error code comes out. The stream keeps the caller's descriptor up to
 * date as it writes, so a test can read block count and size from it and pass it on to the next
 * open.
 */
#include "engine/foundation/KMRCompressedBLOBStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/KMRByteOrder.h"
#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryStream.h"
#include "engine/foundation/KMRTemporaryStream.h"
#include "tests/engine/foundation/support/ExpectKMR.h"
#include "tests/engine/foundation/support/TestBytes.h"

namespace {

using testsupport::Bytes;

// Text-like bytes: compressible, but not trivially.
Bytes Text(size_t n, uint32_t seed) {
  return testsupport::WordText(n, seed, {"alumno ", "centro ", "grupo ", "curso ", "nota ", "12 ", "examen\n"});
}

Bytes StreamBytes(TKMRMemoryStream& s) {
  return Bytes(s.Bytes(), s.Bytes() + s.GetSize());
}

// Sizes the buffer by what the stream says it holds and rewinds first, so the current position
// does not matter; afterwards the stream stands at its end. A short read is reported as a failure,
// while an engine error passes through to the caller.
Bytes ReadAll(TKMRCompressedBLOBStream& s) {
  Bytes v(static_cast<size_t>(s.UncompressedSize()));
  s.Seek(0, rtl::soBeginning);
  EXPECT_EQ(s.Read(v.data(), static_cast<int32_t>(v.size())), static_cast<int32_t>(v.size()));
  return v;
}

std::string AlgName(uint8_t alg) { return kCompressionAlgorithmNames[alg]; }

// The algorithms whose blocks the stream stores.
const uint8_t kAlgorithms[] = {caNone, caZlib, caBZip, caPPM};

// ---------------------------------------------------------------------------------------------
// Scenario table: each scenario is a list of steps applied to the stream and to a plain byte
// vector that models a compressed value (writes inside the value write nothing). Afterwards the
// content, the descriptor, every stored header and a reopened stream over the stored bytes must
// agree with the model.

struct Step {
  // kAppend ignores `at`, and kSetSize ignores `n`, which its rows leave at 0.
  enum Kind { kAppend, kWriteAt, kSetSize, kReadAt } kind;
  int64_t at;   // position (kWriteAt, kReadAt) or new size (kSetSize)
  int32_t n;    // bytes written or read
};

struct Scenario {
  const char* name;
  std::vector<Step> steps;
  // Every block but the last must be full, so with blocks of 1000 bytes a value of 2500 is {1000,
  // 1000, 500}.
  std::vector<int32_t> blocks;      // UncompSize of every block afterwards (compressed values)
  bool underlyingLengthKept = false;  // the last step leaves the stored length as it was
};

// The expected blocks assume the block size of 1000 set in the test. Cutting 2500 bytes to 10 and
// appending 995 gives 1005, so {1000, 5}. Writing 10 bytes at 5000 after 2800 fills 2200 zeros
// first, which makes five full blocks and one of 10.
const Scenario kScenarios[] = {
    {"one write of 2500 makes three blocks", {{Step::kAppend, 0, 2500}}, {1000, 1000, 500}},
    {"append 300 rewrites the partial block", {{Step::kAppend, 0, 2500}, {Step::kAppend, 0, 300}}, {1000, 1000, 800}},
    {"append fills the partial block then adds blocks",
     {{Step::kAppend, 0, 2500}, {Step::kAppend, 0, 2700}},
     {1000, 1000, 1000, 1000, 1000, 200}},
    {"many small appends", {{Step::kAppend, 0, 333}, {Step::kAppend, 0, 333}, {Step::kAppend, 0, 333},
                            {Step::kAppend, 0, 333}, {Step::kAppend, 0, 1}},
     {1000, 333}},
    {"write inside the value writes nothing", {{Step::kAppend, 0, 2500}, {Step::kWriteAt, 100, 50}}, {1000, 1000, 500}},
    {"seek past the end fills zeros then appends",
     {{Step::kAppend, 0, 2800}, {Step::kWriteAt, 5000, 10}},
     {1000, 1000, 1000, 1000, 1000, 10}},
    {"write at a block boundary past the end", {{Step::kWriteAt, 2000, 5}}, {1000, 1000, 5}},
    {"extend with zeros by the size", {{Step::kAppend, 0, 700}, {Step::kSetSize, 3100, 0}}, {1000, 1000, 1000, 100}},
    {"truncate inside a block", {{Step::kAppend, 0, 2500}, {Step::kSetSize, 1500, 0}}, {1000, 500}},
    {"truncate on a block boundary", {{Step::kAppend, 0, 2500}, {Step::kSetSize, 2000, 0}}, {1000, 1000}, true},
    {"truncate on a boundary then append", {{Step::kAppend, 0, 3500}, {Step::kSetSize, 1000, 0}, {Step::kAppend, 0, 1200}},
     {1000, 1000, 200}},
    {"truncate inside the first block then append",
     {{Step::kAppend, 0, 2500}, {Step::kSetSize, 10, 0}, {Step::kAppend, 0, 995}},
     {1000, 5}},
    {"truncate to nothing then append", {{Step::kAppend, 0, 2500}, {Step::kSetSize, 0, 0}, {Step::kAppend, 0, 10}}, {10}},
    {"reads across blocks and at the end",
     {{Step::kAppend, 0, 2500}, {Step::kReadAt, 990, 20}, {Step::kReadAt, 0, 2500}, {Step::kReadAt, 2490, 100},
      {Step::kReadAt, 2500, 10}, {Step::kReadAt, 9000, 10}},
     {1000, 1000, 500}},
};

// The parameters are the algorithm and an index into kScenarios.
class BlobStreamScenario : public testing::TestWithParam<std::tuple<uint8_t, size_t>> {};

void ApplyToModel(Bytes& model, bool compressed, const Step& st, const Bytes& data) {
  switch (st.kind) {
    case Step::kAppend:
      model.insert(model.end(), data.begin(), data.end());
      break;
    case Step::kWriteAt:
      // A compressed value ignores a write that starts before its end; an uncompressed one falls
      // through and is overwritten in place.
      if (compressed && st.at < static_cast<int64_t>(model.size())) break;
      // Growing with zeros both fills a gap between the old end and `at` and makes room for the
      // copy below, so it has to come first.
      if (static_cast<int64_t>(model.size()) < st.at + st.n) model.resize(static_cast<size_t>(st.at + st.n), 0);
      std::copy(data.begin(), data.end(), model.begin() + st.at);
      break;
    case Step::kSetSize:
      model.resize(static_cast<size_t>(st.at), 0);
      break;
    case Step::kReadAt:
      break;
  }
}

TEST_P(BlobStreamScenario, AgreesWithTheModelAndReopens) {
  const auto [alg, index] = GetParam();
  const Scenario& sc = kScenarios[index];
  SCOPED_TRACE(AlgName(alg) + ": " + sc.name);
  const bool compressed = alg != caNone;
  // A start other than 0 brings out any mix-up between a position in the value and one in the
  // underlying stream.
  constexpr int64_t kStart = 7;  // the value follows 7 bytes of something else

  TKMRMemoryStream under;
  const Bytes prefix = {1, 2, 3, 4, 5, 6, 7};
  under.WriteBuffer(prefix.data(), kStart);
  TKMRBlobStreamDescriptor d;
  d.BlockSize = 1000;
  d.StartPosition = kStart;
  d.CompressionAlgorithm = alg;
  d.CompressionMode = 5;
  // The third argument is true where a new value is written and false where stored bytes are
  // opened; the fourth is true where a stored value that is too short is to be tolerated.
  TKMRCompressedBLOBStream s(under, d, true, false);
  EXPECT_EQ(s.BlockSize(), 1000);

  Bytes model;
  int64_t lengthBefore = 0;
  uint32_t seed = 1;
  for (const Step& st : sc.steps) {
    // A new seed for each step gives each write its own text, so data left over from an earlier
    // step does not pass for the new.
    const Bytes data = Text(static_cast<size_t>(st.n), seed++);
    // Taken again before each step, so after the loop it holds the length before the last one,
    // which the underlyingLengthKept check needs.
    lengthBefore = under.GetSize();
    switch (st.kind) {
      case Step::kAppend: {
        s.Seek(0, rtl::soEnd);
        EXPECT_EQ(s.Write(data.data(), st.n), st.n);
        break;
      }
      case Step::kWriteAt: {
        EXPECT_EQ(s.Seek(st.at, rtl::soBeginning), st.at);
        // Judged against the model as it was before this step; such a write must answer 0 and
        // raise nothing.
        const bool inside = compressed && st.at < static_cast<int64_t>(model.size());
        EXPECT_EQ(s.Write(data.data(), st.n), inside ? 0 : st.n);
        break;
      }
      case Step::kSetSize:
        s.SetSize(st.at);
        break;
      case Step::kReadAt: {
        Bytes got(static_cast<size_t>(st.n));
        s.Seek(st.at, rtl::soBeginning);
        const int64_t size = static_cast<int64_t>(model.size());
        // Bytes left from the position to the end, never below 0: with 2500 bytes, 100 asked for
        // at 2490 give 10, and 10 asked for at 9000 give 0.
        const int32_t expected = static_cast<int32_t>(std::clamp<int64_t>(size - st.at, 0, st.n));
        ASSERT_EQ(s.Read(got.data(), st.n), expected);
        // The smaller of position and size keeps the iterator inside the model when the read
        // starts past the end.
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + expected, model.begin() + std::min(st.at, size)));
        break;
      }
    }
    // The model follows only now, because the checks above compare with the state before the step.
    ApplyToModel(model, compressed, st, data);
    ASSERT_EQ(s.UncompressedSize(), static_cast<int64_t>(model.size()));
  }

  EXPECT_EQ(s.GetSize(), static_cast<int64_t>(model.size()));
  EXPECT_EQ(ReadAll(s), model);
  EXPECT_EQ(d.UncompressedSize, static_cast<int64_t>(model.size()));
  // The compressed size is the whole length of the underlying stream, the 7 bytes before the value
  // included.
  EXPECT_EQ(s.GetCompressedSize(), under.GetSize());
  EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), under.Bytes()));

  if (compressed) {
    const auto& dir = s.Directory();
    // Fatal, since the loop below uses the expected block number as an index into the directory.
    ASSERT_EQ(d.BlockCount, static_cast<int64_t>(sc.blocks.size()));
    ASSERT_EQ(dir.Count, d.BlockCount);
    int64_t expectedPosition = kStart;
    for (size_t i = 0; i < sc.blocks.size(); ++i) {
      const auto& h = dir.Headers[i];
      EXPECT_EQ(h.UncompSize, sc.blocks[i]) << "block " << i;
      // BlockLength counts the 20 header bytes as well as the compressed data, so adding it to a
      // block's position gives that of the next.
      EXPECT_EQ(h.BlockLength, h.CompSize + 20) << "block " << i;
      EXPECT_EQ(dir.Positions[i], expectedPosition) << "block " << i;
      // FindBlock takes a position in the underlying stream, not one in the uncompressed value; a
      // place 3 bytes into a block must still find that block.
      EXPECT_EQ(dir.FindBlock(expectedPosition + 3), static_cast<int32_t>(i));
      // The stored header says the same as the directory.
      const auto stored = TKMRCompressedStreamBlockHeader::Load(under.Bytes() + expectedPosition);
      EXPECT_EQ(stored.CompSize, h.CompSize);
      EXPECT_EQ(stored.UncompSize, h.UncompSize);
      EXPECT_EQ(stored.Crc32, h.Crc32);
      EXPECT_EQ(stored.BlockLength, h.BlockLength);
      expectedPosition += h.BlockLength;
    }
    if (sc.underlyingLengthKept) {
      EXPECT_EQ(under.GetSize(), lengthBefore);
    }
  }

  // Reopen from the stored bytes alone, as the storage engine does: a copy of the stored value in
  // a temporary stream and the descriptor's block count (the size is not read for compressed
  // values).
  TKMRTemporaryStream copy(true);
  // The whole underlying stream is copied, prefix included, so the StartPosition in the descriptor
  // still fits.
  const Bytes stored = StreamBytes(under);
  copy.WriteBuffer(stored.data(), static_cast<int64_t>(stored.size()));
  TKMRBlobStreamDescriptor d2 = d;
  // A wrong size on purpose: the right one must come from the block headers. An uncompressed value
  // has no headers, so its size is left as it was.
  if (compressed) d2.UncompressedSize = 12345;
  TKMRCompressedBLOBStream reopened(copy, d2, false, false);
  EXPECT_EQ(reopened.UncompressedSize(), static_cast<int64_t>(model.size()));
  EXPECT_EQ(ReadAll(reopened), model);
  // And it goes on growing where it stopped.
  const Bytes more = Text(1500, 99);
  reopened.Seek(0, rtl::soEnd);
  // The append has to continue the last, possibly partial block of a value this stream did not
  // write itself.
  ASSERT_EQ(reopened.Write(more.data(), 1500), 1500);
  Bytes grown = model;
  grown.insert(grown.end(), more.begin(), more.end());
  EXPECT_EQ(ReadAll(reopened), grown);
}

INSTANTIATE_TEST_SUITE_P(AllAlgorithms, BlobStreamScenario,
                         testing::Combine(testing::ValuesIn(kAlgorithms),
                                          testing::Range<size_t>(0, std::size(kScenarios))),
                         [](const testing::TestParamInfo<BlobStreamScenario::ParamType>& info) {
                           // The number is the scenario's place in kScenarios, so a row added in
                           // the middle renames the tests after it.
                           return AlgName(std::get<0>(info.param)) + "_" + std::to_string(std::get<1>(info.param));
                         });

// ---------------------------------------------------------------------------------------------
// Stored values built once and then damaged.

struct StoredValue {
  Bytes bytes;
  // As the stream left it after writing, so its block count and size fit the bytes.
  TKMRBlobStreamDescriptor d;
  Bytes content;
};

// Writes `size` bytes of text as a new value that starts at the beginning of its stream, so
// offsets in `bytes` are also stream positions. With 1000 and 2500 it has blocks of 1000, 1000 and
// 500 bytes, which the damage tests count on.
StoredValue MakeValue(uint8_t alg, int32_t blockSize, size_t size) {
  StoredValue v;
  v.content = Text(size, 42);
  TKMRMemoryStream under;
  v.d.BlockSize = blockSize;
  v.d.CompressionAlgorithm = alg;
  v.d.CompressionMode = 6;
  TKMRCompressedBLOBStream s(under, v.d, true, false);
  s.WriteBuffer(v.content.data(), static_cast<int64_t>(size));
  v.bytes = StreamBytes(under);
  return v;
}

// Opens the stored bytes and reads everything; answers the native error code raised (0: none).
int32_t OpenAndRead(const Bytes& bytes, TKMRBlobStreamDescriptor d, Bytes* content = nullptr, bool tolerant = false) {
  // The descriptor was passed by value, so an open that changes it leaves the caller's untouched.
  // Opening and reading share one try block, so the code may come from either; `content` is
  // written only when both succeed. Exceptions of other types are not caught here.
  TKMRMemoryStream under;
  if (!bytes.empty()) under.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  try {
    TKMRCompressedBLOBStream s(under, d, false, tolerant);
    const Bytes got = ReadAll(s);
    if (content != nullptr) *content = got;
    return 0;
  } catch (const EKMRException& e) {
    return e.NativeError();
  }
}

// Offset of the header of block i in a stored value.
size_t HeaderAt(const Bytes& bytes, int i) {
  size_t p = 0;
  // A header starts with its block's CompSize, and the next header follows 20 bytes plus that size
  // later. The sizes of the earlier blocks must still be undamaged when this is called.
  for (int k = 0; k < i; ++k) p += LoadLE32(bytes.data() + p) + 20;
  return p;
}

class BlobStreamDamage : public testing::TestWithParam<uint8_t> {};

TEST_P(BlobStreamDamage, BadChecksumOnTheSecondBlockFailsAfterTheFirst) {
  StoredValue v = MakeValue(GetParam(), 1000, 2500);
  Bytes& b = v.bytes;
  // Offset 8 is the stored checksum. The sizes stay right, so the open and the read of the first
  // block still succeed and the error comes only when the second block is needed.
  b[HeaderAt(b, 1) + 8] ^= 0x01;
  TKMRMemoryStream under;
  under.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
  TKMRCompressedBLOBStream s(under, v.d, false, false);
  Bytes first(1000);
  ASSERT_EQ(s.Read(first.data(), 1000), 1000);
  EXPECT_EQ(first, Bytes(v.content.begin(), v.content.begin() + 1000));
  Bytes next(10);
  try {
    s.Read(next.data(), 10);
    ADD_FAILURE() << "no exception";
  } catch (const EKMRException& e) {
    EXPECT_EQ(e.NativeError(), 10089);
    EXPECT_NE(e.Message().find("Decompress buffer failed. CheckSum = "), std::string::npos) << e.Message();
  }
}

// Damaged headers: each case edits one field of a block's stored header.
struct HeaderDamage {
  const char* name;
  int block;
  int offset;     // 0 CompSize, 4 UncompSize, 8 Crc32, 12 BlockLength (low word)
  int64_t value;  // written as a 32-bit word; for offset 12 also the high word when "wide"
  bool wide;
  // The native error expected from opening or reading.
  int32_t code;
};

// The value has blocks of 1000, 1000 and 500 bytes. A first block of 999 is refused because only
// the last may be short. For the last block 100 and 900 are both possible sizes, but they disagree
// with the 500 bytes it really holds, each with its own code.
const HeaderDamage kHeaderDamage[] = {
    {"negative CompSize", 0, 0, -5, false, 10083},
    {"zero CompSize", 1, 0, 0, false, 10083},
    {"huge CompSize", 0, 0, 0x7FFFFFFF, false, 10083},
    {"BlockLength not CompSize + 20", 1, 12, 7, false, 10083},
    {"negative BlockLength", 0, 12, -1, true, 10083},
    {"UncompSize above the block size", 2, 4, 1001, false, 10088},
    {"UncompSize negative", 2, 4, -1000, false, 10088},
    {"UncompSize zero", 2, 4, 0, false, 10088},
    {"inner block shorter than the block size", 0, 4, 999, false, 10088},
    {"last block claims less than it holds", 2, 4, 100, false, 10087},
    {"last block claims more than it holds", 2, 4, 900, false, 10088},
};

TEST_P(BlobStreamDamage, DamagedHeadersRaiseTheirCodes) {
  const StoredValue v = MakeValue(GetParam(), 1000, 2500);
  for (const HeaderDamage& c : kHeaderDamage) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so that damage does not add up.
    Bytes b = v.bytes;
    const size_t at = HeaderAt(b, c.block) + static_cast<size_t>(c.offset);
    StoreLE32(b.data() + at, static_cast<uint32_t>(c.value));
    // BlockLength is 64 bits wide with its low word first. With the low word alone, -1 would be
    // stored as 4294967295; the high word makes it negative.
    if (c.wide) StoreLE32(b.data() + at + 4, static_cast<uint32_t>(static_cast<uint64_t>(c.value) >> 32));
    EXPECT_EQ(OpenAndRead(b, v.d), c.code);
  }
}

TEST_P(BlobStreamDamage, HugeCompSizeWithAMatchingLengthIsTooBigForTheStream) {
  const StoredValue v = MakeValue(GetParam(), 1000, 2500);
  Bytes b = v.bytes;
  StoreLE32(b.data(), 0x7FFFFF00u);
  // The length agrees with the forged CompSize and still fits the low word, so the header is
  // consistent in itself and the open fails on the stream's size, with 10082 instead of 10083.
  StoreLE32(b.data() + 12, 0x7FFFFF00u + 20);
  ExpectKMR([&] { TKMRMemoryStream under; under.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
                  TKMRBlobStreamDescriptor d = v.d;
                  TKMRCompressedBLOBStream s(under, d, false, false); },
            10082,
            rtl::Format("Stream size = %d too small. Should be at least = %d - Native error: 10082",
                        {static_cast<int64_t>(b.size()), int64_t{0x7FFFFF00} + 20}));
}

TEST_P(BlobStreamDamage, ShortStoredValues) {
  const StoredValue v = MakeValue(GetParam(), 1000, 2500);
  // More blocks announced than stored.
  TKMRBlobStreamDescriptor d = v.d;
  // Only three blocks are stored.
  d.BlockCount = 5;
  EXPECT_EQ(OpenAndRead(v.bytes, d), 10082);
  // Tolerant: cut to the blocks present.
  Bytes got;
  EXPECT_EQ(OpenAndRead(v.bytes, d, &got, true), 0);
  EXPECT_EQ(got, v.content);
  // Stored bytes cut inside the last block, and inside the last header.
  const size_t third = HeaderAt(v.bytes, 2);
  // The cuts leave the last block one byte short, end 10 bytes into the third header, and end 5
  // bytes into the first.
  for (size_t cut : {v.bytes.size() - 1, third + 10, size_t{5}}) {
    SCOPED_TRACE(cut);
    const Bytes b(v.bytes.begin(), v.bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_EQ(OpenAndRead(b, v.d), 10082);
    EXPECT_EQ(OpenAndRead(b, v.d, &got, true), 0);
    // A tolerant open drops a block that is not complete: both cuts beyond the start of the third
    // block leave 2000 bytes, and the cut at 5 leaves none.
    EXPECT_EQ(got, Bytes(v.content.begin(), v.content.begin() + (cut > third ? 2000 : 0)));
  }
  // Nothing stored at all but one block announced.
  EXPECT_EQ(OpenAndRead({}, v.d), 10082);
}

TEST_P(BlobStreamDamage, FlippedBytesNeverEscapeAsAnythingButEngineErrors) {
  const StoredValue v = MakeValue(GetParam(), 1000, 2500);
  // A fixed seed makes a failing round repeatable; adding the algorithm gives each its own series.
  std::mt19937 rng(20240611u + GetParam());
  for (int round = 0; round < 200; ++round) {
    Bytes b = v.bytes;
    const int flips = 1 + static_cast<int>(rng() % 4);
    // The mask runs from 1 to 255 and never 0, so every flip changes its byte, though a second
    // flip of the same byte may restore it.
    for (int k = 0; k < flips; ++k) b[rng() % b.size()] ^= static_cast<uint8_t>(1 + rng() % 255);
    // About one round in five also shortens the value, possibly to nothing.
    if (rng() % 5 == 0) b.resize(rng() % b.size());
    Bytes got;
    int32_t code = 0;
    try {
      // Engine errors come back as a code, so whatever reaches the catch below is of another type
      // and fails the test.
      code = OpenAndRead(b, v.d, &got);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "round " << round << ": " << e.what();
      continue;
    }
    if (code == 0) {
      // Damage may go unreported only if the content still comes out unchanged.
      EXPECT_EQ(got, v.content) << "round " << round;
    } else {
      EXPECT_TRUE(code == 10082 || code == 10083 || code == 10086 || code == 10087 || code == 10088 || code == 10089)
          << "round " << round << " code " << code;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Compressed, BlobStreamDamage, testing::Values(uint8_t{caZlib}, uint8_t{caBZip}, uint8_t{caPPM}),
                         [](const testing::TestParamInfo<uint8_t>& info) { return AlgName(info.param); });

// ---------------------------------------------------------------------------------------------

TEST(BlobStream, BlockSizeZeroOrBelowGetsTheModesDefaultOnEveryOpen) {
  // The default depends on the mode alone: 100 KiB for mode 0, 512 KiB for 1 and 3, 1 MiB for 4
  // and 6, and 1.5 MiB for 7 and 9. It is written back into the descriptor as well as used by the
  // stream.
  const struct {
    uint8_t mode;
    int32_t size;
  } kDefaults[] = {{0, 102400}, {1, 524288}, {3, 524288}, {4, 1048576}, {6, 1048576}, {7, 1572864}, {9, 1572864}};
  for (const auto& c : kDefaults) {
    TKMRMemoryStream under;
    TKMRBlobStreamDescriptor d;
    d.CompressionAlgorithm = caZlib;
    d.CompressionMode = c.mode;
    TKMRCompressedBLOBStream s(under, d, true, false);
    EXPECT_EQ(d.BlockSize, c.size) << int{c.mode};
    EXPECT_EQ(s.BlockSize(), c.size) << int{c.mode};
  }
  // A stored value written with the default of mode 0, opened with 0 and with a negative size.
  StoredValue v = MakeValue(caZlib, 102400, 250000);
  // MakeValue wrote with mode 6, whose default is 1048576. Mode 0 brings the default to the 102400
  // the blocks were really written with; otherwise the first block would be too short for its
  // place.
  v.d.CompressionMode = 0;
  for (int32_t stored : {0, -1, -102400}) {
    TKMRBlobStreamDescriptor d = v.d;
    d.BlockSize = stored;
    Bytes got;
    EXPECT_EQ(OpenAndRead(v.bytes, d, &got), 0) << stored;
    EXPECT_EQ(got, v.content) << stored;
  }
}

TEST(BlobStream, StoredValueWithAnotherBlockSizeIsRejected) {
  const StoredValue v = MakeValue(caZlib, 1000, 2500);
  TKMRBlobStreamDescriptor d = v.d;
  // The stored blocks of 1000 bytes are larger than this block size allows.
  d.BlockSize = 500;
  EXPECT_EQ(OpenAndRead(v.bytes, d), 10088);
  d.BlockSize = 2000;  // the inner blocks would be short
  EXPECT_EQ(OpenAndRead(v.bytes, d), 10088);
}

TEST(BlobStream, PlainValuesPassThrough) {
  TKMRMemoryStream under;
  const Bytes data = Text(3000, 3);
  under.WriteBuffer(data.data(), 3000);
  TKMRBlobStreamDescriptor d;
  d.CompressionAlgorithm = caNone;
  // Start 1000 and size 2000 end exactly at the 3000 bytes there are; the size of 2001 tried below
  // needs 3001.
  d.StartPosition = 1000;
  d.UncompressedSize = 2000;
  {
    TKMRCompressedBLOBStream s(under, d, false, false);
    Bytes got(2000);
    s.ReadBuffer(got.data(), 2000);
    EXPECT_EQ(got, Bytes(data.begin() + 1000, data.end()));
    EXPECT_EQ(s.Seek(-10, rtl::soEnd), 1990);
    EXPECT_EQ(s.Position(), 1990);
  }
  d.UncompressedSize = 2001;
  ExpectKMR([&] { TKMRCompressedBLOBStream s(under, d, false, false); }, 10081,
            "Stream size = 3000 too small. Should be at least = 3001 - Native error: 10081");
  TKMRCompressedBLOBStream tolerant(under, d, false, true);
  // The tolerant stream cuts its size to the bytes present, 3000 - 1000, but the descriptor keeps
  // its 2001. That is why the next message asks for 4000 + 2001 = 6001.
  EXPECT_EQ(tolerant.UncompressedSize(), 2000);
  d.StartPosition = 4000;  // a memory stream may stand past its end, but holds nothing there
  ExpectKMR([&] { TKMRCompressedBLOBStream s(under, d, false, false); }, 10081,
            "Stream size = 3000 too small. Should be at least = 6001 - Native error: 10081");
  // The "Position = 4000" in the expected message is left over from the open just above, so the
  // order of these two checks matters.
  d.StartPosition = -1;
  ExpectKMR([&] { TKMRCompressedBLOBStream s(under, d, false, false); }, 10103,
            "Cannot set stream position to -1. Position = 4000, Size = 3000 - Native error: 10103");
}

TEST(BlobStream, BlocksThatDoNotCompressRaise10085) {
  TKMRMemoryStream under;
  TKMRBlobStreamDescriptor d;
  d.BlockSize = 1000;
  d.CompressionAlgorithm = caBZip;
  d.CompressionMode = 0;  // bzip2 fails at mode 0
  TKMRCompressedBLOBStream s(under, d, true, false);
  const Bytes data = Text(10, 1);
  // The error comes out of the write itself, so even 10 bytes, far less than a block, are
  // compressed at once.
  ExpectKMR([&] { s.Write(data.data(), 10); }, 10085,
            "Compress buffer failed. CompAlg = 2, CompMode = 0, InSize = 10, OutSize = 0 - Native error: 10085");
  // After the failure the stream, the descriptor and the directory must agree that no block was
  // added.
  EXPECT_EQ(s.UncompressedSize(), 0);
  EXPECT_EQ(d.BlockCount, 0);
  EXPECT_EQ(s.Directory().Count, 0);
}

TEST(BlobStream, NegativeSeekGoesToZero) {
  TKMRMemoryStream under;
  TKMRBlobStreamDescriptor d;
  d.BlockSize = 100;
  d.CompressionAlgorithm = caZlib;
  TKMRCompressedBLOBStream s(under, d, true, false);
  const Bytes data = Text(250, 1);
  s.WriteBuffer(data.data(), 250);
  // 250 - 300 would be -50, and the position becomes 0 without an error; the same happens below
  // with 10 - 20.
  EXPECT_EQ(s.Seek(-300, rtl::soEnd), 0);
  EXPECT_EQ(s.Seek(10, rtl::soCurrent), 10);
  EXPECT_EQ(s.Seek(-20, rtl::soCurrent), 0);
}

TEST(BlockDirectory, GrowsAndShrinksByDoublingSteps) {
  TKMRCompressedStreamBlockHeadersArray a;
  std::vector<int64_t> capacities;
  for (int64_t n = 1; n <= 301; ++n) {
    // Entry n - 1 gets position n * 10, so the first block starts at 10 and not at 0.
    a.Append({}, n * 10);
    if (capacities.empty() || capacities.back() != a.Capacity) capacities.push_back(a.Capacity);
  }
  // The step starts at 20 and doubles with each growth: 20, then 40, 80, 160 and 320 more. The
  // 301st entry is the first that does not fit into 300.
  EXPECT_EQ(capacities, (std::vector<int64_t>{20, 60, 140, 300, 620}));
  EXPECT_EQ(a.Count, 301);
  // A position before the first block answers 0, and one between two starts gives the earlier
  // block: 25 lies between 20 and 30, so entry 1.
  EXPECT_EQ(a.FindBlock(5), 0);
  EXPECT_EQ(a.FindBlock(10), 0);
  EXPECT_EQ(a.FindBlock(25), 1);
  EXPECT_EQ(a.FindBlock(1000000), 300);
  a.SetSize(100);
  EXPECT_EQ(a.Capacity, 100);
  // After the cut to 100 the shrink step is back at 20, so 95 entries are too few dropped to give
  // up memory.
  EXPECT_EQ(a.ShrinkStep, 20);
  a.SetSize(95);  // within the shrink step: the arrays stay
  EXPECT_EQ(a.Capacity, 100);
  a.SetSize(0);
  EXPECT_EQ(a.Capacity, 0);
  // An empty directory answers 0 too, so a caller has to look at Count before using the index.
  EXPECT_EQ(a.FindBlock(10), 0);
  // Steps stop at 10000 entries.
  TKMRCompressedStreamBlockHeadersArray big;
  big.SetSize(1);
  // Asking for one more than the capacity forces a growth each time. Nine doublings of 20 would
  // give 10240, so twelve growths are enough to reach the limit.
  for (int i = 0; i < 12; ++i) big.SetSize(big.Capacity + 1);
  EXPECT_EQ(big.GrowStep, 10000);
}

}  // namespace
