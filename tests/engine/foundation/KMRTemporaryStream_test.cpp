/*
 * Checks a stream that starts in memory and moves to a temporary file once a write would take it
 * past its threshold. The fixture points TMPDIR at a scratch folder, so the tests can see which
 * files exist at a given moment. Further tests cover memory-only streams and moves that fail,
 * where content and position must stay as they were and a later write may try again.
 */
#include "engine/foundation/KMRTemporaryStream.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/rtl/Exception.h"
#include "tests/engine/foundation/support/ExpectKMR.h"
#include "tests/engine/foundation/support/ScratchDir.h"

namespace {

// The shifted index makes blocks differ that would otherwise be equal: 131 * i alone repeats every
// 256 bytes, but at 102400 the shift gives 200, so that block isn't a copy of the first.
std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 131 + seed) ^ (i >> 9));
  return v;
}

// Works through the stream's own calls, so it serves memory and file alike, and puts the position
// back for later checks.
std::vector<uint8_t> ReadAll(TKMRStream& s) {
  std::vector<uint8_t> v(static_cast<size_t>(s.Size()));
  const int64_t position = s.Position();
  s.SetPosition(0);
  s.ReadBuffer(v.data(), static_cast<int64_t>(v.size()));
  s.SetPosition(position);
  return v;
}

class TKMRTemporaryStreamTest : public testing::Test {
 protected:
  ScratchDir tmp_;
  // Must come after tmp_, whose path it needs when it is built.
  ScopedEnv env_{"TMPDIR", tmp_.Path()};
};

TEST_F(TKMRTemporaryStreamTest, MovesToAFileOnTheWriteThatPassesTheThreshold) {
  const auto bytes = Pattern(1200000, 5);
  {
    TKMRTemporaryStream s;
    EXPECT_EQ(s.MemoryThreshold(), 1048576);
    EXPECT_EQ(s.BlockSize(), 102400);
    for (int i = 0; i < 3; ++i) {
      s.WriteBuffer(bytes.data() + i * 300000, 300000);
      EXPECT_TRUE(s.InMemory());
      EXPECT_NE(s.MemoryStream(), nullptr);
      EXPECT_EQ(s.FileStream(), nullptr);
    }
    EXPECT_TRUE(tmp_.Entries().empty());
    // 900000 + 300000 = 1200000 passes 1048576, so the content moves before the stream takes these
    // bytes.
    s.WriteBuffer(bytes.data() + 900000, 300000);
    EXPECT_FALSE(s.InMemory());
    EXPECT_EQ(s.MemoryStream(), nullptr);
    ASSERT_NE(s.FileStream(), nullptr);
    EXPECT_TRUE(s.FileStream()->IsTemporary());
    // Searching backwards from index 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(s.FileName().rfind(tmp_.Path() + "/KMR", 0), 0u) << s.FileName();
    EXPECT_EQ(s.Position(), 1200000);
    EXPECT_EQ(s.Size(), 1200000);
    EXPECT_EQ(ReadAll(s), bytes);
    // Once in the file every operation goes there.
    s.SetSize(1000);
    // The position was 1200000 and is pulled back to the new end.
    EXPECT_EQ(s.Position(), 1000);
    EXPECT_EQ(s.Seek(-10, rtl::soEnd), 990);
    EXPECT_EQ(ReadAll(s), std::vector<uint8_t>(bytes.begin(), bytes.begin() + 1000));
    EXPECT_FALSE(s.InMemory());  // never back to memory
  }
  EXPECT_TRUE(tmp_.Entries().empty());  // nothing left on disk after close
}

TEST_F(TKMRTemporaryStreamTest, TheSizeDecidesNotThePositionOfTheWrite) {
  const auto bytes = Pattern(1048576, 9);
  TKMRTemporaryStream s;
  s.WriteBuffer(bytes.data(), 1048576);
  EXPECT_TRUE(s.InMemory());  // exactly the threshold stays in memory
  s.SetPosition(10);
  const uint8_t x = 0xEE;
  // The sum is 1048576 + 1, although the size itself stays the same.
  s.WriteBuffer(&x, 1);  // overwrites a byte, yet size + count passes the threshold
  EXPECT_FALSE(s.InMemory());
  EXPECT_EQ(s.Position(), 11);
  auto expected = bytes;
  expected[10] = 0xEE;
  EXPECT_EQ(ReadAll(s), expected);
}

TEST_F(TKMRTemporaryStreamTest, MemoryOnlyNeverMoves) {
  const auto bytes = Pattern(1200000, 1);
  TKMRTemporaryStream s(true);
  EXPECT_TRUE(s.MemoryOnly());
  s.WriteBuffer(bytes.data(), 600000);
  s.WriteBuffer(bytes.data() + 600000, 600000);
  EXPECT_TRUE(s.InMemory());
  EXPECT_EQ(ReadAll(s), bytes);
  EXPECT_TRUE(tmp_.Entries().empty());
}

TEST_F(TKMRTemporaryStreamTest, KeepsTheContentWhenNoFileCanBeMade) {
  // Replaces the fixture's TMPDIR for this test with a folder that doesn't exist.
  ScopedEnv nowhere("TMPDIR", tmp_.File("no-such-folder"));
  const auto bytes = Pattern(1048576, 2);
  TKMRTemporaryStream s;
  s.WriteBuffer(bytes.data(), 1048576);
  const uint8_t x = 1;
  EXPECT_THROW(s.Write(&x, 1), rtl::EOSError);
  EXPECT_TRUE(s.InMemory());
  EXPECT_EQ(s.Position(), 1048576);
  EXPECT_EQ(ReadAll(s), bytes);
}

// Caps the size of the files this process may write while the object lives: a full disk, in
// effect (a write past the cap fails instead of raising SIGXFSZ).
class FileSizeCap {
 public:
  explicit FileSizeCap(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    // Set before the limit drops, so that no write can meet the cap with the old handler in place.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit cap = old_;
    // Only the soft limit changes; the hard one stays, so the destructor can raise it again
    // without special rights.
    cap.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &cap);
  }
  // A copy would restore the process-wide settings a second time.
  FileSizeCap(const FileSizeCap&) = delete;
  FileSizeCap& operator=(const FileSizeCap&) = delete;
  ~FileSizeCap() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit old_{};
  sighandler_t oldHandler_;
};

TEST_F(TKMRTemporaryStreamTest, AMoveThatFallsShortKeepsTheContentInMemory) {
  const auto bytes = Pattern(1048576, 4);
  TKMRTemporaryStream s;
  s.WriteBuffer(bytes.data(), 1048576);
  s.SetPosition(1000);
  const uint8_t x = 0x77;
  {
    FileSizeCap cap(500000);
    // Four blocks of 102400 fit, up to 409600, and the fifth gets 500000 - 409600 = 90400 bytes
    // before the cap.
    ExpectKMR([&] { s.Write(&x, 1); }, 10149,
              "Cannot write to stream. Position = 409600, Stream size = 500000, Block size = 102400, "
              "Bytes Write = 90400 - Native error: 10149");
  }
  EXPECT_TRUE(s.InMemory());
  EXPECT_EQ(s.FileStream(), nullptr);
  // The failed write must not advance the position, or the retry below would put its byte in the
  // wrong place.
  EXPECT_EQ(s.Position(), 1000);
  EXPECT_EQ(ReadAll(s), bytes);
  EXPECT_TRUE(tmp_.Entries().empty());

  EXPECT_EQ(s.Write(&x, 1), 1);  // room again: the move succeeds
  EXPECT_FALSE(s.InMemory());
  auto expected = bytes;
  expected[1000] = 0x77;
  EXPECT_EQ(ReadAll(s), expected);
}

// The fixture's folder starts empty, so its entries are just the files these two calls made.
TEST_F(TKMRTemporaryStreamTest, MakeTempFileNameCreatesUniqueFiles) {
  const std::string a = MakeTempFileName();
  const std::string b = MakeTempFileName();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(tmp_.Path() + "/KMR", 0), 0u) << a;
  EXPECT_EQ(tmp_.Entries().size(), 2u);  // created at once, empty
}

}  // namespace
