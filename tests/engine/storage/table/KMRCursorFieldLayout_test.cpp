// The cursor layout a table keeps for its cursors: it serves only the very field items it was made
// from, so that every change of the table's field list makes the next cursor load the list again,
// and what it hands a cursor is what the cursor would have loaded itself.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/storage/table/KMRCursorFieldLayout.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/variant/KMRFieldTypes.h"

namespace {

void AddField(TKMRFieldDefs& defs, const std::string& name, TKMRAdvancedFieldType type, int32_t size) {
  TKMRFieldDef* f = defs.AddFieldDef();
  f->Name = name;
  f->SetDataType(type, size);
}

std::string Names(const TKMRFieldDefs& defs) {
  std::string out;
  for (int32_t i = 0; i < defs.GetCount(); ++i) out += (i ? "," : "") + defs.GetItem(i)->Name;
  return out;
}

// What a cursor loads from the table's list by itself.
void LoadAsCursor(TKMRCursor& cursor, const TKMRFieldDefs& table) {
  cursor.FieldDefs.Assign(table);
  cursor.CalculateRecordLayout();
  cursor.InitVisibleFieldDefs();
}

class CursorFieldLayoutTest : public testing::Test {
 protected:
  CursorFieldLayoutTest() {
    AddField(table_, "K", aftInteger, 0);
    AddField(table_, "NAME", aftString, 30);
    AddField(table_, "NOTE", aftMemo, 0);
    table_.CalculateOffsets();
    table_.NumberFields();
    LoadAsCursor(first_, table_);
    layout_.Keep(table_, first_, false);
  }

  TKMRFieldDefs table_;
  TKMRCursor first_;
  TKMRCursorFieldLayout layout_;
};

TEST_F(CursorFieldLayoutTest, ServesOnlyTheItemsItWasMadeFrom) {
  struct Case {
    const char* name;
    std::function<void(TKMRFieldDefs&)> change;
    bool serves;
  };
  const std::vector<Case> cases = {
      {"unchanged", [](TKMRFieldDefs&) {}, true},
      {"a field renamed", [](TKMRFieldDefs& t) { t.EditItem(1)->Name = "FULLNAME"; }, false},
      {"a field resized", [](TKMRFieldDefs& t) { t.EditItem(1)->SetDataType(aftString, 40); }, false},
      {"a field added", [](TKMRFieldDefs& t) { AddField(t, "B", aftInteger, 0); }, false},
      {"a field removed", [](TKMRFieldDefs& t) { t.Delete(2); }, false},
      {"two fields swapped", [](TKMRFieldDefs& t) { t.Move(0, 1); }, false},
      {"reloaded with equal definitions",
       [](TKMRFieldDefs& t) {
         TKMRFieldDefs copy;
         for (int32_t i = 0; i < t.GetCount(); ++i) AddField(copy, t.GetItem(i)->Name, t.GetItem(i)->AdvancedType, t.GetItem(i)->Size);
         t.CopyLoaded(copy);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKMRFieldDefs table;
    table.ShareItems(table_);
    TKMRCursor cursor;
    LoadAsCursor(cursor, table);
    TKMRCursorFieldLayout layout;
    layout.Keep(table, cursor, false);
    c.change(table);
    EXPECT_EQ(layout.Serves(table), c.serves);
  }
}

TEST_F(CursorFieldLayoutTest, ServesNoListMadeAnewInThePlaceOfTheFirst) {
  // A list made anew where the first one was, with the same history of changes but other items
  // (here of another size), is not the list the layout was made from.
  std::optional<TKMRFieldDefs> table;
  auto build = [&] {
    table.emplace();
    AddField(*table, "K", aftInteger, 0);
    AddField(*table, "NAME", aftString, 30);
    table->NumberFields();
  };
  build();
  const TKMRFieldDefs* where = &*table;
  TKMRCursor cursor;
  LoadAsCursor(cursor, *table);
  TKMRCursorFieldLayout layout;
  layout.Keep(*table, cursor, true);
  ASSERT_TRUE(layout.Serves(*table));
  build();
  table->EditItem(1)->SetDataType(aftString, 40);
  ASSERT_EQ(&*table, where);
  EXPECT_FALSE(layout.Serves(*table));
}

TEST_F(CursorFieldLayoutTest, HandsOverWhatTheCursorWouldLoad) {
  ASSERT_TRUE(layout_.Serves(table_));
  TKMRCursor loaded, handed;
  LoadAsCursor(loaded, table_);
  EXPECT_FALSE(layout_.LoadInto(handed));  // the memo field
  EXPECT_EQ(Names(handed.FieldDefs), "K,NAME,NOTE");
  EXPECT_EQ(Names(handed.VisibleFieldDefs), "K,NAME,NOTE");
  for (int32_t i = 0; i < handed.VisibleFieldDefs.GetCount(); ++i) {
    EXPECT_EQ(handed.VisibleFieldDefs.GetItem(i)->FieldNo, i);
    EXPECT_EQ(handed.FieldDefs.GetItem(i)->MemoryOffset, loaded.FieldDefs.GetItem(i)->MemoryOffset);
  }
  EXPECT_EQ(handed.RecordBufferSize, loaded.RecordBufferSize);
  EXPECT_EQ(handed.RecordCompareSize, loaded.RecordCompareSize);
  EXPECT_EQ(handed.KeyBufferSize, loaded.KeyBufferSize);
  EXPECT_EQ(handed.DataEnd, loaded.DataEnd);
  EXPECT_EQ(handed.DataOffset, loaded.DataOffset);
  EXPECT_EQ(handed.CalcFieldsOffset, loaded.CalcFieldsOffset);
  EXPECT_EQ(handed.RecordIDOffset, loaded.RecordIDOffset);

  // A cursor changing its own lists changes neither the layout nor the table.
  handed.FieldDefs.EditItem(1)->Name = "APODO";
  handed.VisibleFieldDefs.EditItem(2)->FieldNo = 0;
  EXPECT_TRUE(layout_.Serves(table_));
  TKMRCursor later;
  layout_.LoadInto(later);
  EXPECT_EQ(Names(later.FieldDefs), "K,NAME,NOTE");
  EXPECT_EQ(later.VisibleFieldDefs.GetItem(2)->FieldNo, 2);
  EXPECT_EQ(Names(table_), "K,NAME,NOTE");
}

TEST_F(CursorFieldLayoutTest, AProjectionIsNeitherKeptNorReplaced) {
  // A cursor showing a projection keeps it when the layout is handed over.
  TKMRCursor projected;
  LoadAsCursor(projected, table_);
  projected.SetProjection({"NAME"}, {"WHO"});
  layout_.LoadInto(projected);
  EXPECT_EQ(Names(projected.VisibleFieldDefs), "WHO");
  EXPECT_EQ(Names(projected.FieldDefs), "K,NAME,NOTE");
  // Its visible list is no list of all the fields: the layout does not keep it.
  TKMRCursorFieldLayout layout;
  layout.Keep(table_, projected, false);
  EXPECT_FALSE(layout.Serves(table_));
}

}  // namespace
