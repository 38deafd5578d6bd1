/*
 * Checks how dates and times become text and how text becomes dates and times. The formatting half
 * feeds encoded values to FormatDateTime and the ToStr functions; the parsing half sends text
 * through the StrTo and TryStrTo pairs and compares the result with the encoders. Expected texts
 * rest on the program's settings: day before month, four-digit years, '/' and ':' as separators,
 * Spanish names. Cases that need other settings change a copy of ProgramFormatSettings and pass it
 * along, so no case disturbs the next.
 */
#include "platform/rtl/DateTimeText.h"

#include <gtest/gtest.h>

#include "platform/rtl/Exception.h"

namespace {

using namespace rtl;

// The meaning of a letter depends on its run length and its neighbours: "mm/dd hh:mm" gives month
// 03 first and minute 05 after the hour. Letter case does not matter, and unknown characters such
// as "x#" are copied.
TEST(FormatDateTime, Specifiers) {
  TDateTime v = EncodeDateTime(2024, 3, 2, 13, 5, 9, 7);  // a Saturday
  struct Case {
    const char* format;
    // Names hold single-byte text, where \xE1 is an accented a. The literals are split after it
    // because a hex escape swallows the hex digits that follow, and b is one.
    const char* want;
  } cases[] = {
      {"dd/mm/yyyy", "02/03/2024"},
      {"d/m/yy", "2/3/24"},
      {"yyyy-mm-dd", "2024-03-02"},
      {"ddd", "s\xE1" "b"},
      {"dddd", "s\xE1" "bado"},
      {"mmm", "mar"},
      {"mmmm", "marzo"},
      {"MMMM", "marzo"},
      {"dddd, d' de 'mmmm' de 'yyyy", "s\xE1" "bado, 2 de marzo de 2024"},
      {"dddddd", "s\xE1" "bado, 2 de marzo de 2024"},
      {"ddddd", "02/03/2024"},
      {"H:mm:ss", "13:05:09"},
      {"hh:nn:ss.zzz", "13:05:09.007"},
      {"h:n:s z", "13:5:9 7"},
      {"hh mm", "13 05"},             // m right after an hour is minutes
      {"mm/dd hh:mm", "03/02 13:05"},
      {"m", "3"},
      {"h:mm am/pm", "1:05 pm"},
      {"h:mm AM/PM", "1:05 PM"},
      {"hh:mm a/p", "01:05 p"},
      {"t", "13:05"},
      {"tt", "13:05:09"},
      {"c", "02/03/2024 13:05:09"},
      {"\"T\"hh", "T13"},
      {"'mm'", "mm"},
      {"yyyy'", "2024"},              // an unclosed quote runs to the end
      {"", "02/03/2024 13:05:09"},
      {"x#", "x#"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.format, v), c.want) << c.format;
}

TEST(FormatDateTime, MidnightAndNoonIn12HourClock) {
  // Hour 0 has to show as 12, not 0, and noon has to stay 12 while turning to pm.
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(0, 0, 0, 0)), "12 am");
  EXPECT_EQ(FormatDateTime("h am/pm", EncodeTime(12, 0, 0, 0)), "12 pm");
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 1, 15)), "15/01/2024");  // no time at midnight
}

TEST(FormatDateTime, SeparatorsComeFromTheSettings) {
  FormatSettings s = ProgramFormatSettings();
  s.DateSeparator = '-';
  s.TimeSeparator = '.';
  // The '/' and ':' in a format stand for the configured separators, so the same format gives
  // 15-01-2024 07.05 here.
  EXPECT_EQ(FormatDateTime("dd/mm/yyyy hh:nn", EncodeDateTime(2024, 1, 15, 7, 5, 0, 0), s), "15-01-2024 07.05");
}

TEST(DateTimeText, ProgramForms) {
  EXPECT_EQ(DateToStr(EncodeDate(2024, 1, 15)), "15/01/2024");
  EXPECT_EQ(TimeToStr(EncodeTime(7, 5, 3, 0)), "7:05:03");
  // Half a day is noon. Hours have no leading zero in this form, while minutes and seconds keep
  // two digits.
  EXPECT_EQ(TimeToStr(0.5), "12:00:00");
  EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 1, 15, 7, 5, 3, 0)), "15/01/2024 7:05:03");
  EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 1, 15)), "15/01/2024");
  EXPECT_EQ(DateToStr(EncodeDate(1, 1, 1)), "01/01/0001");
}

int ThisYear() {
  int y, m, d;
  DecodeDate(Now(), y, m, d);
  return y;
}

TEST(DateTimeText, ParsesDates) {
  struct Case {
    const char* text;
    int y, m, d;
  } cases[] = {
      {"15/01/2024", 2024, 1, 15},
      {" 15/1/2024 ", 2024, 1, 15},
      {"1/12/1999", 1999, 12, 1},
      {"29/02/2024", 2024, 2, 29},
      {"15/01/0001", 1, 1, 15},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToDate(c.text), EncodeDate(c.y, c.m, c.d)) << c.text;
  // Without a year the parse takes the current one, so the expected date is built from the clock
  // too.
  EXPECT_EQ(StrToDate("15/01"), EncodeDate(ThisYear(), 1, 15));
}

TEST(DateTimeText, TwoDigitYearsFollowTheWindow) {
  // Window 50: two digits name a year within the hundred years starting 50 years ago.
  int base = ThisYear() - 50;
  for (int yy : {0, 24, 49, 50, 75, 99}) {
    // With a current year of 2025 base is 1975: 75 gives 1975 and stays, while 24 gives 1924, lies
    // before base and moves to 2024.
    int y = base / 100 * 100 + yy;
    if (y < base) y += 100;
    char text[16];
    std::snprintf(text, sizeof text, "01/02/%02d", yy);
    EXPECT_EQ(StrToDate(text), EncodeDate(y, 2, 1)) << text;
  }
}

TEST(DateTimeText, RejectsBadDates) {
  // Covers wrong separators, impossible days and months, blanks, a trailing time, a five-digit
  // year and surplus fields. "15/01/" fails although "15/01" alone is accepted.
  for (const char* text : {"15-01-2024", "31/02/2024", "15/13/2024", "", "  ", "abc", "15/01/2024 10:00",
                           "15//2024", "15/01/20245", "1/1/1/1", "15/01/"}) {
    TDateTime v;
    EXPECT_FALSE(TryStrToDate(text, v)) << text;
    try {
      StrToDate(text);
      ADD_FAILURE() << text;
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), std::string("'") + text + "' is not a valid date");
    }
  }
}

TEST(DateTimeText, ParsesTimes) {
  struct Case {
    const char* text;
    int h, n, s, ms;
  } cases[] = {
      {"7:05", 7, 5, 0, 0},       {"7:05:03", 7, 5, 3, 0},   {"07:05:03,250", 7, 5, 3, 250},
      {" 23:59:59 ", 23, 59, 59, 0}, {"12", 12, 0, 0, 0},   {"1:05 PM", 13, 5, 0, 0},
      {"12:30 am", 0, 30, 0, 0},  {"12:30 PM", 12, 30, 0, 0}, {"PM 1:05", 13, 5, 0, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToTime(c.text), EncodeTime(c.h, c.n, c.s, c.ms)) << c.text;
  // With an AM or PM marker the hour must lie in 1 to 12, so 13:05 PM and 0:10 AM are refused.
  // "7:" fails though "12" alone is a time.
  for (const char* text : {"25:00", "7:60", "13:05 PM", "0:10 AM", "7:", "7.05", "", "x"}) {
    TDateTime v;
    EXPECT_FALSE(TryStrToTime(text, v)) << text;
  }
  try {
    StrToTime("25:00");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'25:00' is not a valid time");
  }
}

TEST(DateTimeText, ParsesDateTimes) {
  EXPECT_EQ(StrToDateTime("15/01/2024 7:05:03"), EncodeDateTime(2024, 1, 15, 7, 5, 3, 0));
  EXPECT_EQ(StrToDateTime("15/01/2024"), EncodeDate(2024, 1, 15));
  EXPECT_EQ(StrToDateTime("7:05"), EncodeTime(7, 5, 0, 0));
  // The day is -1 and the quarter day is counted away from zero, giving -1.25 and not -0.75.
  EXPECT_EQ(StrToDateTime("29/12/1899 6:00"), -1.25);
  // The text written by DateTimeToStr reads back.
  TDateTime v = EncodeDateTime(2031, 11, 5, 18, 45, 12, 0);
  EXPECT_EQ(StrToDateTime(DateTimeToStr(v)), v);
  try {
    StrToDateTime("15/01/2024 25:00");
    ADD_FAILURE();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'15/01/2024 25:00' is not a valid date and time");
  }
}

TEST(DateTimeText, ISOTextIsNotTheShortDateForm) {
  // The program's short date is dd/mm/yyyy: an ISO date is not read by the locale parse.
  TDateTime v;
  EXPECT_FALSE(TryStrToDate("2024-01-15", v));
  FormatSettings s = ProgramFormatSettings();
  s.ShortDateFormat = "yyyy-mm-dd";
  s.DateSeparator = '-';
  ASSERT_TRUE(TryStrToDate("2024-01-15", v, s));
  EXPECT_EQ(v, EncodeDate(2024, 1, 15));
}

}  // namespace
