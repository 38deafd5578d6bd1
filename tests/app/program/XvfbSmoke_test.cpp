// The built program under a virtual X server (Debian's xvfb) on a fresh drive set up by the
// set-up code: its main window comes up, 1023 x 740, with the school-record form over it, as a
// first run shows them; pictures of both are kept beside the test's other pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/program/SchoolDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"

namespace {

TEST(XvfbSmoke, AFirstRunShowsTheMainWindowUnderTheSchoolRecord) {
  if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "xvfb is not installed";
  ostest::TempDir dir;
  const std::string drive = dir.File("drive_c");
  std::filesystem::create_directories(drive + "/quorvelia16");
  {
    TKMRMainScope engine;
    ASSERT_TRUE(program::CreateSchoolDatabase(drive + "/quorvelia16/qvel16.KMR"));
  }
  const std::string out = QUORVEL_BINARY_DIR "/artifacts/app";
  std::filesystem::create_directories(out);
  std::string output;
  ASSERT_EQ(ostest::RunProgram({"/bin/bash", QUORVEL_SOURCE_DIR "/tests/app/program/xvfb_smoke.sh", QUORVEL_PROGRAM,
                                drive, out},
                               output),
            0)
      << output;
  std::ifstream list(out + "/windows.txt");
  std::stringstream windows;
  windows << list.rdbuf();
  EXPECT_NE(windows.str().find("\"DATOS  DEL  CENTRO\""), std::string::npos) << windows.str();
  EXPECT_NE(windows.str().find("EVALUACI\xC3\x93N QUORVELIZADA\""), std::string::npos) << windows.str();
  EXPECT_NE(windows.str().find("1023x740"), std::string::npos) << windows.str();
  for (const char* picture : {"/quorvel16-main.png", "/quorvel16-centro.png"})
    EXPECT_GT(std::filesystem::file_size(out + picture), 1000u) << picture;
}

}  // namespace
