// The in-memory table: the dataset contract, then what only it promises (creation, indexes,
// calculated fields, master/detail, closing).
#include <gtest/gtest.h>

#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/FieldClasses.h"
#include "tests/platform/data/support/ClientDataSetFactory.h"
#include "tests/platform/data/support/DataSetContract.h"

namespace dbtest {

// Runs the shared dataset contract against the in-memory table and then tests what that table
// adds. Each test sets up definitions, calls CreateDataSet to get an empty open table, and only
// then appends rows, since a plain Open has no data to work from. Most results are read through
// Column, which walks the visible rows, so one list shows the effect of index order, edits and the
// master link together.
INSTANTIATE_TEST_SUITE_P(Framework, DataSetContract, testing::Values(ClientDataSetFactory()), FactoryName);

namespace {

// Leaves the cursor at the end of the set, so a test that goes on to edit has to position itself
// again. An empty set gives an empty list.
std::vector<std::string> Column(db::TDataSet& ds, const std::string& field) {
  std::vector<std::string> out;
  ds.First();
  while (!ds.Eof()) {
    out.push_back(ds.FieldByName(field).AsString());
    ds.Next();
  }
  return out;
}

TEST(ClientDataSet, OpeningWithoutCreatingClosingAndFilterTextAreClearErrors) {
  db::TClientDataSet ds;
  ds.SetName("CDSx");
  EXPECT_THROW(ds.CreateDataSet(), db::EDatabaseError);  // no definitions
  ds.FieldDefs().Add("a", db::ftString, 4);
  try {
    ds.Open();
    FAIL();
  } catch (const db::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "CDSx: Missing data provider or data packet");
  }
  EXPECT_FALSE(ds.Active());
  // Creates the table from the definitions and leaves it open, so rows can be appended without an
  // Open.
  ds.CreateDataSet();
  ds.AppendRecord({rtl::OleVariant::FromString("x")});
  EXPECT_EQ(ds.RecordCount(), 1);
  EXPECT_THROW(ds.SetFilterText("a='x'"), db::EDatabaseError);
  ds.Close();
  // Closing discards the rows. Open then fails as it did before the first creation, and
  // CreateDataSet starts again with an empty table.
  EXPECT_EQ(ds.RecordCount(), 0);
  EXPECT_THROW(ds.Open(), db::EDatabaseError);
  EXPECT_THROW(ds.FieldByName("a"), db::EDatabaseError);  // default fields went with the rows
  ds.CreateDataSet();
  EXPECT_EQ(ds.RecordCount(), 0);
}

TEST(ClientDataSet, IndexOrderIsStableAndFollowsEditsAndOptions) {
  db::TClientDataSet ds;
  ds.FieldDefs().Add("k", db::ftInteger);
  ds.FieldDefs().Add("t", db::ftString, 10);
  ds.IndexDefs().Add("byk", "k");
  ds.IndexDefs().Add("bytdesc", "t", db::ixDescending | db::ixCaseInsensitive);
  ds.CreateDataSet();
  const std::vector<std::pair<int, std::string>> rows{{2, "b1"}, {1, "a"}, {2, "b2"}, {1, "A2"}, {2, "b3"}};
  for (const auto& [k, t] : rows) ds.AppendRecord({rtl::OleVariant::FromInteger(k), rtl::OleVariant::FromString(t)});
  ds.SetIndexName("byk");
  // Rows with the same k stay in the order they were appended: a before A2, then b1, b2, b3.
  EXPECT_EQ(Column(ds, "t"), (std::vector<std::string>{"a", "A2", "b1", "b2", "b3"}));
  // An edit that keeps the key keeps the row's place among equals.
  ASSERT_TRUE(ds.Locate("t", rtl::OleVariant::FromString("b1"), 0));
  ds.Edit();
  ds.FieldByName("t").SetAsString("b1x");
  ds.Post();
  EXPECT_EQ(Column(ds, "t"), (std::vector<std::string>{"a", "A2", "b1x", "b2", "b3"}));
  ds.Append();
  ds.FieldByName("k").SetAsInteger(1);
  ds.FieldByName("t").SetAsString("new");
  ds.Post();
  EXPECT_EQ(ds.FieldByName("t").AsString(), "new");
  // After Post the cursor stays on the new row, and RecNo is its place in the current index:
  // third, behind a and A2, not sixth.
  EXPECT_EQ(ds.RecNo(), 3);
  ds.SetIndexName("bytdesc");
  // Without regard to case A2 sorts above a, so in descending order it comes first; a compare by
  // character code would swap these two.
  EXPECT_EQ(Column(ds, "t"), (std::vector<std::string>{"new", "b3", "b2", "b1x", "A2", "a"}));
  EXPECT_THROW(ds.SetIndexName("nosuch"), db::EDatabaseError);
  // Empty field names drop the index and bring back the order of appending, with the edited row
  // still in its first place.
  ds.SetIndexFieldNames("");
  EXPECT_EQ(Column(ds, "t"), (std::vector<std::string>{"b1x", "a", "b2", "A2", "b3", "new"}));
}

TEST(ClientDataSet, CalculatedFieldsHaveTheirOwnAreaAndNullState) {
  db::TClientDataSet ds;
  ds.FieldDefs().Add("n", db::ftInteger);
  ds.CreateDataSet();
  ds.Close();
  // Persistent fields: a data field and a calculated one.
  auto* n = new db::TIntegerField(&ds);
  n->SetFieldName("n");
  n->SetDataSet(&ds);
  auto* twice = new db::TIntegerField(&ds);
  twice->SetFieldName("twice");
  twice->SetFieldKind(db::TFieldKind::fkCalculated);
  twice->SetDataSet(&ds);
  ds.OnCalcFields = [](db::TDataSet& d) {
    // For 3 nothing is set, so the field must come out NULL and not keep the 4 calculated for the
    // row before.
    if (d.FieldByName("n").AsInteger() != 3) d.FieldByName("twice").SetAsInteger(d.FieldByName("n").AsInteger() * 2);
  };
  ds.CreateDataSet();
  for (int i = 1; i <= 4; ++i) ds.AppendRecord({rtl::OleVariant::FromInteger(i)});
  EXPECT_EQ(Column(ds, "twice"), (std::vector<std::string>{"2", "4", "", "8"}));
  ds.SetRecNo(3);
  EXPECT_TRUE(ds.FieldByName("twice").IsNull());
  // One byte for the null state and four for the integer; the data field n takes no room in this
  // area.
  EXPECT_EQ(ds.CalcFieldsSize(), 1 + 4);
}

TEST(ClientDataSet, PersistentFieldsAreCheckedAgainstTheDefinitionsAtOpen) {
  db::TClientDataSet ds;
  ds.FieldDefs().Add("n", db::ftInteger);
  auto* wrong = new db::TStringField(&ds);
  wrong->SetFieldName("n");
  wrong->SetSize(5);
  wrong->SetDataSet(&ds);
  // The definition says integer but the persistent field is a string field, so creation is refused
  // and the set stays closed.
  EXPECT_THROW(ds.CreateDataSet(), db::EDatabaseError);
  EXPECT_FALSE(ds.Active());
  // The mismatched field has to go first, otherwise the next creation could fail because of it and
  // not because m has no definition.
  delete wrong;
  auto* missing = new db::TIntegerField(&ds);
  missing->SetFieldName("m");
  missing->SetDataSet(&ds);
  EXPECT_THROW(ds.CreateDataSet(), db::EDatabaseError);
}

TEST(ClientDataSet, DefaultFieldsFollowTheirDefinitionsAtEveryOpen) {
  db::TClientDataSet ds;
  ds.FieldDefs().Add("Name", db::ftString, 12, true);
  ds.FieldDefs().Add("n", db::ftInteger);
  ds.FieldDefs().Add("when", db::ftDate);
  ds.CreateDataSet();
  // The second round runs on fields built anew after Close, which shows that they come from the
  // definitions and not from the first open.
  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open);
    ASSERT_TRUE(ds.DefaultFields());
    ASSERT_EQ(ds.Fields().Count(), ds.FieldDefs().Count());
    for (int32_t i = 0; i < ds.FieldDefs().Count(); ++i) {
      const db::TFieldDef& def = ds.FieldDefs()[i];
      db::TField& f = ds.Fields()[i];
      EXPECT_EQ(f.FieldName(), def.Name);
      EXPECT_EQ(f.DataType(), def.DataType);
      EXPECT_EQ(f.Size(), def.Size);
      EXPECT_EQ(f.Required, def.Required);
      EXPECT_EQ(f.FieldNo(), def.FieldNo);
      EXPECT_EQ(f.DataSet(), &ds);
      // Compares addresses: the lookup by name must answer the very object held in the list.
      EXPECT_EQ(&ds.FieldByName(def.Name), &f);
    }
    ds.Close();
    EXPECT_EQ(ds.Fields().Count(), 0);  // made again, not kept, by the next open
    ds.CreateDataSet();
  }
}

TEST(ClientDataSet, DetailFollowsItsMasterAndCircularLinksAreRefused) {
  db::TClientDataSet master;
  master.FieldDefs().Add("numero", db::ftInteger);
  master.CreateDataSet();
  for (int i = 1; i <= 3; ++i) master.AppendRecord({rtl::OleVariant::FromInteger(i)});
  db::TDataSource masterSource;
  masterSource.SetDataSet(&master);

  db::TClientDataSet detail;
  detail.FieldDefs().Add("numero", db::ftInteger);
  detail.FieldDefs().Add("obs", db::ftString, 10);
  detail.IndexDefs().Add("numero", "numero");
  detail.CreateDataSet();
  detail.SetIndexName("numero");
  // The rows are appended out of key order, so the detail has to find both rows of master 1
  // although another lies between them.
  for (auto [n, o] : std::vector<std::pair<int, const char*>>{{1, "x1"}, {2, "y1"}, {1, "x2"}, {3, "z1"}})
    detail.AppendRecord({rtl::OleVariant::FromInteger(n), rtl::OleVariant::FromString(o)});
  detail.SetMasterSource(&masterSource);
  detail.SetMasterFields("numero");
  master.First();
  EXPECT_EQ(Column(detail, "obs"), (std::vector<std::string>{"x1", "x2"}));
  master.Next();
  EXPECT_EQ(Column(detail, "obs"), (std::vector<std::string>{"y1"}));
  // A new detail row takes the master's value; the master's scroll posts it first.
  detail.Append();
  // Only obs is filled in; that the row later shows up under master 2 proves its numero came from
  // the master.
  detail.FieldByName("obs").SetAsString("y2");
  // Moves from 2 to 3 while the detail is still inserting, so the pending row must be posted
  // before the detail's range changes.
  master.Next();
  EXPECT_EQ(detail.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(Column(detail, "obs"), (std::vector<std::string>{"z1"}));
  master.Prior();
  EXPECT_EQ(Column(detail, "obs"), (std::vector<std::string>{"y1", "y2"}));
  // Changing the master's key field moves the detail.
  master.Edit();
  // The detail follows as soon as the field is set, before any Post; the Cancel below undoes the
  // change.
  master.FieldByName("numero").SetAsInteger(1);
  EXPECT_EQ(Column(detail, "obs"), (std::vector<std::string>{"x1", "x2"}));
  master.Cancel();

  db::TDataSource detailSource;
  detailSource.SetDataSet(&detail);
  // The detail already depends on master, so this link would close a circle; the next line tries
  // the shortest one, a detail that is its own master.
  EXPECT_THROW(master.SetMasterSource(&detailSource), db::EDatabaseError);
  EXPECT_THROW(detail.SetMasterSource(&detailSource), db::EDatabaseError);
  // A refused link leaves the earlier one in place.
  EXPECT_EQ(detail.MasterSource(), &masterSource);
}

}  // namespace

}  // namespace dbtest
