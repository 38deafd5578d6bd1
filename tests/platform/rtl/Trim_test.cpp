/*
 * Runs a table of texts through Trim to check that spaces and control characters go from both
 * ends, while blanks inside and bytes above 0x7F stay.
 */
#include "platform/rtl/Trim.h"

#include <gtest/gtest.h>

namespace rtl {
namespace {

TEST(Trim, RemovesBlanksAndControlsAtBothEndsOnly) {
  struct Case {
    const char* text;
    const char* trimmed;
  } cases[] = {{"", ""},         {"   ", ""},           {" a ", "a"},         {"\t\r\na b\x01", "a b"},
               {"\xA0x\xA0", "\xA0x\xA0"},  // the no-break space is no blank here
               {"Pe\xF1" "a", "Pe\xF1" "a"}, {"  de la Pe\xF1" "a  ", "de la Pe\xF1" "a"}};
  for (const Case& c : cases) EXPECT_EQ(Trim(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace rtl
