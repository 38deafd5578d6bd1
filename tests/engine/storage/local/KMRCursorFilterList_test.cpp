// A cursor in table order whose filter an index serves steps through the records that index's scan
// gives, sorted into table order. K is indexed and runs opposite to table order, so a step that
// took the index's order would show. Against the rows of a fresh unfiltered walk with the filter
// applied here: a point, ranges with and without a condition the index does not answer, none at
// all, and more rows than a short list holds; forward from the first row and backward from the
// last; while another cursor changes the table between two steps (a row deleted, a later row made
// to pass or to fail, a row inserted), after a count builds the cursor's bitmap, and after the
// walker turns round.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/local/KMRLocalCursor.h"
#include "tests/engine/storage/support/CursorBackEnds.h"
#include "tests/engine/storage/support/ProcessTableShape.h"

using storagetest::BackEnd;
using storagetest::ChangeK;
using storagetest::CursorBackEnd;
using storagetest::GetInt;
using storagetest::GetText;
using storagetest::GoTo;

namespace {

constexpr int32_t kRows = 300;

struct Row {
  int32_t k = 0;
  std::string name;
};

// K = kRows + 1 - i for the i-th row inserted, indexed (not unique); NAME "n<i>".
std::string MakeTable(CursorBackEnd& db) {
  TKMRFieldDefs fields;
  storagetest::AddField(fields, "K", aftInteger);
  storagetest::AddField(fields, "NAME", aftString, 30);
  TKMRIndexDefs indexes;
  TKMRIndexDef* byK = indexes.AddIndexDef();
  byK->Name = "BYK";
  byK->BuildFromLists({"K"}, {"ASC"}, {"CASE"});
  const std::string table = db.Create("LISTED", fields, indexes);
  auto cursor = db.Open(table);
  db.Session->StartTransaction();
  for (int32_t i = 1; i <= kRows; ++i) EXPECT_EQ(storagetest::InsertRow(*cursor, kRows + 1 - i, "n" + std::to_string(i)), 0);
  db.Session->Commit(false);
  return table;
}

std::string Text(TKMRCursor& cursor) { return std::to_string(GetInt(cursor, "K")) + " " + GetText(cursor, "NAME"); }

class CursorFilterListTest : public testing::TestWithParam<BackEnd> {
 protected:
  CursorFilterListTest() : db_(GetParam()) {}

  // The rows of a fresh walk in table order that pass, after the row named after (all when empty),
  // backward when !forward.
  std::vector<std::string> Fresh(const std::string& table, const std::function<bool(const Row&)>& passes,
                                 const std::string& after, bool forward) {
    auto fresh = db_.Open(table);
    if (forward) fresh->First();
    else fresh->Last();
    std::vector<std::string> rows;
    bool past = after.empty();
    while (fresh->GetRecord(forward ? grmNext : grmPrior) == grOK) {
      const Row row{GetInt(*fresh, "K"), GetText(*fresh, "NAME")};
      if (past && passes(row)) rows.push_back(Text(*fresh));
      if (row.name == after) past = true;
    }
    return rows;
  }

  CursorBackEnd db_;
};

TEST_P(CursorFilterListTest, StepsGiveTheRowsOfTheFilterInTableOrder) {
  const struct {
    const char* text;
    std::function<bool(const Row&)> passes;
  } filters[] = {
      {"K = 123", [](const Row& r) { return r.k == 123; }},
      {"K >= 40 AND K < 62", [](const Row& r) { return r.k >= 40 && r.k < 62; }},
      {"K > 40 AND K <= 70 AND NAME <> 'n250'", [](const Row& r) { return r.k > 40 && r.k <= 70 && r.name != "n250"; }},
      // More rows than a short list: kept as bits where those are smaller.
      {"K > 10 AND K <= 200 AND NAME <> 'n150'", [](const Row& r) { return r.k > 10 && r.k <= 200 && r.name != "n150"; }},
      {"K = 5000", [](const Row&) { return false; }},
  };
  const struct {
    const char* name;
    std::function<void(TKMRCursor& other, TKMRCursor& walker)> change;
  } changes[] = {
      {"nothing", [](TKMRCursor&, TKMRCursor&) {}},
      {"delete a row", [](TKMRCursor& c, TKMRCursor&) { ASSERT_TRUE(GoTo(c, 50)); c.Delete(); }},
      {"a row stops passing", [](TKMRCursor& c, TKMRCursor&) { ASSERT_TRUE(GoTo(c, 45)); EXPECT_EQ(ChangeK(c, 9000), 0); }},
      {"a row starts passing", [](TKMRCursor& c, TKMRCursor&) { ASSERT_TRUE(GoTo(c, 290)); EXPECT_EQ(ChangeK(c, 50), 0); }},
      {"insert", [](TKMRCursor& c, TKMRCursor&) { EXPECT_EQ(storagetest::InsertRow(c, 70, "new"), 0); }},
      {"count", [](TKMRCursor&, TKMRCursor& w) { w.GetRecordCount(); }},
  };
  for (const bool forward : {true, false})
    for (const auto& filter : filters)
      for (const auto& change : changes) {
        SCOPED_TRACE(std::string(filter.text) + ", " + change.name + (forward ? "" : ", backward"));
        const std::string table = MakeTable(db_);
        auto walker = db_.Open(table);
        auto other = db_.Open(table);
        walker->SetFilter(filter.text, false, false);
        const TKMRGetRecordMode step = forward ? grmNext : grmPrior;
        std::vector<std::string> first = Fresh(table, filter.passes, "", forward);
        first.resize(std::min<size_t>(first.size(), 2));
        if (forward) walker->First();
        else walker->Last();
        std::vector<std::string> read;
        while (read.size() < 2 && walker->GetRecord(step) == grOK) read.push_back(Text(*walker));
        EXPECT_EQ(read, first);
        const std::string at = read.empty() ? "" : GetText(*walker, "NAME");
        // A TEMP table takes no change but inserts.
        const bool changes = GetParam() != BackEnd::Temp || std::string(change.name) == "count" ||
                             std::string(change.name) == "insert";
        if (read.size() == 2 && changes) {
          change.change(*other, *walker);
          ASSERT_EQ(other->LastResult, 0);
        }
        const std::vector<std::string> expected = Fresh(table, filter.passes, at, forward);
        std::vector<std::string> rest;
        std::string last = at;
        while (walker->GetRecord(step) == grOK) {
          rest.push_back(Text(*walker));
          last = GetText(*walker, "NAME");
        }
        EXPECT_EQ(rest, expected);
        if (last.empty()) continue;
        // Turned round at the end: the rows before the last one come back the other way.
        std::vector<std::string> want = Fresh(table, filter.passes, last, !forward);
        want.resize(std::min<size_t>(want.size(), 3));
        std::vector<std::string> back;
        while (back.size() < 3 && walker->GetRecord(forward ? grmPrior : grmNext) == grOK) back.push_back(Text(*walker));
        EXPECT_EQ(back, want);
      }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CursorFilterListTest,
                         testing::Values(BackEnd::Disk, BackEnd::Memory, BackEnd::Temp),
                         [](const testing::TestParamInfo<BackEnd>& info) { return storagetest::BackEndName(info.param); });

}  // namespace
