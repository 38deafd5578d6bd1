// The second key tables are themselves checked only against what the key tables say of
// themselves: item counts per competence and kind, unique fields, key letters in range, and the
// one field with a tenth position.
#include "tests/app/evaluation/support/IndependentKeys.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace evaltest {
namespace {

struct ItemRun {
  std::size_t first = 0;  // index of the run's first item
  std::vector<IndependentItem> items;
};

// The items whose field starts with prefix; they must stand together, in one run.
ItemRun ItemsWithPrefix(const std::vector<IndependentItem>& table, const std::string& prefix) {
  ItemRun run;
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].field.rfind(prefix, 0) != 0) continue;
    if (run.items.empty()) run.first = i;
    EXPECT_EQ(i, run.first + run.items.size()) << table[i].field << " stands apart from its run";
    run.items.push_back(table[i]);
  }
  return run;
}

int CountKind(const std::vector<IndependentItem>& items, char kind) {
  int n = 0;
  for (const auto& item : items) n += item.kind == kind;
  return n;
}

void ExpectWellFormed(const std::vector<IndependentItem>& table, const std::string& keyLetters) {
  std::set<std::string> fields;
  for (const auto& item : table) {
    SCOPED_TRACE(item.field);
    EXPECT_TRUE(fields.insert(item.field).second) << "field listed twice";
    EXPECT_TRUE(item.kind == 'K' || item.kind == 'O' || item.kind == 'G');
    if (item.kind == 'K') {
      ASSERT_EQ(item.key.size(), 1u);
      EXPECT_NE(keyLetters.find(item.key[0]), std::string::npos) << "key " << item.key;
    } else {
      EXPECT_EQ(item.key, "");
    }
  }
}

TEST(IndependentKeys, SixthYearHas128DistinctItemsKeyedAToD) {
  const auto& table = IndependentSixthYearKeys();
  EXPECT_EQ(table.size(), 128u);
  ExpectWellFormed(table, "ABCD");
}

TEST(IndependentKeys, ThirdYearHas59DistinctItemsKeyedAToC) {
  const auto& table = IndependentThirdYearKeys();
  EXPECT_EQ(table.size(), 59u);
  ExpectWellFormed(table, "ABC");
}

TEST(IndependentKeys, SixthYearCompetencesInOrderWithTheirCounts) {
  struct Case {
    const char* prefix;
    std::size_t first;  // item index where the competence starts
    int keyed, open, graded;
  };
  const Case cases[] = {
      {"ct", 0, 18, 21, 1},    // science and technology, 40 items
      {"ma", 40, 20, 14, 1},   // mathematics, 35 items
      {"lc", 75, 31, 0, 5},    // comprehension, 36 items
      {"le", 111, 0, 7, 10},   // expression, 17 items
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    const ItemRun run = ItemsWithPrefix(IndependentSixthYearKeys(), c.prefix);
    EXPECT_EQ(run.first, c.first);
    EXPECT_EQ(CountKind(run.items, 'K'), c.keyed);
    EXPECT_EQ(CountKind(run.items, 'O'), c.open);
    EXPECT_EQ(CountKind(run.items, 'G'), c.graded);
    EXPECT_EQ(run.items.size(), static_cast<std::size_t>(c.keyed + c.open + c.graded));
  }
}

TEST(IndependentKeys, SixthYearComprehensionItem23IsTheTenthOfItsBlock) {
  const ItemRun run = ItemsWithPrefix(IndependentSixthYearKeys(), "lc");
  ASSERT_EQ(run.items.size(), 36u);
  EXPECT_EQ(run.items[21].field, "lc39");
  EXPECT_EQ(run.items[22].field, "lc3a");  // item 23
  EXPECT_EQ(run.items[23].field, "lc41");  // item 24
}

// Third year: boxes for mathematics, comprehension and knowledge of the language; value lists
// for the dictation and the written part.
TEST(IndependentKeys, ThirdYearPartsInOrderBoxesOrLists) {
  struct Case {
    const char* prefix;
    std::size_t first, items;
    bool lists;
  };
  const Case cases[] = {
      {"ma", 0, 25, false}, {"cl", 25, 16, false}, {"le3", 41, 5, true}, {"le4", 46, 8, false}, {"le5", 54, 5, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    const ItemRun run = ItemsWithPrefix(IndependentThirdYearKeys(), c.prefix);
    EXPECT_EQ(run.first, c.first);
    EXPECT_EQ(run.items.size(), c.items);
    EXPECT_EQ(CountKind(run.items, 'G'), c.lists ? static_cast<int>(c.items) : 0);
  }
}

TEST(IndependentKeys, ThirdYearMathematicsItem6IsKeyedC) {
  const auto& item = IndependentThirdYearKeys().at(5);
  EXPECT_EQ(item.field, "ma21");
  EXPECT_EQ(item.kind, 'K');
  EXPECT_EQ(item.key, "C");
}

}  // namespace
}  // namespace evaltest
