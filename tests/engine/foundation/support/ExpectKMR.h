// ExpectKMR: runs a piece of test code and expects it to raise EKMRException with exactly the
// given native error code and message; no exception at all is a test failure.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/foundation/KMRExcept.h"

template <typename F>
void ExpectKMR(F f, int32_t code, const std::string& message) {
  try {
    f();
    ADD_FAILURE() << "no exception, expected " << message;
  } catch (const EKMRException& e) {
    EXPECT_EQ(e.NativeError(), code);
    EXPECT_EQ(e.Message(), message);
  }
}
