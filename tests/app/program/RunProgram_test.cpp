// The program's start-up in its own process (a peer over a data module in memory): a missing
// database file is named in the default error message and ends the start with code 1 before any
// window is shown; a second start of the same executable ends at once with code 0 while the first
// runs on, its minimised main window restored; a database file removed while the program runs is
// named at the next activation, and the program ends with code 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/program/support/PeerTalk.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"

namespace {

constexpr int kWaitMs = 30000;
constexpr int kDefaultError = 3;  // ui::MessageKind::DefaultError
constexpr int kPlain = 1;         // ui::MessageKind::Plain

class RunProgramTest : public ::testing::Test {
 protected:
  std::unique_ptr<ostest::SpawnedProcess> Start(const std::string& option = "") {
    std::vector<std::string> argv{peer_, database_};
    if (!option.empty()) argv.push_back(option);
    return std::make_unique<ostest::SpawnedProcess>(argv,
                                                    std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"});
  }
  void MakeDatabase() { std::ofstream(database_) << "x"; }

  ostest::TempDir dir_;
  // A copy of the peer of its own, so that no other test's instance counts.
  const std::string peer_ = [this] {
    const std::string copy = dir_.File("Quorvel16");
    ostest::CopyExecutable(PROGRAM_PEER, copy);
    return copy;
  }();
  const std::string database_ = dir_.File("qvel16.KMR");
};

TEST_F(RunProgramTest, AMissingDatabaseEndsTheStartWithCode1) {
  auto program = Start();
  const std::vector<std::string> lines = program::test::LinesUntil(*program, "", kWaitMs);
  EXPECT_EQ(program->Wait(kWaitMs), 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"MESSAGE " + std::to_string(kDefaultError) + " BDID: Database file '" +
                                             database_ + "' does not exist."}));
}

TEST_F(RunProgramTest, ASecondStartEndsAtOnceWhileTheFirstRunsOn) {
  MakeDatabase();
  auto first = Start("minimise");
  ASSERT_EQ(program::test::LinesUntil(*first, "MINIMISED", kWaitMs), (std::vector<std::string>{"SHOWN", "MINIMISED"}));
  auto second = Start();
  EXPECT_EQ(second->Wait(kWaitMs), 0);
  EXPECT_EQ(second->ReadLine(1000), std::nullopt) << "the second start printed something";
  EXPECT_EQ(first->ReadLine(kWaitMs), "RAISED") << "the first was not brought forward";
  first->CloseInput();
  EXPECT_EQ(first->Wait(kWaitMs), 0);
  // Once the first has ended, a new start runs.
  auto third = Start();
  EXPECT_EQ(program::test::LinesUntil(*third, "SHOWN", kWaitMs), (std::vector<std::string>{"SHOWN"}));
  third->CloseInput();
  EXPECT_EQ(third->Wait(kWaitMs), 0);
}

TEST_F(RunProgramTest, ADatabaseRemovedWhileRunningIsNamedAndEndsTheProgram) {
  MakeDatabase();
  auto program = Start();
  ASSERT_EQ(program::test::LinesUntil(*program, "SHOWN", kWaitMs), (std::vector<std::string>{"SHOWN"}));
  std::filesystem::remove(database_);
  const std::vector<std::string> lines = program::test::LinesUntil(*program, "", kWaitMs);
  EXPECT_EQ(program->Wait(kWaitMs), 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "MESSAGE " + std::to_string(kPlain) + " No se encuentra el archivo de datos " + database_ +
                          ". El programa se cerrar\xE1.");
}

}  // namespace
