// Parameter markers of SQL texts and the parameter list.
#include <gtest/gtest.h>

#include "platform/data/DatabaseError.h"
#include "platform/data/ParamParser.h"
#include "platform/data/Params.h"
#include "tests/platform/data/support/ParamMarkerCases.h"

namespace {

// These tests cover the path from SQL text to parameters: markers are found, replaced by "?" and
// turned into a list whose values can be kept, set, copied and cleared. Lookups by name ignore
// case throughout.
TEST(ParamParser, MarkerTable) {
  for (const auto& c : dbtest::kParamMarkerCases) {
    SCOPED_TRACE(c.sql);
    std::vector<std::string> names;
    for (const auto& m : db::FindParamMarkers(c.sql)) names.push_back(m.Name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(Params, ParseSqlReplacesMarkersAndKeepsValuesOfKnownNames) {
  db::TParams params;
  params.CreateParam(db::ftString, "PGRUPO").SetAsString("A");
  // Three markers give two parameters, since ":PNUMERO" repeats ":pnumero". The list follows first
  // appearance and keeps that spelling, and the value "A" set under "PGRUPO" carries over to
  // ":pgrupo".
  const std::string parsed = params.ParseSQL("select * from t where a=:pnumero and b=:pgrupo or c=:PNUMERO", true);
  EXPECT_EQ(parsed, "select * from t where a=? and b=? or c=?");
  ASSERT_EQ(params.Count(), 2);
  EXPECT_EQ(params[0].Name, "pnumero");
  EXPECT_FALSE(params[0].Bound);
  EXPECT_EQ(params.ParamByName("pgrupo").AsString(), "A");
  EXPECT_TRUE(params.ParamByName("PGRUPO").Bound);
  try {
    params.ParamByName("pcie");
    FAIL();
  } catch (const db::EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Parameter 'pcie' not found");
  }
}

TEST(Params, ParseSqlWithoutMarkersKeepsTheTextAndDropsTheParameters) {
  db::TParams params;
  params.CreateParam(db::ftString, "old").SetAsString("A");
  EXPECT_EQ(params.ParseSQL("select * from t where a='x'", true), "select * from t where a='x'");
  // The earlier parameter goes even though it had a value, because the new text has no marker for
  // it.
  EXPECT_EQ(params.Count(), 0);
}

TEST(Params, SettersTypeTheParameterAndAssignValuesCopiesByName) {
  db::TParams a;
  a.CreateParam(db::ftUnknown, "x");
  a.CreateParam(db::ftUnknown, "y");
  a[0].SetAsInteger(7);
  EXPECT_EQ(a[0].DataType, db::ftInteger);
  EXPECT_EQ(a[0].AsString(), "7");
  db::TParams b;
  b.CreateParam(db::ftUnknown, "X");
  b.CreateParam(db::ftUnknown, "z");
  // Only "x" exists in both lists, matched with "X" despite the case; "z" has no counterpart and
  // stays unbound.
  b.AssignValues(a);
  EXPECT_EQ(b[0].AsInteger(), 7);
  EXPECT_TRUE(b[0].Bound);
  EXPECT_FALSE(b[1].Bound);
  // Clearing removes the value and the bound mark together.
  a[0].Clear();
  EXPECT_TRUE(a[0].IsNull());
  EXPECT_FALSE(a[0].Bound);
}

}  // namespace
