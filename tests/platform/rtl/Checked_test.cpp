/*
 * Runs the checked integer operations through one table of cases, each a small function with
 * either the value it must return or the text of the error it must throw. A single loop evaluates
 * the table, so covering another operation or limit takes just a new row.
 */
#include "platform/rtl/Checked.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

#include "platform/rtl/Exception.h"

namespace {

// Short names for the limits, so that the rows can sit exactly on an edge or one step past it.
template <typename T>
constexpr T Max = std::numeric_limits<T>::max();
template <typename T>
constexpr T Min = std::numeric_limits<T>::min();

// Each case computes a value; the expected outcome is either that value or the run-time error
// with its text.
struct Case {
  const char* name;
  // Results of every operand type are widened to int64_t so that they fit one table.
  std::function<int64_t()> compute;
  // Compared only when error is null; the rows expecting an error put 0 here.
  int64_t value;
  const char* error;  // nullptr: no error expected
};

TEST(Checked, TrapsInsteadOfWrapping) {
  // The rows pin the edges: 65536 * 32768 is 2147483648, one more than int32_t holds. Division
  // truncates toward zero (-7 / 2 gives -3) and the remainder takes the dividend's sign (-7 mod 3
  // gives -1). The smallest value divided by -1 overflows, yet its remainder by -1 is a plain 0.
  const Case cases[] = {
      {"add", [] { return rtl::CheckedAdd<int32_t>(1, 2); }, 3, nullptr},
      {"add up to the top", [] { return rtl::CheckedAdd<int32_t>(Max<int32_t> - 1, 1); }, Max<int32_t>, nullptr},
      {"add past the top", [] { return rtl::CheckedAdd<int32_t>(Max<int32_t>, 1); }, 0, "Integer overflow"},
      {"add below the bottom", [] { return rtl::CheckedAdd<int64_t>(Min<int64_t>, -1); }, 0, "Integer overflow"},
      {"add int8", [] { return rtl::CheckedAdd<int8_t>(127, 1); }, 0, "Integer overflow"},
      {"sub", [] { return rtl::CheckedSub<int32_t>(-5, 7); }, -12, nullptr},
      {"sub below the bottom", [] { return rtl::CheckedSub<int32_t>(Min<int32_t>, 1); }, 0, "Integer overflow"},
      {"unsigned sub to zero", [] { return int64_t{rtl::CheckedSub<uint32_t>(1, 1)}; }, 0, nullptr},
      {"unsigned wrap below zero", [] { return int64_t{rtl::CheckedSub<uint32_t>(0, 1)}; }, 0, "Integer overflow"},
      {"unsigned add past the top", [] { return int64_t{rtl::CheckedAdd<uint16_t>(65535, 1)}; }, 0,
       "Integer overflow"},
      {"mul", [] { return rtl::CheckedMul<int64_t>(-3, 4); }, -12, nullptr},
      {"mul past the top", [] { return rtl::CheckedMul<int64_t>(Max<int64_t>, 2); }, 0, "Integer overflow"},
      {"mul int32", [] { return rtl::CheckedMul<int32_t>(65536, 32768); }, 0, "Integer overflow"},
      {"div", [] { return rtl::CheckedDiv<int32_t>(-7, 2); }, -3, nullptr},
      {"div by zero", [] { return rtl::CheckedDiv<int32_t>(1, 0); }, 0, "Division by zero"},
      {"div smallest by -1", [] { return rtl::CheckedDiv<int32_t>(Min<int32_t>, -1); }, 0, "Integer overflow"},
      {"mod", [] { return rtl::CheckedMod<int32_t>(-7, 3); }, -1, nullptr},
      {"mod smallest by -1", [] { return rtl::CheckedMod<int64_t>(Min<int64_t>, -1); }, 0, nullptr},
      {"mod by zero", [] { return rtl::CheckedMod<int64_t>(5, 0); }, 0, "Division by zero"},
      {"cast fits", [] { return int64_t{rtl::CheckedCast<int32_t>(int64_t{-5})}; }, -5, nullptr},
      {"cast too large", [] { return int64_t{rtl::CheckedCast<int32_t>(int64_t{1} << 40)}; }, 0, "Integer overflow"},
      {"cast negative to unsigned", [] { return int64_t{rtl::CheckedCast<uint32_t>(-1)}; }, 0, "Integer overflow"},
      {"cast large unsigned to signed", [] { return rtl::CheckedCast<int64_t>(Max<uint64_t>); }, 0,
       "Integer overflow"},
  };
  for (const auto& c : cases) {
    // Adds the case name to any failure message, since all rows share the same assertions.
    SCOPED_TRACE(c.name);
    if (!c.error) {
      EXPECT_EQ(c.compute(), c.value);
      continue;
    }
    try {
      c.compute();
      // Reached only if compute returned normally. The failure is not fatal, so the remaining rows
      // still run.
      ADD_FAILURE() << "no exception";
    } catch (const rtl::Exception& e) {
      EXPECT_EQ(e.Message(), std::string(c.error));
      // Checks the type both ways: an overflow must be an EIntOverflow, and "Division by zero"
      // must not be one.
      EXPECT_EQ(dynamic_cast<const rtl::EIntOverflow*>(&e) != nullptr, std::string(c.error) == "Integer overflow");
    }
  }
}

}  // namespace
