/*
 * Checks the file wrapper's reads, writes, opening modes, read-only attribute and path handling on
 * real temporary files. Failures come back as return values, with the error number kept in
 * LastError, and the tests compare both. A File can be opened again after Close. Where a test
 * opens the same file twice, an inner block closes the first File before the second open.
 */
#include "platform/os/File.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "tests/platform/os/support/OsTestDir.h"

namespace {

using os::File;
using os::FileAccess;
using os::FileCreation;
using os::FileShare;

TEST(File, ReadsComeBackShortAtTheEnd) {
  ostest::TempDir dir;
  File f;
  ASSERT_TRUE(f.Open(dir.File("a"), FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways));
  std::vector<char> data(100, 'x');
  ASSERT_TRUE(f.WriteAt(data.data(), 100, 0));
  char buf[50];
  std::memset(buf, '-', sizeof buf);
  // The file holds 100 bytes, so a read of 50 at offset 90 gives the last 10. The '-' at buf[10]
  // shows that the rest of the buffer is left alone.
  EXPECT_EQ(f.ReadAt(buf, 50, 90), 10);
  EXPECT_EQ(buf[9], 'x');
  EXPECT_EQ(buf[10], '-');
  // Starting past the end is not an error: it gives 0, while -1 is kept for failure.
  EXPECT_EQ(f.ReadAt(buf, 50, 1000), 0);
  EXPECT_EQ(f.Size(), 100);
  ASSERT_TRUE(f.SetSize(4096));
  EXPECT_EQ(f.Size(), 4096);
  EXPECT_TRUE(f.Flush());
}

TEST(File, CreateAlwaysEmptiesAnExistingFile) {
  ostest::TempDir dir;
  {
    File f;
    ASSERT_TRUE(f.Open(dir.File("a"), FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways));
    ASSERT_TRUE(f.WriteAt("abc", 3, 0));
  }
  File f;
  ASSERT_TRUE(f.Open(dir.File("a"), FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways));
  EXPECT_EQ(f.Size(), 0);
}

// Pieces of a gathered write land back to back, in order, whatever their number and sizes.
TEST(File, GatheredWritesLandBackToBack) {
  struct Case {
    const char* name;
    std::vector<int64_t> sizes;
    int64_t offset;
  };
  std::vector<int64_t> many;  // more pieces than one system call takes
  // Every seventh piece is empty and the others have 1 to 300 bytes: piece 0 gets 0, piece 1 gets
  // 38 and piece 10 gets 71.
  for (int i = 0; i < 150; ++i) many.push_back(i % 7 == 0 ? 0 : 1 + (i * 37) % 300);
  const Case cases[] = {
      {"one piece", {4096}, 0},
      {"empty pieces between", {0, 5, 0, 0, 3, 0}, 10},
      {"only empty pieces", {0, 0}, 7},
      {"many pieces", many, 380},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ostest::TempDir dir;
    File f;
    ASSERT_TRUE(f.Open(dir.File("a"), FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways));
    std::vector<std::vector<char>> bytes;
    // The pieces only point into bytes, which therefore has to live until the write has returned.
    std::vector<os::ConstBytes> pieces;
    std::vector<char> expected;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      // Neighbouring pieces get different letters, so pieces written in the wrong order would show
      // up in the comparison.
      bytes.emplace_back(static_cast<size_t>(c.sizes[i]), static_cast<char>('A' + i % 26));
      expected.insert(expected.end(), bytes.back().begin(), bytes.back().end());
    }
    for (const auto& b : bytes) pieces.push_back({b.data(), static_cast<int64_t>(b.size())});
    ASSERT_TRUE(f.WriteAt(pieces.data(), static_cast<int32_t>(pieces.size()), c.offset));
    // Empty pieces alone do not stretch the file to the offset, so its size stays 0. Otherwise it
    // ends after the last piece: 8 bytes at offset 10 make 18.
    EXPECT_EQ(f.Size(), expected.empty() ? 0 : c.offset + static_cast<int64_t>(expected.size()));
    std::vector<char> read(expected.size());
    EXPECT_EQ(f.ReadAt(read.data(), static_cast<int64_t>(read.size()), c.offset),
              static_cast<int64_t>(expected.size()));
    EXPECT_EQ(read, expected);
  }
}

// A gathered write the system takes only in part (here: the file size limit cuts it) fails
// instead of passing the rest over or claiming it written.
TEST(File, GatheredWriteCutShortFails) {
  ostest::TempDir dir;
  File f;
  ASSERT_TRUE(f.Open(dir.File("a"), FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways));
  std::vector<char> a(3000, 'a'), b(3000, 'b');
  const os::ConstBytes pieces[] = {{a.data(), 3000}, {b.data(), 3000}};
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  // Passing the size limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with EFBIG instead.
  auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = old;
  // Only the soft limit is lowered, because an ordinary process could not raise the hard one
  // again.
  limited.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const bool ok = f.WriteAt(pieces, 2, 0);
  // The error is saved and the limit lifted before anything is checked, since the limit holds for
  // every file this process writes, a test log included.
  const int error = f.LastError();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, EFBIG);
  // What was written before the cut is the pieces' first bytes, in order.
  std::vector<char> read(4096);
  ASSERT_EQ(f.ReadAt(read.data(), 4096, 0), 4096);
  // Of the 6000 bytes, 4096 fit: all 3000 of the first piece and 1096 of the second.
  EXPECT_EQ(read[2999], 'a');
  EXPECT_EQ(read[3000], 'b');
  EXPECT_EQ(read[4095], 'b');
}

TEST(File, OpenFailures) {
  ostest::TempDir dir;
  File f;
  EXPECT_FALSE(f.Open(dir.File("missing"), FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  EXPECT_EQ(f.LastError(), ENOENT);
  // A folder cannot be opened as a file, even for reading.
  EXPECT_FALSE(f.Open(dir.Path(), FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  EXPECT_FALSE(f.IsOpen());
}

TEST(File, ReadOnlyFileWritesFail) {
  ostest::TempDir dir;
  {
    File f;
    ASSERT_TRUE(f.Open(dir.File("a"), FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways));
  }
  File f;
  ASSERT_TRUE(f.Open(dir.File("a"), FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  EXPECT_FALSE(f.WriteAt("a", 1, 0));
  // The file itself may be written; it is the descriptor, opened for reading only, that refuses.
  EXPECT_EQ(f.LastError(), EBADF);
}

TEST(File, ALostDescriptorFailsEveryCall) {
  ostest::TempDir dir;
  File f;
  ASSERT_TRUE(f.Open(dir.File("a"), FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways));
  f.SimulateLostDescriptor();
  char c;
  EXPECT_EQ(f.ReadAt(&c, 1, 0), -1);
  EXPECT_EQ(f.Size(), -1);
  EXPECT_FALSE(f.IsUsable());
  EXPECT_EQ(f.LastError(), EBADF);
  // Close still succeeds without a descriptor and gives up the exclusive share, or the open below
  // would be refused.
  EXPECT_TRUE(f.Close());
  EXPECT_TRUE(f.Open(dir.File("a"), FileAccess::ReadWrite, FileShare::None, FileCreation::OpenExisting));
}

TEST(File, ReadOnlyAttribute) {
  ostest::TempDir dir;
  std::string path = dir.File("a");
  {
    File f;
    ASSERT_TRUE(f.Open(path, FileAccess::ReadWrite, FileShare::None, FileCreation::CreateAlways));
  }
  EXPECT_FALSE(os::IsReadOnlyFile(path));
  ASSERT_TRUE(os::MakeReadOnly(path));
  EXPECT_TRUE(os::IsReadOnlyFile(path));
  ASSERT_TRUE(os::MakeWritable(path));
  EXPECT_FALSE(os::IsReadOnlyFile(path));
}

TEST(File, CanonicalPath) {
  ostest::TempDir dir;
  // The temporary folder may itself lie behind a symbolic link, so the expected paths are built on
  // its resolved form.
  std::string real = os::CanonicalPath(dir.Path());
  ASSERT_EQ(mkdir((dir.Path() + "/x").c_str(), 0755), 0);
  // The file does not exist yet: a missing last name is kept as it is, after its folder has been
  // resolved.
  EXPECT_EQ(os::CanonicalPath(dir.Path() + "/./x/../db.KMR"), real + "/db.KMR");
  EXPECT_EQ(os::CanonicalPath(dir.Path() + "/db.KMR"), real + "/db.KMR");
  // Names that differ only in case stay different files.
  EXPECT_NE(os::CanonicalPath(dir.Path() + "/DB.KMR"), os::CanonicalPath(dir.Path() + "/db.KMR"));
  // One file reached through symbolic links to it and to its folder has one identity.
  {
    File f;
    ASSERT_TRUE(f.Open(dir.Path() + "/db.KMR", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::CreateAlways));
  }
  ASSERT_EQ(symlink((dir.Path() + "/db.KMR").c_str(), (dir.Path() + "/x/link.KMR").c_str()), 0);
  // This link leads from inside x back to the temporary folder, so a path through it must resolve
  // to the folder's own.
  ASSERT_EQ(symlink(dir.Path().c_str(), (dir.Path() + "/x/folder").c_str()), 0);
  EXPECT_EQ(os::CanonicalPath(dir.Path() + "/x/link.KMR"), real + "/db.KMR");
  EXPECT_EQ(os::CanonicalPath(dir.Path() + "/x/folder/db.KMR"), real + "/db.KMR");
  EXPECT_EQ(os::CanonicalPath(dir.Path() + "/x/folder/new.KMR"), real + "/new.KMR");
  EXPECT_EQ(os::ErrorText(ENOENT), "No such file or directory");
}

}  // namespace
