// The text formats found by number: published encodings of short inputs in each format, round
// trips of every byte value and of texts longer than one UU/XX line, what each format refuses to
// read, and the unknown number.
#include <gtest/gtest.h>

#include <string>

#include "engine/foundation/KMRStringFormatList.h"

namespace {

using std::string;
using namespace std::string_literals;

// Bytes 0 to 49, two lines in UU and XX.
string FiftyBytes() {
  string b;
  for (int i = 0; i < 50; ++i) b += char(i);
  return b;
}

TEST(StringFormat, PublishedEncodings) {
  struct Case {
    int32_t format;
    string bytes;
    string text;
  } const cases[] = {
      {1, "Cat\0\xff"s, "Cat\0\xff"s},
      {16, "Cat", "436174"},
      {16, "\x00\x7f\xde\xad\xbe\xef"s, "007FDEADBEEF"},
      {1016, "\x00\x7f\xde\xad\xbe\xef"s, "007fdeadbeef"},
      {16, "", ""},
      {4196, "abc", "YWJj"},
      {4196, "\0"s, "AA=="},
      {21845, "Cat", "#0V%T"},
      {21845, "A", "!00  "},
      {21845, "AB", "\"04( "},
      {21845, "Hello, World!", "-2&5L;&\\L(%=O<FQD(0  "},
      {21845, "", ""},
      {21845, FiftyBytes(),
       "M  $\" P0%!@<(\"0H+# T.#Q 1$A,4%187&!D:&QP='A\\@(2(C)\"4F)R@I*BLL\r\n%+2XO,#$ "},
      {22616, "Cat", "1Eq3o"},
      {22616, "A", "-EE++"},
      {22616, "Hello, World!", "BG4JgP4wg63RjQalY6E++"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + c.text);
    EXPECT_EQ(ConvertToText(c.bytes, c.format), c.text);
    EXPECT_EQ(ConvertFromText(c.text, c.format), c.bytes);
  }
}

TEST(StringFormat, NamesAndRoundTrips) {
  struct Case {
    int32_t format;
    const char* name;
  } const cases[] = {{1, "copy Input to Output"}, {16, "Hexadecimal"}, {1016, "Hexadecimal lowercase"},
                     {4196, "MIME Base 64"},      {21845, "UU Coding"}, {22616, "XX Coding"}};
  string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TStringFormat& format = StringFormatOf(c.format);
    EXPECT_EQ(format.Format(), c.format);
    EXPECT_STREQ(format.Name(), c.name);
    for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(44), size_t(45), size_t(46), size_t(90),
                     size_t(256)}) {
      const string bytes = all.substr(0, n);
      const string text = format.ToText(bytes);
      EXPECT_TRUE(format.IsValid(text)) << n;
      EXPECT_EQ(ConvertFromText(text, c.format), bytes) << n;
    }
  }
  EXPECT_EQ(&StringFormatOf(kDefaultStringFormat), FindStringFormat(4196));
}

// UU and XX read the line breaks of other systems and "`" for zero in UU.
TEST(StringFormat, LinesAsOtherSystemsWriteThem) {
  const string fifty = FiftyBytes();
  const string uu = ConvertToText(fifty, 21845);
  const size_t crlf = uu.find("\r\n");
  ASSERT_NE(crlf, string::npos);
  const string lf = uu.substr(0, crlf) + "\n" + uu.substr(crlf + 2) + "\n";
  EXPECT_EQ(ConvertFromText(lf, 21845), fifty);
  EXPECT_EQ(ConvertFromText("!00``\n`\n", 21845), "A");  // a "`" line of no bytes ends the text
  EXPECT_EQ(ConvertFromText("\r\n1Eq3o\r\n\r\n", 22616), "Cat");
}

TEST(StringFormat, Errors) {
  struct Case {
    int32_t format;
    string text;
    const char* message;
  } const cases[] = {
      {16, "ABC", "Input is not an valid Hexadecimal Format."},
      {16, "4G", "Input is not an valid Hexadecimal Format."},
      {1016, "4 1", "Input is not an valid Hexadecimal lowercase Format."},
      {21845, "#0V%", "Input is not an valid UU Coding Format."},   // a character short
      {21845, "#0V%TT", "Input is not an valid UU Coding Format."}, // one too many
      {21845, "#0v%T", "Input is not an valid UU Coding Format."},  // "v" is no UU character
      {21845, "N" + string(64, '0'), "Input is not an valid UU Coding Format."},  // 46 bytes in a line
      {22616, "1Eq3!", "Input is not an valid XX Coding Format."},
      {22616, "#0V%T", "Input is not an valid XX Coding Format."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      ConvertFromText(c.text, c.format);
      ADD_FAILURE() << "read";
    } catch (const EStringFormat& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  for (int32_t unknown : {0, 2, 4195, -1}) {
    EXPECT_EQ(FindStringFormat(unknown), nullptr);
    try {
      ConvertToText("abc", unknown);
      ADD_FAILURE() << unknown;
    } catch (const EStringFormat& e) {
      EXPECT_EQ(string(e.what()), "String Format \"" + std::to_string(unknown) + "\" not exists.");
    }
  }
  // Base64 and the copy format read any text (Base64 skips what is not in its alphabet, which
  // still counts in the length and so gives a zero byte here).
  EXPECT_EQ(ConvertFromText("YW\r\nJj", 4196), "abc\0"s);
  EXPECT_EQ(ConvertFromText("\xff\x01", 1), "\xff\x01");
}

}  // namespace
