// The text formats found by number: the copy format and Base64 code and read bytes (published
// encodings, round trips of every byte value); the hexadecimal, UU and XX formats are found and
// named but raise their own message for every operation; unknown numbers are refused.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/foundation/KMRStringFormatList.h"
#include "platform/rtl/Exception.h"

namespace {

using std::string;
using namespace std::string_literals;

TEST(StringFormat, CodingFormatsReadWhatTheyWrite) {
  struct Case {
    int32_t format;
    string bytes;
    string text;
  } const cases[] = {
      {1, "Cat\0\xff"s, "Cat\0\xff"s},
      {1, "", ""},
      {4196, "abc", "YWJj"},
      {4196, "\0"s, "AA=="},
      {4196, "Man is", "TWFuIGlz"},
      {4196, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + c.text);
    EXPECT_EQ(ConvertToText(c.bytes, c.format), c.text);
    EXPECT_EQ(ConvertFromText(c.text, c.format), c.bytes);
  }
  string all;
  for (int i = 0; i < 256; ++i) all += char(i);
  for (const int32_t format : {1, 4196})
    for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(46), size_t(256)})
      EXPECT_EQ(ConvertFromText(ConvertToText(all.substr(0, n), format), format), all.substr(0, n)) << format << " " << n;
  EXPECT_EQ(&StringFormatOf(kDefaultStringFormat), FindStringFormat(4196));
}

TEST(StringFormat, FormatsWithoutTheirTableAreNamedButRaise) {
  struct Case {
    int32_t format;
    const char* name;
    const char* message;
  } const cases[] = {{16, "Hexadecimal", "Not Implemented 2"},
                     {1016, "Hexadecimal lowercase", "Not implemented 3"},
                     {21845, "UU Coding", "Not implemented 5"},
                     {22616, "XX Coding", "Not implemented 6"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TStringFormat& format = StringFormatOf(c.format);
    EXPECT_EQ(format.Format(), c.format);
    EXPECT_STREQ(format.Name(), c.name);
    const std::function<void()> uses[] = {[&] { format.ToText("Cat"); }, [&] { format.FromText("436174"); },
                                          [&] { format.IsValid(""); }, [&] { ConvertToText("", c.format); },
                                          [&] { ConvertFromText("436174", c.format); }};
    for (const auto& use : uses) {
      try {
        use();
        ADD_FAILURE() << "no error";
      } catch (const rtl::Exception& e) {
        EXPECT_STREQ(e.what(), c.message);
      }
    }
  }
}

TEST(StringFormat, UnknownNumbersAreRefused) {
  for (int32_t unknown : {0, 2, 4195, -1}) {
    EXPECT_EQ(FindStringFormat(unknown), nullptr);
    for (const bool toText : {true, false}) {
      try {
        toText ? ConvertToText("abc", unknown) : ConvertFromText("abc", unknown);
        ADD_FAILURE() << unknown;
      } catch (const EStringFormat& e) {
        EXPECT_EQ(string(e.what()), "String Format \"" + std::to_string(unknown) + "\" not exists.");
      }
    }
  }
  // Base64 and the copy format read any text (Base64 skips what is not in its alphabet, which
  // still counts in the length and so gives a zero byte here).
  EXPECT_EQ(ConvertFromText("YW\r\nJj", 4196), "abc\0"s);
  EXPECT_EQ(ConvertFromText("\xff\x01", 1), "\xff\x01");
}

}  // namespace
