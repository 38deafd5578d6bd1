#include "platform/os/File.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  EXPECT_EQ(f.ReadAt(buf, 50, 90), 10);
  EXPECT_EQ(buf[9], 'x');
  EXPECT_EQ(buf[10], '-');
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

TEST(File, OpenFailures) {
  ostest::TempDir dir;
  File f;
  EXPECT_FALSE(f.Open(dir.File("missing"), FileAccess::Read, FileShare::ReadWrite, FileCreation::OpenExisting));
  EXPECT_EQ(f.LastError(), ENOENT);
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
  std::string real = os::CanonicalPath(dir.Path());
  ASSERT_EQ(mkdir((dir.Path() + "/x").c_str(), 0755), 0);
  EXPECT_EQ(os::CanonicalPath(dir.Path() + "/./x/../db.KMR"), real + "/db.KMR");
  EXPECT_EQ(os::CanonicalPath(dir.Path() + "/db.KMR"), real + "/db.KMR");
  EXPECT_NE(os::CanonicalPath(dir.Path() + "/DB.KMR"), os::CanonicalPath(dir.Path() + "/db.KMR"));
  // One file reached through symbolic links to it and to its folder has one identity.
  {
    File f;
    ASSERT_TRUE(f.Open(dir.Path() + "/db.KMR", FileAccess::ReadWrite, FileShare::ReadWrite, FileCreation::CreateAlways));
  }
  ASSERT_EQ(symlink((dir.Path() + "/db.KMR").c_str(), (dir.Path() + "/x/link.KMR").c_str()), 0);
  ASSERT_EQ(symlink(dir.Path().c_str(), (dir.Path() + "/x/folder").c_str()), 0);
  EXPECT_EQ(os::CanonicalPath(dir.Path() + "/x/link.KMR"), real + "/db.KMR");
  EXPECT_EQ(os::CanonicalPath(dir.Path() + "/x/folder/db.KMR"), real + "/db.KMR");
  EXPECT_EQ(os::CanonicalPath(dir.Path() + "/x/folder/new.KMR"), real + "/new.KMR");
  EXPECT_EQ(os::ErrorText(ENOENT), "No such file or directory");
}

}  // namespace
