/*
 * Checks the memory and tick services against bounds that hold on any machine, a positive amount
 * and at least the time slept, since exact values vary.
 */
#include <gtest/gtest.h>

#include "platform/rtl/SysMemory.h"
#include "platform/rtl/Ticks.h"

namespace {

TEST(AvailablePhysicalMemory, IsPositive) { EXPECT_GT(rtl::AvailablePhysicalMemory(), 0); }

TEST(Ticks, MoveForwardAcrossASleep) {
  const uint64_t before = rtl::GetTickCount64();
  const uint32_t before32 = rtl::GetTickCount();
  rtl::Sleep(20);
  EXPECT_GE(rtl::GetTickCount64() - before, 20u);
  EXPECT_GE(static_cast<uint32_t>(rtl::GetTickCount() - before32), 20u);  // modulo 2^32
  rtl::Sleep(0);
}

}  // namespace
