#include "platform/rtl/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

using namespace rtl;

TEST(TextEncoding, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  std::u16string wide = AnsiToWide(all);
  ASSERT_EQ(wide.size(), 256u);
  EXPECT_EQ(WideToAnsi(wide), all);
  EXPECT_EQ(Utf8ToAnsi(AnsiToUtf8(all)), all);
}

TEST(TextEncoding, SpecialBytesAnywhereInLongTexts) {
  // The widening handles sixteen bytes at a time; a byte of 0x80..0x9F must be mapped wherever it
  // falls (in a block, in the tail, alone).
  for (size_t len : {1u, 15u, 16u, 17u, 31u, 32u, 33u, 100u}) {
    for (size_t pos = 0; pos < len; pos += 7) {
      std::string s(len, 'a');
      s[pos] = '\x80';
      std::u16string w = AnsiToWide(s);
      ASSERT_EQ(w.size(), len);
      for (size_t i = 0; i < len; ++i) ASSERT_EQ(w[i], i == pos ? u'\u20AC' : u'a') << len << " " << pos;
    }
  }
}

TEST(TextEncoding, Windows1252Mapping) {
  struct Case {
    unsigned char byte;
    char16_t wide;
  } cases[] = {
      {'A', u'A'},       {0x80, u'\u20AC'}, {0x8A, u'\u0160'}, {0x9F, u'\u0178'}, {0x96, u'\u2013'},
      {0x81, u'\u0081'}, {0x9D, u'\u009D'}, {0xD1, u'\u00D1'}, {0xF1, u'\u00F1'}, {0xE9, u'\u00E9'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiCharToWide(static_cast<char>(c.byte)), c.wide) << int(c.byte);
    EXPECT_EQ(static_cast<unsigned char>(WideCharToAnsi(c.wide)), c.byte) << int(c.byte);
  }
}

TEST(TextEncoding, UnmappableCharactersNarrowToQuestionMark) {
  EXPECT_EQ(WideToAnsi(u"a\u0100b"), "a?b");        // Latin A with macron has no byte
  EXPECT_EQ(WideToAnsi(u"\u4E2D\u6587"), "??");     // CJK
  EXPECT_EQ(WideToAnsi(u"x\U0001F600y"), "x?y");    // a surrogate pair is one character
  EXPECT_EQ(WideToAnsi(std::u16string(1, u'\xD800')), "?");  // a lone surrogate
  EXPECT_EQ(WideCharToAnsi(u'\u0080'), '?');         // 0x80 is the euro sign, not U+0080
}

TEST(TextEncoding, Utf8Bridges) {
  EXPECT_EQ(AnsiToUtf8("Mu\xF1oz \x80"), "Mu\xC3\xB1oz \xE2\x82\xAC");
  EXPECT_EQ(Utf8ToAnsi("Mu\xC3\xB1oz \xE2\x82\xAC"), "Mu\xF1oz \x80");
  EXPECT_EQ(Utf8ToWide("\xF0\x9F\x98\x80"), u"\U0001F600");
  EXPECT_EQ(WideToUtf8(u"\U0001F600\u00F1"), "\xF0\x9F\x98\x80\xC3\xB1");
  // Malformed input: each bad byte becomes U+FFFD, never a read past the end.
  EXPECT_EQ(Utf8ToWide("a\xC3"), u"a\uFFFD");
  EXPECT_EQ(Utf8ToWide("\xE2\x82"), u"\uFFFD\uFFFD");
  EXPECT_EQ(Utf8ToWide("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(Utf8ToWide("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(Utf8ToAnsi("\xFF"), "?");
}

}  // namespace
