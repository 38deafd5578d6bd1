/*
 * Checks where temporary files are made, how they are named and when they go. The fixture points
 * TMPDIR at a scratch folder, so the tests can predict the paths and see whatever is left behind.
 * MakeTempFile leaves its file for the caller to remove, while a TempFile object deletes its own
 * at the end of its scope.
 */
#include "platform/rtl/TempFile.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/rtl/Exception.h"
#include "tests/platform/rtl/support/ScratchDir.h"

namespace {

// Points TMPDIR at a fresh folder for one test and removes it afterwards.
class TempFileTest : public testing::Test {
 protected:
  bool DirIsEmpty() const { return std::filesystem::is_empty(dir_); }

  // The order of these three members matters: the path needs the folder and TMPDIR needs the path.
  // Destruction runs backwards, so TMPDIR is put back before the folder is removed.
  testsupport::ScratchDir scratch_{"rtl-tmp-"};
  const std::string dir_ = scratch_.Path();
  testsupport::ScopedEnv tmpdir_{"TMPDIR", dir_ + "/"};
};

TEST_F(TempFileTest, DirectoryComesFromTmpdir) {
  EXPECT_EQ(rtl::TemporaryDirectory(), dir_);  // trailing slash dropped
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(rtl::TemporaryDirectory(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(rtl::TemporaryDirectory(), "/tmp");
}

TEST_F(TempFileTest, MakeTempFileLeavesAnEmptyUniqueFile) {
  const std::string a = rtl::MakeTempFile("KMR");
  const std::string b = rtl::MakeTempFile("KMR");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.rfind(dir_ + "/KMR", 0), 0u) << a;
  // The slash is 1, the prefix "KMR" 3 and the unique part 6.
  EXPECT_EQ(a.size(), dir_.size() + 1 + 3 + 6);
  EXPECT_EQ(std::filesystem::file_size(a), 0u);
  std::filesystem::remove(a);
  std::filesystem::remove(b);
}

TEST_F(TempFileTest, TempFileIsDeletedWhenItGoes) {
  std::string name;
  {
    rtl::TempFile file("abc");
    name = file.Name();
    EXPECT_EQ(name.rfind(dir_ + "/abc", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(name));
    EXPECT_EQ(file.Handle().Write("xyz", 3), 3);
    // The size is read by name while the handle is still open, so the bytes must already have
    // reached the file.
    EXPECT_EQ(std::filesystem::file_size(name), 3u);
  }
  EXPECT_FALSE(std::filesystem::exists(name));
  EXPECT_TRUE(DirIsEmpty());
}

TEST_F(TempFileTest, MissingDirectoryRaises) {
  ::setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
  EXPECT_THROW(rtl::MakeTempFile("KMR"), rtl::EOSError);
  EXPECT_THROW(rtl::TempFile("KMR"), rtl::EOSError);
}

}  // namespace
