/*
 * Checks named memory blocks shared between holders. Create makes a zeroed block or joins an
 * existing one and reports which through its last argument; Open only joins and gives null when
 * there is none. A block lives as long as some living holder has it, so the tests vary who holds
 * it: objects in this process, or a child that gets killed.
 */
#include "platform/os/SharedMemory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/platform/os/support/OsTestDir.h"

namespace {

// A block name no other test run uses.
std::string UniqueName(const char* tag) {
  // The process id keeps apart runs going on at the same time, and rand() the names made within
  // one process.
  return std::string("shm-test-") + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(rand());
}

bool AllZero(const os::SharedMemory& block) {
  const auto* bytes = static_cast<const unsigned char*>(block.Data());
  for (size_t i = 0; i < block.Size(); ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(SharedMemory, FirstCreatesLaterOnesOpenTheSameBlock) {
  std::string name = UniqueName("share");
  // Preset to the opposite of the expected answer, so the check fails if Create leaves it unset.
  bool existed = true;
  auto first = os::SharedMemory::Create(name, 8, existed);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(AllZero(*first));
  std::memcpy(first->Data(), "ABCDEFGH", 8);

  auto second = os::SharedMemory::Create(name, 8, existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(std::memcmp(second->Data(), "ABCDEFGH", 8), 0);
  auto third = os::SharedMemory::Open(name, 8);
  ASSERT_NE(third, nullptr);
  // Writing through one holder and reading through another proves that they share memory rather
  // than hold copies.
  std::memcpy(third->Data(), "12345678", 8);
  EXPECT_EQ(std::memcmp(first->Data(), "12345678", 8), 0);
}

TEST(SharedMemory, TheBlockGoesWithItsLastHolder) {
  std::string name = UniqueName("last");
  EXPECT_EQ(os::SharedMemory::Open(name, 8), nullptr);
  bool existed = false;
  auto first = os::SharedMemory::Create(name, 8, existed);
  auto second = os::SharedMemory::Open(name, 8);
  std::memcpy(first->Data(), "XXXXXXXX", 8);
  first.reset();
  ASSERT_NE(os::SharedMemory::Open(name, 8), nullptr);  // the second still holds it
  second.reset();
  EXPECT_EQ(os::SharedMemory::Open(name, 8), nullptr);
  auto again = os::SharedMemory::Create(name, 8, existed);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(AllZero(*again));
}

TEST(SharedMemory, ABlockWhoseHoldersWereKilledCountsAsAbsent) {
  // One round lets Open meet the dead block first, the other goes straight to Create; both must
  // treat it as absent.
  for (bool openFirst : {false, true}) {
    std::string name = UniqueName("killed");
    ostest::Child holder([&] {
      bool existed = false;
      auto block = os::SharedMemory::Create(name, 8, existed);
      std::memcpy(block->Data(), "STALE!!!", 8);
      block.release();  // never let go: the process dies holding it
      return existed ? 'e' : 'n';
    });
    ASSERT_EQ(holder.Reply(), 'n');
    bool existed = false;
    {
      // This holder has to be gone before the kill, or the block would still have a living one and
      // rightly survive.
      auto live = os::SharedMemory::Create(name, 8, existed);
      EXPECT_TRUE(existed);
      EXPECT_EQ(std::memcmp(live->Data(), "STALE!!!", 8), 0);
    }
    holder.Kill();
    if (openFirst) {
      EXPECT_EQ(os::SharedMemory::Open(name, 8), nullptr);
    }
    auto fresh = os::SharedMemory::Create(name, 8, existed);
    EXPECT_FALSE(existed) << openFirst;
    EXPECT_TRUE(AllZero(*fresh)) << openFirst;
  }
}

TEST(SharedMemory, LongNamesAndNamesWithSlashes) {
  // One name exceeds the 255 bytes Linux allows for a file name, the other holds slashes, which no
  // file name can contain.
  for (std::string name : {UniqueName("long") + std::string(400, 'n'), UniqueName("a/b/c")}) {
    bool existed = true;
    auto first = os::SharedMemory::Create(name, 16, existed);
    EXPECT_FALSE(existed);
    std::memcpy(first->Data(), "0123456789abcdef", 16);
    auto second = os::SharedMemory::Open(name, 16);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::memcmp(second->Data(), "0123456789abcdef", 16), 0);
    // A name differing just in its last character must be another block, which would fail if long
    // names were simply cut short.
    EXPECT_EQ(os::SharedMemory::Open(name + "x", 16), nullptr);
  }
}

}  // namespace
