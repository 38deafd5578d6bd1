/*
 * Pins the exact text an engine error carries for each result code, and checks that the raising
 * helper lets zero pass and throws a database error otherwise.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/sql/components/KMREngineError.h"

namespace {

struct ErrorCase {
  int32_t code;
  const char* text;
};

TEST(KMREngineError, EveryResultCodeCarriesItsFixedText) {
  const ErrorCase cases[] = {
      {-1, "Error adding record"},
      {-2, "Error updating record"},
      {-3, "Error deleting record"},
      {-4, "Error updating record - record was modified by other process"},
      {-5, "Error deleting record - record was modified by other process"},
      {-6, "Error updating record - record was deleted by other process"},
      {-7, "Error deleting record - record was deleted by other process"},
      {-9, "Cannot update record in temporary mode"},
      {-10, "Cannot delete record in temporary mode"},
      {-11, "Cannot cancel operation in temporary mode"},
      {-12, "Record is locked"},
      {-13, "Table is locked"},
  };
  for (const ErrorCase& c : cases) {
    // The cursor's own text matters only for -8.
    const EKMREngineError e(c.code, "ignored");
    EXPECT_EQ(e.ErrorCode(), c.code);
    EXPECT_EQ(e.ErrorText(), c.text);
    // The message is the fixed prefix, the code, a blank and the text, so callers may rely on its
    // layout.
    EXPECT_EQ(std::string(e.what()), "Kenmora Engine Error # " + std::to_string(c.code) + " " + c.text);
  }
}

TEST(KMREngineError, PostFailureCarriesTheCursorTextAndUnknownCodesNone) {
  // Code -8 takes its text from the caller. A code without a fixed text drops the caller's, yet
  // the blank after the number stays.
  EXPECT_STREQ(EKMREngineError(-8, "abc").what(), "Kenmora Engine Error # -8 abc");
  EXPECT_STREQ(EKMREngineError(-14, "abc").what(), "Kenmora Engine Error # -14 ");
  EXPECT_STREQ(EKMREngineError(7, "").what(), "Kenmora Engine Error # 7 ");
}

TEST(KMREngineError, CheckRaisesOnlyForNonZeroCodesAsADatabaseError) {
  EXPECT_NO_THROW(CheckEngineResult(0, "x"));
  try {
    CheckEngineResult(-12, "");
    // Reached only if nothing was thrown. Catching the framework's base class shows that handlers
    // knowing only that type still receive it.
    FAIL();
  } catch (const db::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Kenmora Engine Error # -12 Record is locked");
  }
}

}  // namespace
