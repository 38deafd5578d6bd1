// The school report's in-memory tables read through the report adapter: the steps that fill
// them, run twice as the report window runs them on two prints.
#include "platform/report/DataSetAdapter.h"

#include <gtest/gtest.h>

#include "platform/data/ClientDataSet.h"
#include "platform/data/Field.h"
#include "platform/report/ReportError.h"

namespace {

// The mark is text because it can be "---" as well as a number with a decimal comma.
struct Group {
  int orden;
  std::string letter;
  std::string mark;
};

// Steps 5 to 7 of printing the school report on the two tables (the marks given).
void FillSchoolReport(db::TClientDataSet& centro, db::TClientDataSet& grupos, const std::vector<Group>& groups) {
  // The tables are created on the first print only; later prints find them open and must empty
  // them, or old rows would show up again.
  if (!centro.Active()) centro.CreateDataSet();
  centro.EmptyDataSet();
  centro.Insert();
  centro.FieldByName("id").SetAsString("22");
  centro.FieldByName("CMAT").SetAsString("6,5");
  centro.Post();
  if (!grupos.Active()) grupos.CreateDataSet();
  grupos.EmptyDataSet();
  // Without this the second print would add the index name "yomo" a second time.
  grupos.IndexDefs().Clear();
  grupos.IndexDefs().Add("yomo", "orden");
  grupos.SetIndexName("yomo");
  for (const auto& g : groups) {
    // centro keeps a single row that is reopened for each group, while grupos gains one row per
    // group. A failed assertion leaves just this function, not the test calling it.
    ASSERT_TRUE(centro.Locate("id", rtl::OleVariant::FromString("22"), 0));
    centro.Edit();
    // centro has columns for eight groups; one with a higher orden would go into grupos alone.
    if (g.orden <= 8) {
      centro.FieldByName(g.orden == 1 ? "Global_1" : "global_" + std::to_string(g.orden)).SetAsString(g.letter);
      centro.FieldByName("nota_g" + std::to_string(g.orden)).SetAsString(g.mark);
    }
    centro.Post();
    grupos.Insert();
    grupos.FieldByName("orden").SetAsInteger(g.orden);
    grupos.FieldByName("GRUPO").SetAsString(g.letter);
    grupos.FieldByName("CMAT").SetAsString(g.mark);
    grupos.Post();
  }
}

TEST(DataSetAdapter, SchoolReportTablesReadInOrdenOrderOnEveryPrint) {
  db::TClientDataSet centro;
  centro.FieldDefs().Add("id", db::ftString, 2);
  for (const char* n : {"CCT", "CMAT", "CCLCOM", "CCLEXP", "CLGLOBAL", "globalcentro", "Global_1", "global_2",
                        "global_3", "global_4", "global_5", "global_6", "global_7", "global_8", "nota_g1", "nota_g2",
                        "nota_g3", "nota_g4", "nota_g5", "nota_g6", "nota_g7", "nota_g8"})
    centro.FieldDefs().Add(n, db::ftString, 4);
  db::TClientDataSet grupos;
  grupos.FieldDefs().Add("orden", db::ftInteger);
  grupos.FieldDefs().Add("id", db::ftString, 2);
  for (const char* n : {"CCT", "CMAT", "CCLCOM", "CCLEXP", "CLGLOBAL", "globalcentro", "GRUPO"})
    grupos.FieldDefs().Add(n, db::ftString, 4);

  // Both lists are out of order, so the rows come out sorted only if the index works. The second
  // has four groups against three, with other marks, so leftovers of the first print would be
  // noticed.
  const std::vector<std::vector<Group>> prints{
      {{2, "B", "5,5"}, {1, "A", "7"}, {3, "C", "---"}},
      {{3, "C", "4"}, {1, "A", "6,1"}, {2, "B", "8"}, {4, "D", "9,9"}},
  };
  for (const auto& groups : prints) {
    FillSchoolReport(centro, grupos, groups);
    report::DataSetAdapter rows(grupos);
    std::vector<std::string> seen;
    // Reads "grupo" and "cmat" although the columns are named "GRUPO" and "CMAT", so names must
    // match without regard to case. The first print gives "1A=7", "2B=5,5", "3C=---".
    for (rows.First(); !rows.Eof(); rows.Next()) seen.push_back(rows.Value("orden") + rows.Value("grupo") + "=" + rows.Value("cmat"));
    std::vector<Group> sorted = groups;
    std::sort(sorted.begin(), sorted.end(), [](const Group& a, const Group& b) { return a.orden < b.orden; });
    std::vector<std::string> want;
    for (const auto& g : sorted) want.push_back(std::to_string(g.orden) + g.letter + "=" + g.mark);
    EXPECT_EQ(seen, want);
    EXPECT_EQ(rows.Value("id"), "");  // Null reads empty

    report::DataSetAdapter school(centro);
    school.First();
    EXPECT_EQ(school.Value("ID"), "22");
    EXPECT_EQ(school.Value("global_1"), "A");
    // The first print starts with orden 2 and mark "5,5"; the second starts with orden 3, and its
    // group 2 has "8".
    EXPECT_EQ(school.Value("nota_g2"), groups.size() > 1 ? (groups[0].orden == 2 ? "5,5" : "8") : "");
    // An unknown column is an error, unlike a Null value, which reads as empty text.
    EXPECT_THROW(school.Value("nosuch"), report::EReportError);
    // Inserting after emptying, then only editing, leaves one row after the second print too.
    EXPECT_EQ(centro.RecordCount(), 1);
  }
}

}  // namespace
