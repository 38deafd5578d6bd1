#include "platform/rtl/Collation.h"

#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <algorithm>
#include <random>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/TextEncoding.h"

namespace {

using namespace rtl;

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// A text of up to maxLen characters drawn from alphabet.
std::string RandomText(std::mt19937& rng, const std::string& alphabet, size_t maxLen) {
  std::string s;
  const size_t len = rng() % (maxLen + 1);
  for (size_t i = 0; i < len; ++i) s.push_back(alphabet[rng() % alphabet.size()]);
  return s;
}

// Pairs of Windows-1252 texts with the expected order, case-sensitive and ignoring case.
struct Case {
  const char* a;
  const char* b;
  int sensitive;
  int ignoreCase;
};

const Case kCases[] = {
    {"Nuno", "Nu\xF1" "ez", -1, -1},            // n before ñ, whatever follows
    {"Munoz", "Mu\xF1oz", -1, -1},
    {"Mu\xF1oz", "Murillo", -1, -1},            // ñ is a letter between n and o
    {"Ana", "\xC1ngel", -1, -1},                 // an accent is secondary: g decides
    {"Garcia", "Garc\xED" "a", -1, -1},             // accents count, also ignoring case
    {"garc\xED" "a", "Garc\xED" "a", -1, 0},           // lower case first; equal ignoring case
    {"GARC\xCD" "A", "garc\xED" "a", 1, 0},
    {"P\xE9rez Reverte", "P\xE9rez-Reverte", -1, -1},  // blank before hyphen
    {"P\xE9rez-Reverte", "P\xE9rezReverte", -1, -1},   // the hyphen is not ignored
    {"P\xE9rez-Reverte", "Pereza", -1, -1},
    {"P\xE9rez", "P\xE9rez-Reverte", -1, -1},          // a prefix sorts first
    {"Ch\xE1vez", "Cuesta", -1, -1},                  // "ch" is no letter of its own
    {"Llorente", "Luna", -1, -1},                     // nor is "ll"
    {"\xD1" "and\xFA", "Oca\xF1" "a", -1, -1},
    {"Zamora", "\xD1" "and\xFA", 1, 1},
    {"abc", "abc", 0, 0},
    {"", "a", -1, -1},
    {"10", "9", -1, -1},                              // texts, not numbers
    {"O'Donnell", "Ochoa", -1, -1},                   // the apostrophe counts as a symbol
};

TEST(Collation, SpanishCaseTable8Bit) {
  for (const Case& c : kCases) {
    EXPECT_EQ(Sign(CollateCompare(std::string_view(c.a), std::string_view(c.b), false)), c.sensitive)
        << c.a << " / " << c.b;
    EXPECT_EQ(Sign(CollateCompare(std::string_view(c.b), std::string_view(c.a), false)), -c.sensitive)
        << c.b << " / " << c.a;
    EXPECT_EQ(Sign(CollateCompare(std::string_view(c.a), std::string_view(c.b), true)), c.ignoreCase)
        << c.a << " / " << c.b << " ignoring case";
  }
}

TEST(Collation, WideAgreesWith8Bit) {
  for (const Case& c : kCases) {
    std::u16string a = AnsiToWide(c.a), b = AnsiToWide(c.b);
    EXPECT_EQ(Sign(CollateCompare(std::u16string_view(a), std::u16string_view(b), false)), c.sensitive) << c.a;
    EXPECT_EQ(Sign(CollateCompare(std::u16string_view(a), std::u16string_view(b), true)), c.ignoreCase) << c.a;
  }
}

// The 8-bit comparison skips the common prefix before widening; it must agree with the wide one
// (which hands the whole texts to ICU) on texts that share prefixes and differ in case, accents,
// punctuation and length.
TEST(Collation, SkippingTheCommonPrefixAgreesWithTheWholeComparison) {
  const std::string alphabet = "aA\xE1\xC1nN\xF1\xD1" "eE\xE9 -'\x80\x9FlL\xB7";
  std::mt19937 rng(12345);
  auto randomText = [&](size_t maxLen) { return RandomText(rng, alphabet, maxLen); };
  for (int i = 0; i < 3000; ++i) {
    std::string prefix = randomText(6);
    std::string a = prefix + randomText(3), b = prefix + randomText(3);
    for (bool ignoreCase : {false, true}) {
      std::u16string wa = AnsiToWide(a), wb = AnsiToWide(b);
      ASSERT_EQ(Sign(CollateCompare(std::string_view(a), std::string_view(b), ignoreCase)),
                Sign(CollateCompare(std::u16string_view(wa), std::u16string_view(wb), ignoreCase)))
          << a << " / " << b << (ignoreCase ? " ignoring case" : "");
    }
  }
}

// Where two 8-bit texts first differ, every pair of bytes must order as the whole comparison does,
// whatever surrounds them (a contraction partner such as "l" before a middle dot, letters, the end).
TEST(Collation, FirstDifferingBytesOrderAsTheWholeComparison) {
  const std::pair<std::string, std::string> contexts[] = {{"", ""}, {"l", "b"}, {"Mu", "\xB7z"}};
  for (const auto& [before, after] : contexts) {
    for (int x = 0; x < 256; ++x) {
      for (int y = 0; y < 256; ++y) {
        if (x == y) continue;
        const std::string a = before + static_cast<char>(x) + after;
        const std::string b = before + static_cast<char>(y) + after;
        const std::u16string wa = AnsiToWide(a), wb = AnsiToWide(b);
        for (bool ignoreCase : {false, true}) {
          ASSERT_EQ(Sign(CollateCompare(std::string_view(a), std::string_view(b), ignoreCase)),
                    Sign(CollateCompare(std::u16string_view(wa), std::u16string_view(wb), ignoreCase)))
              << "bytes " << x << " and " << y << " after '" << before << "'"
              << (ignoreCase ? " ignoring case" : "");
        }
      }
    }
  }
}

// Ignoring case the 8-bit comparison skips a prefix that differs only in case: texts whose
// prefixes are case variants of each other (accents kept, so those still count) must order as the
// whole comparison does, with every pair of bytes at the first difference beyond.
TEST(Collation, PrefixDifferingInCaseAgreesWithTheWholeComparison) {
  const std::pair<std::string, std::string> prefixes[] = {
      {"gar", "GAR"}, {"\xE1rbol ", "\xC1RBOL "}, {"l", "L"}, {"Mu\xF1", "mU\xD1"}, {"\xE0", "\xC0"}};
  for (const auto& [pa, pb] : prefixes) {
    for (int x = 1; x < 256; ++x) {
      for (int y = 1; y < 256; ++y) {
        const std::string a = pa + static_cast<char>(x) + "z";
        const std::string b = pb + static_cast<char>(y);
        const std::u16string wa = AnsiToWide(a), wb = AnsiToWide(b);
        ASSERT_EQ(Sign(CollateCompare(std::string_view(a), std::string_view(b), true)),
                  Sign(CollateCompare(std::u16string_view(wa), std::u16string_view(wb), true)))
            << "bytes " << x << " and " << y << " after '" << pa << "' / '" << pb << "'";
      }
    }
  }
  const std::string alphabet = "aA\xE1\xC1\xE0\xC0nN\xF1\xD1" "eE\xE9\xC9 -'\x80\x9FlL\xB7sS\xDF\x8A\x9A";
  std::mt19937 rng(4242);
  auto randomText = [&](size_t maxLen) { return RandomText(rng, alphabet, maxLen); };
  auto flipCase = [&](std::string s) {
    for (char& c : s) {
      if (rng() % 2) c = (rng() % 2 ? AnsiUpperCase(std::string(1, c)) : AnsiLowerCase(std::string(1, c)))[0];
    }
    return s;
  };
  for (int i = 0; i < 5000; ++i) {
    const std::string prefix = randomText(6);
    const std::string a = prefix + randomText(3), b = flipCase(prefix) + randomText(3);
    const std::u16string wa = AnsiToWide(a), wb = AnsiToWide(b);
    for (bool ignoreCase : {false, true}) {
      ASSERT_EQ(Sign(CollateCompare(std::string_view(a), std::string_view(b), ignoreCase)),
                Sign(CollateCompare(std::u16string_view(wa), std::u16string_view(wb), ignoreCase)))
          << a << " / " << b << (ignoreCase ? " ignoring case" : "");
    }
  }
}

// Where one text ends and the other goes on, every byte that follows (alone or with more after
// it) must order the pair as the whole comparison does.
TEST(Collation, TextEndingWhereTheOtherGoesOnAgreesWithTheWholeComparison) {
  for (const std::string before : {"", "l", "Mu", "GAR"}) {
    for (int x = 1; x < 256; ++x) {
      for (const std::string after : {"", "z", "\xB7"}) {
        const std::string a = before, b = before + static_cast<char>(x) + after;
        const std::u16string wa = AnsiToWide(a), wb = AnsiToWide(b);
        for (bool ignoreCase : {false, true}) {
          ASSERT_EQ(Sign(CollateCompare(std::string_view(a), std::string_view(b), ignoreCase)),
                    Sign(CollateCompare(std::u16string_view(wa), std::u16string_view(wb), ignoreCase)))
              << "byte " << x << " after '" << before << "'" << (ignoreCase ? " ignoring case" : "");
        }
      }
    }
  }
}

// Texts in buffers of a bound, ending at their first zero byte or at the bound (with other bytes
// after the terminator), order as the texts themselves do.
TEST(Collation, TerminatedTextsInBuffersOrderAsTheTexts) {
  const std::string alphabet = "aA\xE1\xC1nN\xF1\xD1" "eE\xE9 -'\x80\x9FlL\xB7" "0123456789";
  std::mt19937 rng(777);
  auto randomText = [&](size_t maxLen) { return RandomText(rng, alphabet, maxLen); };
  for (int i = 0; i < 20000; ++i) {
    const size_t bound = 1 + rng() % 24;
    const std::string prefix = randomText(12);
    std::string a = prefix + randomText(6), b = (rng() % 4 ? prefix : randomText(4)) + randomText(6);
    // The buffers: the text, a terminator when it fits, then bytes that are no part of it.
    auto buffer = [&](const std::string& text) {
      std::string buf = text.substr(0, bound);
      if (buf.size() < bound) buf.push_back('\0');
      while (buf.size() < bound) buf.push_back(static_cast<char>(rng() % 256));
      return buf;
    };
    const std::string ba = buffer(a), bb = buffer(b);
    const std::string ta = a.substr(0, bound), tb = b.substr(0, bound);
    for (bool ignoreCase : {false, true}) {
      ASSERT_EQ(Sign(CollateCompareTerminated(ba.data(), bb.data(), bound, ignoreCase)),
                Sign(CollateCompare(std::string_view(ta), std::string_view(tb), ignoreCase)))
          << ta << " / " << tb << " in " << bound << " bytes" << (ignoreCase ? " ignoring case" : "");
    }
  }
  EXPECT_EQ(CollateCompareTerminated("abc", "abd", 0), 0);
  EXPECT_EQ(CollateCompareTerminated("ab\0x", "ab\0y", 4), 0);
  EXPECT_LT(CollateCompareTerminated("ab\0z", "abc\0", 4), 0);
}

// Texts cut short (a stored prefix of a longer text): an order only where every way the cut texts
// go on keeps it; 0 where what follows the cut may decide.
TEST(Collation, CutTextsOrderOnlyWhatTheirShownPartsSettle) {
  const struct {
    const char* a;
    bool aCut;
    const char* b;
    bool bCut;
    int sensitive, ignoreCase;
  } cases[] = {
      {"aaa\xE1", true, "aaaa", true, 0, 0},          // an accent: the whole texts may differ later
      {"aaaA", true, "aaaa", true, 0, 0},              // a case
      {"aa\xAD" "a", true, "aaa", false, 0, 0},        // a soft hyphen: "aa" may go on with "a"
      {"\x90\x90" "ab", true, "abzz", true, 0, 0},     // ignorables fill the cut one
      {"abc", true, "abc", true, 0, 0},                // the same shown parts
      {"ab", true, "abc", false, 0, 0},                // the cut one may go on with "c"
      {"ab", false, "abc", true, -1, -1},              // the whole one ends first
      {"ab\xAD", false, "abc", true, -1, -1},          // its primary weights end first
      {"ab\xE1", false, "aba", true, 0, 0},            // "aba" may end there (and sort first)
      {"abd", true, "abc", false, 1, 1},               // a letter of another weight
      {"ab\xE1", true, "abb", true, -1, -1},           // an accented letter before another letter
      {"Ma\xF1", true, "Man", true, 1, 1},             // ñ after n
      {"aaa\xE1", false, "aaaa", false, 1, 1},         // whole texts as CollateCompare
      {"aaaA", false, "aaaa", false, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + (c.aCut ? "..." : "") + " / " + c.b + (c.bCut ? "..." : ""));
    EXPECT_EQ(Sign(CollateCompareCut(c.a, c.aCut, c.b, c.bCut)), c.sensitive);
    EXPECT_EQ(Sign(CollateCompareCut(c.a, c.aCut, c.b, c.bCut, true)), c.ignoreCase);
    EXPECT_EQ(Sign(CollateCompareCut(c.b, c.bCut, c.a, c.aCut)), -c.sensitive);
    const std::u16string wa = AnsiToWide(c.a), wb = AnsiToWide(c.b);
    EXPECT_EQ(Sign(CollateCompareCut(wa, c.aCut, wb, c.bCut)), c.sensitive);
    EXPECT_EQ(Sign(CollateCompareCut(wa, c.aCut, wb, c.bCut, true)), c.ignoreCase);
  }
}

// Random texts cut at random lengths: an order the cut parts give is the whole texts' order.
TEST(Collation, CutTextsNeverContradictTheWholeTexts) {
  std::mt19937 rng(47);
  const std::string alphabet = "aAbe\xE1\xC1\xF1n-\x90\xAD 1\xE6\xDFs";  // æ and ß expand
  int decided = 0;
  for (int i = 0; i < 20000; ++i) {
    const std::string a = RandomText(rng, alphabet, 8), b = RandomText(rng, alphabet, 8);
    const size_t cut = rng() % 6;
    const bool aCut = a.size() > cut, bCut = b.size() > cut;
    const std::string pa = aCut ? a.substr(0, cut) : a, pb = bCut ? b.substr(0, cut) : b;
    for (const bool ignoreCase : {false, true}) {
      const int r = Sign(CollateCompareCut(pa, aCut, pb, bCut, ignoreCase));
      if (r == 0) continue;
      ++decided;
      ASSERT_EQ(r, Sign(CollateCompare(a, b, ignoreCase))) << a << " / " << b << " cut at " << cut;
    }
  }
  EXPECT_GT(decided, 1000);  // the cut parts settle most pairs
}

TEST(Collation, LongTextsBeyondTheStackBuffer) {
  std::string a(kCollationStackChars * 3, 'a');
  std::string b = a;
  b.back() = 'b';
  EXPECT_LT(CollateCompare(std::string_view(a), std::string_view(b)), 0);
  EXPECT_EQ(CollateCompare(std::string_view(a), std::string_view(a)), 0);
  std::string shortB = "b";
  EXPECT_LT(CollateCompare(std::string_view(a), std::string_view(shortB)), 0);
}

TEST(Collation, EmbeddedZeroIsPartOfTheText) {
  std::string a("a\0b", 3), b("a\0c", 3);
  EXPECT_LT(CollateCompare(std::string_view(a), std::string_view(b)), 0);
}

std::vector<std::string> SortedNames() {
  std::vector<std::string> names = {"Zamora", "\xD1" "and\xFA", "Nu\xF1" "ez", "Nuno", "nuno",
                                    "Garc\xED" "a", "Garcia", "garc\xED" "a", "P\xE9rez-Reverte",
                                    "P\xE9rez Reverte", "Pereza", "Ch\xE1vez", "Cuesta", "\xC1ngel"};
  std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
    return CollateCompare(std::string_view(x), std::string_view(y)) < 0;
  });
  return names;
}

const std::vector<std::string> kSpanishOrder = {
    "\xC1ngel", "Ch\xE1vez", "Cuesta", "Garcia", "garc\xED" "a", "Garc\xED" "a", "nuno", "Nuno", "Nu\xF1" "ez",
    "\xD1" "and\xFA", "P\xE9rez Reverte", "P\xE9rez-Reverte", "Pereza", "Zamora"};

TEST(Collation, SortsSpanishNames) { EXPECT_EQ(SortedNames(), kSpanishOrder); }

TEST(Collation, SameOrderOnOtherThreads) {
  std::vector<std::string> other;
  std::thread t([&] { other = SortedNames(); });
  t.join();
  EXPECT_EQ(other, kSpanishOrder);
}

// The order must not follow the environment: in a fresh process whose locale says Swedish (where
// "ñ" sorts as "n") or Turkish, the order is still the Spanish one.
TEST(CollationDeathTest, OrderDoesNotDependOnTheEnvironment) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const char* loc : {"sv_SE", "tr_TR", "C"}) {
    EXPECT_EXIT(
        {
          setenv("LANG", (std::string(loc) + ".UTF-8").c_str(), 1);
          setenv("LC_ALL", (std::string(loc) + ".UTF-8").c_str(), 1);
          UErrorCode status = U_ZERO_ERROR;
          uloc_setDefault(loc, &status);
          std::exit(SortedNames() == kSpanishOrder ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << loc;
  }
}

TEST(CaseMapping, AnsiAndWide) {
  EXPECT_EQ(AnsiUpperCase("mu\xF1oz garc\xED" "a-p\xE9rez"), "MU\xD1OZ GARC\xCD" "A-P\xC9REZ");
  EXPECT_EQ(AnsiLowerCase("\xD1" "AND\xDA \xC7"), "\xF1" "and\xFA \xE7");
  EXPECT_EQ(AnsiUpperCase("\xFF"), "\x9F");      // ÿ -> Ÿ, which Windows-1252 has at 0x9F
  EXPECT_EQ(AnsiUpperCase("\xB5\xDF"), "\xB5\xDF");  // µ and ß have no one-byte capital
  EXPECT_EQ(AnsiLowerCase("\x8A\x8C"), "\x9A\x9C");  // Š Œ
  EXPECT_EQ(AnsiUpperCase("i"), "I");               // no Turkish dotted capital
  EXPECT_EQ(WideUpper(u"stra\u00DFe \u00F1"), u"STRA\u00DFE \u00D1");  // length kept
  EXPECT_EQ(WideLower(u"\u00C1RBOL \U00010400"), u"\u00E1rbol \U00010428");  // Deseret pair
  EXPECT_EQ(WideUpper(u""), u"");
  std::u16string lone(1, char16_t(0xDC00));
  EXPECT_EQ(WideUpper(lone), lone);
}

TEST(CaseMapping, AnsiSameTextAgreesWithUpperCasedCopies) {
  const char* texts[] = {"", "a", "A", "año", "AÑO", "AÑOS", "ÿ", "", "µ", "i", "I", "n", "Ñ"};
  for (const char* a : texts)
    for (const char* b : texts)
      EXPECT_EQ(AnsiSameText(a, b), AnsiUpperCase(a) == AnsiUpperCase(b)) << a << " / " << b;
}

}  // namespace
