/*
 * Checks LIKE matching for 8-bit and wide text, which must agree. A shared table fixes the meaning
 * of the wildcards and of case, and further tests cover escapes, running time and long patterns.
 * Single characters are compared with the collation itself, so LIKE and equality cannot drift
 * apart.
 */
#include "engine/values/variant/KMRFieldTypesLike.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Collation.h"
#include "platform/rtl/TextEncoding.h"

namespace {

// Both matchers use the same rows; the wide test converts text and pattern from Windows-1252
// first.
struct LikeCase {
  const char* text;     // Windows-1252
  const char* pattern;  // Windows-1252
  bool caseInsensitive;
  bool expected;
};

// Once the text is used up, one remaining % still matches but two do not: "abc" matches "abc%" and
// not "abc%%". It does match "a%%", where text is left for the wildcards.
const LikeCase kCases[] = {
    {"abc", "a%", false, true},
    {"abc", "_b_", false, true},
    {"abc", "%c", false, true},
    {"abc", "abc", false, true},
    {"abc", "ab", false, false},
    {"ab", "abc", false, false},
    {"", "%", false, true},
    {"", "%%", false, false},
    {"", "", false, true},
    {"", "_", false, false},
    {"abc", "abc%", false, true},
    {"abc", "abc%%", false, false},
    {"abc", "a%%", false, true},
    {"abc", "a%%c", false, true},
    {"ab", "a%b", false, true},
    {"abxb", "a%b", false, true},
    {"abxc", "a%b", false, false},
    {"aXbYc", "a%b%c", false, true},
    {"abc", "%", false, true},
    {"abc", "___", false, true},
    {"abc", "____", false, false},
    {"ABC", "abc", false, false},
    {"ABC", "abc", true, true},
    {"ABC", "a%", true, true},
    // Spanish letters: case is ignored on request, accents and the n with tilde always count.
    {"\xD1" "and\xFA", "\xF1" "and\xFA", true, true},
    {"\xD1" "and\xFA", "\xF1" "and\xFA", false, false},
    {"\xF1u", "nu", true, false},
    {"\xE1rbol", "arbol", true, false},
    {"\xC1rbol", "\xE1%", true, true},
    {"P\xE9rez-Gil", "%-%", false, true},
};

}  // namespace

TEST(LikeMatching, EightBitCases) {
  for (const auto& c : kCases)
    EXPECT_EQ(MatchLike(c.text, c.pattern, false, 0, c.caseInsensitive), c.expected)
        << c.text << " LIKE " << c.pattern << " ci=" << c.caseInsensitive;
}

TEST(LikeMatching, WideCasesAgree) {
  for (const auto& c : kCases)
    EXPECT_EQ(MatchLikeWide(rtl::AnsiToWide(c.text), rtl::AnsiToWide(c.pattern), false, 0, c.caseInsensitive),
              c.expected)
        << c.text << " LIKE " << c.pattern;
}

TEST(LikeMatching, EscapeCharacter) {
  // In C++ source "\\" is one backslash, so the pattern here is a\%c and its % stands for itself.
  EXPECT_TRUE(MatchLike("a%c", "a\\%c", true, '\\', false));
  EXPECT_FALSE(MatchLike("abc", "a\\%c", true, '\\', false));
  EXPECT_TRUE(MatchLike("a_c", "a\\_c", true, '\\', false));
  EXPECT_FALSE(MatchLike("abc", "a\\_c", true, '\\', false));
  EXPECT_TRUE(MatchLike("a\\c", "a\\\\c", true, '\\', false));
  EXPECT_FALSE(MatchLike("a\\", "a\\", true, '\\', false));  // an escape at the end matches nothing
  // Without UseEscape the character is an ordinary one.
  EXPECT_TRUE(MatchLike("a\\bc", "a\\%", false, '\\', false));
  // A different escape character shows that the argument is used, not a fixed backslash.
  EXPECT_TRUE(MatchLikeWide(u"a%c", u"a!%c", true, u'!', false));
}

TEST(LikeMatching, ManyWildcardsOverALongTextStayFast) {
  // No time is measured. A matcher that tried each way of splitting 20,000 letters among seven
  // wildcards would in practice never finish, so the test would hang.
  std::string text(20000, 'a');
  EXPECT_FALSE(MatchLike(text, "%a%a%a%a%a%a%b", false, 0, false));
  EXPECT_TRUE(MatchLike(text + "b", "%a%a%a%a%a%a%b", false, 0, false));
  EXPECT_FALSE(MatchLike(text, "%%%%%%%%%b", false, 0, false));
}

// One character of the text matches one of the pattern exactly when the collation finds the two
// equal: every pair of 8-bit characters, and every pair of wide characters below 256 and some
// beyond, with and without case.
TEST(LikeMatching, SingleCharactersMatchAsTheCollationCompares) {
  for (const bool ci : {false, true}) {
    for (int a = 0; a < 256; ++a) {
      for (int b = 0; b < 256; ++b) {
        // These two are wildcards in a pattern, so comparing them with the collation would mean
        // nothing. They still occur on the text side.
        if (b == '%' || b == '_') continue;
        const char x = static_cast<char>(a), y = static_cast<char>(b);
        // The explicit length of 1 keeps character 0 as a real character instead of an end of
        // string.
        const std::string_view vx(&x, 1), vy(&y, 1);
        // ASSERT stops at the first wrong pair, where EXPECT could report thousands.
        ASSERT_EQ(MatchLike(vx, vy, false, 0, ci), rtl::CollateEqual(vx, vy, ci)) << a << " " << b << " ci=" << ci;
        const char16_t wx = static_cast<char16_t>(a), wy = static_cast<char16_t>(b);
        const std::u16string_view ux(&wx, 1), uy(&wy, 1);
        ASSERT_EQ(MatchLikeWide(ux, uy, false, 0, ci), rtl::CollateEqual(ux, uy, ci)) << a << " " << b << " ci=" << ci;
      }
    }
    for (const char16_t wide : {u'\u0100', u'\u0101', u'\u0152', u'\u0153', u'\u2013', u'\u20AC', u'\uFB01'}) {
      // The range reaches past U+0153, so it includes four of the wide characters above and their
      // case partners. Each pair is tried in both directions, as text and as pattern.
      for (int b = 0; b < 0x180; ++b) {
        if (b == '%' || b == '_') continue;
        const char16_t other = static_cast<char16_t>(b);
        const std::u16string_view ux(&wide, 1), uy(&other, 1);
        EXPECT_EQ(MatchLikeWide(ux, uy, false, 0, ci), rtl::CollateEqual(ux, uy, ci)) << int(wide) << " " << b;
        EXPECT_EQ(MatchLikeWide(uy, ux, false, 0, ci), rtl::CollateEqual(uy, ux, ci)) << b << " " << int(wide);
      }
    }
  }
}

TEST(LikeMatching, LongPatterns) {
  const std::string text(200, 'a');
  // The underscores take 150 characters and % the remaining 50. The next pattern needs 201
  // characters, one more than the text has.
  EXPECT_TRUE(MatchLike(text, std::string(150, '_') + "%", false, 0, false));
  EXPECT_FALSE(MatchLike(text, std::string(201, '_'), false, 0, false));
  EXPECT_TRUE(MatchLike(text, std::string(100, 'A') + "%", false, 0, true));
  EXPECT_TRUE(MatchLikeWide(std::u16string(200, u'a'), std::u16string(120, u'_') + u"%", false, 0, false));
}
