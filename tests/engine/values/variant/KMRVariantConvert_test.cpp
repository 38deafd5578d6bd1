// The conversion rules between storage types, one row per (from, to) rule group, under the
// program's pinned Spanish settings (decimal comma, dd/mm/yyyy, H:mm:ss). Each result is shown in a
// canonical text of this test (integers in decimal, floats with all their digits, texts as they
// are, "d,ms" for DATETIME, "#code" for an error) so that a row reads like the rule it checks.
#include "engine/values/variant/KMRVariantConvert.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRFieldTypesDateTime.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/TextEncoding.h"
#include "tests/engine/values/variant/VariantTestUtil.h"
#include "tests/platform/rtl/support/ProcessLocale.h"

namespace {

// Pairs a value's native bytes with its storage type, in the shape ConvertBuffer takes as input.
// The length of bytes is part of the test data, since Convert passes it on as the source size. The
// last rows of the table build this struct by plain braces, {bftBlob, "ab"}, so the member order
// matters and those sources hold exactly two bytes with no terminator.
struct Source {
  TKMRBaseFieldType type;
  std::string bytes;  // the native form
};

// Copies the object representation of v, so T has to be the native type behind the tag; nothing
// checks that the two agree. Raw<int16_t>(bftSmallInt, -1) gives the two bytes FF FF, which the
// WORD row then expects to read as 65535.
template <typename T>
Source Raw(TKMRBaseFieldType type, T v) {
  std::string b(sizeof(T), '\0');
  std::memcpy(b.data(), &v, sizeof(T));
  return {type, b};
}

// The terminator counts in the size, so "abc" becomes four bytes. It is appended as a
// one-character std::string because appending the literal "\0" would stop at its first zero and
// add nothing.
Source Str(TKMRBaseFieldType type, const std::string& s) { return {type, s + std::string(1, '\0')}; }
Source Wide(TKMRBaseFieldType type, const std::u16string& s) {
  // The buffer starts zeroed and has room for one unit more than the text, so the copy below
  // leaves the last two bytes as the terminator. u"ab" takes six bytes, which is what the wide to
  // BLOB row shows as a\0b\0\0\0.
  std::string b((s.size() + 1) * 2, '\0');
  std::memcpy(b.data(), s.data(), s.size() * 2);
  return {type, b};
}
Source Memo(const std::string& s) { return {bftMemo, s}; }  // no terminator
Source WideMemo(const std::u16string& s) {
  // Sized to the text alone, in bytes: u"a" gives two bytes. The two extra zero bytes expected by
  // the WIDEMEMO to BLOB row must therefore come from the conversion.
  std::string b(s.size() * 2, '\0');
  std::memcpy(b.data(), s.data(), b.size());
  return {bftWideMemo, b};
}
// Raw would not do here: on x86 a long double carries its value in the first ten bytes and the
// rest is padding, while the stored form is ten bytes long, as Render checks. The literals passed
// in need the L suffix, because 1.5e4000 does not fit a double.
Source Ext(long double v) {
  std::string b(10, '\0');
  std::memcpy(b.data(), &v, 10);
  return {bftExtended, b};
}
// The day counts from 1 for 01/01/0001, so 738900 is 15/01/2024. The second number is milliseconds
// since midnight: 10:30:15 is (10 * 3600 + 30 * 60 + 15) * 1000 = 37815000.
Source DT(int32_t day, int32_t ms) { return Raw(bftDateTime, TKMRStoredDateTime{day, ms}); }
// Takes the raw 16-bit value rather than a bool so that rows can feed a true value other than -1.
// With 5, the text rule must still give True and the copy to the same type must keep 5.
Source Logical(int16_t raw) { return Raw(bftLogical, raw); }

// Reads through memcpy so that p needs neither the alignment of T nor an object of that type
// behind it. The caller must already know that at least sizeof(T) bytes are there.
template <typename T>
T Load(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof(T));
  return v;
}

// As printf's "%.*Lg" would write it in the C locale, whatever the process locale.
std::string Digits(long double v, int precision) {
  char buf[64];
  // The general format drops trailing zeros, so 2.5 at 17 digits stays "2.5". With at most 21
  // digits plus sign, point and exponent the text fits well within the 64 characters.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
  // to_chars writes no terminator, so the length comes from the end pointer. On an error the
  // result is an empty string, which matches no numeric row and so shows up as a failure.
  return std::string(buf, ec == std::errc() ? end : buf);
}

// The canonical text of a converted value; also checks that its size is that of its type.
std::string Render(TKMRBaseFieldType t, const void* p, int32_t size) {
  // Uses EXPECT rather than ASSERT, so a wrong size is recorded under the type's name and the
  // value is still rendered; the row's own comparison then shows both faults together.
  auto fixed = [&](int32_t n) {
    EXPECT_EQ(size, n) << BaseTypeName(t);
  };
  switch (t) {
    case bftChar:
    case bftString: {
      // Reads up to the terminator and only afterwards compares the length with the reported size,
      // so a text result must be terminated even when its source was a memo. The bytes are kept as
      // they are, which is why the euro sign appears as \x80 in 8-bit rows.
      std::string s(static_cast<const char*>(p));
      fixed(static_cast<int32_t>(s.size()) + 1);
      return s;
    }
    case bftWideChar:
    case bftWideString: {
      std::u16string s(static_cast<const char16_t*>(p));
      fixed(static_cast<int32_t>(s.size() + 1) * 2);
      return "W:" + rtl::WideToUtf8(s);
    }
    // Integers are loaded at their exact width and signedness, which makes the low-bits rules
    // visible: 300 is 0x12C and leaves 0x2C = 44 in a SHORTINT, and day 738900 leaves 738900 -
    // 2886 * 256 = 84.
    case bftShortInt: fixed(1); return std::to_string(Load<int8_t>(p));
    case bftSmallInt: fixed(2); return std::to_string(Load<int16_t>(p));
    case bftInteger: fixed(4); return std::to_string(Load<int32_t>(p));
    case bftLargeInt: fixed(8); return std::to_string(Load<int64_t>(p));
    case bftByte: fixed(1); return std::to_string(Load<uint8_t>(p));
    // Unsigned reading matters here: 70000 must come out as 70000 - 65536 = 4464, and a source of
    // -1 as 65535.
    case bftWord: fixed(2); return std::to_string(Load<uint16_t>(p));
    case bftCardinal: fixed(4); return std::to_string(Load<uint32_t>(p));
    // Nine significant digits tell any two binary32 values apart, so 0.1 shows as 0.100000001 and
    // a result that was not rounded to SINGLE would differ.
    case bftSingle: fixed(4); return Digits(Load<float>(p), 9);
    case bftFloat:
    // CURRENCY is stored as a double like FLOAT, so both share 17 digits, enough to separate
    // neighbouring binary64 values. The LARGEINT 2^53 + 1 lies halfway between two doubles and
    // must show as 9007199254740992, the even neighbour.
    case bftCurrency: fixed(8); return Digits(Load<double>(p), 17);
    case bftExtended: {
      fixed(10);
      // Only ten bytes come from the block, so the variable is initialised first and the value
      // bytes are laid over it, the reverse of Ext.
      long double v = 0;
      std::memcpy(&v, p, 10);
      return Digits(v, 21);
    }
    case bftDate:
    // Both are plain 32-bit counts, of days and of milliseconds, and are shown as numbers so that
    // wrapping can be checked: 90000000 ms becomes 90000000 - 86400000 = 3600000, and day
    // 100000000 read as a time becomes 13600000.
    case bftTime: fixed(4); return std::to_string(Load<int32_t>(p));
    case bftDateTime: {
      fixed(8);
      auto v = Load<TKMRStoredDateTime>(p);
      return std::to_string(v.Date) + "," + std::to_string(v.Time);
    }
    // Shows the stored number instead of true or false, so a row can tell the -1 that conversions
    // to LOGICAL write from the 5 that a plain copy preserves.
    case bftLogical: fixed(2); return std::to_string(Load<int16_t>(p));
    case bftBlob: {
      std::string out;
      // A blob has no terminator to stop at, so the reported size alone bounds the loop. Zero
      // bytes are spelt out as \0, which makes the copied terminator of "ab" visible as B:ab\0.
      for (int32_t i = 0; i < size; ++i) {
        unsigned char c = static_cast<const unsigned char*>(p)[i];
        out += c == 0 ? std::string("\\0") : std::string(1, static_cast<char>(c));
      }
      return "B:" + out;
    }
    // Reached for targets such as MEMO and BYTES, for which the table expects an error. Should
    // such a conversion succeed, the "?" matches no row and the test fails.
    default: return "?";
  }
}

// Folds both outcomes, a value or an error, into one string, so a row needs a single expected
// text. In the table #30051 marks a value that the rule cannot convert and #30052 a pair of types
// that has no rule.
std::string Convert(const Source& s, TKMRBaseFieldType to) {
  try {
    // Starts at a size that no conversion can report, so a conversion that leaves the output size
    // unset fails the check in Render instead of passing on a leftover value.
    int32_t outSize = -7;
    TKMRMemoryBlock block =
        ConvertBuffer(s.bytes.data(), static_cast<int32_t>(s.bytes.size()), s.type, to, outSize);
    // The pointer is rendered while block is still in scope; only the finished string leaves the
    // function.
    return Render(to, block.Get(), outSize);
  } catch (const EKMRException& e) {
    // Only EKMRException is turned into a code. Any other exception escapes to the test framework
    // and fails the test.
    return "#" + std::to_string(e.NativeError());
  }
}

struct Row {
  // A label for the failure message only. It takes no part in the comparison, so several rows may
  // share it.
  const char* group;
  Source from;
  TKMRBaseFieldType to;
  // Must be written in the form Render produces, prefixes included, or as "#" and the code for an
  // error.
  std::string expected;
};

// The day number that stands for no date. The TIME to DATETIME row spells it out as -2147483648,
// the lowest 32-bit value, so changing the constant breaks that row.
const int32_t kNull = NullDateDay;
// Divided in long double so that the source holds a third at full extended precision. The text
// rule then has to cut it to 15 digits, 0,333333333333333.
constexpr long double kThird = 1.0L / 3.0L;

// Rows are independent and may be added in any order. Where a hex escape is followed by a
// character that is itself a hex digit, the literal must be split, as in "\xF1" "a", because the
// escape would otherwise swallow the a. Pairs of rows often pin both sides of a rule: "3.5" reads
// as a FLOAT while "3,5" fails, and CURRENCY does the opposite.
const Row kRows[] = {
    // 1. From CHAR and STRING.
    {"8-bit text to 8-bit text: a copy", Str(bftString, "abc"), bftChar, "abc"},
    {"8-bit text to 8-bit text: a copy", Str(bftChar, "\xF1u"), bftString, "\xF1u"},
    {"8-bit text to wide: widened", Str(bftString, "\xF1" "\x80"), bftWideString, "W:\u00f1\u20ac"},
    {"text to SHORTINT: 32-bit parse, low bits", Str(bftString, "300"), bftShortInt, "44"},
    {"text to WORD: low bits", Str(bftString, "70000"), bftWord, "4464"},
    {"text to INTEGER: hexadecimal with $", Str(bftString, "$FF"), bftInteger, "255"},
    {"text to CARDINAL: negatives become large", Str(bftString, "-1"), bftCardinal, "4294967295"},
    {"text to CARDINAL: above the 32-bit signed range fails", Str(bftString, "3000000000"), bftCardinal, "#30051"},
    {"text to INTEGER: not a number", Str(bftString, "12a"), bftInteger, "#30051"},
    {"text to LARGEINT: 64-bit parse", Str(bftString, "9000000000"), bftLargeInt, "9000000000"},
    {"text to FLOAT: '.' is the separator", Str(bftString, "3.5"), bftFloat, "3.5"},
    {"text to FLOAT: the locale's ',' is not", Str(bftString, "3,5"), bftFloat, "#30051"},
    {"text to SINGLE: rounded to binary32", Str(bftString, "0.1"), bftSingle, "0.100000001"},
    {"text to SINGLE: beyond its range fails", Str(bftString, "1e300"), bftSingle, "#30051"},
    {"text to EXTENDED", Str(bftString, "2.5e3"), bftExtended, "2500"},
    {"text to CURRENCY: the locale's separator", Str(bftString, "1,25"), bftCurrency, "1.25"},
    {"text to CURRENCY: '.' is no decimal separator there", Str(bftString, "1.25"), bftCurrency, "#30051"},
    {"text to DATE: ISO date", Str(bftString, "2024-01-15"), bftDate, "738900"},
    {"text to DATE: ISO date and time", Str(bftString, "2024-01-15 10:30:15"), bftDate, "738900"},
    {"text to DATE: the short date format", Str(bftString, "15/01/2024"), bftDate, "738900"},
    {"text to DATE: an impossible date", Str(bftString, "31/02/2024"), bftDate, "#30051"},
    {"text to DATE: an impossible ISO date", Str(bftString, "2024-13-01"), bftDate, "#30051"},
    {"text to TIME: ISO time", Str(bftString, "10:30:15"), bftTime, "37815000"},
    {"text to TIME: the locale's time", Str(bftString, "10:30"), bftTime, "37800000"},
    {"text to DATETIME: ISO date and time", Str(bftString, "2024-01-15 10:30:15"), bftDateTime, "738900,37815000"},
    {"text to DATETIME: ISO date", Str(bftString, "2024-01-15"), bftDateTime, "738900,0"},
    {"text to DATETIME: the locale's date and time", Str(bftString, "15/01/2024 10:30"), bftDateTime,
     "738900,37800000"},
    {"text to LOGICAL: TRUE", Str(bftString, "true"), bftLogical, "-1"},
    {"text to LOGICAL: 1", Str(bftString, "1"), bftLogical, "-1"},
    {"text to LOGICAL: anything else is false", Str(bftString, "yes"), bftLogical, "0"},
    {"text to LOGICAL: anything else is false", Str(bftString, "2"), bftLogical, "0"},
    {"text to BLOB: with the terminator", Str(bftString, "ab"), bftBlob, "B:ab\\0"},
    {"text to MEMO: no rule", Str(bftString, "ab"), bftMemo, "#30052"},
    {"text to WIDEMEMO: no rule", Str(bftString, "ab"), bftWideMemo, "#30052"},
    {"text to BYTES: no rule", Str(bftString, "ab"), bftBytes, "#30052"},
    {"text to VARBYTES: no rule", Str(bftString, "ab"), bftVarBytes, "#30052"},
    {"text to no type: no rule", Str(bftString, "ab"), 0, "#30052"},

    // 2. From WIDECHAR and WIDESTRING.
    {"wide to 8-bit: narrowed, unmappable as ?", Wide(bftWideString, u"\u00f1\u20ac\u4e2d"), bftString, "\xF1\x80?"},
    {"wide to wide: a copy", Wide(bftWideString, u"\u00f1"), bftWideChar, "W:\u00f1"},
    {"wide to INTEGER: the narrowed text parsed", Wide(bftWideChar, u"12"), bftInteger, "12"},
    {"wide to LARGEINT: 64-bit parse", Wide(bftWideString, u"9000000000"), bftLargeInt, "9000000000"},
    {"wide to FLOAT: '.' separator", Wide(bftWideString, u"3.5"), bftFloat, "3.5"},
    {"wide to CURRENCY", Wide(bftWideString, u"2,5"), bftCurrency, "2.5"},
    {"wide to DATE: no ISO form", Wide(bftWideString, u"2024-01-15"), bftDate, "#30051"},
    {"wide to DATE: the locale's date", Wide(bftWideString, u"15/01/2024"), bftDate, "738900"},
    {"wide to TIME: the locale's time", Wide(bftWideString, u"10:30:15"), bftTime, "37815000"},
    {"wide to DATETIME: no ISO form", Wide(bftWideString, u"2024-01-15 10:30:15"), bftDateTime, "#30051"},
    {"wide to LOGICAL", Wide(bftWideString, u"TRUE"), bftLogical, "-1"},
    {"wide to BLOB: UTF-16 with the terminator", Wide(bftWideString, u"ab"), bftBlob, "B:a\\0b\\0\\0\\0"},
    {"wide to WIDEMEMO: no rule", Wide(bftWideString, u"ab"), bftWideMemo, "#30052"},

    // 3. From MEMO (no terminator: the size bounds the text).
    {"MEMO to 8-bit text: a terminator added", Memo("abc"), bftString, "abc"},
    {"MEMO to wide: widened", Memo("\xF1"), bftWideString, "W:\u00f1"},
    {"MEMO to INTEGER", Memo("12"), bftInteger, "12"},
    {"MEMO to LARGEINT: 32-bit parse", Memo("9000000000"), bftLargeInt, "#30051"},
    {"MEMO to LARGEINT: 32-bit parse", Memo("-12"), bftLargeInt, "-12"},
    {"MEMO to FLOAT", Memo("3.5"), bftFloat, "3.5"},
    {"MEMO to DATE: no ISO form", Memo("2024-01-15"), bftDate, "#30051"},
    {"MEMO to DATE: the locale's date", Memo("15/01/2024"), bftDate, "738900"},
    {"MEMO to LOGICAL", Memo("True"), bftLogical, "-1"},
    {"MEMO to BLOB: with a terminator", Memo("ab"), bftBlob, "B:ab\\0"},
    {"MEMO to MEMO: no rule", Memo("ab"), bftMemo, "#30052"},

    // 4. From WIDEMEMO.
    {"WIDEMEMO to 8-bit text: narrowed", WideMemo(u"\u00f1a"), bftString, "\xF1" "a"},
    {"WIDEMEMO to wide: with a terminator", WideMemo(u"ab"), bftWideString, "W:ab"},
    {"WIDEMEMO to LARGEINT: 32-bit parse", WideMemo(u"9000000000"), bftLargeInt, "#30051"},
    {"WIDEMEMO to DATE: the locale's date", WideMemo(u"15/01/2024"), bftDate, "738900"},
    {"WIDEMEMO to BLOB: UTF-16 with the terminator", WideMemo(u"a"), bftBlob, "B:a\\0\\0\\0"},
    {"WIDEMEMO to WIDEMEMO: no rule", WideMemo(u"a"), bftWideMemo, "#30052"},

    // 5. From the integer types.
    {"integer to text: decimal", Raw<int32_t>(bftInteger, -5), bftString, "-5"},
    {"integer to wide text", Raw<int16_t>(bftSmallInt, -5), bftWideString, "W:-5"},
    {"CARDINAL to text: unsigned", Raw<uint32_t>(bftCardinal, 4294967295u), bftString, "4294967295"},
    {"LARGEINT to text", Raw<int64_t>(bftLargeInt, std::numeric_limits<int64_t>::min()), bftChar,
     "-9223372036854775808"},
    {"integer to integer: low bits", Raw<int32_t>(bftInteger, 300), bftShortInt, "44"},
    {"integer to integer: low bits", Raw<int32_t>(bftInteger, -1), bftCardinal, "4294967295"},
    {"integer to integer: low bits", Raw<int64_t>(bftLargeInt, (1LL << 32) + 5), bftInteger, "5"},
    {"integer to integer: low bits", Raw<int16_t>(bftSmallInt, -1), bftWord, "65535"},
    {"integer to integer: sign extension", Raw<int8_t>(bftShortInt, -2), bftLargeInt, "-2"},
    {"integer to integer: zero extension", Raw<uint8_t>(bftByte, 255), bftSmallInt, "255"},
    {"integer to FLOAT: rounded once", Raw<int64_t>(bftLargeInt, (1LL << 53) + 1), bftFloat, "9007199254740992"},
    {"integer to SINGLE: rounded once", Raw<int32_t>(bftInteger, 16777217), bftSingle, "16777216"},
    {"integer to EXTENDED", Raw<uint32_t>(bftCardinal, 4000000000u), bftExtended, "4000000000"},
    {"integer to CURRENCY", Raw<int32_t>(bftInteger, 7), bftCurrency, "7"},
    {"integer to DATE: low 32 bits", Raw<int64_t>(bftLargeInt, (1LL << 32) + 3), bftDate, "3"},
    {"integer to TIME", Raw<int32_t>(bftInteger, 1000), bftTime, "1000"},
    {"integer to DATETIME: the day, 0 ms", Raw<int32_t>(bftInteger, 738900), bftDateTime, "738900,0"},
    {"integer to LOGICAL", Raw<int32_t>(bftInteger, 5), bftLogical, "-1"},
    {"integer to LOGICAL", Raw<uint8_t>(bftByte, 0), bftLogical, "0"},
    {"integer to BLOB: no rule", Raw<int32_t>(bftInteger, 5), bftBlob, "#30052"},
    {"integer to BYTES: no rule", Raw<int32_t>(bftInteger, 5), bftBytes, "#30052"},

    // 6. From SINGLE, FLOAT, EXTENDED.
    {"float to text: the locale's comma", Raw<double>(bftFloat, 3.5), bftString, "3,5"},
    {"SINGLE to text: its binary32 value in 15 digits", Raw<float>(bftSingle, 0.1f), bftString, "0,100000001490116"},
    {"EXTENDED to text: 15 digits", Ext(kThird), bftString, "0,333333333333333"},
    {"EXTENDED to text: beyond the binary64 range", Ext(1.5e4000L), bftString, "1,5E4000"},
    {"EXTENDED to text: below the binary64 range", Ext(-2.5e-4000L), bftWideString, "W:-2,5E-4000"},
    {"float to text: exponent form", Raw<double>(bftFloat, 1e20), bftString, "1E20"},
    {"float to wide text", Raw<double>(bftFloat, -0.25), bftWideString, "W:-0,25"},
    {"float to integer: truncated toward zero", Raw<double>(bftFloat, -3.9), bftInteger, "-3"},
    {"float to integer: then the low bits", Raw<double>(bftFloat, 300.7), bftShortInt, "44"},
    {"float to integer: then the low bits", Raw<double>(bftFloat, 3e9), bftCardinal, "3000000000"},
    {"float to integer: outside the 64-bit range", Raw<double>(bftFloat, 1e19), bftInteger, "#30051"},
    {"float to integer: not a number",
     Raw<double>(bftFloat, std::numeric_limits<double>::quiet_NaN()), bftLargeInt, "#30051"},
    {"float to integer: an infinity", Raw<float>(bftSingle, std::numeric_limits<float>::infinity()), bftInteger,
     "#30051"},
    {"float to float: rounded", Raw<double>(bftFloat, 0.1), bftSingle, "0.100000001"},
    {"float to float: beyond binary32", Raw<double>(bftFloat, 1e300), bftSingle, "#30051"},
    {"float to float: widened", Raw<float>(bftSingle, 0.5f), bftExtended, "0.5"},
    {"float to CURRENCY", Raw<double>(bftFloat, 2.125), bftCurrency, "2.125"},
    {"float to DATE: truncated", Raw<double>(bftFloat, 738900.7), bftDate, "738900"},
    {"float to TIME: the truncated value modulo a day", Raw<double>(bftFloat, 90000000.5), bftTime, "3600000"},
    {"float to TIME: the truncated value modulo a day", Raw<double>(bftFloat, 1.5), bftTime, "1"},
    {"float to DATETIME: day and fraction", Raw<double>(bftFloat, 1.5), bftDateTime, "1,43200000"},
    {"float to LOGICAL", Raw<double>(bftFloat, 0.5), bftLogical, "-1"},
    {"float to LOGICAL", Raw<float>(bftSingle, 0.0f), bftLogical, "0"},
    {"float to BLOB: no rule", Raw<double>(bftFloat, 1.0), bftBlob, "#30052"},

    // 7. From DATE.
    {"DATE to text: the short date", Raw<int32_t>(bftDate, 738900), bftString, "15/01/2024"},
    {"DATE to text: the empty date", Raw<int32_t>(bftDate, kNull), bftString, ""},
    {"DATE to wide text", Raw<int32_t>(bftDate, 1), bftWideString, "W:01/01/0001"},
    {"DATE to integer: low bits", Raw<int32_t>(bftDate, 738900), bftInteger, "738900"},
    {"DATE to integer: low bits", Raw<int32_t>(bftDate, 738900), bftShortInt, "84"},
    {"DATE to float: the day number", Raw<int32_t>(bftDate, 738900), bftFloat, "738900"},
    {"DATE to CURRENCY", Raw<int32_t>(bftDate, 738900), bftCurrency, "738900"},
    {"DATE to TIME: modulo a day in ms", Raw<int32_t>(bftDate, 100000000), bftTime, "13600000"},
    {"DATE to DATETIME: midnight", Raw<int32_t>(bftDate, 738900), bftDateTime, "738900,0"},
    {"DATE to LOGICAL", Raw<int32_t>(bftDate, 738900), bftLogical, "-1"},
    {"DATE to LOGICAL: the empty date", Raw<int32_t>(bftDate, kNull), bftLogical, "0"},
    {"DATE to BLOB: no rule", Raw<int32_t>(bftDate, 1), bftBlob, "#30052"},

    // 8. From TIME.
    {"TIME to text: the long time", Raw<int32_t>(bftTime, 37815000), bftString, "10:30:15"},
    {"TIME to text: midnight is empty", Raw<int32_t>(bftTime, 0), bftString, ""},
    {"TIME to integer", Raw<int32_t>(bftTime, 37815000), bftInteger, "37815000"},
    {"TIME to float", Raw<int32_t>(bftTime, 1500), bftFloat, "1500"},
    {"TIME to DATE: the count as a day", Raw<int32_t>(bftTime, 5), bftDate, "5"},
    {"TIME to DATETIME: the empty date", Raw<int32_t>(bftTime, 1000), bftDateTime, "-2147483648,1000"},
    {"TIME to LOGICAL", Raw<int32_t>(bftTime, 0), bftLogical, "0"},
    {"TIME to CURRENCY", Raw<int32_t>(bftTime, 3), bftCurrency, "3"},
    {"TIME to MEMO: no rule", Raw<int32_t>(bftTime, 3), bftMemo, "#30052"},

    // 9. From DATETIME.
    {"DATETIME to text: date and time", DT(738900, 37815000), bftString, "15/01/2024 10:30:15"},
    {"DATETIME to text: no time at midnight", DT(738900, 0), bftString, "15/01/2024"},
    {"DATETIME to text: empty", DT(kNull, 0), bftString, ""},
    {"DATETIME to wide text", DT(738900, 0), bftWideChar, "W:15/01/2024"},
    {"DATETIME to integer: the day", DT(738900, 37815000), bftLargeInt, "738900"},
    {"DATETIME to DATE", DT(738900, 37815000), bftDate, "738900"},
    {"DATETIME to TIME", DT(738900, 37815000), bftTime, "37815000"},
    {"DATETIME to FLOAT: day plus fraction", DT(2, 43200000), bftFloat, "2.5"},
    {"DATETIME to SINGLE", DT(2, 43200000), bftSingle, "2.5"},
    {"DATETIME to EXTENDED", DT(2, 43200000), bftExtended, "2.5"},
    {"DATETIME to CURRENCY: four decimals", DT(2, 43200000), bftCurrency, "2.5"},
    {"DATETIME to CURRENCY: four decimals", DT(0, 1000), bftCurrency, "0"},
    {"DATETIME to FLOAT: the empty date counts 0", DT(kNull, 43200000), bftFloat, "0.5"},
    {"DATETIME to LOGICAL: empty", DT(kNull, 0), bftLogical, "0"},
    {"DATETIME to LOGICAL", DT(kNull, 1), bftLogical, "-1"},
    {"DATETIME to BLOB: no rule", DT(1, 1), bftBlob, "#30052"},

    // 10. From LOGICAL.
    {"LOGICAL to text", Logical(-1), bftString, "True"},
    {"LOGICAL to text", Logical(0), bftString, "False"},
    {"LOGICAL to text: any non-zero is true", Logical(5), bftWideString, "W:True"},
    {"LOGICAL to integer", Logical(-1), bftInteger, "1"},
    {"LOGICAL to integer", Logical(0), bftCardinal, "0"},
    {"LOGICAL to float", Logical(-1), bftFloat, "1"},
    {"LOGICAL to LOGICAL: a copy", Logical(5), bftLogical, "5"},
    {"LOGICAL to CURRENCY: no rule", Logical(-1), bftCurrency, "#30052"},
    {"LOGICAL to DATE: no rule", Logical(-1), bftDate, "#30052"},
    {"LOGICAL to DATETIME: no rule", Logical(-1), bftDateTime, "#30052"},
    {"LOGICAL to BLOB: no rule", Logical(-1), bftBlob, "#30052"},

    // 11. From CURRENCY.
    {"CURRENCY to text: at most four decimals", Raw<double>(bftCurrency, 1.5), bftString, "1,5"},
    {"CURRENCY to text: rounded to four decimals", Raw<double>(bftCurrency, 1.23456), bftString, "1,2346"},
    {"CURRENCY to integer: truncated", Raw<double>(bftCurrency, -1.9), bftInteger, "-1"},
    {"CURRENCY to float", Raw<double>(bftCurrency, 1.25), bftSingle, "1.25"},
    {"CURRENCY to CURRENCY: a copy", Raw<double>(bftCurrency, 1.25), bftCurrency, "1.25"},
    {"CURRENCY to LOGICAL", Raw<double>(bftCurrency, 0.0), bftLogical, "0"},
    {"CURRENCY to DATE: no rule", Raw<double>(bftCurrency, 1.0), bftDate, "#30052"},
    {"CURRENCY to TIME: no rule", Raw<double>(bftCurrency, 1.0), bftTime, "#30052"},
    {"CURRENCY to BLOB: no rule", Raw<double>(bftCurrency, 1.0), bftBlob, "#30052"},

    // 12. Copies and the types without rules.
    {"same type: a copy", Raw<int32_t>(bftInteger, -7), bftInteger, "-7"},
    {"same type: a copy", Raw<double>(bftFloat, 0.1), bftFloat, "0.10000000000000001"},
    {"same type: a copy", DT(5, 6), bftDateTime, "5,6"},
    {"BLOB: no rules", {bftBlob, "ab"}, bftString, "#30052"},
    {"BLOB: no rules", {bftBlob, "ab"}, bftBlob, "#30052"},
    {"BYTES: no rules", {bftBytes, "ab"}, bftBytes, "#30052"},
    {"VARBYTES: no rules", {bftVarBytes, "ab"}, bftString, "#30052"},
    {"no type: no rules", {0, "ab"}, bftString, "#30052"},
};

}  // namespace

TEST(ValueConversion, RulesTable) {
  // EXPECT keeps the loop going after a mismatch, so one run reports every failing row, each with
  // its rule and both type names.
  for (const auto& row : kRows)
    EXPECT_EQ(Convert(row.from, row.to), row.expected)
        << row.group << " (" << BaseTypeName(row.from.type) << " to " << BaseTypeName(row.to) << ")";
}

// The rules never follow the process locale: a Qt application sets it from the environment, and
// "3.5" must still read as 3.5 and 3.5 still print as "3,5".
TEST(ValueConversion, RulesTableUnderACommaProcessLocale) {
  // Has to be declared before the loop and live until the end of the test, so that the conversions
  // run while the locale is in force.
  testsupport::ScopedProcessLocale locale("es_ES", "UTF-8");
  // Without a comma locale the loop would merely repeat the previous test, so the case is reported
  // as skipped instead of passed.
  if (!locale.Active()) GTEST_SKIP() << "no locale with a decimal comma could be built";
  // The same expected texts serve here because the rendering does not depend on the locale either:
  // Digits formats with to_chars. A difference from the first run therefore comes from the
  // conversions.
  for (const auto& row : kRows)
    EXPECT_EQ(Convert(row.from, row.to), row.expected)
        << row.group << " (" << BaseTypeName(row.from.type) << " to " << BaseTypeName(row.to) << ")";
}

TEST(ValueConversion, MessagesNameTheTypes) {
  TKMRVariant v;
  v.SetAsString("x");
  try {
    // This first step must succeed, as the table has a rule from text to BLOB. It leaves the
    // variant holding a BLOB, a type with no rules, so it is the next call that must raise.
    v.ConvertTo(bftBlob);
    v.ConvertTo(bftDateTime);
    // Reached only when neither conversion raised; without it the test would pass silently in that
    // case.
    FAIL();
  } catch (const EKMRException& e) {
    EXPECT_EQ(e.NativeError(), 30052);
    // The source named here is BLOB and not the original text type, which also proves that the
    // exception came from the second conversion.
    EXPECT_EQ(e.Message(), "Cannot cast from 'BLOB' to 'DATETIME' - Native error: 30052");
  }
}

TEST(ValueConversion, FloatAndTextRoundTripUnderThePinnedSettings) {
  TKMRVariant v;
  v.SetAsFloat(3.5);
  // Writing and reading are not symmetric: a float is written with the locale's comma, but text is
  // read as a float only with a point. The text produced here could not be read back, as the last
  // check on s shows.
  EXPECT_EQ(v.GetAsString(), "3,5");
  TKMRVariant s;
  s.SetAsString("3.5");
  EXPECT_EQ(s.GetAsFloat(), 3.5);
  s.SetAsString("3,5");
  // The failure is raised on reading, since SetAsString accepts the text as it is; the code is the
  // one for a value that cannot be converted, not for a missing rule.
  EXPECT_EQ(RaisedCode([&] { s.GetAsFloat(); }), 30051);
  // 1.5 as DATETIME and back.
  TKMRVariant f;
  f.SetAsFloat(1.5);
  // The whole part becomes the day and the fraction the time: 1.5 gives day 1 and 0.5 * 86400000 =
  // 43200000 ms.
  f.ConvertTo(bftDateTime);
  EXPECT_EQ(f.GetAsStoredDateTime().Date, 1);
  EXPECT_EQ(f.GetAsStoredDateTime().Time, 43200000);
  f.ConvertTo(bftFloat);
  // Exact comparison is fine because 1 + 43200000 / 86400000 is 1.5, which binary floating point
  // holds exactly. A time such as 1000 ms would have no exact fraction.
  EXPECT_EQ(f.GetAsFloat(), 1.5);
}

TEST(ValueConversion, UnknownSizeReadsUpToTheTerminator) {
  const char text[] = "42";
  int32_t size = 0;
  // A size of -1 means that the length is unknown, so the text has to carry its own terminator, as
  // the array above does.
  TKMRMemoryBlock b = ConvertBuffer(text, -1, bftString, bftInteger, size);
  // The output size is that of the INTEGER result, four bytes, and has nothing to do with the
  // length of the source text.
  EXPECT_EQ(size, 4);
  EXPECT_EQ(*b.As<int32_t>(), 42);
  // A memo's size bounds it even when more bytes follow.
  TKMRMemoryBlock m = ConvertBuffer("12345", 2, bftMemo, bftInteger, size);
  // Only the first two of the five characters count, so the result is 12 and not 12345. A memo has
  // no terminator to rely on, which is why its size must be respected.
  EXPECT_EQ(*m.As<int32_t>(), 12);
  // A fixed-size source shorter than its type fails instead of being read past its end.
  int16_t two = 1;
  // A LARGEINT needs eight bytes and only two are supplied, so the size has to be checked before
  // the value is loaded. Any EKMRException is accepted; the code is not pinned here.
  EXPECT_THROW(ConvertBuffer(&two, 2, bftLargeInt, bftString, size), EKMRException);
}
