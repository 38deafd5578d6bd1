/*
 * Prepares the drive folder and the mapped database path for each test, and undoes the
 * process-wide settings afterwards.
 */
#include "tests/app/program/support/ProgramDriveTest.h"

#include <stdlib.h>

#include <filesystem>

#include "app/program/Principal.h"
#include "platform/os/Paths.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace program::test {

void ProgramDriveTest::SetUp() {
  ui::test::TheApplication();
  setenv("QUORVEL_DRIVE_C", dir_.Path().c_str(), 1);
  // Mapped after the variable is set, so the path falls under this test's folder.
  file_ = os::MapPath("C:\\quorvelia16\\qvel16.KMR");
  std::filesystem::create_directories(std::filesystem::path(file_).parent_path());
}

void ProgramDriveTest::TearDown() {
  FrmPrincipal = nullptr;
  unsetenv("QUORVEL_DRIVE_C");
}

}  // namespace program::test
