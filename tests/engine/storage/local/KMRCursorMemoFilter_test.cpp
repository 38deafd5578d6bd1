// A filter on a memo field reads, for every record the search visits, that record's memo: whatever
// fields the cursor shows (all, some, in another order), on every back end, and in a multi-user
// disk database, where a read of the cursor's own current record must not take the record's place.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/local/KMRLocalCursor.h"
#include "tests/engine/storage/support/CursorBackEnds.h"

using storagetest::BackEnd;
using storagetest::CursorBackEnd;

namespace {

constexpr int32_t kRows = 12;

// Row k's memo: none for every third row, an empty one never stored, else "note <k>".
std::string NoteOf(int32_t k) { return k % 3 == 0 ? "" : "note " + std::to_string(k); }

struct Case {
  std::string filter;
  std::function<bool(const std::string&)> keeps;
};

struct Setup {
  BackEnd kind;
  bool multiUser;
};

class CursorMemoFilterTest : public testing::TestWithParam<Setup> {
 protected:
  CursorMemoFilterTest() : db_(GetParam().kind, GetParam().multiUser) {
    TKMRFieldDefs fields;
    auto add = [&](const char* name, TKMRAdvancedFieldType type) {
      TKMRFieldDef* f = fields.AddFieldDef();
      f->Name = name;
      f->SetDataType(type, 0);
    };
    add("K", aftInteger);
    add("NOTE", aftMemo);
    add("N", aftInteger);
    TKMRIndexDefs indexes;
    TKMRIndexDef* pk = indexes.AddIndexDef();
    pk->Name = "PK";
    pk->BuildFromLists({"K"}, {"ASC"}, {"CASE"});
    pk->Unique = 1;
    table_ = db_.Create("NOTES", fields, indexes);
    std::unique_ptr<TKMRLocalCursor> writer = db_.Open(table_);
    for (int32_t k = 0; k < kRows; ++k) {
      writer->InitRecord(writer->RecordBuffer, true);
      storagetest::SetInt(*writer, "K", k);
      storagetest::SetInt(*writer, "N", kRows - k);
      const std::string note = NoteOf(k);
      if (!note.empty()) storagetest::WriteBlob(*writer, "NOTE", std::vector<uint8_t>(note.begin(), note.end()), true);
      writer->Post(true);
      EXPECT_EQ(writer->LastResult, 0);
    }
  }

  CursorBackEnd db_;
  std::string table_;
};

TEST_P(CursorMemoFilterTest, EachRecordIsJudgedByItsOwnMemo) {
  const std::vector<Case> cases = {
      {"NOTE <> ''", [](const std::string& n) { return !n.empty(); }},
      {"NOTE IS NULL", [](const std::string& n) { return n.empty(); }},
      {"NOTE LIKE '%1%'", [](const std::string& n) { return n.find('1') != std::string::npos; }},
      {"NOTE = 'note 5'", [](const std::string& n) { return n == "note 5"; }},
  };
  const std::vector<std::vector<std::string>> shown = {{}, {"K"}, {"N", "K"}, {"NOTE", "N", "K"}};
  for (const std::vector<std::string>& fields : shown) {
    std::unique_ptr<TKMRLocalCursor> cursor = db_.Open(table_);
    if (!fields.empty()) cursor->SetProjection(fields, std::vector<std::string>(fields.size()));
    for (const char* index : {"", "PK"}) {
      cursor->SetIndexName(index);
      for (const Case& c : cases) {
        SCOPED_TRACE(c.filter + " showing " + std::to_string(fields.size()) + " fields, index '" + index + "'");
        std::vector<int32_t> expected;
        for (int32_t k = 0; k < kRows; ++k)
          if (c.keeps(NoteOf(k))) expected.push_back(k);
        // The cursor stands on a record of its own while the filter is judged.
        cursor->First();
        ASSERT_EQ(cursor->GetRecord(grmNext), grOK);
        cursor->SetFilter(c.filter, false, false);
        EXPECT_EQ(storagetest::Keys(*cursor), expected);
        EXPECT_EQ(cursor->GetRecordCount(), static_cast<int64_t>(expected.size()));
        cursor->CancelFilter();
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CursorMemoFilterTest,
                         testing::Values(Setup{BackEnd::Disk, false}, Setup{BackEnd::Disk, true},
                                         Setup{BackEnd::Memory, false}, Setup{BackEnd::Temp, false}),
                         [](const testing::TestParamInfo<Setup>& info) {
                           return std::string(storagetest::BackEndName(info.param.kind)) +
                                  (info.param.multiUser ? "MultiUser" : "");
                         });

}  // namespace
