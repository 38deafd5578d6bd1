/*
 * Checks exclusive byte-range locks on a file, taken through separate opens in one process and in
 * two. A lock belongs to the open that took it: other opens are refused with EAGAIN, and so is the
 * same open when it asks again. Locks go away by an exact unlock, by closing their owner or with
 * the owner's process.
 */
#include "platform/os/ByteLock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/File.h"
#include "tests/platform/os/support/OsTestDir.h"

namespace {

using os::File;
using os::FileAccess;
using os::FileCreation;
using os::FileShare;

// Each test gets a fresh file of 1000 zero bytes. It is opened with full sharing throughout, so
// that a refusal comes from the byte locks and not from the open.
class ByteLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.File("locks.bin");
    File f;
    ASSERT_TRUE(f.Open(path_, FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::CreateAlways));
    char data[1000] = {};
    ASSERT_TRUE(f.WriteAt(data, sizeof data, 0));
  }
  void OpenShared(File& f, FileAccess access = FileAccess::ReadWrite) {
    ASSERT_TRUE(f.Open(path_, access, FileShare::ReadWrite, FileCreation::OpenExisting)) << f.LastError();
  }
  ostest::TempDir dir_;
  std::string path_;
};

TEST_F(ByteLockTest, SameOpenIsNotReentrantAndSeesItsOwnLocks) {
  File a;
  OpenShared(a);
  EXPECT_EQ(a.LockRange(360, 1), 0);
  EXPECT_EQ(a.LockRange(360, 1), EAGAIN);
  // Covers bytes 355 to 364, and 360 is among them.
  EXPECT_EQ(a.LockRange(355, 10), EAGAIN);  // overlaps the held byte
  EXPECT_EQ(a.LockRange(361, 1), 0);        // the neighbour is free
  EXPECT_EQ(a.UnlockRange(360, 1), 0);
  EXPECT_EQ(a.LockRange(360, 1), 0);
}

TEST_F(ByteLockTest, UnlockMustMatchALockedRange) {
  File a;
  OpenShared(a);
  ASSERT_EQ(a.LockRange(100, 10), 0);
  // A part of the range, a shifted range and one never locked are all refused, and the lock stays
  // whole: the exact unlock below still succeeds.
  EXPECT_EQ(a.UnlockRange(100, 5), EINVAL);
  EXPECT_EQ(a.UnlockRange(101, 10), EINVAL);
  EXPECT_EQ(a.UnlockRange(200, 1), EINVAL);
  EXPECT_EQ(a.UnlockRange(100, 10), 0);
  EXPECT_EQ(a.UnlockRange(100, 10), EINVAL);
  EXPECT_EQ(a.LockRange(100, 0), EINVAL);
}

TEST_F(ByteLockTest, TwoOpensInOneProcessConflict) {
  File a, b;
  OpenShared(a);
  OpenShared(b);
  ASSERT_EQ(a.LockRange(360, 1), 0);
  EXPECT_EQ(b.LockRange(360, 1), EAGAIN);
  EXPECT_EQ(b.LockRange(350, 20), EAGAIN);
  EXPECT_EQ(b.LockRange(361, 1), 0);
  ASSERT_TRUE(a.Close());  // closing the owner releases
  EXPECT_EQ(b.LockRange(360, 1), 0);
}

TEST_F(ByteLockTest, ClosingAnUnrelatedDescriptorKeepsTheLocks) {
  File a, b;
  OpenShared(a);
  OpenShared(b);
  ASSERT_EQ(a.LockRange(376, 1), 0);
  // Plain POSIX record locks would be lost here, as closing any descriptor of the file drops all
  // the process's locks on it. The lock must survive both this close and that of another File.
  int plain = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(plain, 0);
  ::close(plain);
  {
    File c;
    OpenShared(c);
  }
  EXPECT_EQ(b.LockRange(376, 1), EAGAIN);
}

// A read-only open takes the same exclusive lock as a writing one. Classic fcntl write locks need
// a descriptor open for writing, so this cannot be taken for granted.
TEST_F(ByteLockTest, ReadOnlyOpensStayExclusive) {
  File r1, r2, w;
  OpenShared(r1, FileAccess::Read);
  OpenShared(r2, FileAccess::Read);
  OpenShared(w);
  ASSERT_EQ(r1.LockRange(10, 1), 0);
  EXPECT_EQ(r2.LockRange(10, 1), EAGAIN);
  EXPECT_EQ(w.LockRange(10, 1), EAGAIN);
  EXPECT_EQ(r1.LockRange(10, 1), EAGAIN);
  ASSERT_EQ(w.LockRange(20, 1), 0);
  EXPECT_EQ(r1.LockRange(20, 1), EAGAIN);
  ASSERT_EQ(r1.UnlockRange(10, 1), 0);
  EXPECT_EQ(r2.LockRange(10, 1), 0);
}

TEST_F(ByteLockTest, TwoProcessesConflictAndALockDiesWithItsProcess) {
  std::string path = path_;
  ostest::Child child([path] {
    auto* f = new File;  // kept open until the process ends
    if (!f->Open(path, FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::OpenExisting)) return 'o';
    return f->LockRange(360, 1) == 0 ? 'L' : 'x';
  });
  // Waiting for the reply makes sure the child holds the lock before the parent tries it. 'o'
  // would mean that its open failed, 'x' its lock.
  ASSERT_EQ(child.Reply(), 'L');
  File a;
  OpenShared(a);
  EXPECT_EQ(a.LockRange(360, 1), EAGAIN);
  EXPECT_EQ(a.LockRange(361, 1), 0);
  child.Kill();
  EXPECT_EQ(a.LockRange(360, 1), 0);
}

TEST_F(ByteLockTest, AnotherProcessSeesOurLock) {
  File a;
  OpenShared(a);
  // Holds bytes 500 to 503. The child must be refused at 502, inside the range, and succeed at
  // 504, the first byte after it.
  ASSERT_EQ(a.LockRange(500, 4), 0);
  std::string path = path_;
  ostest::Child child([path] {
    File f;
    if (!f.Open(path, FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting)) return 'o';
    if (f.LockRange(502, 1) != EAGAIN) return 'x';
    return f.LockRange(504, 1) == 0 ? 'K' : 'y';
  });
  EXPECT_EQ(child.Reply(), 'K');
}

}  // namespace
