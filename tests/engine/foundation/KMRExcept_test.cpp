/*
 * Checks that an engine exception joins its text and its native error code into one message, and
 * that the raise helpers throw it with both intact.
 */
#include "engine/foundation/KMRExcept.h"

#include <gtest/gtest.h>

namespace {

struct MessageCase {
  const char* name;
  EKMRException exception;
  const char* message;
  int32_t code;
};

// The two ways of building a message pad the code to five places differently: the plain form with
// zeros (5 gives 00005, and -7 gives -00007 with the sign in front), the formatted form with
// spaces (2011 gets one). When the arguments do not fit the format, the raw format text is kept
// and a note is added, so the original error code still reaches the caller.
TEST(EKMRException, MessageForms) {
  const MessageCase cases[] = {
      {"plain", EKMRException(30005, "Invalid pointer"), "Invalid pointer - Native error: 30005", 30005},
      {"formatted", EKMRException::CreateFmt(30004, "Memory limit exceeded (Limit = %d bytes)", {1000}),
       "Memory limit exceeded (Limit = 1000 bytes) - Native error: 30004", 30004},
      {"four digits formatted", EKMRException::CreateFmt(2011, "Expected %s", {"x"}),
       "Expected x - Native error:  2011", 2011},
      {"too few arguments", EKMRException::CreateFmt(30115, "Field '%s' not found", {}),
       "Field '%s' not found Arguments are invalid! - Native error: 30115", 30115},
      {"wrong kind", EKMRException::CreateFmt(30116, "Field %d", {"name"}),
       "Field %d Arguments are invalid! - Native error: 30116", 30116},
      {"small code plain", EKMRException(5, "x"), "x - Native error: 00005", 5},
      {"small code formatted", EKMRException::CreateFmt(5, "x", {}), "x - Native error:     5", 5},
      {"negative code plain", EKMRException(-7, "x"), "x - Native error: -00007", -7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.exception.Message(), c.message);
    EXPECT_STREQ(c.exception.what(), c.message);
    EXPECT_EQ(c.exception.NativeError(), c.code);
  }
}

TEST(EKMRException, RaiseHelpersThrowWithCode) {
  try {
    RaiseKMR(30445, "Cannot open database - incorrect password");
    // Reached only if RaiseKMR returns, which must fail the test.
    FAIL();
  } catch (const EKMRException& e) {
    EXPECT_EQ(e.NativeError(), 30445);
    EXPECT_EQ(e.Message(), "Cannot open database - incorrect password - Native error: 30445");
  }
  // Catching by rtl::Exception shows that handlers for the base type also see engine errors.
  EXPECT_THROW(RaiseKMR(10000, "Invalid field number - FieldNo = %d, FieldCount = %d", {3, 2}), rtl::Exception);
}

}  // namespace
