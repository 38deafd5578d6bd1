#include "engine/values/lexer/KMRDateFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exception.h"

namespace {

std::vector<std::string> Elements(const TDateFormater& f) {
  std::vector<std::string> out;
  for (const TDateFormatToken& t : f.Tokens()) out.push_back(std::to_string(t.FormatType) + ":" + t.Text);
  return out;
}

rtl::TDateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return rtl::EncodeDateTime(y, mo, d, h, mi, s, 0);
}

TEST(DateFormat, SplitsTheFormat) {
  EXPECT_EQ(Elements(TDateFormater("DD.MM.YYYY")),
            (std::vector<std::string>{"10:DD", "26:.", "6:MM", "26:.", "0:YYYY"}));
  // Letters outside quotes form elements wherever they can: D, then "ate: ", then DD.
  EXPECT_EQ(Elements(TDateFormater("Date: DD")), (std::vector<std::string>{"14:D", "26:ate: ", "10:DD"}));
  // Longest name first, in any case.
  EXPECT_EQ(Elements(TDateFormater("month mon mm hh24 hh12 hh h24")),
            (std::vector<std::string>{"4:month", "26: ", "5:mon", "26: ", "6:mm", "26: ", "16:hh24", "26: ",
                                      "15:hh12", "26: ", "17:hh", "26: ", "19:h24"}));
  // Quoted literals, the other quote inside, and an unclosed quote running to the end.
  EXPECT_EQ(Elements(TDateFormater("YYYY\"T\"'a\"b'")), (std::vector<std::string>{"0:YYYY", "26:T", "26:a\"b"}));
  EXPECT_EQ(Elements(TDateFormater("DD''MM")), (std::vector<std::string>{"10:DD", "26:", "6:MM"}));
  EXPECT_EQ(Elements(TDateFormater("DD 'open")), (std::vector<std::string>{"10:DD", "26: ", "26:open"}));
  EXPECT_TRUE(TDateFormater("").Tokens().empty());
}

TEST(DateFormat, ReadsTexts) {
  EXPECT_EQ(TDateFormater("DD.MM.YYYY").TextToDateTime("05.11.2024"), At(2024, 11, 5));
  const TDateFormater yy("dd/mm/yy");
  EXPECT_EQ(yy.TextToDateTime("01/02/29"), At(2029, 2, 1));
  EXPECT_EQ(yy.TextToDateTime("01/02/30"), At(1930, 2, 1));
  EXPECT_EQ(TDateFormater("HH24:NN").TextToDateTime("07:05"), At(1899, 12, 30, 7, 5));
  EXPECT_EQ(TDateFormater("Q-YYYY-DD").TextToDateTime("2-2024-15"), At(2024, 4, 15));
  EXPECT_EQ(TDateFormater("Q-YYYY").TextToDateTime("2-2024"), At(1899, 12, 30));
  // One or two digits.
  const TDateFormater short_("D/M/YYYY H24:N:S");
  EXPECT_EQ(short_.TextToDateTime("5/3/2024 7:8:9"), At(2024, 3, 5, 7, 8, 9));
  EXPECT_EQ(short_.TextToDateTime("15/11/2024 17:48:59"), At(2024, 11, 15, 17, 48, 59));
  // Names are skipped by the length they have in the format, so they give no month.
  EXPECT_EQ(TDateFormater("DD MON YYYY").TextToDateTime("05 nov 2024"), At(1899, 12, 30));
  EXPECT_EQ(TDateFormater("DD-MONTH-MM-YYYY").TextToDateTime("05-xxxxx-11-2024"), At(2024, 11, 5));
  EXPECT_EQ(TDateFormater("YYYY-MM-DD HH12:NN AMPM").TextToDateTime("2024-03-02 01:05 pm"), At(2024, 3, 2, 13, 5));
  EXPECT_EQ(TDateFormater("YYYY-MM-DD HH12:NN AMPM").TextToDateTime("2024-03-02 11:05 AM"), At(2024, 3, 2, 11, 5));
}

TEST(DateFormat, ReadErrors) {
  try {
    TDateFormater("HH12 AMPM").TextToDateTime("01 XM");
    FAIL();
  } catch (const EKMRException& e) {
    EXPECT_EQ(e.NativeError(), 30129);
    EXPECT_EQ(e.Message().substr(0, 35), "AM/PM word expected, but 'XM' found");
  }
  // A number field that holds no integer, a date or time that does not exist.
  EXPECT_THROW(TDateFormater("DD.MM.YYYY").TextToDateTime("aa.11.2024"), rtl::EConvertError);
  EXPECT_THROW(TDateFormater("DD.MM.YYYY").TextToDateTime("05.13.2024"), rtl::EConvertError);
  EXPECT_THROW(TDateFormater("HH12 AMPM").TextToDateTime("12 PM"), rtl::EConvertError);
}

TEST(DateFormat, FieldsNeverReadPastTheEnd) {
  // A text shorter than its format: the missing characters are not there, so the number that
  // lacks them is empty and fails the conversion, or is read from what there is.
  const TDateFormater f("DD.MM.YYYY");
  EXPECT_THROW(f.TextToDateTime("05.11."), rtl::EConvertError);
  EXPECT_THROW(f.TextToDateTime(""), rtl::EConvertError);
  EXPECT_EQ(f.TextToDateTime("05.11.24"), At(24, 11, 5));
  EXPECT_THROW(TDateFormater("D").TextToDateTime(""), rtl::EConvertError);
  EXPECT_EQ(TDateFormater("D").TextToDateTime("7"), At(1899, 12, 30));
  EXPECT_THROW(TDateFormater("HH12 AMPM").TextToDateTime("01 P"), EKMRException);
  EXPECT_EQ(TDateFormater("DD MONTH").TextToDateTime("05 "), At(1899, 12, 30));
}

TEST(DateFormat, WritesAndReadsBack) {
  const rtl::TDateTime v = At(2024, 3, 2, 13, 5, 9);
  const TDateFormater ampm("YYYY-MM-DD HH12:NN AMPM");
  EXPECT_EQ(ampm.DateTimeToText(At(2024, 3, 2, 13, 5)), "2024-03-02 01:05 PM");
  EXPECT_EQ(ampm.TextToDateTime("2024-03-02 01:05 PM"), At(2024, 3, 2, 13, 5));
  EXPECT_EQ(ampm.DateTimeToText(At(2024, 3, 2, 9, 5)), "2024-03-02 09:05 AM");

  const TDateFormater t("YYYY-MM-DD\"T\"HH24:NN:SS");
  EXPECT_EQ(t.DateTimeToText(v), "2024-03-02T13:05:09");
  EXPECT_EQ(t.TextToDateTime("2024-03-02T13:05:09"), v);

  // Names and numbers under the program's Spanish settings (2 March 2024 is a Saturday).
  EXPECT_EQ(TDateFormater("DAY, D MONTH YEAR").DateTimeToText(v), "s\xE1" "bado, 2 marzo 2024");
  EXPECT_EQ(TDateFormater("DDD DD-MON-YY").DateTimeToText(v), "s\xE1" "b 02-mar-24");
  EXPECT_EQ(TDateFormater("Q RM DY DW M").DateTimeToText(v), "1 III 62 6 3");
  EXPECT_EQ(TDateFormater("H12 H H24 HH N S").DateTimeToText(At(2024, 3, 2, 0, 7, 8)), "0 0 0 00 7 8");
  EXPECT_EQ(TDateFormater("DW").DateTimeToText(At(2024, 3, 3)), "7");  // Sunday
  EXPECT_EQ(TDateFormater("DW").DateTimeToText(At(2024, 3, 4)), "1");  // Monday
  EXPECT_EQ(TDateFormater("RM").DateTimeToText(At(2024, 12, 4)), "XII");

  // Round trips of formats that hold every part.
  for (const char* fmt : {"DD/MM/YYYY HH24:NN:SS", "YYYYMMDDHH24NNSS", "D.M.YYYY H24.N.S", "YY-MM-DD HH:NN:SS AMPM"}) {
    const TDateFormater f(fmt);
    for (const rtl::TDateTime d : {At(2024, 3, 2, 13, 5, 9), At(2001, 12, 31, 0, 0, 0), At(2029, 1, 9, 23, 59, 59)}) {
      EXPECT_EQ(f.TextToDateTime(f.DateTimeToText(d)), d) << fmt << " " << f.DateTimeToText(d);
    }
  }
}

TEST(DateFormat, TextLengthAndResultType) {
  EXPECT_EQ(TDateFormater("DD-MON-YYYY").GetTextLength(), 11);
  EXPECT_EQ(TDateFormater("YEAR RM Q MONTH DAY DY DDD").GetTextLength(), 4 + 1 + 4 + 1 + 1 + 1 + 9 + 1 + 12 + 1 + 3 + 1 + 3);
  EXPECT_EQ(TDateFormater("HH24:NN AMPM").GetTextLength(), 2 + 1 + 2 + 1 + 2);
  EXPECT_EQ(TDateFormater("").GetTextLength(), 0);

  EXPECT_EQ(TDateFormater("HH24:NN").GetResultType(), aftTime);
  EXPECT_EQ(TDateFormater("DD.MM.YYYY").GetResultType(), aftDate);
  EXPECT_EQ(TDateFormater("DD.MM.YYYY HH24").GetResultType(), aftDateTime);
  EXPECT_EQ(TDateFormater("'just text'").GetResultType(), aftDateTime);
  EXPECT_EQ(TDateFormater("AMPM").GetResultType(), aftTime);
}

}  // namespace
