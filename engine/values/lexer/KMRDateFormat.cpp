/*
 * Splits a date format such as YYYY-MM-DD into a list of element and literal tokens, then uses
 * that list for both directions of conversion between text and date-time values. The constructor
 * fills the token list; the other methods are const and walk it in format order, switching on the
 * token code. Parsing reads fields by position through a small cursor class, while output appends
 * one piece per token. The list also yields a text length and tells whether the format describes a
 * date, a time or both. Token codes double as indexes into the name table, so table and
 * enumeration must keep the same order.
 */
#include "engine/values/lexer/KMRDateFormat.h"

#include <array>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/lexer/KMRLexerAsciiCase.h"
#include "platform/rtl/DateTimeText.h"
#include "platform/rtl/Exception.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"

namespace {

// The element names by code (the literal, code 26, has none).
constexpr std::array<std::string_view, 26> kNames = {
    "YYYY", "YY",  "YEAR", "Q",    "MONTH", "MON", "MM",  "M",  "RM", "DDD", "DD", "DAY", "DY",
    "DW",   "D",   "HH12", "HH24", "HH",    "H12", "H24", "H",  "NN", "N",   "SS", "S",   "AMPM"};
// Length of MONTH. A longer name added to the table would never match unless this grows too.
constexpr size_t kLongestName = 5;

constexpr std::array<std::string_view, 12> kRomanMonths = {"I",   "II", "III", "IV", "V",  "VI",
                                                           "VII", "VIII", "IX", "X", "XI", "XII"};

// Compares whole names in upper case, so the format may use either case. Returns the table index,
// which becomes the token code, or -1.
int FindName(std::string_view candidate) {
  const std::string upper = AsciiUpperCase(candidate);
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == upper) return static_cast<int>(i);
  }
  return -1;
}

[[noreturn]] void UnknownFormatType() { throw rtl::Exception("Unknown DateFormatType"); }

// Reads numbers and words from a text; a field never reaches past the end of the text.
class TextReader {
 public:
  // Keeps only a view, so the text must outlive the reader.
  explicit TextReader(std::string_view text) : text_(text) {}

  std::string_view Take(size_t n) {
    // The check is needed because substr throws when the start lies beyond the end. A field cut
    // off by the end comes back shorter.
    const std::string_view part = pos_ < text_.size() ? text_.substr(pos_, n) : std::string_view();
    // Moves by the full width even when fewer characters were left, so later reads get empty text.
    pos_ += n;
    return part;
  }
  int Fixed(size_t n) { return rtl::StrToInt(Take(n)); }
  // Two characters when the one after the first is a digit, else one.
  int OneOrTwoDigits() {
    // With "7/12" the slash gives a one-character field, 7; with "12/7" the field is 12.
    const bool two = pos_ + 1 < text_.size() && text_[pos_ + 1] >= '0' && text_[pos_ + 1] <= '9';
    return Fixed(two ? 2 : 1);
  }
  void Skip(size_t n) { pos_ += n; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

// Turns YYYY-MM into YYYY, literal "-", MM. Element letters match anywhere outside quotes: an
// unquoted "Date" becomes the element D and the literal "ate".
TDateFormater::TDateFormater(std::string_view format) {
  std::string literal;
  // Collects unmatched characters into one literal, and has to run before another token is added
  // to keep the tokens in order.
  auto flushLiteral = [&] {
    if (!literal.empty()) tokens_.push_back({dftLiteral, std::move(literal)});
    literal.clear();
  };
  size_t i = 0;
  while (i < format.size()) {
    const char c = format[i];
    if (c == '\'' || c == '"') {
      flushLiteral();
      // A quote with no partner runs to the end of the format. The quote marks themselves are not
      // stored.
      const size_t close = format.find(c, i + 1);
      const size_t end = close == std::string_view::npos ? format.size() : close;
      tokens_.push_back({dftLiteral, std::string(format.substr(i + 1, end - i - 1))});
      i = close == std::string_view::npos ? format.size() : close + 1;
      continue;
    }
    bool matched = false;
    // Tries the longest piece first; otherwise MONTH would be taken as M, and HH24 as H.
    for (size_t len = std::min(kLongestName, format.size() - i); len > 0; --len) {
      const int code = FindName(format.substr(i, len));
      if (code >= 0) {
        flushLiteral();
        tokens_.push_back({static_cast<TDateFormatType>(code), std::string(format.substr(i, len))});
        i += len;
        matched = true;
        break;
      }
    }
    if (!matched) literal += format[i++];
  }
  flushLiteral();
}

// Parts the format doesn't name stay 0, and a later element overwrites an earlier one for the same
// part.
rtl::TDateTime TDateFormater::TextToDateTime(std::string_view text) const {
  TextReader r(text);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  for (const TDateFormatToken& t : tokens_) {
    switch (t.FormatType) {
      case dftYYYY:
      case dftYEAR:
        year = r.Fixed(4);
        break;
      case dftYY: {
        const int y = r.Fixed(2);
        // Two-digit years pivot at 30: 29 becomes 2029 and 30 becomes 1930.
        year = y < 30 ? 2000 + y : 1900 + y;
        break;
      }
      case dftQ:
        // Gives the first month of the quarter: 2 becomes 3 * 2 - 2 = 4.
        month = 3 * r.Fixed(1) - 2;
        break;
      case dftMM:
        month = r.Fixed(2);
        break;
      case dftM:
        month = r.OneOrTwoDigits();
        break;
      case dftDD:
        day = r.Fixed(2);
        break;
      case dftD:
        day = r.OneOrTwoDigits();
        break;
      case dftHH12:
      case dftHH:
      case dftH24:
        hour = r.OneOrTwoDigits();
        break;
      case dftHH24:
        hour = r.Fixed(2);
        break;
      case dftNN:
        minute = r.Fixed(2);
        break;
      case dftN:
        minute = r.OneOrTwoDigits();
        break;
      case dftSS:
        second = r.Fixed(2);
        break;
      case dftS:
        second = r.OneOrTwoDigits();
        break;
      case dftAMPM: {
        const std::string word = AsciiUpperCase(r.Take(2));
        if (word == "PM") {
          // Changes the hour read so far, so the hour element has to come earlier in the format.
          hour += 12;
        } else if (word != "AM") {
          RaiseKMR(30129, "AM/PM word expected, but '%s' found", {word});
        }
        break;
      }
      case dftMONTH:
      case dftMON:
      case dftRM:
      case dftDDD:
      case dftDAY:
      case dftDY:
      case dftDW:
      case dftH12:
      case dftH:
      case dftLiteral:
        // Moves past as many characters as the token has in the format, without comparing them:
        // YYYY-MM also reads "2024/05".
        r.Skip(t.Text.size());
        break;
      default:
        UnknownFormatType();
    }
  }
  // Without a full year, month and day the date part is 0.0, which lets time-only formats work.
  const rtl::TDateTime date = (year == 0 || month == 0 || day == 0) ? 0.0 : rtl::EncodeDate(year, month, day);
  return rtl::ComposeDateTime(date, rtl::EncodeTime(hour, minute, second, 0));
}

std::string TDateFormater::DateTimeToText(rtl::TDateTime value) const {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  rtl::DecodeDateTime(value, year, month, day, hour, minute, second, msec);
  std::string out;
  for (const TDateFormatToken& t : tokens_) {
    switch (t.FormatType) {
      case dftYYYY:
      case dftYEAR:
        out += rtl::FormatDateTime("yyyy", value);
        break;
      case dftYY:
        out += rtl::FormatDateTime("yy", value);
        break;
      case dftQ:
        // Integer division groups the months by three: August gives (8 - 1) / 3 + 1 = 3.
        out += rtl::Format("%d", {(month - 1) / 3 + 1});
        break;
      case dftMONTH:
        out += rtl::FormatDateTime("mmmm", value);
        break;
      case dftMON:
        out += rtl::FormatDateTime("mmm", value);
        break;
      case dftMM:
        out += rtl::FormatDateTime("mm", value);
        break;
      case dftM:
        out += rtl::FormatDateTime("m", value);
        break;
      case dftRM:
        if (month >= 1 && month <= 12) out += kRomanMonths[static_cast<size_t>(month - 1)];
        break;
      case dftDDD:
        out += rtl::FormatDateTime("ddd", value);
        break;
      case dftDD:
        out += rtl::FormatDateTime("dd", value);
        break;
      case dftDAY:
        out += rtl::FormatDateTime("dddd", value);
        break;
      case dftDY:
        out += rtl::Format("%d", {rtl::DayOfTheYear(value)});
        break;
      // Relies on DayOfWeek counting from Sunday as 1: Monday, 2, gives 7 % 7 + 1 = 1, and Sunday
      // gives 6 + 1 = 7.
      case dftDW:
        // Monday 1 to Sunday 7.
        out += rtl::Format("%d", {(rtl::DayOfWeek(value) + 5) % 7 + 1});
        break;
      case dftD:
        out += rtl::FormatDateTime("d", value);
        break;
      case dftHH12:
      case dftHH:
        out += rtl::Format("%.2d", {hour % 12});
        break;
      case dftHH24:
        out += rtl::FormatDateTime("hh", value);
        break;
      case dftH12:
      case dftH:
        out += rtl::Format("%d", {hour % 12});
        break;
      case dftH24:
        out += rtl::FormatDateTime("h", value);
        break;
      case dftNN:
        out += rtl::FormatDateTime("nn", value);
        break;
      case dftN:
        out += rtl::FormatDateTime("n", value);
        break;
      case dftSS:
        out += rtl::FormatDateTime("ss", value);
        break;
      case dftS:
        out += rtl::FormatDateTime("s", value);
        break;
      case dftAMPM:
        out += hour > 11 ? "PM" : "AM";
        break;
      case dftLiteral:
        out += t.Text;
        break;
      default:
        UnknownFormatType();
    }
  }
  return out;
}

int32_t TDateFormater::GetTextLength() const {
  int32_t length = 0;
  for (const TDateFormatToken& t : tokens_) {
    switch (t.FormatType) {
      case dftYYYY:
      case dftYEAR:
      case dftRM:
        length += 4;
        break;
      case dftQ:
        length += 1;
        break;
      case dftMONTH:
        length += 9;
        break;
      case dftMON:
      case dftDDD:
      case dftDY:
        length += 3;
        break;
      case dftDAY:
        length += 12;
        break;
      case dftLiteral:
        length += static_cast<int32_t>(t.Text.size());
        break;
      default:
        // The remaining known codes share width 2, so only codes above the literal, the highest
        // one, are rejected here.
        if (t.FormatType > dftLiteral) UnknownFormatType();
        length += 2;
        break;
    }
  }
  return length;
}

// Depends on the code order: date elements up to dftD, then time elements up to dftAMPM, then the
// literal, which counts as neither. A format with only literals gives aftDateTime, as does one
// with both kinds.
TKMRAdvancedFieldType TDateFormater::GetResultType() const {
  bool hasDate = false, hasTime = false;
  for (const TDateFormatToken& t : tokens_) {
    if (t.FormatType <= dftD) hasDate = true;
    else if (t.FormatType <= dftAMPM) hasTime = true;
  }
  if (hasDate && !hasTime) return aftDate;
  if (hasTime && !hasDate) return aftTime;
  return aftDateTime;
}
