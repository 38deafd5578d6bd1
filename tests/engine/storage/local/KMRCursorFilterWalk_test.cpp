// A cursor in table order whose filter no index serves steps forward by walking the table and
// testing each stored record in place. Against the rows of a fresh unfiltered walk with the filter
// applied here: the same rows in the same order, with NULLs (which the prepared comparisons leave
// to the expression), across many pages, while another cursor changes the table between two
// steps, after a count builds the cursor's bitmap in the middle of the walk, and with the last
// passing row still in the buffer at the end.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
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

struct Row {
  std::optional<int32_t> k;
  std::string name;
};

// K is NULL on every 37th row; NAME "n<i>" is unique and indexed, K is not.
std::string MakeTable(CursorBackEnd& db, int32_t rows) {
  TKMRFieldDefs fields;
  storagetest::AddField(fields, "K", aftInteger);
  storagetest::AddField(fields, "NAME", aftString, 30);
  TKMRIndexDefs indexes;
  TKMRIndexDef* byName = indexes.AddIndexDef();
  byName->Name = "BYNAME";
  byName->BuildFromLists({"NAME"}, {"ASC"}, {"CASE"});
  const std::string table = db.Create("WALK", fields, indexes);
  auto cursor = db.Open(table);
  db.Session->StartTransaction();
  for (int32_t i = 1; i <= rows; ++i) {
    cursor->InitRecord(cursor->RecordBuffer, false);
    if (i % 37 == 0) storagetest::SetNull(*cursor, "K");
    else storagetest::SetInt(*cursor, "K", i);
    storagetest::SetText(*cursor, "NAME", "n" + std::to_string(i));
    cursor->Post(true);
    EXPECT_EQ(cursor->LastResult, 0);
  }
  db.Session->Commit(false);
  return table;
}

Row Read(TKMRCursor& cursor) {
  Row row;
  if (!storagetest::IsNull(cursor, "K")) row.k = GetInt(cursor, "K");
  row.name = GetText(cursor, "NAME");
  return row;
}

std::vector<std::string> Texts(const std::vector<Row>& rows) {
  std::vector<std::string> texts;
  for (const Row& r : rows) texts.push_back((r.k ? std::to_string(*r.k) : "NULL") + " " + r.name);
  return texts;
}

class CursorFilterWalkTest : public testing::TestWithParam<BackEnd> {
 protected:
  CursorFilterWalkTest() : db_(GetParam()) {}
  CursorBackEnd db_;
};

TEST_P(CursorFilterWalkTest, StepsGiveTheRowsOfTheFilterAppliedToAFreshWalk) {
  const struct {
    const char* text;
    std::function<bool(const Row&)> passes;
  } filters[] = {
      {"K <> 5", [](const Row& r) { return r.k && *r.k != 5; }},
      {"K < 300 AND K > 2", [](const Row& r) { return r.k && *r.k < 300 && *r.k > 2; }},
      {"K IS NULL OR K = 7", [](const Row& r) { return !r.k || *r.k == 7; }},  // not prepared: the bitmap's way
      {"K > 1000", [](const Row&) { return false; }},
  };
  const struct {
    const char* name;
    std::function<void(TKMRCursor& other, TKMRCursor& walker)> change;
  } changes[] = {
      {"nothing", [](TKMRCursor&, TKMRCursor&) {}},
      {"delete the next", [](TKMRCursor& c, TKMRCursor&) { ASSERT_TRUE(GoTo(c, 8)); c.Delete(); }},
      {"a later row stops passing", [](TKMRCursor& c, TKMRCursor&) { ASSERT_TRUE(GoTo(c, 250)); EXPECT_EQ(ChangeK(c, 5), 0); }},
      {"a later row starts passing", [](TKMRCursor& c, TKMRCursor&) { ASSERT_TRUE(GoTo(c, 5)); EXPECT_EQ(ChangeK(c, 6), 0); }},
      {"insert", [](TKMRCursor& c, TKMRCursor&) { EXPECT_EQ(storagetest::InsertRow(c, 9, "new"), 0); }},
      {"delete the own",
       [](TKMRCursor& c, TKMRCursor& w) {
         if (storagetest::IsNull(w, "K")) return;
         ASSERT_TRUE(GoTo(c, GetInt(w, "K")));
         c.Delete();
       }},
      {"count", [](TKMRCursor&, TKMRCursor& w) { w.GetRecordCount(); }},
  };
  for (const auto& filter : filters)
    for (const auto& change : changes) {
      SCOPED_TRACE(std::string(filter.text) + ", " + change.name);
      const std::string table = MakeTable(db_, 400);
      auto walker = db_.Open(table);
      auto other = db_.Open(table);
      walker->SetFilter(filter.text, false, false);
      walker->First();
      std::vector<Row> read;
      while (read.size() < 3 && walker->GetRecord(grmNext) == grOK) read.push_back(Read(*walker));
      const std::string at = read.empty() ? "" : read.back().name;
      // The rows a fresh walk has after the walker's row (all of them when it read none), the
      // filter applied.
      const auto restOfFresh = [&] {
        auto fresh = db_.Open(table);
        fresh->First();
        std::vector<Row> rows;
        bool after = at.empty();
        while (fresh->GetRecord(grmNext) == grOK) {
          const Row row = Read(*fresh);
          if (after && filter.passes(row)) rows.push_back(row);
          if (row.name == at) after = true;
        }
        return rows;
      };
      // The walker's own row deleted: the walk goes on with the rows that followed it.
      std::vector<Row> expected = restOfFresh();
      // A TEMP table takes no change but inserts.
      const bool changes = GetParam() != BackEnd::Temp || std::string(change.name) == "count" ||
                           std::string(change.name) == "insert";
      if (read.size() == 3 && changes) {
        change.change(*other, *walker);
        ASSERT_EQ(other->LastResult, 0);
        if (std::string(change.name) != "delete the own") expected = restOfFresh();
      }
      std::vector<Row> rest;
      while (walker->GetRecord(grmNext) == grOK) rest.push_back(Read(*walker));
      EXPECT_EQ(Texts(rest), Texts(expected));
      // At the end the buffer keeps the last row read.
      if (!rest.empty()) {
        EXPECT_EQ(GetText(*walker, "NAME"), rest.back().name);
      }
    }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CursorFilterWalkTest,
                         testing::Values(BackEnd::Disk, BackEnd::Memory, BackEnd::Temp),
                         [](const testing::TestParamInfo<BackEnd>& info) { return storagetest::BackEndName(info.param); });

}  // namespace
