// The record search through the cursor on every back end, against brute force over a small key
// domain: two integer columns with values 0 to 3, a two-column index and a descending one on B. Every pair of comparisons on one column (each cell of the merge table), random
// conjunctions over both columns, and locates return exactly the rows a scan of the cursor's
// order keeps, in that order. (NULL keys under strict comparisons belong to the index-equivalence
// work and are not in the domain.)
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/OleVariant.h"
#include "tests/engine/storage/support/CursorBackEnds.h"

using storagetest::BackEnd;
using storagetest::CursorBackEnd;
using storagetest::GetInt;
using storagetest::Keys;

namespace {

struct Comparison {
  const char* text;
  std::function<bool(int32_t, int32_t)> test;
};

const std::vector<Comparison>& Comparisons() {
  static const std::vector<Comparison> all = {
      {"=", [](int32_t a, int32_t b) { return a == b; }}, {"<", [](int32_t a, int32_t b) { return a < b; }},
      {"<=", [](int32_t a, int32_t b) { return a <= b; }}, {">", [](int32_t a, int32_t b) { return a > b; }},
      {">=", [](int32_t a, int32_t b) { return a >= b; }}, {"<>", [](int32_t a, int32_t b) { return a != b; }}};
  return all;
}

struct Term {
  int column;  // 0: A, 1: B
  size_t op;
  int32_t value;
  std::string Text() const {
    return std::string(column == 0 ? "A" : "B") + " " + Comparisons()[op].text + " " + std::to_string(value);
  }
};

class CursorSearchTest : public testing::TestWithParam<BackEnd> {
 protected:
  CursorSearchTest() : db_(GetParam()) {
    TKMRFieldDefs fields;
    for (const char* name : {"K", "A", "B"}) {
      TKMRFieldDef* f = fields.AddFieldDef();
      f->Name = name;
      f->SetDataType(aftInteger, 0);
    }
    TKMRIndexDefs indexes;
    TKMRIndexDef* ab = indexes.AddIndexDef();
    ab->Name = "AB";
    ab->BuildFromLists({"A", "B"}, {"ASC", "ASC"}, {"CASE", "CASE"});
    TKMRIndexDef* b = indexes.AddIndexDef();
    b->Name = "BDESC";
    b->BuildFromLists({"B"}, {"DESC"}, {"CASE"});
    table_ = db_.Create("GRID", fields, indexes);
    cursor_ = db_.Open(table_);
    int32_t k = 0;
    for (int copy = 0; copy < 2; ++copy)
      for (int32_t av = 0; av <= 3; ++av)
        for (int32_t bv = 0; bv <= 3; ++bv) {
          cursor_->InitRecord(cursor_->RecordBuffer, false);
          storagetest::SetInt(*cursor_, "K", k);
          storagetest::SetInt(*cursor_, "A", av);
          storagetest::SetInt(*cursor_, "B", bv);
          cursor_->Post(true);
          EXPECT_EQ(cursor_->LastResult, 0);
          rows_.push_back({av, bv});
          ++k;
        }
  }

  bool Passes(int32_t k, const std::vector<Term>& terms) const {
    for (const Term& t : terms) {
      const auto& row = rows_[static_cast<size_t>(k)];
      if (!Comparisons()[t.op].test(t.column == 0 ? row.first : row.second, t.value)) return false;
    }
    return true;
  }

  static std::string Conjunction(const std::vector<Term>& terms) {
    std::string text;
    for (const Term& t : terms) text += (text.empty() ? "" : " AND ") + t.Text();
    return text;
  }

  // The filtered walk of each order, both ways, equals the unfiltered walk with the terms
  // applied, and so does the filtered count.
  void Expect(const std::vector<Term>& terms) {
    const std::string text = Conjunction(terms);
    for (const char* index : {"", "AB", "BDESC"}) {
      SCOPED_TRACE(text + " in order " + index);
      cursor_->SetIndexName(index);
      std::vector<int32_t> expected;
      for (int32_t k : Keys(*cursor_))
        if (Passes(k, terms)) expected.push_back(k);
      cursor_->SetFilter(text, false, false);
      ASSERT_EQ(Keys(*cursor_), expected);
      ASSERT_EQ(Keys(*cursor_, true), std::vector<int32_t>(expected.rbegin(), expected.rend()));
      ASSERT_EQ(cursor_->GetRecordCount(), static_cast<int64_t>(expected.size()));
      cursor_->CancelFilter();
    }
  }

  CursorBackEnd db_;
  std::string table_;
  std::unique_ptr<TKMRLocalCursor> cursor_;
  std::vector<std::pair<int32_t, int32_t>> rows_;  // A and B of record K
};

// Each cell of the merge table: two comparisons of the leading column, every pair of operators
// and of values.
TEST_P(CursorSearchTest, EveryPairOfComparisonsOnOneColumn) {
  for (size_t p = 0; p < 5; ++p)
    for (size_t q = 0; q < 5; ++q)
      for (int32_t v = 0; v <= 3; ++v)
        for (int32_t w = 0; w <= 3; ++w) {
          Expect({{0, p, v}, {0, q, w}});
          if (HasFatalFailure()) return;
        }
}

TEST_P(CursorSearchTest, RandomConjunctionsOverBothColumns) {
  std::mt19937 random(77);
  for (int round = 0; round < 60; ++round) {
    std::vector<Term> terms;
    const int n = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < n; ++i)
      terms.push_back({static_cast<int>(random() % 2), random() % Comparisons().size(),
                       static_cast<int32_t>(random() % 4)});
    Expect(terms);
    if (HasFatalFailure()) return;
  }
}

// A locate stands on the first row of the cursor's order that passes, from whatever position.
TEST_P(CursorSearchTest, LocateFindsTheFirstPassingRowOfTheOrder) {
  std::mt19937 random(5);
  for (const char* index : {"", "AB", "BDESC"}) {
    cursor_->SetIndexName(index);
    const std::vector<int32_t> order = Keys(*cursor_);
    for (int round = 0; round < 20; ++round) {
      const Term t{static_cast<int>(random() % 2), random() % Comparisons().size(), static_cast<int32_t>(random() % 4)};
      cursor_->SetRecNo(1 + static_cast<int64_t>(random() % order.size()));
      TKMRVariant value;
      value.SetAsInteger(t.value);
      const bool found = cursor_->LocateValue(t.column == 0 ? "A" : "B",
                                              static_cast<TKMRExprOperator>(std::vector<int>{1, 4, 6, 3, 5, 2}[t.op]),
                                              value);
      const auto first = std::find_if(order.begin(), order.end(), [&](int32_t k) { return Passes(k, {t}); });
      ASSERT_EQ(found, first != order.end()) << t.Text() << " in order " << index;
      if (found) {
        ASSERT_EQ(GetInt(*cursor_, "K"), *first) << t.Text() << " in order " << index;
      }
    }
  }
}

// The same over a table whose indexes span many leaves (the ranges of an index scanned a leaf at
// a time, starting and ending inside leaves and across them), with holes left by deletes.
TEST_P(CursorSearchTest, RangesOverManyLeaves) {
  int32_t k = static_cast<int32_t>(rows_.size());
  for (int copy = 0; copy < 90; ++copy)
    for (int32_t av = 0; av <= 3; ++av)
      for (int32_t bv = 0; bv <= 3; ++bv) {
        cursor_->InitRecord(cursor_->RecordBuffer, false);
        storagetest::SetInt(*cursor_, "K", k++);
        storagetest::SetInt(*cursor_, "A", av);
        storagetest::SetInt(*cursor_, "B", bv);
        cursor_->Post(true);
        ASSERT_EQ(cursor_->LastResult, 0);
        rows_.push_back({av, bv});
      }
  if (GetParam() != BackEnd::Temp) {  // TEMP tables take inserts only
    for (int32_t gone = 3; gone < k; gone += 7) {
      ASSERT_TRUE(cursor_->Locate("K", rtl::OleVariant::FromInteger(gone), false, false));
      cursor_->Delete();
      ASSERT_EQ(cursor_->LastResult, 0);
    }
  }
  for (size_t op = 0; op < Comparisons().size(); ++op)
    for (int32_t v = 0; v <= 3; ++v) {
      Expect({{0, op, v}});
      Expect({{1, op, v}});
      if (HasFatalFailure()) return;
    }
  Expect({{0, 1, 3}, {0, 4, 1}});  // 1 <= A < 3
  Expect({{1, 3, 0}, {1, 2, 2}});  // 0 < B <= 2
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CursorSearchTest, testing::Values(BackEnd::Disk, BackEnd::Memory, BackEnd::Temp),
                         [](const testing::TestParamInfo<BackEnd>& info) { return storagetest::BackEndName(info.param); });

}  // namespace
