// The fast paths of evaluation give exactly the engine value's results: checked against the
// general comparison, LIKE matcher and arithmetic over tables and seeded random cases.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/values/expressions/KMRExprFastPath.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExprNodeString.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRFieldTypesLike.h"
#include "platform/rtl/Collation.h"
#include "tests/engine/values/variant/VariantTestUtil.h"

namespace {

std::unique_ptr<TKMRVariant> Text(const std::string& s, TKMRBaseFieldType type = bftString) {
  auto v = std::make_unique<TKMRVariant>(type);
  v->SetAsString(s);
  return v;
}

}  // namespace

TEST(ExprFastPath, PrintableAsciiCharactersCollateApart) {
  // The premise of the text fast paths: two different printable ASCII characters never collate
  // equal, and ignoring case only the two cases of a letter do.
  for (int a = 0x20; a <= 0x7E; ++a) {
    for (int b = 0x20; b <= 0x7E; ++b) {
      const std::string x(1, static_cast<char>(a)), y(1, static_cast<char>(b));
      EXPECT_EQ(rtl::CollateCompare(x, y, false) == 0, a == b) << x << " " << y;
      const bool sameLetter = std::toupper(a) == std::toupper(b);
      EXPECT_EQ(rtl::CollateCompare(x, y, true) == 0, sameLetter) << x << " " << y;
    }
  }
}

TEST(ExprFastPath, TextEqualityAgreesWithTheCollation) {
  std::mt19937 random(7);
  const std::string alphabet = "aAbB -_%09zZ~\x01\xE1\xC1";
  for (int i = 0; i < 20000; ++i) {
    auto word = [&] {
      std::string s;
      const int n = static_cast<int>(random() % 5);
      for (int k = 0; k < n; ++k) s += alphabet[random() % alphabet.size()];
      return s;
    };
    const auto pa = Text(word()), pb = Text(word(), random() % 2 ? bftString : bftChar);
    const TKMRVariant &a = *pa, &b = *pb;
    for (bool ci : {false, true}) {
      for (bool partial : {false, true}) {
        bool equal;
        if (a.IsNull() || b.IsNull() || !FastTextsEqual(a, b, ci, partial, equal)) continue;
        EXPECT_EQ(equal, a.Compare(b, false, ci, partial) == crEqual)
            << a.GetAsString() << "|" << b.GetAsString() << " ci=" << ci << " partial=" << partial;
      }
    }
  }
  // Texts with characters outside printable ASCII are left to the collation, unless identical.
  bool equal;
  EXPECT_FALSE(FastTextsEqual(*Text("a\x01"), *Text("a"), false, false, equal));
  EXPECT_TRUE(FastTextsEqual(*Text("\xE1"), *Text("\xE1"), false, false, equal));
  EXPECT_TRUE(equal);
  TKMRVariant number;
  number.SetAsInteger(1);
  EXPECT_FALSE(FastTextsEqual(number, *Text("1"), false, false, equal));
}

TEST(ExprFastPath, LikeAgreesWithTheEngineMatcher) {
  std::mt19937 random(11);
  const std::string textAlphabet = "abAB!%_";
  const std::string patternAlphabet = "aAb%_!%";
  for (int i = 0; i < 50000; ++i) {
    std::string text, pattern;
    for (int k = static_cast<int>(random() % 7); k > 0; --k) text += textAlphabet[random() % textAlphabet.size()];
    for (int k = static_cast<int>(random() % 6); k > 0; --k)
      pattern += patternAlphabet[random() % patternAlphabet.size()];
    const bool ci = random() % 2, escape = random() % 2;
    bool match;
    ASSERT_TRUE(FastLike(text, pattern, escape, '!', ci, match));
    EXPECT_EQ(match, MatchLike(text, pattern, escape, '!', ci)) << text << " LIKE " << pattern << " ci=" << ci;
  }
  bool match;
  EXPECT_FALSE(FastLike("\xE1", "%", false, 0, false, match));
  EXPECT_TRUE(LikeBytes(std::string(100, 'a'), std::string(70, '%') + "a", false, 0, false));
}

TEST(ExprFastPath, NumbersAgreeWithTheValueArithmetic) {
  const TKMRBaseFieldType types[] = {bftShortInt, bftSmallInt, bftInteger, bftLargeInt, bftFloat};
  const char* const values[] = {"0",      "1",      "-1",          "7",          "-128",        "127",
                                "-32768", "32767",  "2147483647",  "-2147483648", "100000",     "3",
                                "-7",     "2,5",    "-0,5",        "1e300",      "9223372036854775807"};
  for (TKMRBaseFieldType ta : types) {
    for (TKMRBaseFieldType tb : types) {
      for (const char* va : values) {
        for (const char* vb : values) {
          TKMRVariant a(ta), b(tb);
          try {
            a.SetAsString(va);
            b.SetAsString(vb);
          } catch (const std::exception&) {
            continue;  // a text the type cannot hold
          }
          TKMRCompareResult fast;
          ASSERT_TRUE(FastCompareNumbers(a, b, fast));
          EXPECT_EQ(fast, a.Compare(b, false, false, false)) << va << " " << vb;
          for (TKMRExprOperator op : {eoAdd, eoMultiply, eoDivide}) {
            TKMRVariant fastResult;
            if (!FastArithmetic(fastResult, a, b, op)) continue;
            TKMRVariant general;
            general.Assign(a, true);
            if (op == eoAdd) general.Add(b);
            if (op == eoMultiply) general.Multiply(b);
            if (op == eoDivide) general.Divide(b);
            EXPECT_EQ(fastResult.DataType, general.DataType) << va << " " << int(op) << " " << vb;
            EXPECT_EQ(fastResult.Compare(general, true, false, false), crEqual)
                << BaseTypeName(ta) << " " << va << " op " << int(op) << " " << BaseTypeName(tb) << " " << vb
                << ": " << fastResult.GetAsString() << " vs " << general.GetAsString();
          }
        }
        TKMRVariant a(ta), negated;
        try {
          a.SetAsString(va);
        } catch (const std::exception&) {
          continue;
        }
        if (FastNegate(negated, a)) {
          TKMRVariant general;
          general.Assign(a, true);
          general.Negate();
          EXPECT_EQ(negated.DataType, general.DataType);
          EXPECT_EQ(negated.Compare(general, true, false, false), crEqual) << va;
        }
      }
    }
  }
  // Cases left to the general way.
  TKMRVariant zero, one, result, text, null(bftInteger);
  zero.SetAsInteger(0);
  one.SetAsInteger(1);
  text.SetAsString("1");
  EXPECT_FALSE(FastArithmetic(result, one, zero, eoDivide));
  EXPECT_FALSE(FastArithmetic(result, one, text, eoAdd));
  EXPECT_FALSE(FastArithmetic(result, one, null, eoAdd));
  TKMRVariant smallest;
  smallest.SetAsInteger(INT32_MIN);
  EXPECT_FALSE(FastNegate(result, smallest));
}

TEST(ExprFastPath, Logicals) {
  TKMRVariant v;
  SetLogical(v, true);
  EXPECT_EQ(v.DataType, bftLogical);
  EXPECT_TRUE(ReadLogical(v));
  SetLogical(v, false);
  EXPECT_FALSE(ReadLogical(v));
  v.SetNull();
  SetLogical(v, true);
  EXPECT_FALSE(v.IsNull());
  TKMRVariant text;
  text.SetAsString("TRUE");
  EXPECT_TRUE(ReadLogical(text));

  // A truth is set without allocating: an own LOGICAL buffer is overwritten where it is; any other
  // value (an own text, borrowed bytes, none) shares the constant bytes of the truth, which
  // changing that value afterwards (NOT, a typed setter, a conversion) must leave as they are.
  TKMRVariant own;
  own.SetAsLogical(false);
  const void* ownBuffer = own.Data;
  SetLogical(own, true);
  EXPECT_EQ(own.Data, ownBuffer);
  EXPECT_TRUE(ReadLogical(own));
  SetLogical(text, false);  // the text's block is given back
  EXPECT_EQ(text.DataType, bftLogical);
  EXPECT_FALSE(ReadLogical(text));
  TKMRVariant a, b, c;
  SetLogical(a, true);
  SetLogical(b, true);
  SetLogical(c, false);
  a.Negate();
  b.SetAsLogical(false);
  c.ConvertTo(bftInteger);
  EXPECT_EQ(c.GetAsInteger(), 0);
  EXPECT_FALSE(ReadLogical(a));
  EXPECT_FALSE(ReadLogical(b));
  TKMRVariant t, f;
  SetLogical(t, true);
  SetLogical(f, false);
  EXPECT_TRUE(ReadLogical(t));
  EXPECT_FALSE(ReadLogical(f));
  EXPECT_EQ(t.GetAsLogical(), true);
  EXPECT_EQ(f.GetAsSmallInt(), 0);
}

// Sums (+) and concatenations (|| and + of texts) join texts in the node's own buffer: every chain
// of two to four terms over NULLs of several types, empty and long texts, CHAR and STRING, a
// field-sized buffer with bytes after its terminator, Windows-1252 letters, a number and a wide
// text gives the type, size, bytes and NULL of the value's own Add (a concatenation first takes
// its first term as a text), with one node evaluated row after row.
TEST(ExprFastPath, TextSumsAgreeWithTheValueArithmetic) {
  auto raw = [](const std::string& bytes, TKMRBaseFieldType type) {
    auto v = std::make_unique<TKMRVariant>(type);
    v->SetData(bytes.data(), static_cast<int32_t>(bytes.size()), true, type);
    return v;
  };
  std::vector<std::unique_ptr<TKMRVariant>> terms;
  terms.push_back(raw(std::string("Ana\0", 4), bftString));
  terms.push_back(raw(std::string("P\xe9rez\0", 6), bftChar));
  terms.push_back(raw(std::string(" \0", 2), bftString));
  terms.push_back(raw(std::string("Li\0xy\0", 6), bftChar));
  terms.push_back(raw(std::string("\0", 1), bftString));
  terms.push_back(raw(std::string("\0\0\0", 3), bftChar));
  terms.push_back(raw(std::string(5000, 'x') + '\0', bftString));
  terms.push_back(std::make_unique<TKMRVariant>(bftString));
  terms.push_back(std::make_unique<TKMRVariant>(bftChar));
  terms.push_back(std::make_unique<TKMRVariant>());
  terms.push_back(std::make_unique<TKMRVariant>(bftInteger));
  terms.back()->SetAsInteger(7);
  terms.push_back(std::make_unique<TKMRVariant>(bftWideString));
  terms.back()->SetAsWideString(u"\u00f1o");
  const size_t n = terms.size();

  for (int run = 0; run < 6; ++run) {
    const size_t count = 2 + run / 2;
    const bool concat = run % 2 == 1;
    std::unique_ptr<TKMRExprNode> node;
    if (concat) node = std::make_unique<TKMRExprNodeStringFunction>(eoConcat);
    else node = std::make_unique<TKMRExprNodeArithmetic>(eoAdd);
    TKMRExprNode& sum = *node;
    std::vector<TKMRExprNodeConst*> children;
    for (size_t k = 0; k < count; ++k) {
      children.push_back(static_cast<TKMRExprNodeConst*>(sum.AddChild(std::make_unique<TKMRExprNodeConst>())));
    }
    std::vector<size_t> pick(count, 0);
    for (;;) {
      TKMRVariant expected;
      expected.Assign(*terms[pick[0]], true);
      if (concat && !expected.IsString()) expected.ConvertTo(bftString);
      std::string label = (concat ? "concat " : "sum ") + std::to_string(pick[0]);
      for (size_t k = 0; k < count; ++k) children[k]->Value.Assign(*terms[pick[k]], true);
      // A concatenation whose first term is NULL is NULL: nothing is added to it.
      const bool nullFirst = concat && expected.IsNull();
      for (size_t k = 1; k < count; ++k) {
        if (!nullFirst) expected.Add(*terms[pick[k]]);
        label += "+" + std::to_string(pick[k]);
      }
      for (int round = 0; round < 2; ++round) {
        const TKMRVariant& got = sum.GetValue();
        ASSERT_EQ(got.IsNull(), expected.IsNull()) << label;
        EXPECT_EQ(got.DataType, expected.DataType) << label;
        if (!expected.IsNull()) {
          ASSERT_EQ(got.DataSize, expected.DataSize) << label;
          EXPECT_EQ(std::memcmp(got.Data, expected.Data, static_cast<size_t>(got.DataSize)), 0) << label;
        }
      }
      size_t k = 0;
      while (k < count && ++pick[k] == n) pick[k++] = 0;
      if (k == count) break;
    }
  }
}
