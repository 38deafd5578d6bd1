// The operators' small services: unique column names, ordering lists, the adjacent-duplicate
// test of DISTINCT over unsorted rows, the set of DISTINCT's keys against a model set, and the
// comparison of names ignoring case against the full case mapping.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/algebra/KMRColumnNames.h"
#include "engine/sql/algebra/KMRDistinctFilter.h"
#include "engine/sql/algebra/KMROrderLists.h"
#include "engine/sql/algebra/KMRSameName.h"
#include "platform/rtl/CaseMapping.h"

namespace {

TEST(ColumnNames, ClashesGetNumberedAsTheyStand) {
  struct Case {
    std::vector<std::string> names;
    std::vector<bool> hidden;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{"id", "id"}, {}, {"id", "id_1"}},
      {{"id", "id_1", "ID"}, {}, {"id", "id_1", "ID_12"}},
      {{"a", "a", "a", "a"}, {}, {"a", "a_1", "a_12", "a_123"}},
      {{"numero", "nomb", "NUMERO"}, {false, false, true}, {"numero", "nomb", "NUMERO_1"}},
      {{"x", "y"}, {}, {"x", "y"}},
      // A name renamed earlier in the pass is met again by a later one.
      {{"a_1", "a", "A"}, {}, {"a_1", "a", "A_12"}},
      {{"x", "x", "x_1"}, {false, false, true}, {"x", "x_1", "x_1_1"}},
      {{"numero", "Nombre", "numero", "NUMERO"}, {true, false, false, true}, {"numero", "Nombre", "numero_1", "NUMERO_1_1"}},
      // Letters outside ASCII compare by their 8-bit upper case (n and y with marks, e acute).
      {{"a\xF1o", "A\xD1O"}, {}, {"a\xF1o", "A\xD1O_1"}},
      {{"\xFF", "\x9F"}, {}, {"\xFF", "\x9F_1"}},
      {{"e\xE9", "E\xC9", "e\xC9_1"}, {}, {"e\xE9", "E\xC9_1", "e\xC9_1_1"}},
      // Long names differ or match past their first eight bytes; only letters change case.
      {{"apellido_materno", "APELLIDO_MATERNO"}, {}, {"apellido_materno", "APELLIDO_MATERNO_1"}},
      {{"abcdefghi", "abcdefghj", "ABCDEFGH"}, {}, {"abcdefghi", "abcdefghj", "ABCDEFGH"}},
      {{"abcdefgh\xF1", "ABCDEFGH\xD1"}, {}, {"abcdefgh\xF1", "ABCDEFGH\xD1_1"}},
      {{"`{", "@[", "`{"}, {}, {"`{", "@[", "`{_1"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names = c.names;
    MakeUniqueColumnNames(names, c.hidden);
    EXPECT_EQ(names, c.expected) << c.names.front();
  }
  std::vector<std::string> computed = {"", ""};
  MakeUniqueColumnNames(computed, {});
  EXPECT_EQ(computed[0].rfind("Expr", 0), 0u);
  EXPECT_GT(computed[0].size(), 4u);
  EXPECT_NE(computed[0], computed[1]);
}

TEST(SameName, AgreesWithTheFullCaseMapping) {
  // Every pair of characters, alone and between equal ASCII and non-ASCII neighbours: the inline
  // ASCII comparison and the hand-over to the full mapping give what the full mapping gives.
  for (int x = 0; x < 256; ++x)
    for (int y = 0; y < 256; ++y) {
      const std::string a(1, static_cast<char>(x)), b(1, static_cast<char>(y));
      for (const auto& [left, right] : {std::pair{a, b}, std::pair{"nU" + a + "\xF1", "Nu" + b + "\xD1"},
                                        std::pair{"\xE9" + a, "\xC9" + b}})
        ASSERT_EQ(SameName(left, right), rtl::AnsiSameText(left, right)) << x << " " << y;
    }
  struct Case {
    std::string a, b;
    bool same;
  };
  const Case cases[] = {
      {"grupo", "GRUPO", true},  {"grupo", "curso", false}, {"grupo", "grupos", false},
      {"", "", true},            {"a\xF1o", "A\xD1O", true}, {"a\xF1o", "A\xD1" "A", false},
      {"@x", "`X", false},       {"[a]", "{A}", false},     {"apellido_materno", "APELLIDO_MATERNO", true},
  };
  for (const Case& c : cases) EXPECT_EQ(SameName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(OrderLists, FieldsDirectionsAndCase) {
  TKMROrderLists lists;
  lists.Set("a; b ", "A", "");
  EXPECT_EQ(lists.Fields, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(lists.Directions, (std::vector<std::string>{"DESC", "ASC"}));
  EXPECT_EQ(lists.Cases, (std::vector<std::string>{"CASE", "CASE"}));
  lists.Set("nomb;ape1;numero", "numero", "ape1;NOMB");
  const TKMROrderLists::IndexFieldLists index = lists.IndexFields();
  EXPECT_EQ(index.Fields, "NOMB;APE1;NUMERO");
  EXPECT_EQ(index.DescFields, "NUMERO");
  EXPECT_EQ(index.NoCaseFields, "NOMB;APE1");
  lists.Clear();
  EXPECT_TRUE(lists.Empty());
}

// Names added one at a time read as the same names joined into Set's lists: trimmed, upper-cased,
// and a name listed again is descending at every place once it is descending at one.
TEST(OrderLists, NamesAddedOneByOneReadAsSetReadsThem) {
  struct Case {
    std::vector<std::string> names;
    std::vector<bool> descending;
  };
  const Case cases[] = {
      {{"nomb", "ape1"}, {false, true}},
      {{" grupo ", "\tcurso\n"}, {true, false}},
      {{"a", "A", "b"}, {false, true, false}},
      {{"x", "y", "x"}, {true, false, false}},
      {{"numero", "nomb", "NUMERO", "numero"}, {false, false, false, false}},
      {{"a\xF1o", "A\xD1O"}, {false, true}},
  };
  for (const Case& c : cases) {
    std::string fields, desc;
    TKMROrderLists added;
    for (size_t i = 0; i < c.names.size(); ++i) {
      fields += (i == 0 ? "" : ";") + c.names[i];
      if (c.descending[i]) desc += (desc.empty() ? "" : ";") + c.names[i];
      added.Add(c.names[i], c.descending[i]);
    }
    TKMROrderLists set;
    set.Set(fields, desc, "");
    EXPECT_EQ(added.Fields, set.Fields) << fields;
    EXPECT_EQ(added.Directions, set.Directions) << fields;
    EXPECT_EQ(added.Cases, set.Cases) << fields;
  }
}

// Rows arrive unsorted; the filter drops only a row equal to the one before it (case-sensitive,
// NULL equal to NULL), and the unique index (a set here) keeps one of each distinct row.
TEST(DistinctFilter, DropsOnlyAdjacentRepeats) {
  const std::vector<std::optional<std::string>> values = {"a", "A", "á", std::nullopt, "b"};
  std::mt19937 rng(11);
  for (int round = 0; round < 200; ++round) {
    const int count = std::uniform_int_distribution<int>(0, 12)(rng);
    std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> rows;
    for (int i = 0; i < count; ++i)
      rows.push_back({values[std::uniform_int_distribution<size_t>(0, values.size() - 1)(rng)],
                      values[std::uniform_int_distribution<size_t>(0, 1)(rng)]});
    TKMRDistinctFilter filter(2);
    std::set<std::pair<std::optional<std::string>, std::optional<std::string>>> kept;
    for (size_t i = 0; i < rows.size(); ++i) {
      TKMRVariant a, b;
      if (rows[i].first) a.SetAsString(*rows[i].first);
      if (rows[i].second) b.SetAsString(*rows[i].second);
      const bool repeat = filter.RepeatsPrevious({&a, &b});
      EXPECT_EQ(repeat, i > 0 && rows[i] == rows[i - 1]) << round << " row " << i;
      if (!repeat) kept.insert(rows[i]);
    }
    EXPECT_EQ(kept, (std::set<std::pair<std::optional<std::string>, std::optional<std::string>>>(rows.begin(), rows.end())));
  }
}

TEST(DistinctKeys, InsertsEachKeyOnceAsASetDoes) {
  std::mt19937 random(7);
  TKMRDistinctKeys keys;
  std::set<std::string> model;
  for (int i = 0; i < 20000; ++i) {
    // Keys of every length from empty on, with zero bytes, many of them repeated.
    std::string key(random() % 12, '\0');
    for (char& c : key) c = static_cast<char>(random() % 3);
    ASSERT_EQ(keys.Insert(key), model.insert(key).second) << i;
  }
  EXPECT_EQ(keys.Size(), model.size());
  // Numbered in the order they came.
  TKMRDistinctKeys numbered;
  EXPECT_EQ(numbered.Add("b"), std::make_pair(size_t{0}, true));
  EXPECT_EQ(numbered.Add("a"), std::make_pair(size_t{1}, true));
  EXPECT_EQ(numbered.Add("b"), std::make_pair(size_t{0}, false));
  // The numbers hold while the table grows.
  TKMRDistinctKeys many;
  for (size_t i = 0; i < 5000; ++i) ASSERT_EQ(many.Add(std::to_string(i * 7)), std::make_pair(i, true)) << i;
  for (size_t i = 0; i < 5000; ++i) ASSERT_EQ(many.Add(std::to_string(i * 7)), std::make_pair(i, false)) << i;
}

// Keys of one whole number go to their numbers' slots until numbers crowd; either way the set
// and the numbering are a set's: runs of near numbers, multiples of the table's sizes, numbers
// far apart, NULL, and 2- and 8-byte numbers.
TEST(DistinctKeys, NumberKeysAreASetWhateverTheirSpread) {
  std::vector<std::vector<int64_t>> patterns = {{}, {}, {}};
  for (int64_t i = 0; i < 3000; ++i) patterns[0].push_back(i % 1700);
  for (int64_t i = 0; i < 3000; ++i) patterns[1].push_back((i % 900) * 1024);
  for (int64_t i = 0; i < 3000; ++i) patterns[2].push_back(i % 3 == 0 ? i : i % 3 == 1 ? 100000 + i : -i * 65536);
  for (const auto& pattern : patterns) {
    for (int kind = 0; kind < 3; ++kind) {
      TKMRDistinctKeys keys(true);
      std::map<std::string, size_t> model;
      for (size_t i = 0; i < pattern.size(); ++i) {
        TKMRVariant value;
        if (i % 97 == 5) value.Clear(bftInteger);
        else if (kind == 0) value.SetAsInteger(static_cast<int32_t>(pattern[i]));
        else if (kind == 1) value.SetAsLargeInt(pattern[i]);
        else value.SetAsLargeInt(pattern[i] * 1000003);
        std::string key;
        AppendKeyPart(key, value);
        const auto [at, added] = model.emplace(key, model.size());
        ASSERT_EQ(keys.Add(key), std::make_pair(at->second, added)) << kind << " " << i;
      }
      EXPECT_EQ(keys.Size(), model.size());
    }
  }
}

}  // namespace
