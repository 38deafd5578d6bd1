/*
 * Exercises a FileHandle over real temporary files, from opening through transfers to giving the
 * descriptor away. Transfers either use the file pointer or name an offset, and the two kinds are
 * mixed to show that they do not disturb each other. Failures come back as -1 or false, with Open
 * alone raising, and ownership of the descriptor passes by move or Release.
 */
#include "platform/rtl/FileHandle.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/rtl/Exception.h"
#include "platform/rtl/OSError.h"
#include "platform/rtl/TempFile.h"

namespace {

TEST(FileHandle, ReadsAndWritesAtOffsetsAndAtThePointer) {
  rtl::TempFile file("fh");
  rtl::FileHandle f = rtl::FileHandle::Open(file.Name(), O_RDWR);
  ASSERT_TRUE(f.IsOpen());
  // Close-on-exec keeps the descriptor from leaking into programs started by this process.
  EXPECT_EQ(fcntl(f.Fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  EXPECT_EQ(f.Write("hello", 5), 5);
  EXPECT_EQ(f.WriteAt("J", 1, 0), 1);
  EXPECT_EQ(f.Seek(0, SEEK_CUR), 5);  // WriteAt leaves the pointer alone
  EXPECT_EQ(f.WriteAt("!", 1, 9), 1);  // a hole, read back as zeros
  EXPECT_EQ(f.Size(), 10);

  char buffer[16] = {};
  EXPECT_EQ(f.ReadAt(buffer, 16, 0), 10);  // stops at the end of the file
  // The length is given explicitly because a string built from the bare literal would end at the
  // first zero byte.
  EXPECT_EQ(std::string(buffer, 10), std::string("Jello\0\0\0\0!", 10));
  // Offset 10 is exactly the end of the file: that answers 0, not an error.
  EXPECT_EQ(f.ReadAt(buffer, 4, 10), 0);
  EXPECT_EQ(f.Seek(1, SEEK_SET), 1);
  EXPECT_EQ(f.Read(buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "ello");

  EXPECT_TRUE(f.Truncate(3));
  EXPECT_EQ(f.Size(), 3);
  EXPECT_TRUE(f.Truncate(4096));
  EXPECT_EQ(f.Size(), 4096);
  EXPECT_TRUE(f.Flush());
  f.Close();
  EXPECT_FALSE(f.IsOpen());
  f.Close();  // closing twice does nothing
}

TEST(FileHandle, FailuresAnswerMinusOneWithErrno) {
  rtl::TempFile file("fh");
  rtl::FileHandle f = rtl::FileHandle::Open(file.Name(), O_RDONLY);
  char c = 'x';
  // Cleared first so that a leftover EBADF cannot satisfy the check below.
  errno = 0;
  EXPECT_EQ(f.Write(&c, 1), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(f.ReadAt(&c, 1, -1), -1);
  EXPECT_EQ(f.Read(&c, -1), -1);
  EXPECT_FALSE(f.Truncate(-1));
  EXPECT_EQ(f.Seek(-1, SEEK_SET), -1);

  rtl::FileHandle closed;
  EXPECT_EQ(closed.Size(), -1);
  EXPECT_EQ(closed.Read(&c, 1), -1);
  EXPECT_FALSE(closed.Flush());
}

TEST(FileHandle, OpenRaisesAndTryOpenReports) {
  // The parent directory is missing, so the open fails with ENOENT whatever the flags.
  const std::string missing = rtl::TemporaryDirectory() + "/no-such-dir-for-fh/x";
  try {
    rtl::FileHandle::Open(missing, O_RDONLY);
    ADD_FAILURE() << "no exception";
  } catch (const rtl::EOSError& e) {
    EXPECT_EQ(e.ErrorCode(), ENOENT);
    EXPECT_EQ(e.Message(), "System Error.  Code: 2.\n" + rtl::SysErrorMessage(ENOENT));
  }
  int error = 0;
  rtl::FileHandle f = rtl::FileHandle::TryOpen(missing, O_RDONLY, 0, error);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(error, ENOENT);
}

TEST(FileHandle, OwnershipMovesAndReleases) {
  rtl::TempFile file("fh");
  rtl::FileHandle a = rtl::FileHandle::Open(file.Name(), O_RDONLY);
  const int fd = a.Fd();
  rtl::FileHandle b = std::move(a);
  // The source must let go of the descriptor, or both objects would close the same number.
  EXPECT_FALSE(a.IsOpen());
  EXPECT_EQ(b.Fd(), fd);
  const int released = b.Release();
  EXPECT_FALSE(b.IsOpen());
  EXPECT_EQ(fcntl(released, F_GETFD) >= 0, true);  // still open: the caller owns it now
  ::close(released);
}

}  // namespace
