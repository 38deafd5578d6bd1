/*
 * Exercises folder deletion on a real file system. The tests build a small tree in a temporary
 * folder, call os::ShellDelete with a path or a mask, then look at what is left on disk. The
 * argument may name a folder, a single file or a mask in its last part, and a target that does not
 * exist is accepted quietly.
 */
#include "platform/os/Folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/os/File.h"
#include "tests/platform/os/support/OsTestDir.h"

namespace fs = std::filesystem;

namespace {

// Makes the missing parent folders first, since an ofstream does not create them and would fail
// silently.
void Touch(const std::string& path) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path) << "x";
}

TEST(Folders, DeletesAFolderWithEverythingInIt) {
  ostest::TempDir dir;
  std::string scratch = dir.File("Tempqorvin");
  Touch(scratch + "/a.txt");
  Touch(scratch + "/deep/er/b.bin");
  // A link to a folder outside is removed, never followed.
  std::string outside = dir.File("outside");
  Touch(outside + "/keep.txt");
  fs::create_directory_symlink(outside, scratch + "/link");
  ASSERT_TRUE(os::FolderExists(scratch));

  os::ShellDelete(scratch);
  // symlink_status does not follow links, so even a dangling link left at this path would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(scratch)));
  EXPECT_FALSE(os::FolderExists(scratch));
  EXPECT_TRUE(os::FileExists(outside + "/keep.txt"));
}

TEST(Folders, DeletesWhatAMaskPicks) {
  ostest::TempDir dir;
  std::string scratch = dir.File("scratch");
  Touch(scratch + "/one.TMP");
  Touch(scratch + "/two.tmp");
  Touch(scratch + "/three.txt");
  // A folder whose own name fits the mask goes with its contents, although inner.txt itself does
  // not fit.
  Touch(scratch + "/sub.tmp/inner.txt");

  os::ShellDelete(scratch + "/*.tmp");
  EXPECT_FALSE(fs::exists(scratch + "/one.TMP"));
  EXPECT_FALSE(fs::exists(scratch + "/two.tmp"));
  EXPECT_FALSE(fs::exists(scratch + "/sub.tmp"));
  EXPECT_TRUE(os::FileExists(scratch + "/three.txt"));

  // "*.*" empties the folder (names without a dot included), the folder itself stays.
  Touch(scratch + "/noextension");
  os::ShellDelete(scratch + "/*.*");
  EXPECT_TRUE(os::FolderExists(scratch));
  EXPECT_TRUE(fs::is_empty(scratch));
}

TEST(Folders, DeletesASingleFile) {
  ostest::TempDir dir;
  Touch(dir.File("interno.exe"));
  os::ShellDelete(dir.File("interno.exe"));
  EXPECT_FALSE(os::FileExists(dir.File("interno.exe")));
}

TEST(Folders, NothingToDeleteIsNoError) {
  ostest::TempDir dir;
  EXPECT_NO_THROW(os::ShellDelete(dir.File("missing")));
  EXPECT_NO_THROW(os::ShellDelete(dir.File("missing/*.*")));
  EXPECT_NO_THROW(os::ShellDelete(dir.File("*.nothing")));
  EXPECT_FALSE(os::FolderExists(dir.File("missing")));
  // An existing plain file must not pass for a folder.
  Touch(dir.File("plain"));
  EXPECT_FALSE(os::FolderExists(dir.File("plain")));
}

}  // namespace
