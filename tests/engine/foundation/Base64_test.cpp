// The engine's Base64 text encoding: RFC 2045 answers, round trips, and the decoder's own
// leniency (missing "=", skipped foreign characters that still add zero bytes at the end).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "engine/foundation/KMRBase64.h"

namespace {

using std::string;

struct Case {
  string bytes;
  string text;
};

TEST(Base64, EncodesAsRfc2045WithoutLineBreaks) {
  const Case cases[] = {
      {"", ""},
      {string(1, '\0'), "AA=="},
      {"abc", "YWJj"},
      {"ab", "YWI="},
      {"a", "YQ=="},
      {"foobar", "Zm9vYmFy"},
      {"\xff\xfe\xfd", "//79"},
      {"\xfb\xef", "++8="},
      {string(100, 'x'), string(136, '?')},  // length only: no line breaks after 76 characters
  };
  for (const auto& c : cases) {
    const string text = TStringFormat_MIME64::EncodeToText(c.bytes);
    if (c.text.find('?') == string::npos)
      EXPECT_EQ(text, c.text) << c.bytes;
    else
      EXPECT_EQ(text.size(), c.text.size());
    EXPECT_EQ(text.find('\n'), string::npos);
  }
}

TEST(Base64, EncoderCountForms) {
  EXPECT_EQ(TStringFormat_MIME64::EncodeToText(nullptr, 5), "");
  EXPECT_EQ(TStringFormat_MIME64::EncodeToText("abc", 0), "");
  // A negative count: the input ends at its first zero byte.
  EXPECT_EQ(TStringFormat_MIME64::EncodeToText("abc\0def", -1), "YWJj");
  EXPECT_EQ(TStringFormat_MIME64::EncodeToText("abcdef", 2), "YWI=");
}

TEST(Base64, Decodes) {
  const Case cases[] = {
      {"abc", "YWJj"},
      {"ab", "YWI="},
      {"a", "YQ=="},
      {"foobar", "Zm9vYmFy"},
      {string(1, '\0'), "AA=="},
      // missing "=" are supplied
      {"ab", "YWI"},
      {"a", "YQ"},
      {"foob", "Zm9vYg"},
      // a line break is skipped but still counts in the length: it adds a zero byte
      {string("abc") + '\0', "YWJj\r\n"},
      // inside the text: two foreign characters make the length 12, the supplied "==" take two
      // of the nine bytes back, one zero byte is left
      {string("abcabc") + '\0', "YWJj\r\nYWJj"},
      // a last group short of alphabet characters is not shifted for the missing ones:
      // "YQ" then a blank: the group holds 12 bits in its low end
      {string("\0\x06", 2) + string(1, '\x10'), "YQ \n"},
      // "=" inside the text shift in zeros and lower the count, which the next group feels
      {string("a\0\0a", 4), "YQ==YWJj"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TStringFormat_MIME64::DecodeFromText(c.text), c.bytes);
  }
}

TEST(Base64, DecoderCountForms) {
  EXPECT_EQ(TStringFormat_MIME64::DecodeFromText(nullptr, 4), "");
  EXPECT_EQ(TStringFormat_MIME64::DecodeFromText("YWJj", 0), "");
  EXPECT_EQ(TStringFormat_MIME64::DecodeFromText("YWJj\0YWJj", -1), "abc");
  EXPECT_EQ(TStringFormat_MIME64::DecodeFromText("YWJjYWJj", 4), "abc");
  // Only foreign characters: nothing of the alphabet, yet the length gives zero bytes.
  EXPECT_EQ(TStringFormat_MIME64::DecodeFromText("\r\n\r\n"), string(3, '\0'));
  // Only "=": the first group of four lowers the count from 6 to 2 and keeps two zero bytes.
  EXPECT_EQ(TStringFormat_MIME64::DecodeFromText("========"), string(2, '\0'));
}

TEST(Base64, RoundTripsRandomBytes) {
  std::mt19937 rng(21);
  for (size_t n = 0; n < 200; ++n) {
    string bytes(n, '\0');
    for (auto& b : bytes) b = char(rng());
    const string text = TStringFormat_MIME64::EncodeToText(bytes);
    EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
    ASSERT_EQ(TStringFormat_MIME64::DecodeFromText(text), bytes) << n;
  }
}

}  // namespace
