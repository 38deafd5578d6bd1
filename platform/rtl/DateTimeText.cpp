/*
 * Turns date-time values into text by a format text and reads them back from text. Formatting
 * decodes the value once into fields, then walks the format and calls itself for the short and
 * long formats held in the settings. Parsing moves a cursor over the text through a date, a time
 * or both, and accepts the text only if nothing but blanks is left. The Try functions store a
 * result only on success; the raising functions wrap them and turn false into EConvertError.
 */
#include "platform/rtl/DateTimeText.h"

#include <cctype>
#include <cstdio>

#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"

namespace rtl {
namespace {

// Folds ASCII letters only, whatever the locale; bytes of accented letters pass unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// An empty word never matches, so an empty marker in the settings cannot match everywhere.
bool StartsWithNoCase(std::string_view s, size_t pos, std::string_view word) {
  if (word.empty() || pos + word.size() > s.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (Upper(s[pos + i]) != Upper(word[i])) return false;
  return true;
}

// minDigits is a least width and never cuts: 7 with 2 gives "07", 123 with 2 gives "123".
void AppendNumber(std::string& out, int value, int minDigits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", minDigits, value);
  out += buf;
}

struct Parts {
  int year, month, day, hour, minute, second, msec, dayOfWeek;
};

class Formatter {
 public:
  Formatter(const FormatSettings& s, TDateTime value) : s_(s) {
    DecodeDateTime(value, p_.year, p_.month, p_.day, p_.hour, p_.minute, p_.second, p_.msec);
    p_.dayOfWeek = DayOfWeek(value);
  }

  // Each pass renders one specifier and leaves in count the characters it used up, which the end
  // of the loop adds to i. A nested call starts with its own lastToken, so an hour in the outer
  // format does not turn an "m" of the inner one into minutes.
  void Append(std::string_view f, std::string& out, int depth) {
    if (depth > 2) return;  // a format naming itself ("ddddd" inside the short date) stops here
    char lastToken = ' ';
    size_t i = 0;
    while (i < f.size()) {
      char c = f[i];
      char token = Upper(c);
      if (token >= 'A' && token <= 'Z') {
        // Only letters update lastToken, so in "h:mm" the colon leaves it at H and "mm" means
        // minutes. It then becomes N, and a further "mm" is the month again.
        if (token == 'M' && lastToken == 'H') token = 'N';
        lastToken = token;
      }
      size_t count = 1;
      auto run = [&](char letter) {
        while (i + count < f.size() && Upper(f[i + count]) == letter) ++count;
      };
      switch (token) {
        case 'Y': {
          run('Y');
          // 2005 prints as "05" for one or two letters and as "2005" for three or more.
          if (count <= 2) AppendNumber(out, p_.year % 100, 2);
          else AppendNumber(out, p_.year, 4);
          break;
        }
        case 'M': {
          run('M');
          // The month is 0 when the value lies outside the range of dates; the name is then left
          // out, as index -1 would fall outside the array.
          if (count == 1) AppendNumber(out, p_.month, 1);
          else if (count == 2) AppendNumber(out, p_.month, 2);
          else if (p_.month >= 1) out += (count == 3 ? s_.ShortMonthNames : s_.LongMonthNames)[p_.month - 1];
          if (count > 4) count = 4;
          break;
        }
        case 'D': {
          run('D');
          if (count > 6) count = 6;
          switch (count) {
            case 1: AppendNumber(out, p_.day, 1); break;
            case 2: AppendNumber(out, p_.day, 2); break;
            // dayOfWeek counts from 1 = Sunday, so both name arrays must begin with Sunday.
            case 3: out += s_.ShortDayNames[p_.dayOfWeek - 1]; break;
            case 4: out += s_.LongDayNames[p_.dayOfWeek - 1]; break;
            case 5: Append(s_.ShortDateFormat, out, depth + 1); break;
            default: Append(s_.LongDateFormat, out, depth + 1); break;
          }
          break;
        }
        case 'H': {
          run('H');
          if (count > 2) count = 2;
          int h = p_.hour;
          // Only a marker after the hour switches to the 12-hour clock: 0 and 12 print as 12, 13
          // as 1.
          if (TwelveHour(f, i + count)) {
            h %= 12;
            if (h == 0) h = 12;
          }
          AppendNumber(out, h, static_cast<int>(count));
          break;
        }
        case 'N': {
          // The token may have been rewritten from M to N, so the run is counted on the letter
          // that stands in the format.
          run(Upper(c));  // "mm" after an hour, or "nn"
          if (count > 2) count = 2;
          AppendNumber(out, p_.minute, static_cast<int>(count));
          break;
        }
        case 'S': {
          run('S');
          if (count > 2) count = 2;
          AppendNumber(out, p_.second, static_cast<int>(count));
          break;
        }
        case 'Z': {
          run('Z');
          if (count > 3) count = 3;
          // 7 milliseconds print as "7" for one letter and as "007" for two or three.
          AppendNumber(out, p_.msec, count == 1 ? 1 : 3);
          break;
        }
        case 'T': {
          run('T');
          if (count > 2) count = 2;
          Append(count == 1 ? s_.ShortTimeFormat : s_.LongTimeFormat, out, depth + 1);
          break;
        }
        case 'C': {
          Append(s_.ShortDateFormat, out, depth + 1);
          if (p_.hour != 0 || p_.minute != 0 || p_.second != 0 || p_.msec != 0) {
            out.push_back(' ');
            Append(s_.LongTimeFormat, out, depth + 1);
          }
          break;
        }
        case 'A': {
          bool pm = p_.hour >= 12;
          // The output letters are copied from the format, which keeps their case: "AM/PM" gives
          // "PM" from offsets 3 and 4. An "a" that starts no marker is copied as it is.
          if (StartsWithNoCase(f, i, "am/pm")) {
            size_t at = pm ? i + 3 : i;
            out.push_back(f[at]);
            out.push_back(f[at + 1]);
            count = 5;
          } else if (StartsWithNoCase(f, i, "a/p")) {
            out.push_back(f[pm ? i + 2 : i]);
            count = 3;
          } else if (StartsWithNoCase(f, i, "ampm")) {
            out += pm ? s_.TimePMString : s_.TimeAMString;
            count = 4;
          } else {
            out.push_back(c);
          }
          break;
        }
        case '/': out.push_back(s_.DateSeparator); break;
        case ':': out.push_back(s_.TimeSeparator); break;
        case '\'':
        case '"': {
          // Only the same quote character ends the literal, so the other kind can stand inside it.
          // Without a closing quote the rest of the format is literal.
          size_t end = f.find(c, i + 1);
          if (end == std::string_view::npos) end = f.size();
          out.append(f.substr(i + 1, end - i - 1));
          // Counts both quotes: for 'de' the closing one is at i + 3, so 4 characters are used up.
          count = (end < f.size() ? end + 1 : end) - i;
          break;
        }
        default: out.push_back(c); break;
      }
      i += count;
    }
  }

 private:
  // True when an am/pm marker follows in the rest of the format (outside quotes).
  static bool TwelveHour(std::string_view f, size_t from) {
    char quote = 0;
    for (size_t k = from; k < f.size(); ++k) {
      char c = f[k];
      if (quote) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '\'' || c == '"') {
        quote = c;
        continue;
      }
      if (StartsWithNoCase(f, k, "am/pm") || StartsWithNoCase(f, k, "a/p") || StartsWithNoCase(f, k, "ampm"))
        return true;
    }
    return false;
  }

  // Held by reference, so the settings must outlive the formatter.
  const FormatSettings& s_;
  Parts p_{};
};

// ---- parsing ----------------------------------------------------------------------------------

class Scanner {
 public:
  // The scanner views the caller's text, which must outlive it. A failed read may already have
  // moved the position; to be able to go back, work on a copy, as TryStrToDateTime does.
  explicit Scanner(std::string_view s) : s_(s) {}

  void Blanks() {
    while (pos_ < s_.size() && s_[pos_] == ' ') ++pos_;
  }
  // Blanks are skipped even when ch is not found, so "10 : 30" reads like "10:30".
  bool Char(char ch) {
    Blanks();
    if (pos_ < s_.size() && s_[pos_] == ch) {
      ++pos_;
      return true;
    }
    return false;
  }
  // Matches a prefix without looking at what follows: "AM10" leaves "10" to be read.
  bool Word(std::string_view w) {
    Blanks();
    if (StartsWithNoCase(s_, pos_, w)) {
      pos_ += w.size();
      return true;
    }
    return false;
  }
  // Up to four digits.
  bool Number(int& value, int& digits) {
    Blanks();
    value = 0;
    digits = 0;
    // A fifth digit stays unread for the next step. The digit count goes back to the caller
    // because "05" and "0005" are different years.
    while (pos_ < s_.size() && digits < 4 && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
      value = value * 10 + (s_[pos_] - '0');
      ++digits;
      ++pos_;
    }
    return digits > 0;
  }
  bool AtEnd() {
    Blanks();
    return pos_ >= s_.size();
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

enum class DateOrder { DMY, MDY, YMD };

// The first d, m or y found decides the whole order; a format with none of them counts as day
// first.
DateOrder OrderOf(std::string_view format) {
  for (char c : format) {
    char u = Upper(c);
    if (u == 'D') return DateOrder::DMY;
    if (u == 'M') return DateOrder::MDY;
    if (u == 'Y') return DateOrder::YMD;
  }
  return DateOrder::DMY;
}

int CurrentYear() {
  int y, m, d;
  DecodeDate(Now(), y, m, d);
  return y;
}

// Needs two numbers with the separator between them; a third is optional. Ranges are left to
// TryEncodeDate.
bool ScanDate(Scanner& sc, const FormatSettings& s, TDateTime& date) {
  int n1, n2, n3, l1, l2, l3;
  if (!sc.Number(n1, l1) || !sc.Char(s.DateSeparator) || !sc.Number(n2, l2)) return false;
  DateOrder order = OrderOf(s.ShortDateFormat);
  int y, m, d;
  if (sc.Char(s.DateSeparator)) {
    if (!sc.Number(n3, l3)) return false;
    int yearDigits;
    switch (order) {
      case DateOrder::MDY: y = n3, m = n1, d = n2, yearDigits = l3; break;
      case DateOrder::YMD: y = n1, m = n2, d = n3, yearDigits = l1; break;
      default: y = n3, m = n2, d = n1, yearDigits = l3; break;
    }
    if (yearDigits <= 2) {
      // Places a two-digit year in the hundred years starting at base. With 2024 and a window of
      // 50, base is 1974: 80 becomes 1980, while 30 becomes 1930, falls below base and moves to
      // 2030. A window of 0 keeps the current century.
      int base = CurrentYear() - s.TwoDigitYearCenturyWindow;
      y += base / 100 * 100;
      if (s.TwoDigitYearCenturyWindow > 0 && y < base) y += 100;
    }
  } else {
    y = CurrentYear();
    if (order == DateOrder::DMY) d = n1, m = n2;
    else m = n1, d = n2;
  }
  return TryEncodeDate(y, m, d, date);
}

bool ScanTime(Scanner& sc, const FormatSettings& s, TDateTime& time) {
  auto amPm = [&](int& base) {
    if ((!s.TimeAMString.empty() && sc.Word(s.TimeAMString)) || sc.Word("AM")) base = 0;
    else if ((!s.TimePMString.empty() && sc.Word(s.TimePMString)) || sc.Word("PM")) base = 12;
  };
  // -1 means no marker seen, 0 is AM and 12 is PM; the value doubles as the hours to add. The
  // marker may stand before or after the time.
  int base = -1;
  amPm(base);
  int hour, minute = 0, second = 0, msec = 0, digits;
  if (!sc.Number(hour, digits)) return false;
  if (sc.Char(s.TimeSeparator)) {
    if (!sc.Number(minute, digits)) return false;
    if (sc.Char(s.TimeSeparator)) {
      if (!sc.Number(second, digits)) return false;
      // The digits are a number of milliseconds, not a fraction: "5" here is 5 ms, not 500.
      if (sc.Char(s.DecimalSeparator) && !sc.Number(msec, digits)) return false;
    }
  }
  if (base < 0) amPm(base);
  if (base >= 0) {
    // With a marker the hour must be 1 to 12, and 12 counts as 0 before base is added: 12 AM is 0,
    // 12 PM is 12, 3 PM is 15.
    if (hour == 0 || hour > 12) return false;
    if (hour == 12) hour = 0;
    hour += base;
  }
  return TryEncodeTime(hour, minute, second, msec, time);
}

// Being noreturn matters to the callers: they go on to return a variable that is set only when the
// parse succeeded.
[[noreturn]] void RaiseInvalid(const char* fmt, std::string_view text) {
  throw EConvertError(Format(fmt, {std::string(text)}));
}

}  // namespace

std::string FormatDateTime(std::string_view format, TDateTime value, const FormatSettings& settings) {
  std::string out;
  Formatter f(settings, value);
  // An empty format stands for "c".
  f.Append(format.empty() ? std::string_view("c") : format, out, 0);
  return out;
}

std::string DateToStr(TDateTime value, const FormatSettings& settings) {
  return FormatDateTime(settings.ShortDateFormat, value, settings);
}

std::string TimeToStr(TDateTime value, const FormatSettings& settings) {
  return FormatDateTime(settings.LongTimeFormat, value, settings);
}

std::string DateTimeToStr(TDateTime value, const FormatSettings& settings) {
  return FormatDateTime("c", value, settings);
}

bool TryStrToDate(std::string_view text, TDateTime& value, const FormatSettings& settings) {
  Scanner sc(text);
  TDateTime d;
  if (!ScanDate(sc, settings, d) || !sc.AtEnd()) return false;
  value = d;
  return true;
}

bool TryStrToTime(std::string_view text, TDateTime& value, const FormatSettings& settings) {
  Scanner sc(text);
  TDateTime t;
  if (!ScanTime(sc, settings, t) || !sc.AtEnd()) return false;
  value = t;
  return true;
}

bool TryStrToDateTime(std::string_view text, TDateTime& value, const FormatSettings& settings) {
  Scanner sc(text);
  TDateTime d = 0, t = 0;
  // ScanDate can use up characters before it fails: on "10:30" it takes the 10 and then misses a
  // "/" separator. The copy leaves sc at the start for the time reading.
  Scanner probe = sc;
  if (ScanDate(probe, settings, d)) {
    sc = probe;
    if (!sc.AtEnd()) {
      // Once a date has been read, whatever follows must be a complete time; there is no falling
      // back to a time alone.
      if (!ScanTime(sc, settings, t) || !sc.AtEnd()) return false;
    }
    // A plain d + t would be wrong before day 0: day -1 at 06:00 is -1.25, not -0.75.
    value = ComposeDateTime(d, t);
    return true;
  }
  // A time alone is a time of day 0.
  if (!ScanTime(sc, settings, t) || !sc.AtEnd()) return false;
  value = t;
  return true;
}

TDateTime StrToDate(std::string_view text, const FormatSettings& settings) {
  TDateTime v;
  if (!TryStrToDate(text, v, settings)) RaiseInvalid("'%s' is not a valid date", text);
  return v;
}

TDateTime StrToTime(std::string_view text, const FormatSettings& settings) {
  TDateTime v;
  if (!TryStrToTime(text, v, settings)) RaiseInvalid("'%s' is not a valid time", text);
  return v;
}

TDateTime StrToDateTime(std::string_view text, const FormatSettings& settings) {
  TDateTime v;
  if (!TryStrToDateTime(text, v, settings)) RaiseInvalid("'%s' is not a valid date and time", text);
  return v;
}

}  // namespace rtl
