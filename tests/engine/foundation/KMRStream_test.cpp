/*
 * Checks how TKMRStream copies between streams: the block sizes used, the progress reported, the
 * bytes that arrive and the positions afterwards. Fill and Pattern prepare the streams,
 * TKMRFaultyStream records reads and writes or cuts them short, and ProgressLog collects the
 * percentages. The failure test then stops copies at different stages and compares error code and
 * message.
 */
#include "engine/foundation/KMRStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryStream.h"
#include "tests/engine/foundation/support/ExpectKMR.h"
#include "tests/engine/foundation/support/KMRFaultyStream.h"

namespace {

// The cast keeps the low eight bits: with seed 1, index 9 gives 9 * 31 + 1 = 280, stored as 24.
// Since 31 is odd, 256 bytes pass before the pattern repeats.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 31 + seed);
  return v;
}

// Reads the memory directly instead of through the stream, so the position the tests check later
// isn't moved.
std::vector<uint8_t> Content(TKMRMemoryStream& s) {
  return std::vector<uint8_t>(s.Bytes(), s.Bytes() + s.Size());
}

// Emptying the stream first keeps a longer old content from leaving a tail. Afterwards the stream
// stands at its end, which several tests below rely on.
void Fill(TKMRMemoryStream& s, const std::vector<uint8_t>& bytes) {
  s.SetSize(0);
  s.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}


struct ProgressLog {
  std::vector<double> percents;
  // The handler holds the addresses of this log and of the stream, so neither may be moved or
  // destroyed while the stream can still report.
  void Attach(TKMRStream& s) {
    s.SetOnProgress([this, &s](TKMRStream* sender, double percent) {
      EXPECT_EQ(sender, &s);
      percents.push_back(percent);
    });
  }
};

TEST(TKMRStream, StartsWithDefaults) {
  TKMRMemoryStream s;
  EXPECT_EQ(s.BlockSize(), 102400);
  EXPECT_EQ(s.Modified(), 0);
  s.DoProgress(50);  // no handler: nothing happens
  s.Lock();
  s.Lock();  // the lock is re-entrant
  s.Unlock();
  s.Unlock();
}

TEST(TKMRStream, CopyToStreamMovesBlocksAndReportsProgress) {
  struct Case {
    const char* name;
    size_t size;
    int32_t blockSize;
    std::vector<int32_t> chunks;
    std::vector<double> progress;
  };
  // Progress starts with 0, adds a value after each block and closes with an extra 100. For 250000
  // bytes the first block gives 102400 / 250000 = 40.96 %, the second 81.92 %, the last 100 %, and
  // then comes the closing 100. An empty source reports just the two ends.
  const Case cases[] = {
      {"empty", 0, 102400, {}, {0, 100}},
      {"one partial block", 1000, 102400, {1000}, {0, 100, 100}},
      {"exact block", 102400, 102400, {102400}, {0, 100, 100}},
      {"several blocks", 250000, 102400, {102400, 102400, 45200}, {0, 40.96, 81.92, 100, 100}},
      {"small blocks", 10, 4, {4, 4, 2}, {0, 40, 80, 100, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKMRFaultyStream source;
    const auto bytes = Pattern(c.size);
    Fill(source, bytes);
    source.SetBlockSize(c.blockSize);
    // The whole source must be copied even though it doesn't stand at its start; the empty one has
    // no byte 7 and stays at 0.
    source.SetPosition(7 < c.size ? 7 : 0);
    const int64_t sourcePosition = source.Position();
    source.reads.clear();
    ProgressLog log;
    log.Attach(source);

    TKMRFaultyStream dest;
    Fill(dest, {9, 9, 9});
    // The copy goes in at the destination's position, so the first 9 must survive.
    dest.SetPosition(1);
    source.CopyToStream(dest);

    EXPECT_EQ(source.reads, c.chunks);
    EXPECT_EQ(dest.writes.size(), c.chunks.size() + 1);  // the fill, then one write per chunk
    // Stops the test on a different count, as the loop below indexes both lists.
    ASSERT_EQ(log.percents.size(), c.progress.size());
    for (size_t i = 0; i < c.progress.size(); ++i) EXPECT_DOUBLE_EQ(log.percents[i], c.progress[i]);
    std::vector<uint8_t> expected = {9};
    expected.insert(expected.end(), bytes.begin(), bytes.end());
    // Only the empty case gets here: nothing is copied, and the destination keeps its three bytes
    // because CopyToStream doesn't cut it.
    if (expected.size() < 3) expected.resize(3, 9);
    EXPECT_EQ(Content(dest), expected);
    EXPECT_EQ(source.Position(), sourcePosition);
    EXPECT_EQ(dest.Position(), 1);
  }
}

TEST(TKMRStream, CopyFromStreamReplacesTheContent) {
  struct Case {
    const char* name;
    int64_t count;
    int64_t from;
    int32_t blockSize;
    std::vector<int32_t> chunks;
    std::vector<double> progress;
  };
  // Percentages follow the place reached in the source against its full size, not the count asked
  // for. In the middle part the first two bytes end at 12 of 300000, which is 12 / 3000.0 percent,
  // and the closing 100 follows 15 / 3000.0. A count of 0 copies nothing and leaves the
  // destination empty.
  const Case cases[] = {
      {"all", 300000, 0, 102400, {102400, 102400, 95200}, {0, 102400 / 3000.0, 204800 / 3000.0, 100, 100}},
      {"a middle part", 5, 10, 2, {2, 2, 1}, {0, 12 / 3000.0, 14 / 3000.0, 15 / 3000.0, 100}},
      {"nothing", 0, 10, 102400, {}, {0, 100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKMRFaultyStream source;
    const auto bytes = Pattern(300000, 3);
    Fill(source, bytes);
    source.SetPosition(11);
    source.reads.clear();
    TKMRMemoryStream dest;
    Fill(dest, Pattern(400000, 5));  // longer than anything copied: must be cut
    dest.SetPosition(2);
    // The block size of the stream being called governs the copy, as the recorded source reads
    // show.
    dest.SetBlockSize(c.blockSize);
    ProgressLog log;
    log.Attach(dest);

    dest.CopyFromStream(source, c.count, c.from);

    EXPECT_EQ(source.reads, c.chunks);
    EXPECT_EQ(Content(dest), std::vector<uint8_t>(bytes.begin() + c.from, bytes.begin() + c.from + c.count));
    ASSERT_EQ(log.percents.size(), c.progress.size());
    for (size_t i = 0; i < c.progress.size(); ++i) EXPECT_DOUBLE_EQ(log.percents[i], c.progress[i]);
    EXPECT_EQ(source.Position(), 11);
    EXPECT_EQ(dest.Position(), 2);  // put back, even past the end of what was copied
  }
}

TEST(TKMRStream, CopyAllFromStreamTakesTheWholeSource) {
  TKMRMemoryStream source;
  const auto bytes = Pattern(123457);
  // Leaves the source at its end, so the copy has to start from byte 0 by itself.
  Fill(source, bytes);
  TKMRMemoryStream dest;
  Fill(dest, {1, 2, 3});
  dest.CopyAllFromStream(source);
  EXPECT_EQ(Content(dest), bytes);
}

TEST(TKMRStream, CopyFailures) {
  const auto bytes = Pattern(1000);
  struct Case {
    const char* name;
    std::function<void(TKMRFaultyStream& self, TKMRFaultyStream& other)> run;
    int32_t code;
    std::string message;
  };
  // Reads and writes have separate codes in each direction: 10146 and 10147 for CopyToStream,
  // 10148 and 10149 for CopyFromStream. The block size in a message is the amount asked for in
  // that step, so 2000 bytes wanted under the default block size show as 2000, not 102400.
  const Case cases[] = {
      {"to: block size 0",
       [](auto& self, auto& other) {
         // The setter accepts the value; the copy refuses it, with a code that depends on the
         // direction.
         self.SetBlockSize(0);
         self.CopyToStream(other);
       },
       10418, "Stream block size = 0 is not allowed - Native error: 10418"},
      {"to: negative block size",
       [](auto& self, auto& other) {
         // A negative size is refused like zero, and the text still says 0.
         self.SetBlockSize(-1);
         self.CopyToStream(other);
       },
       10418, "Stream block size = 0 is not allowed - Native error: 10418"},
      {"from: block size 0",
       [](auto& self, auto& other) {
         self.SetBlockSize(0);
         self.CopyAllFromStream(other);
       },
       10419, "Stream block size = 0 is not allowed - Native error: 10419"},
      {"to: short read",
       [](auto& self, auto& other) {
         self.SetBlockSize(400);
         // The first block uses 400 of the 500, so the second, starting at 400, gets 100.
         self.readBudget = 500;
         self.CopyToStream(other);
       },
       10146,
       "Cannot read from stream. Position = 400, Stream size = 1000, Block size = 400, Bytes Read = 100 - Native "
       "error: 10146"},
      {"to: short write",
       [](auto& self, auto& other) {
         self.SetBlockSize(400);
         // The destination stands at 1000 after Fill. One block of 400 brings it to 1400, and the
         // remaining 50 end at 1450.
         other.writeBudget = 450;
         self.CopyToStream(other);
       },
       10147,
       "Cannot write to stream. Position = 1400, Stream size = 1450, Block size = 400, Bytes Write = 50 - Native "
       "error: 10147"},
      {"from: short read",
       [](auto& self, auto& other) {
         self.SetBlockSize(300);
         // Two blocks of 300 pass, and the third gets the last 100 at position 600.
         other.readBudget = 700;
         self.CopyFromStream(other, 1000, 0);
       },
       10148,
       "Cannot read from stream. Position = 600, Stream size = 1000, Block size = 300, Bytes Read = 100 - Native "
       "error: 10148"},
      {"from: source shorter than asked",
       [](auto& self, auto& other) { self.CopyFromStream(other, 2000, 500); }, 10148,
       "Cannot read from stream. Position = 500, Stream size = 1000, Block size = 2000, Bytes Read = 500 - Native "
       "error: 10148"},
      {"from: negative start", [](auto& self, auto& other) { self.CopyFromStream(other, 10, -5); }, 10148,
       "Cannot read from stream. Position = -5, Stream size = 1000, Block size = 10, Bytes Read = 0 - Native "
       "error: 10148"},
      {"from: start the source cannot reach",
       [](auto& self, auto& other) {
         // Fill left this stream at 1000, beyond the limit set next. The failed move to 600 is
         // reported as a read of 0 bytes at the wanted position.
         other.SetPosition(0);
         other.maxPosition = 500;
         self.CopyFromStream(other, 200000, 600);
       },
       10148,
       "Cannot read from stream. Position = 600, Stream size = 1000, Block size = 102400, Bytes Read = 0 - Native "
       "error: 10148"},
      {"from: short write",
       [](auto& self, auto& other) {
         self.SetBlockSize(300);
         // The size of 350 in the message shows that the old 1000 bytes were dropped before the
         // first write.
         self.writeBudget = 350;
         self.CopyFromStream(other, 1000, 0);
       },
       10149,
       "Cannot write to stream. Position = 300, Stream size = 350, Block size = 300, Bytes Write = 50 - Native "
       "error: 10149"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TKMRFaultyStream self;
    TKMRFaultyStream other;
    // Both fills run before the case sets its budgets, so these writes don't count against them.
    Fill(self, bytes);
    Fill(other, bytes);
    ExpectKMR([&] { c.run(self, other); }, c.code, c.message);
  }
}

}  // namespace
