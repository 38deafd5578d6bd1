// How an operator finds its columns by name or "*" through its inputs: the order of the answer,
// columns linked twice or in another order than their input's, hidden columns, unhiding, answers
// appended to a list that holds entries already, and inputs wider than the set of column marks
// keeps inline.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/sql/algebra/KMRAO.h"
#include "engine/foundation/KMRExcept.h"
#include "engine/sql/algebra/KMRColumnMarks.h"
#include "engine/sql/algebra/KMRSelectListItem.h"
#include "engine/values/variant/KMRIntegerArray.h"

namespace {

std::vector<int32_t> Entries(const TKMRIntegerArray& list) {
  std::vector<int32_t> entries;
  for (int32_t k = 0; k < list.Count(); ++k) entries.push_back(list[k]);
  return entries;
}

// A base table operator with columns named c0 .. c<count - 1>, the listed ones hidden.
std::unique_ptr<TKMRAO> Table(int32_t count, const std::vector<int32_t>& hidden = {}) {
  auto table = std::make_unique<TKMRAO>(nullptr, nullptr, "T", "TAB");
  table->IsBaseTable = 1;
  for (int32_t n = 0; n < count; ++n) {
    TKMRFieldLink& column = table->Columns.emplace_back();
    column.Name = "c" + std::to_string(n);
  }
  for (int32_t n : hidden) table->Columns[static_cast<size_t>(n)].Hidden = 1;
  return table;
}

// An operator over input whose column i reads input column links[i] (hidden where listed), with
// one computed column of its own at the end.
std::unique_ptr<TKMRAO> Over(std::unique_ptr<TKMRAO> input, const std::vector<int32_t>& links,
                             const std::vector<int32_t>& hidden = {}) {
  TKMRAO& child = *input;
  auto op = std::make_unique<TKMRAO>(std::move(input), nullptr, "", "");
  for (int32_t n : links) {
    TKMRFieldLink& column = op->Columns.emplace_back();
    column.Name = child.Columns[static_cast<size_t>(n)].Name;
    column.SourceOperator = &child;
    column.SourceColumn = n;
  }
  for (int32_t n : hidden) op->Columns[static_cast<size_t>(n)].Hidden = 1;
  TKMRFieldLink& computed = op->Columns.emplace_back();
  computed.Name = "calc";
  computed.Expression = std::make_unique<TKMRExpression>();
  return op;
}

TEST(OperatorColumns, FindFieldsThroughAnInput) {
  struct Case {
    const char* what;
    std::vector<int32_t> links, hidden;
    std::string field, table;
    bool skipHidden;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"star in own column order", {2, 0, 1}, {}, "*", "", false, {0, 1, 2, 3}},
      {"a column linked twice", {1, 1, 0}, {}, "*", "", false, {0, 1, 2, 3}},
      {"star skipping hidden", {0, 1, 2}, {1}, "*", "", true, {0, 2, 3}},
      {"star keeping hidden", {0, 1, 2}, {1}, "*", "", false, {0, 1, 2, 3}},
      {"star of another qualifier", {0, 1}, {}, "*", "OTHER", false, {}},
      {"star of the input's qualifier", {1, 0}, {}, "*", "t", false, {0, 1}},
      {"a name found below", {2, 0, 1}, {}, "C1", "", false, {2}},
      {"a name read twice", {1, 2, 1}, {}, "c1", "", false, {0, 2}},
      {"a name under its table", {0, 1}, {}, "c1", "TAB", false, {1}},
      {"a hidden name skipped", {0, 1}, {1}, "c1", "", true, {}},
      {"an unknown name", {0, 1}, {}, "nothing", "", false, {}},
      {"own computed column by name", {0}, {}, "calc", "", false, {1}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TKMRAO> op = Over(Table(3), c.links, c.hidden);
    TKMRIntegerArray found(0, 10, 100);
    const int32_t count = op->FindFields(c.field, c.table, c.skipHidden, false, found, false);
    EXPECT_EQ(count, static_cast<int32_t>(c.expected.size())) << c.what;
    EXPECT_EQ(Entries(found), c.expected) << c.what;
    // The count-only search finds the same: how many, the first and the last.
    const TKMRFieldMatches matches = op->MatchFields(c.field, c.table, c.skipHidden, false, false);
    EXPECT_EQ(matches.Count, count) << c.what;
    EXPECT_EQ(matches.First, c.expected.empty() ? -1 : c.expected.front()) << c.what;
    EXPECT_EQ(matches.Last, c.expected.empty() ? -1 : c.expected.back()) << c.what;
  }
}

// A name asked of an operator without inputs: its own first column named so (by name or display
// name, ignoring case), under its qualifier, hidden columns skipped only when asked.
TEST(OperatorColumns, FindFieldsOfAnOperatorWithoutInputs) {
  struct Case {
    const char* what;
    bool baseTable;
    std::vector<int32_t> hidden;
    std::string field, table;
    bool skipHidden;
    std::vector<int32_t> expected;
  };
  // Columns c0 .. c3; c0 is shown as "c2", c3 as "alias", c1 is named "a\xD1o" (Windows-1252).
  const Case cases[] = {
      {"a name in another case", true, {}, "C3", "", false, {3}},
      {"a display name", true, {}, "ALIAS", "", false, {3}},
      {"the first of a display name and a name", true, {}, "c2", "", false, {0}},
      {"the first skipped as hidden", true, {0}, "c2", "", true, {2}},
      {"a hidden one kept", true, {0}, "c2", "", false, {0}},
      {"a hidden name skipped", true, {1}, "a\xD1o", "", true, {}},
      {"a letter beyond ASCII in another case", true, {}, "A\xF1O", "", false, {1}},
      {"a name one character longer", true, {}, "c33", "", false, {}},
      {"under the table name", true, {}, "c3", "tab", false, {3}},
      {"under the alias", true, {}, "c3", "T", false, {3}},
      {"under another qualifier", true, {}, "c3", "OTHER", false, {}},
      {"not a base table, under another qualifier", false, {}, "c3", "OTHER", false, {}},
      {"not a base table, under its alias", false, {}, "alias", "t", false, {3}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TKMRAO> op = Table(4, c.hidden);
    op->IsBaseTable = c.baseTable ? 1 : 0;
    op->Columns[0].DisplayName = "c2";
    op->Columns[1].Name = "a\xD1o";
    op->Columns[3].DisplayName = "alias";
    TKMRIntegerArray found(0, 10, 100);
    found.Append(77);
    std::vector<int32_t> expected{77};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(op->FindFields(c.field, c.table, c.skipHidden, false, found, false),
              static_cast<int32_t>(c.expected.size()))
        << c.what;
    EXPECT_EQ(Entries(found), expected) << c.what;
    const TKMRFieldMatches matches = op->MatchFields(c.field, c.table, c.skipHidden, false, false);
    EXPECT_EQ(matches.First, c.expected.empty() ? -1 : c.expected.front()) << c.what;
    EXPECT_EQ(matches.Count, static_cast<int32_t>(c.expected.size())) << c.what;
  }
  // Unhiding shows the column found, and only it; keepHidden leaves it hidden.
  std::unique_ptr<TKMRAO> op = Table(3, {0, 1, 2});
  EXPECT_EQ(op->MatchFields("c1", "", false, true, true).Count, 1);
  EXPECT_EQ(op->Columns[1].Hidden, 1);
  EXPECT_EQ(op->MatchFields("c1", "", false, false, true).Count, 1);
  EXPECT_EQ(op->Columns[0].Hidden, 1);
  EXPECT_EQ(op->Columns[1].Hidden, 0);
  EXPECT_EQ(op->Columns[2].Hidden, 1);
}

TEST(OperatorColumns, FindFieldsAppendsAndUnhides) {
  std::unique_ptr<TKMRAO> op = Over(Table(3, {0, 1, 2}), {0, 1, 2}, {0, 1, 2});
  TKMRAO& table = *op->Left;
  TKMRIntegerArray found(0, 10, 100);
  found.Append(77);
  // keepHidden: found, but left hidden at both levels.
  EXPECT_EQ(op->FindFields("c2", "", false, true, found, true), 1);
  EXPECT_EQ(Entries(found), (std::vector<int32_t>{77, 2}));
  EXPECT_EQ(op->Columns[2].Hidden, 1);
  EXPECT_EQ(table.Columns[2].Hidden, 0) << "the input is asked without keepHidden";
  // unhide: every column found is shown again, the input's too; nothing found leaves the list.
  EXPECT_EQ(op->FindFields("*", "", false, false, found, true), 4);
  EXPECT_EQ(Entries(found), (std::vector<int32_t>{77, 2, 0, 1, 2, 3}));
  for (const TKMRFieldLink& column : op->Columns) EXPECT_EQ(column.Hidden, 0) << column.Name;
  for (const TKMRFieldLink& column : table.Columns) EXPECT_EQ(column.Hidden, 0) << column.Name;
  EXPECT_EQ(op->FindFields("none", "", false, false, found, true), 0);
  EXPECT_EQ(found.Count(), 6);
}

// The count-only search hides and shows columns as the search into a list does.
TEST(OperatorColumns, MatchFieldsUnhidesAsFindFieldsDoes) {
  std::unique_ptr<TKMRAO> op = Over(Table(3, {0, 1, 2}), {0, 1, 2}, {0, 1, 2});
  TKMRAO& table = *op->Left;
  EXPECT_EQ(op->MatchFields("c2", "", false, true, true).Count, 1);
  EXPECT_EQ(op->Columns[2].Hidden, 1);
  EXPECT_EQ(table.Columns[2].Hidden, 0) << "the input is asked without keepHidden";
  EXPECT_EQ(op->MatchFields("*", "", false, false, true).Count, 4);
  for (const TKMRFieldLink& column : op->Columns) EXPECT_EQ(column.Hidden, 0) << column.Name;
}

// The projection of a select list of plain items: each item takes what its own search finds,
// never a find of an item before it; a name found nowhere fails.
TEST(OperatorColumns, PrepareFieldsProjectsEachItemsOwnFinds) {
  auto item = [](std::string field, std::string alias = "") {
    auto made = std::make_unique<TKMRSelectListItem>();
    made->AllFields = field == "*" ? 1 : 0;
    made->FieldName = std::move(field);
    made->Alias = std::move(alias);
    return made;
  };
  std::unique_ptr<TKMRAO> op = Over(Table(3), {0, 1, 2});
  std::vector<std::unique_ptr<TKMRSelectListItem>> items;
  items.push_back(item("c2"));
  items.push_back(item("*"));
  items.push_back(item("c0", "first"));
  items.push_back(item("c1"));
  op->PrepareFields(items, false, nullptr, nullptr);
  EXPECT_EQ(op->Projection, (std::vector<int32_t>{2, 0, 1, 2, 3, 0, 1}));
  EXPECT_EQ(op->Columns[0].DisplayName, "first");
  EXPECT_EQ(op->Columns[3].DisplayName, "calc");

  std::unique_ptr<TKMRAO> other = Over(Table(3), {0, 1, 2});
  items.clear();
  items.push_back(item("c1"));
  items.push_back(item("missing"));
  try {
    other->PrepareFields(items, false, nullptr, nullptr);
    ADD_FAILURE() << "an unknown name was projected";
  } catch (const EKMRException& e) {
    EXPECT_EQ(e.NativeError(), 10305);
  }
}

TEST(OperatorColumns, FindFieldsOverAWideInput) {
  // More columns than the marks keep inline: the last ones are found like the first.
  std::vector<int32_t> links;
  for (int32_t n = 299; n >= 0; --n) links.push_back(n);
  std::unique_ptr<TKMRAO> op = Over(Table(300), links);
  TKMRIntegerArray found(0, 10, 100);
  EXPECT_EQ(op->FindFields("*", "", false, false, found, false), 301);
  for (int32_t k = 0; k < found.Count(); ++k) EXPECT_EQ(found[k], k);
  found.SetCount(0);
  EXPECT_EQ(op->FindFields("c299", "", false, false, found, false), 1);
  EXPECT_EQ(Entries(found), (std::vector<int32_t>{0}));
}

// Operators made after others are gone take over the room of the gone ones' column lists: each
// starts without columns and answers for its own columns only, whatever was there before.
TEST(OperatorColumns, AnOperatorMadeAfterOthersAreGoneHasOnlyItsOwnColumns) {
  struct Case {
    const char* what;
    int32_t goneWidth, goneCount;  // goneCount operators over a table of goneWidth columns
    int32_t width;
  };
  const Case cases[] = {
      {"narrow after wide", 40, 1, 3},
      {"wide after narrow", 3, 1, 40},
      {"after more operators than are kept", 9, 6, 9},
      {"after a list too long to keep", 300, 1, 2},
  };
  for (const Case& c : cases) {
    {
      std::vector<std::unique_ptr<TKMRAO>> gone;
      for (int32_t k = 0; k < c.goneCount; ++k) {
        std::vector<int32_t> links;
        for (int32_t n = 0; n < c.goneWidth; ++n) links.push_back(n);
        gone.push_back(Over(Table(c.goneWidth), links));
        gone.back()->Columns[0].DisplayName = "c1";
        gone.back()->Columns[0].Hidden = 1;
      }
    }
    std::vector<std::unique_ptr<TKMRAO>> made;
    for (int32_t k = 0; k < c.goneCount + 1; ++k) {
      auto bare = std::make_unique<TKMRAO>(nullptr, nullptr, "", "");
      EXPECT_TRUE(bare->Columns.empty()) << c.what;
      made.push_back(std::move(bare));
    }
    std::vector<int32_t> links;
    for (int32_t n = c.width - 1; n >= 0; --n) links.push_back(n);
    std::unique_ptr<TKMRAO> op = Over(Table(c.width), links);
    ASSERT_EQ(op->Columns.size(), static_cast<size_t>(c.width) + 1) << c.what;
    ASSERT_EQ(op->Left->Columns.size(), static_cast<size_t>(c.width)) << c.what;
    for (const TKMRFieldLink& column : op->Columns) {
      EXPECT_TRUE(column.DisplayName.empty()) << c.what;
      EXPECT_EQ(column.Hidden, 0) << c.what;
    }
    TKMRIntegerArray found(0, 10, 100);
    EXPECT_EQ(op->FindFields("*", "", true, false, found, false), c.width + 1) << c.what;
    found.SetCount(0);
    EXPECT_EQ(op->FindFields("c1", "", true, false, found, false), 1) << c.what;
    EXPECT_EQ(Entries(found), (std::vector<int32_t>{c.width - 2})) << c.what;
    found.SetCount(0);
    EXPECT_EQ(op->FindFields("c" + std::to_string(c.width), "", false, false, found, false), 0) << c.what;
  }
}

TEST(ColumnMarks, InsertAndContainsOnBothSidesOfTheInlineSize) {
  for (size_t size : {size_t{0}, size_t{1}, size_t{256}, size_t{257}, size_t{1000}}) {
    TKMRColumnMarks marks(size);
    const int32_t last = static_cast<int32_t>(size) - 1;
    for (int32_t n : std::set<int32_t>{-1, 0, last, last + 1}) {
      const bool inRange = n >= 0 && n <= last;
      EXPECT_FALSE(marks.Contains(n)) << size << " " << n;
      EXPECT_EQ(marks.Insert(n), inRange) << size << " " << n;
      EXPECT_EQ(marks.Contains(n), inRange) << size << " " << n;
      EXPECT_FALSE(marks.Insert(n)) << "a second insert of " << n << " in " << size;
    }
  }
}

}  // namespace
