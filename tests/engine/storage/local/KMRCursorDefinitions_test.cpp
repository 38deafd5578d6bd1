// A cursor's definitions are its table's as they were at its open: a restructure made through
// another cursor is seen at the next open and not before, and what a cursor changes in its own
// lists is seen by no other cursor and does not reach the table.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/values/definitions/KMRIndexDef.h"
#include "tests/engine/storage/support/CursorBackEnds.h"

using storagetest::BackEnd;
using storagetest::CursorBackEnd;
using storagetest::GetText;
using storagetest::GoTo;

namespace {

std::string Names(const TKMRMetaObjectDefs& defs) {
  std::string out;
  for (int32_t i = 0; i < defs.GetCount(); ++i) out += (i ? "," : "") + defs.GetItem(i)->Name;
  return out;
}

std::string FieldNumbers(const TKMRFieldDefs& defs) {
  std::string out;
  for (int32_t i = 0; i < defs.GetCount(); ++i) out += (i ? "," : "") + std::to_string(defs.GetItem(i)->FieldNo);
  return out;
}

class CursorDefinitionsTest : public testing::TestWithParam<BackEnd> {
 protected:
  CursorDefinitionsTest() : db_(GetParam()) {}

  CursorBackEnd db_;
};

TEST_P(CursorDefinitionsTest, ARestructureIsSeenAtTheNextOpenOnly) {
  const std::string table = db_.CreatePupils({{1, "a"}, {2, "b"}});
  auto changer = db_.Open(table);
  struct Step {
    const char* name;
    std::function<void()> change;
    const char* fields;
    const char* indexes;
  };
  const std::vector<Step> steps = {
      {"rename a field", [&] { changer->RenameField("NAME", "FULLNAME"); }, "K,FULLNAME,B", "PK,BYNAME"},
      {"add an index",
       [&] {
         TKMRIndexDef byK;
         byK.Name = "KDESC";
         byK.BuildFromLists({"K"}, {"DESC"}, {"CASE"});
         changer->AddIndex(byK);
       },
       "K,FULLNAME,B", "PK,BYNAME,KDESC"},
      {"delete an index", [&] { changer->DeleteIndex("BYNAME"); }, "K,FULLNAME,B", "PK,KDESC"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    auto reader = db_.Open(table);
    const std::string fields = Names(reader->FieldDefs), indexes = Names(reader->IndexDefs);
    step.change();
    EXPECT_EQ(Names(changer->FieldDefs), step.fields);
    EXPECT_EQ(Names(changer->IndexDefs), step.indexes);
    // The open reader keeps what it opened with, visible fields included.
    EXPECT_EQ(Names(reader->FieldDefs), fields);
    EXPECT_EQ(Names(reader->VisibleFieldDefs), fields);
    EXPECT_EQ(Names(reader->IndexDefs), indexes);
    // The next open sees the change, its visible fields numbered as ever.
    reader.reset();
    auto fresh = db_.Open(table);
    EXPECT_EQ(Names(fresh->FieldDefs), step.fields);
    EXPECT_EQ(Names(fresh->VisibleFieldDefs), step.fields);
    EXPECT_EQ(FieldNumbers(fresh->VisibleFieldDefs), "0,1,2");
    EXPECT_EQ(Names(fresh->IndexDefs), step.indexes);
    ASSERT_TRUE(GoTo(*fresh, 2));
    EXPECT_EQ(GetText(*fresh, "FULLNAME"), "b");
  }
}

// Changes a cursor makes in its own lists only: the table and every other cursor keep theirs.
TEST_P(CursorDefinitionsTest, ACursorsOwnChangesAreSeenByNoOther) {
  const std::string table = db_.CreatePupils({{1, "a"}, {2, "b"}});
  auto other = db_.Open(table);
  struct Case {
    const char* name;
    std::function<void(TKMRLocalCursor&)> change;
  };
  const std::vector<Case> cases = {
      {"rename in its field list", [](TKMRLocalCursor& c) { c.TKMRCursor::RenameField("NAME", "APODO"); }},
      {"rename a visible field", [](TKMRLocalCursor& c) { c.VisibleFieldDefs.EditItem(1)->Name = "APODO"; }},
      {"resize a field", [](TKMRLocalCursor& c) { c.FieldDefs.EditItem(1)->SetDataType(aftString, 99); }},
      {"renumber a visible field", [](TKMRLocalCursor& c) { c.VisibleFieldDefs.EditItem(2)->FieldNo = 0; }},
      {"rename an index column", [](TKMRLocalCursor& c) { c.IndexDefs.EditItem(1)->GetColumn(0)->FieldName = "K"; }},
      {"rename an index", [](TKMRLocalCursor& c) { c.IndexDefs.EditItem(0)->Name = "OTHER"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto changed = db_.Open(table);
    c.change(*changed);
    auto later = db_.Open(table);
    for (TKMRLocalCursor* cursor : {other.get(), later.get()}) {
      EXPECT_EQ(Names(cursor->FieldDefs), "K,NAME,B");
      EXPECT_EQ(Names(cursor->VisibleFieldDefs), "K,NAME,B");
      EXPECT_EQ(FieldNumbers(cursor->VisibleFieldDefs), "0,1,2");
      EXPECT_EQ(cursor->FieldDefs.GetItem(1)->Size, 30);
      EXPECT_EQ(Names(cursor->IndexDefs), "PK,BYNAME");
      EXPECT_EQ(cursor->IndexDefs.GetItem(1)->GetColumn(0)->FieldName, "NAME");
    }
    // The table still reads by its own layout.
    auto reader = db_.Open(table);
    ASSERT_TRUE(GoTo(*reader, 2));
    EXPECT_EQ(GetText(*reader, "NAME"), "b");
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CursorDefinitionsTest, testing::Values(BackEnd::Disk, BackEnd::Memory),
                         [](const testing::TestParamInfo<BackEnd>& info) { return storagetest::BackEndName(info.param); });

}  // namespace
