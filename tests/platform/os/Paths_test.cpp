/*
 * Checks how Windows paths become native ones and how the program finds its own folder. Drive C
 * maps to a folder taken from an environment variable, or to a default below HOME, and other drive
 * letters raise an error. The tests set those variables through ScopedEnv objects before they call
 * the mapping.
 */
#include "platform/os/Paths.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Exception.h"
#include "tests/platform/rtl/support/ScratchDir.h"

namespace {

using testsupport::ScopedEnv;

TEST(Paths, DriveCIsTheFolderNamedByTheEnvironment) {
  ScopedEnv drive("QUORVEL_DRIVE_C", "/srv/school/drive_c/");
  // The variable's trailing slash is not doubled: "C:\\" gives one slash at the end and "C:" gives
  // none, while "C:quorvelia16" gets one put in. Paths without a drive keep their root or stay
  // relative, with backslashes turned round.
  struct Case {
    const char* windows;
    const char* native;
  } cases[] = {
      {"C:\\quorvelia16\\qvel16.KMR", "/srv/school/drive_c/quorvelia16/qvel16.KMR"},
      {"c:\\quorvelia16\\temp", "/srv/school/drive_c/quorvelia16/temp"},
      {"C:\\Tempqorvin\\*.*", "/srv/school/drive_c/Tempqorvin/*.*"},
      {"C:\\", "/srv/school/drive_c/"},
      {"C:", "/srv/school/drive_c"},
      {"C:quorvelia16", "/srv/school/drive_c/quorvelia16"},
      {"C:/mixed\\slashes/file.txt", "/srv/school/drive_c/mixed/slashes/file.txt"},
      {"relative\\path\\x.zip", "relative/path/x.zip"},
      {"/already/native", "/already/native"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(os::MapPath(c.windows), c.native) << c.windows;
}

TEST(Paths, DriveCDefaultsToTheUsersDataFolder) {
  ScopedEnv drive("QUORVEL_DRIVE_C", nullptr);
  ScopedEnv home("HOME", "/home/teacher");
  EXPECT_EQ(os::DriveCFolder(), "/home/teacher/.local/share/quorvel16/drive_c");
  EXPECT_EQ(os::MapPath("C:\\quorvelia16\\qvel16.KMR"), "/home/teacher/.local/share/quorvel16/drive_c/quorvelia16/qvel16.KMR");
}

TEST(Paths, OtherDrivesAreRefused) {
  ScopedEnv drive("QUORVEL_DRIVE_C", "/srv/c");
  for (const char* path : {"D:\\data\\file.KMR", "z:\\x"}) {
    try {
      os::MapPath(path);
      // Reached only when MapPath returned instead of throwing.
      ADD_FAILURE() << path;
    } catch (const rtl::EOSError& e) {
      EXPECT_NE(e.Message().find(path), std::string::npos) << e.Message();
    }
  }
}

TEST(Paths, ProgramFolderIsTheExecutablesFolder) {
  std::string exe = os::ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.front(), '/');
  // Ties the test to the name of its own binary, so renaming the build target breaks it.
  EXPECT_NE(exe.find("test_platform_os_Paths_test"), std::string::npos) << exe;
  std::string folder = os::ProgramFolder();
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(exe.substr(0, folder.size()), folder);
  // No slash may follow the folder part, which proves that the folder is the whole directory and
  // not just one of its parents.
  EXPECT_EQ(exe.find('/', folder.size()), std::string::npos);
}

}  // namespace
