// Format settings: the separators, date and time formats and names that number, currency and
// date-time texts use. The program runs in one pinned Spanish setting; nothing here reads the
// process locale, and nothing switches a process-wide setting: every routine that needs a setting
// takes it as an argument.
#pragma once

#include <array>
#include <string>

namespace rtl {

struct FormatSettings {
  char DecimalSeparator = ',';
  char ThousandSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "dd/mm/yyyy";
  std::string LongDateFormat = "dddd, d' de 'mmmm' de 'yyyy";
  std::string ShortTimeFormat = "H:mm";
  std::string LongTimeFormat = "H:mm:ss";
  std::string TimeAMString = "";
  std::string TimePMString = "";
  std::string CurrencyString = "\x80";  // the euro sign in Windows-1252
  unsigned char CurrencyFormat = 3;     // "1 €"
  unsigned char NegCurrFormat = 8;      // "-1 €"
  unsigned char CurrencyDecimals = 2;
  // A two-digit year is read as the year of that number within the hundred years that start this
  // many years before the current one (0: within the current century).
  int TwoDigitYearCenturyWindow = 50;
  std::array<std::string, 12> ShortMonthNames{"ene", "feb", "mar", "abr", "may", "jun",
                                              "jul", "ago", "sep", "oct", "nov", "dic"};
  std::array<std::string, 12> LongMonthNames{"enero",  "febrero", "marzo",      "abril",
                                             "mayo",   "junio",   "julio",      "agosto",
                                             "septiembre", "octubre", "noviembre", "diciembre"};
  std::array<std::string, 7> ShortDayNames{"dom", "lun", "mar", "mi\xE9", "jue", "vie", "s\xE1" "b"};
  std::array<std::string, 7> LongDayNames{"domingo", "lunes",   "martes", "mi\xE9rcoles",
                                          "jueves",  "viernes", "s\xE1" "bado"};
};

// The program's own setting (Spanish, Spain). Immutable.
const FormatSettings& ProgramFormatSettings();

}  // namespace rtl
