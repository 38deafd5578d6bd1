/*
 * Runs one table of texts and patterns through both LIKE matchers, the eight-bit one directly and
 * the wide one after conversion from Windows-1252, so the two have to give the same answers. The
 * table leaves escaping off, and the escape character has a test of its own. A last test puts many
 * wildcards over a long text.
 */
#include "engine/values/KMRFieldTypesLike.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/TextEncoding.h"

namespace {

struct LikeCase {
  const char* text;     // Windows-1252
  const char* pattern;  // Windows-1252
  bool caseInsensitive;
  bool expected;
};

// Two adjacent percent signs are stricter than one: "abc" matches "a%%", but "abc%%" fails because
// no character is left for the second sign. The literal is split after \xD1 because a hex escape
// would take the following 'a' as another digit.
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
  // The literal holds a single backslash, so the escaped sign matches only a real percent sign.
  EXPECT_TRUE(MatchLike("a%c", "a\\%c", true, '\\', false));
  EXPECT_FALSE(MatchLike("abc", "a\\%c", true, '\\', false));
  EXPECT_TRUE(MatchLike("a_c", "a\\_c", true, '\\', false));
  EXPECT_FALSE(MatchLike("abc", "a\\_c", true, '\\', false));
  EXPECT_TRUE(MatchLike("a\\c", "a\\\\c", true, '\\', false));
  EXPECT_FALSE(MatchLike("a\\", "a\\", true, '\\', false));  // an escape at the end matches nothing
  // Without UseEscape the character is an ordinary one.
  EXPECT_TRUE(MatchLike("a\\bc", "a\\%", false, '\\', false));
  EXPECT_TRUE(MatchLikeWide(u"a%c", u"a!%c", true, u'!', false));
}

TEST(LikeMatching, ManyWildcardsOverALongTextStayFast) {
  std::string text(20000, 'a');
  // The mismatch shows only at the missing b, so a matcher that backtracks over each wildcard
  // would try a huge number of splits of the 20000 letters first.
  EXPECT_FALSE(MatchLike(text, "%a%a%a%a%a%a%b", false, 0, false));
  EXPECT_TRUE(MatchLike(text + "b", "%a%a%a%a%a%a%b", false, 0, false));
  EXPECT_FALSE(MatchLike(text, "%%%%%%%%%b", false, 0, false));
}
