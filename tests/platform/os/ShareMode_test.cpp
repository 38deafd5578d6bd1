/*
 * Checks Windows-style share modes between two opens of one file. A single table of open pairs
 * runs twice, with both opens in this process and then with the first one in a forked child, so
 * both routes must give the same answers. Further tests cover the release of a claim on close and
 * the creation mode that replaces a file.
 */
#include "platform/os/ShareMode.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/os/File.h"
#include "tests/platform/os/support/OsTestDir.h"

namespace {

using os::File;
using os::FileAccess;
using os::FileCreation;
using os::FileShare;

// Two opens in order and whether the second may succeed; the first must succeed in all cases.
struct ShareCase {
  const char* name;
  FileAccess firstAccess;
  FileShare firstShare;
  FileAccess secondAccess;
  FileShare secondShare;
  bool secondOpens;
};

// The second open succeeds only if each side shares what the other accesses. In "reader then
// read-only share writer" the first only reads, which the second shares, and the first shares
// everything, so it opens. Swap the roles, as in "read-only share then writer", and the first does
// not share writing, so it fails.
const ShareCase kCases[] = {
    {"exclusive then reader", FileAccess::ReadWrite, FileShare::None, FileAccess::Read, FileShare::ReadWrite, false},
    {"exclusive then writer", FileAccess::ReadWrite, FileShare::None, FileAccess::ReadWrite, FileShare::ReadWrite, false},
    {"shared then shared", FileAccess::ReadWrite, FileShare::ReadWrite, FileAccess::ReadWrite, FileShare::ReadWrite, true},
    {"shared then exclusive", FileAccess::ReadWrite, FileShare::ReadWrite, FileAccess::ReadWrite, FileShare::None, false},
    {"reader then read-only share writer", FileAccess::Read, FileShare::ReadWrite, FileAccess::ReadWrite, FileShare::Read, true},
    {"read-only share then writer", FileAccess::Read, FileShare::Read, FileAccess::ReadWrite, FileShare::ReadWrite, false},
    {"read-only share then reader", FileAccess::Read, FileShare::Read, FileAccess::Read, FileShare::ReadWrite, true},
    {"writer then read-only share", FileAccess::ReadWrite, FileShare::ReadWrite, FileAccess::Read, FileShare::Read, false},
    // The read-only probe of a single-user open shares writing only: it fails while anyone reads.
    {"reader then write-only share probe", FileAccess::Read, FileShare::ReadWrite, FileAccess::ReadWrite, FileShare::Write, false},
    {"probe shares writing with a writer", FileAccess::ReadWrite, FileShare::Write, FileAccess::ReadWrite, FileShare::Write, false},
};

class ShareModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("share.bin");
    // The exclusive claim of f has to end with this scope, or the opens in the tests would be
    // refused.
    File f;
    ASSERT_TRUE(f.Open(path_, FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways));
  }
  ostest::TempDir dir_;
  std::string path_;
};

TEST_F(ShareModeTest, InOneProcess) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared inside the loop so that no claim carries over into the next case.
    File first, second;
    ASSERT_TRUE(first.Open(path_, c.firstAccess, c.firstShare, FileCreation::OpenExisting));
    EXPECT_EQ(second.Open(path_, c.secondAccess, c.secondShare, FileCreation::OpenExisting), c.secondOpens);
    if (!c.secondOpens) {
      EXPECT_EQ(second.LastError(), EBUSY);
    }
  }
}

TEST_F(ShareModeTest, BetweenProcesses) {
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string path = path_;
    ostest::Child child([&c, path] {
      auto* f = new File;  // kept open until the process ends
      return f->Open(path, c.firstAccess, c.firstShare, FileCreation::OpenExisting) ? 'O' : 'x';
    });
    // Waiting for the answer guarantees that the child holds the file before the second open is
    // tried.
    ASSERT_EQ(child.Reply(), 'O');
    File second;
    EXPECT_EQ(second.Open(path_, c.secondAccess, c.secondShare, FileCreation::OpenExisting), c.secondOpens);
    child.Kill();
    // The second open must go before the third, since the two could exclude each other: two
    // ReadWrite opens that share only Read conflict.
    if (second.IsOpen()) {
      ASSERT_TRUE(second.Close());
    }
    // Once the other process is gone, nothing forbids the open.
    File third;
    EXPECT_TRUE(third.Open(path_, c.secondAccess, c.secondShare, FileCreation::OpenExisting));
  }
}

TEST_F(ShareModeTest, ClosingReleasesTheClaim) {
  File a, b;
  ASSERT_TRUE(a.Open(path_, FileAccess::ReadWrite, FileShare::None, FileCreation::OpenExisting));
  EXPECT_FALSE(b.Open(path_, FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  ASSERT_TRUE(a.Close());
  EXPECT_TRUE(b.Open(path_, FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
}

TEST_F(ShareModeTest, CreateAlwaysHonoursOtherOpens) {
  File a, b;
  ASSERT_TRUE(a.Open(path_, FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  // The reader shares everything, but the newcomer shares nothing, so replacing the file is
  // refused while the reader has it open.
  EXPECT_FALSE(b.Open(path_, FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways));
  EXPECT_EQ(b.LastError(), EBUSY);
}

}  // namespace
