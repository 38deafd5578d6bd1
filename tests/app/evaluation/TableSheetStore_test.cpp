// The answer sheets' store over tables that keep their rows when closed, as the database's do: a
// pupil's row is read by `numero` (none: no sheet); a save edits the pupil's rows or inserts them,
// writes `numero`, `cie` and the fields given (Null included) and leaves the others; and a save
// that fails anywhere (a field the point table lacks, a refused post of either row) leaves both
// tables as they were, with the transaction rolled back and both tables closed.
#include "app/evaluation/TableSheetStore.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/SheetLoading.h"
#include "tests/app/shell/support/KeptTable.h"

namespace evaluation {
namespace {

using shell::test::KeptTable;
using shell::test::KeptTransaction;
using Rows = std::vector<KeptTable::Row>;

std::vector<std::pair<std::string, int>> SixthYearFields(const std::string& without = "") {
  std::vector<std::pair<std::string, int>> fields = {{"numero", 6}, {"cie", 16}};
  for (const KeyItem& item : SixthYearKey().items)
    if (item.field != without) fields.emplace_back(std::string(item.field), 3);
  return fields;
}

// A row of the table: numero, cie, then the item fields given, the others Null.
KeptTable::Row RowOf(KeptTable& table, const std::string& numero, const std::string& cie,
                     const std::vector<std::pair<std::string, std::string>>& items = {}) {
  KeptTable::Row row(static_cast<size_t>(table.FieldDefs().Count()));
  row[0] = numero;
  row[1] = cie;
  for (const auto& [field, text] : items)
    for (int i = 0; i < table.FieldDefs().Count(); ++i)
      if (table.FieldDefs()[i].Name == field) row[static_cast<size_t>(i)] = text;
  return row;
}

class TableSheetStoreTest : public ::testing::Test {
 protected:
  void Make(const std::string& pointsWithout = "") {
    answers = std::make_unique<KeptTable>("RESPU2", SixthYearFields());
    points = std::make_unique<KeptTable>("Puntu2", SixthYearFields(pointsWithout));
    transaction = std::make_unique<KeptTransaction>(std::vector<KeptTable*>{answers.get(), points.get()});
    store = std::make_unique<TableSheetStore>(*transaction, *answers, *points);
    answers->SetRows({RowOf(*answers, "200001", "CIE1", {{"ct11", "A"}}), RowOf(*answers, "200002", "CIE2")});
    points->SetRows({RowOf(*points, "200001", "CIE1", {{"ct11", "1"}}), RowOf(*points, "200002", "CIE2")});
    answers->Close();
    points->Close();
  }
  SheetRows Save(const std::string& numero) {
    return {numero, "CIE" + numero, {{"ct11", "B"}, {"ct12", std::nullopt}, {"le28", "1"}},
            {{"ct11", "0"}, {"ct12", std::nullopt}, {"le28", "1"}}};
  }
  void ExpectClosed() {
    EXPECT_FALSE(answers->Active());
    EXPECT_FALSE(points->Active());
  }
  std::unique_ptr<KeptTable> answers, points;
  std::unique_ptr<KeptTransaction> transaction;
  std::unique_ptr<TableSheetStore> store;
};

TEST_F(TableSheetStoreTest, LoadsThePupilsRowByNumero) {
  Make();
  const std::optional<SheetEntries> sheet = store->LoadSheet(SixthYearKey(), "200001");
  ASSERT_TRUE(sheet);
  const std::optional<SheetEntries> expected = LoadedSheet(SixthYearKey(), [](std::string_view field) {
    return field == "ct11" ? std::optional<std::string>("A") : std::nullopt;
  });
  for (const KeyItem& item : SixthYearKey().items) EXPECT_EQ(sheet->Entry(item), expected->Entry(item)) << item.field;
  EXPECT_FALSE(store->LoadSheet(SixthYearKey(), "20000"));
  EXPECT_FALSE(store->LoadSheet(SixthYearKey(), "200009"));
  ExpectClosed();
}

TEST_F(TableSheetStoreTest, SavesBothRowsFoundOrInserted) {
  for (const std::string numero : {"200001", "200002", "200003"}) {
    SCOPED_TRACE(numero);
    Make();
    const Rows answersBefore = answers->Rows();
    store->SaveRows(Save(numero));
    ExpectClosed();
    EXPECT_EQ(transaction->log, (std::vector<std::string>{"start", "commit"}));
    for (KeptTable* table : {answers.get(), points.get()}) {
      const Rows rows = table->Rows();
      const auto row = std::find_if(rows.begin(), rows.end(), [&](const KeptTable::Row& r) { return r[0] == numero; });
      ASSERT_NE(row, rows.end());
      EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const KeptTable::Row& r) { return r[0] == numero; }), 1);
      const bool isAnswers = table == answers.get();
      EXPECT_EQ(*row, RowOf(*table, numero, "CIE" + numero, {{"ct11", isAnswers ? "B" : "0"}, {"le28", "1"}}));
      EXPECT_EQ(rows.size(), numero == "200003" ? 3u : 2u);
    }
    // The other pupil's row is untouched.
    const Rows after = answers->Rows();
    for (const KeptTable::Row& row : answersBefore)
      if (row[0] != numero) {
        EXPECT_NE(std::find(after.begin(), after.end(), row), after.end());
      }
  }
}

TEST_F(TableSheetStoreTest, AFailedSaveLeavesBothTablesAsTheyWere) {
  struct Case {
    const char* name;
    const char* pointsWithout;
    bool refuseAnswers, refusePoints;
  };
  for (const Case& c : {Case{"point table without le28", "le28", false, false},
                        Case{"point row refused", "", false, true}, Case{"answer row refused", "", true, false}}) {
    for (const std::string numero : {"200001", "200003"}) {
      SCOPED_TRACE(std::string(c.name) + " " + numero);
      Make(c.pointsWithout);
      const Rows answersBefore = answers->Rows(), pointsBefore = points->Rows();
      answers->refusePost = c.refuseAnswers;
      points->refusePost = c.refusePoints;
      EXPECT_ANY_THROW(store->SaveRows(Save(numero)));
      EXPECT_EQ(transaction->log, (std::vector<std::string>{"start", "rollback"}));
      ExpectClosed();
      EXPECT_EQ(answers->Rows(), answersBefore);
      EXPECT_EQ(points->Rows(), pointsBefore);
    }
  }
}

}  // namespace
}  // namespace evaluation
