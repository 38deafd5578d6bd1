/*
 * Checks which engine errors count as a duplicate key, both as EKMRException objects and as
 * rtl::Exception text that embeds the engine's message.
 */
#include "app/shell/DuplicateKey.h"

#include <gtest/gtest.h>

#include "engine/foundation/KMRExcept.h"

namespace {

using namespace shell;

TEST(DuplicateKey, OnlyTheKeyConstraintsCount) {
  EXPECT_TRUE(IsDuplicateKeyError(EKMRException::CreateFmt(
      30319, "Primary Key constraint '%s' violated. Duplicate found.", {std::string("C_PK$numero")})));
  EXPECT_TRUE(IsDuplicateKeyError(EKMRException::CreateFmt(
      30320, "Constraint unique '%s' violated. Duplicate found.", {std::string("C_Unique$ape1$ape2$nomb")})));
  // A null in a key field names the same C_PK constraint but has code 30330, so a constraint's
  // name in the message is not enough.
  EXPECT_FALSE(IsDuplicateKeyError(EKMRException::CreateFmt(
      30330, "Constraint '%s' violated. Value in field '%s' cannot be null", {std::string("C_PK"), std::string("numero")})));
  EXPECT_FALSE(IsDuplicateKeyError(EKMRException(10030, "Dataset is not in insert or edit mode")));

  // The framework's engine error carries the failed post's text at its end.
  const std::string post = EKMRException::CreateFmt(30319, "Primary Key constraint '%s' violated. Duplicate found.",
                                                    {std::string("C_PK$numero")}).Message();
  EXPECT_TRUE(IsDuplicateKeyError(rtl::Exception("Kenmora Engine Error # -8 " + post)));
  EXPECT_FALSE(IsDuplicateKeyError(rtl::Exception("Kenmora Engine Error # -12 Record is locked")));
  // Here 30319 is followed by more words, so neither the -8 nor the number's mere presence makes a
  // duplicate.
  EXPECT_FALSE(IsDuplicateKeyError(rtl::Exception("Kenmora Engine Error # -8 - Native error: 30319 in a log")));
}

}  // namespace
