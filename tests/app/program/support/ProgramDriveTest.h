// The fixture of the tests that run the program in process over a drive C of their own: the
// application object, QUORVEL_DRIVE_C set to a fresh folder (removed afterwards), the engine
// running, the mapped database file's folder made (the file itself is the test's to create), and
// every message window answered by a scripted presenter.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/sql/components/KMRMain.h"
#include "platform/ui/ScriptedMessages.h"
#include "tests/platform/os/support/OsTestDir.h"

namespace program::test {

class ProgramDriveTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Also forgets the main window.
  void TearDown() override;

  ostest::TempDir dir_;
  TKMRMainScope engine_;
  std::string file_;  // the school's database file, mapped
  ui::InstalledScriptedMessages messages_;
};

}  // namespace program::test
