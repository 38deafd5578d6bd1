/*
 * Checks that a request sent to a numeric handle reaches the listener owning that handle, stays
 * counted until taken, and is refused once that listener is gone.
 */
#include "platform/os/ForegroundRequest.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <memory>

namespace {

bool Readable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, timeoutMs) == 1;
}

TEST(ForegroundRequest, ARequestReachesTheListenerOfItsHandle) {
  os::ForegroundListener one;
  os::ForegroundListener two;
  EXPECT_NE(one.Handle(), 0u);
  EXPECT_NE(one.Handle(), two.Handle());
  EXPECT_EQ(one.TakeRequests(), 0);

  EXPECT_TRUE(os::RequestForeground(one.Handle()));
  EXPECT_TRUE(os::RequestForeground(one.Handle()));
  // The descriptor polls readable while requests wait; 5000 ms is just the upper bound.
  ASSERT_TRUE(Readable(one.Descriptor(), 5000));
  // Two requests count as 2 rather than merging, and taking them resets the count.
  EXPECT_EQ(one.TakeRequests(), 2);
  EXPECT_EQ(one.TakeRequests(), 0);
  EXPECT_EQ(two.TakeRequests(), 0);
}

TEST(ForegroundRequest, NoOneListensUnderAnEndedOrEmptyHandle) {
  auto listener = std::make_unique<os::ForegroundListener>();
  uint32_t handle = listener->Handle();
  listener.reset();
  EXPECT_FALSE(os::RequestForeground(handle));
  EXPECT_FALSE(os::RequestForeground(0));
}

}  // namespace
