#include "engine/storage/local/KMRCursorWaits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/storage/catalog/KMRCatalogWaits.h"
#include "engine/storage/file/KMRRetry.h"

namespace {

// A fake clock that each sleep moves on by the sleep times stretch.
class FakeTime {
 public:
  explicit FakeTime(uint64_t stretch) : stretch_(stretch) {
    savedClock_ = SetStorageClock([this] { return now_; });
    savedSleep_ = SetStorageSleepHook([this](int32_t ms) {
      sleeps.push_back(ms);
      now_ += static_cast<uint64_t>(ms) * stretch_;
    });
  }
  ~FakeTime() {
    SetStorageClock(savedClock_);
    SetStorageSleepHook(savedSleep_);
  }
  std::vector<int32_t> sleeps;

 private:
  uint64_t now_ = 1000;
  uint64_t stretch_;
  std::function<uint64_t()> savedClock_;
  std::function<void(int32_t)> savedSleep_;
};

}  // namespace

TEST(CursorWaits, DefaultsOfTheEngine) {
  TKMRCursorWaits waits;
  EXPECT_EQ(waits.PostTries, 2250);
  EXPECT_EQ(waits.PostSleepMs, 40);
  EXPECT_EQ(waits.DeleteTries, 900);
  EXPECT_EQ(waits.DeleteSleepMs, 100);
  EXPECT_EQ(waits.EditTries, 900);
  EXPECT_EQ(waits.EditSleepBase, 100);
  EXPECT_EQ(waits.RecordTries, 15);
  EXPECT_EQ(waits.RecordSleepMs, 100);
  EXPECT_EQ(waits.ReadTries, 2250);
  EXPECT_EQ(waits.ReadSleepBase, 40);
}

// Each row: tries, sleep, how much longer the sleeps last than asked, attempts made.
TEST(CursorWaits, EachLoopEndsAtItsCountOrItsCeiling) {
  struct Case {
    int32_t tries, sleepMs;
    uint64_t stretch;
    int32_t attempts;
  };
  const Case cases[] = {
      {5, 10, 1, 5},      // the count ends it: 4 sleeps, no sleep after the last refusal
      {2250, 40, 1, 2250},
      {900, 100, 3, 300},  // sleeps three times too long: the ceiling of 90 s ends it
      {10, 10, 0, 10},     // a clock that stands still: the count still ends it
      {1, 40, 1, 1},
      {0, 40, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tries << " x " << c.sleepMs << " stretch " << c.stretch);
    FakeTime time(c.stretch);
    int32_t attempts = 0, leaves = 0, enters = 0;
    bool ok = RetryLeavingLock(
        c.tries, c.sleepMs, [&] { ++leaves; }, [&] { ++enters; },
        [&] {
          ++attempts;
          return false;
        });
    EXPECT_FALSE(ok);
    EXPECT_EQ(attempts, c.attempts);
    EXPECT_EQ(leaves, enters);
    EXPECT_EQ(static_cast<int32_t>(time.sleeps.size()), leaves);
    uint64_t slept = 0;
    for (int32_t ms : time.sleeps) slept += static_cast<uint64_t>(ms) * c.stretch;
    EXPECT_LE(slept, static_cast<uint64_t>(c.tries) * static_cast<uint64_t>(c.sleepMs));
  }
}

TEST(CursorWaits, SuccessEndsTheLoopWithTheLockHeld) {
  FakeTime time(1);
  int32_t attempts = 0;
  bool held = true;
  bool ok = RetryLeavingLock(
      10, 5, [&] { held = false; }, [&] { held = true; }, [&] { return ++attempts == 3; });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(held);
  EXPECT_EQ(attempts, 3);
  EXPECT_EQ(time.sleeps, (std::vector<int32_t>{5, 5}));
}

// While one thread waits, another takes the lock it left and finishes its own work.
TEST(CursorWaits, AnotherThreadRunsDuringTheSleeps) {
  std::recursive_mutex lock;
  std::atomic<bool> otherDone{false};
  std::unique_lock<std::recursive_mutex> holder(lock);
  std::thread other([&] {
    std::lock_guard<std::recursive_mutex> g(lock);
    otherDone = true;
  });
  bool ok = RetryLeavingLock(
      200, 5, [&] { holder.unlock(); }, [&] { holder.lock(); }, [&] { return otherDone.load(); });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(holder.owns_lock());
  holder.unlock();
  other.join();
}
