#include "app/shell/CheckPrevious.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <memory>

#include "platform/os/ForegroundRequest.h"
#include "platform/os/SingleInstance.h"
#include "tests/platform/os/support/OsTestDir.h"
#include "tests/platform/os/support/SpawnedProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWait = 60000;  // bound of every wait on a peer

std::unique_ptr<ostest::SpawnedProcess> Start(const std::string& program) {
  return std::make_unique<ostest::SpawnedProcess>(std::vector<std::string>{program},
                                                  std::vector<std::string>{"QT_QPA_PLATFORM=offscreen"});
}

// The record of the instances of one executable path, or {0, 0} when there is none.
os::InstanceRecord Record(const std::string& program) {
  os::InstanceRecord record{0, 0};
  if (!os::ReadInstanceRecord(os::InstanceBlockName(program), record)) return {0, 0};
  return record;
}

class CheckPreviousTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string root = fs::canonical(dir_.Path()).string();
    program_ = root + "/one/Quorvel16";
    copy_ = root + "/two/Quorvel16";
    ostest::CopyExecutable(CHECKPREVIOUS_PEER, program_);
    ostest::CopyExecutable(CHECKPREVIOUS_PEER, copy_);
  }

  ostest::TempDir dir_;
  std::string program_;
  std::string copy_;
};

TEST_F(CheckPreviousTest, OneInstancePerExecutablePath) {
  auto first = Start(program_);
  ASSERT_EQ(first->ReadLine(kWait), "RUNNING");
  EXPECT_EQ(Record(program_).InstanceCount, 1);

  // A second start of the same executable ends at once; the first is asked to come forward
  // and restores its minimised window.
  auto second = Start(program_);
  EXPECT_EQ(second->Wait(kWait), 3);
  EXPECT_EQ(second->ReadLine(kWait), std::nullopt);  // no output of its own
  EXPECT_EQ(first->ReadLine(kWait), "FORWARD 0");
  EXPECT_EQ(Record(program_).InstanceCount, 1);

  // A copy in another folder runs beside it.
  auto copy = Start(copy_);
  EXPECT_EQ(copy->ReadLine(kWait), "RUNNING");
  EXPECT_EQ(Record(copy_).InstanceCount, 1);

  // The first ends normally: its registration goes, and the next start runs.
  first->CloseInput();
  EXPECT_EQ(first->Wait(kWait), 0);
  EXPECT_EQ(Record(program_).InstanceCount, 0);
  auto next = Start(program_);
  EXPECT_EQ(next->ReadLine(kWait), "RUNNING");
  EXPECT_EQ(Record(program_).InstanceCount, 1);
}

TEST_F(CheckPreviousTest, AStartAfterTheRunningInstanceWasKilledRuns) {
  auto first = Start(program_);
  ASSERT_EQ(first->ReadLine(kWait), "RUNNING");
  first->Signal(SIGKILL);
  EXPECT_EQ(first->Wait(kWait), 128 + SIGKILL);

  auto next = Start(program_);
  EXPECT_EQ(next->ReadLine(kWait), "RUNNING");
  EXPECT_EQ(Record(program_).InstanceCount, 1);
  // And the new one is the one brought forward now.
  auto again = Start(program_);
  EXPECT_EQ(again->Wait(kWait), 3);
  EXPECT_EQ(next->ReadLine(kWait), "FORWARD 0");
}

TEST(CheckPrevious, TheRunningInstanceComesForwardOnItsEventLoop) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  TApplicationWindow appWindow;
  QWidget window;
  window.showMinimized();
  int calls = 0;
  bool minimized = true, visible = false;
  appWindow.SetOnBringForward([&] {
    ++calls;
    BringWindowForward(window);
    minimized = window.isMinimized();
    visible = window.isVisible();
    app.quit();
  });
  ASSERT_TRUE(os::RequestForeground(appWindow.Handle()));
  app.exec();
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(minimized);
  EXPECT_TRUE(visible);
}

}  // namespace
