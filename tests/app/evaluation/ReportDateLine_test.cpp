/*
 * Compares whole lines of place and date, so the doubled blanks and the unpadded day count as much
 * as the words.
 */
#include "app/evaluation/ReportDateLine.h"

#include <gtest/gtest.h>

namespace evaluation {
namespace {

struct DateCase {
  int year, month, day;
  const char* line;
};

TEST(ReportDateLine, BlanksAsWrittenDayWithoutLeadingZeroMonthInLowerCase) {
  const DateCase cases[] = {
      {2016, 5, 5, "En  Villaverde,  a 5  de  mayo  de  2016"},
      {2016, 1, 1, "En  Villaverde,  a 1  de  enero  de  2016"},
      {2016, 9, 9, "En  Villaverde,  a 9  de  septiembre  de  2016"},
      {2016, 9, 10, "En  Villaverde,  a 10  de  septiembre  de  2016"},
      {2015, 12, 31, "En  Villaverde,  a 31  de  diciembre  de  2015"},
  };
  for (const DateCase& c : cases) {
    EXPECT_EQ(ReportDateLine("Villaverde", rtl::EncodeDate(c.year, c.month, c.day)), c.line);
  }
  // An empty place gets no special treatment: the blanks and the comma around it stay, which gives
  // "En  ,  a 20".
  EXPECT_EQ(ReportDateLine("", rtl::EncodeDate(2016, 6, 20)), "En  ,  a 20  de  junio  de  2016");
}

}  // namespace
}  // namespace evaluation
