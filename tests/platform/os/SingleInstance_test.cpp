/*
 * Checks how program starts are limited to a number of running instances. Check registers the
 * caller in a shared record named after the program's path, or returns true when the limit is
 * reached and hands back the window handle to raise. Release, or the end of the object, takes a
 * counted instance out again, and the record vanishes with the last one. The tests read the record
 * directly to see its count and handle.
 */
#include "platform/os/SingleInstance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "tests/platform/os/support/OsTestDir.h"

namespace {

std::string UniqueBlock(const char* tag) {
  return os::InstanceBlockName("/opt/" + std::string(tag) + "/" + std::to_string(getpid()) + "-" +
                               std::to_string(rand()) + "/Quorvel16");
}

os::InstanceRecord Record(const std::string& block) {
  // Starts from values no test expects, so a read that fills in nothing shows up in the
  // comparisons.
  os::InstanceRecord record{0xFFFFFFFFu, -99};
  EXPECT_TRUE(os::ReadInstanceRecord(block, record));
  return record;
}

TEST(SingleInstance, BlockNameIsThePathWithoutSlashes) {
  EXPECT_EQ(os::InstanceBlockName("C:\\apps\\school.exe"), "C:appsschool.exe");
  EXPECT_EQ(os::InstanceBlockName("/home/user/My Programs/quorvel.16/Quorvel16"), "homeuserMy Programsquorvel.16Quorvel16");
  EXPECT_EQ(os::InstanceBlockName("/a//b\\c"), "abc");
}

TEST(SingleInstance, OneInstanceRunsTheSecondYieldsToIt) {
  std::string block = UniqueBlock("one");
  // A nonzero start proves that a successful registration sets the handle to 0 itself.
  uint32_t raise = 77;
  os::SingleInstance first;
  EXPECT_FALSE(first.Check(block, 0x1111, 1, raise));
  EXPECT_EQ(raise, 0u);
  EXPECT_TRUE(first.Counted());
  EXPECT_EQ(Record(block).WindowHandle, 0x1111u);
  EXPECT_EQ(Record(block).InstanceCount, 1);

  {
    os::SingleInstance second;
    // With a limit of 1 and a count of 1 the second start must end, and it learns the handle
    // 0x1111 of the first.
    EXPECT_TRUE(second.Check(block, 0x2222, 1, raise));
    EXPECT_EQ(raise, 0x1111u);
    EXPECT_FALSE(second.Counted());
  }  // the yielded instance ends: its release leaves the count alone
  EXPECT_EQ(Record(block).InstanceCount, 1);
  EXPECT_EQ(Record(block).WindowHandle, 0x1111u);

  first.Release();
  os::InstanceRecord gone;
  EXPECT_FALSE(os::ReadInstanceRecord(block, gone));
  first.Release();  // a second release does nothing

  // After the only instance ended, the next start registers afresh.
  os::SingleInstance next;
  EXPECT_FALSE(next.Check(block, 0x3333, 1, raise));
  EXPECT_EQ(Record(block).InstanceCount, 1);
  EXPECT_EQ(Record(block).WindowHandle, 0x3333u);
}

TEST(SingleInstance, MoreInstancesWhenAllowed) {
  std::string block = UniqueBlock("two");
  uint32_t raise = 0;
  auto a = std::make_unique<os::SingleInstance>();
  auto b = std::make_unique<os::SingleInstance>();
  EXPECT_FALSE(a->Check(block, 10, 2, raise));
  EXPECT_FALSE(b->Check(block, 20, 2, raise));
  EXPECT_EQ(Record(block).InstanceCount, 2);
  EXPECT_EQ(Record(block).WindowHandle, 20u);  // the instance that registered last
  {
    os::SingleInstance c;
    // The first two starts found counts of 0 and 1, below the limit of 2; this one finds 2 and
    // yields.
    EXPECT_TRUE(c.Check(block, 30, 2, raise));
    EXPECT_EQ(raise, 20u);
  }
  b.reset();
  EXPECT_EQ(Record(block).InstanceCount, 1);
  EXPECT_EQ(Record(block).WindowHandle, 20u);  // never reset when an instance ends
  a.reset();
  os::InstanceRecord gone;
  EXPECT_FALSE(os::ReadInstanceRecord(block, gone));
}

TEST(SingleInstance, AKilledInstanceNeverBlocksTheNextStart) {
  std::string block = UniqueBlock("killed");
  ostest::Child running([&] {
    auto instance = std::make_unique<os::SingleInstance>();
    uint32_t raise = 0;
    bool mustEnd = instance->Check(block, 0xABCD, 1, raise);
    // Giving up ownership keeps the destructor from running, so the count is still 1 when the
    // process dies.
    instance.release();  // killed below without a release
    return mustEnd ? 'y' : 'r';
  });
  ASSERT_EQ(running.Reply(), 'r');
  uint32_t raise = 0;
  {
    // Shows that the child's registration blocks a start while it lives; the scope ends this
    // object before the kill.
    os::SingleInstance second;
    EXPECT_TRUE(second.Check(block, 0x1, 1, raise));
    EXPECT_EQ(raise, 0xABCDu);
  }
  running.Kill();
  os::SingleInstance next;
  // The count of 1 left by the dead child must not be believed, or this start would yield to
  // nobody.
  EXPECT_FALSE(next.Check(block, 0x2, 1, raise));
  EXPECT_EQ(Record(block).InstanceCount, 1);
  EXPECT_EQ(Record(block).WindowHandle, 0x2u);
}

}  // namespace
