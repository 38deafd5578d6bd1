// Definition lists share their items: Assign takes the source's items, and a list changes an item
// it shares only after putting its own copy in place, so no other list ever sees the change.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRIndexDefs.h"
#include "tests/engine/values/definitions/KMRTableDefTestUtil.h"
#include "tests/engine/values/variant/VariantTestUtil.h"

namespace {

void AddField(TKMRFieldDefs& defs, const std::string& name, TKMRAdvancedFieldType type, int32_t size = 0) {
  TKMRFieldDef* f = defs.AddFieldDef();
  f->Name = name;
  f->SetDataType(type, size);
}

// A table's list: three fields laid out as a table lays them out.
void TableFields(TKMRFieldDefs& defs) {
  AddField(defs, "numero", aftInteger);
  AddField(defs, "nombre", aftString, 20);
  AddField(defs, "foto", aftBlob);
  defs.CalculateOffsets();
}

std::string Names(const TKMRMetaObjectDefs& defs) {
  std::string out;
  for (int32_t i = 0; i < defs.GetCount(); ++i) out += (i ? "," : "") + defs.GetItem(i)->Name;
  return out;
}

// Each change made through one of two lists sharing their items: the other list keeps what it
// had, and both keep their stored forms.
TEST(SharedDefs, AChangeThroughOneListIsNotSeenByTheOther) {
  struct Case {
    const char* name;
    bool throughCopy;  // changed through the list assigned from the table's, else the table's
    void (*change)(TKMRFieldDefs&);
    const char* changedNames;
  };
  const Case cases[] = {
      {"rename in the copy", true, [](TKMRFieldDefs& d) { d.EditItem(1)->Name = "apodo"; }, "numero,apodo,foto"},
      {"rename in the table", false, [](TKMRFieldDefs& d) { d.EditItem(0)->Name = "clave"; }, "clave,nombre,foto"},
      {"resize in the copy", true, [](TKMRFieldDefs& d) { d.EditItem(1)->SetDataType(aftString, 40); },
       "numero,nombre,foto"},
      {"number the copy", true, [](TKMRFieldDefs& d) { d.NumberFields(); }, "numero,nombre,foto"},
      {"lay out the copy again", true, [](TKMRFieldDefs& d) { d.CalculateFieldOffsets(); }, "numero,nombre,foto"},
      {"add to the copy", true, [](TKMRFieldDefs& d) { AddField(d, "nota", aftInteger); }, "numero,nombre,foto,nota"},
      {"add to the table", false, [](TKMRFieldDefs& d) { AddField(d, "nota", aftInteger); },
       "numero,nombre,foto,nota"},
      {"delete from the table", false, [](TKMRFieldDefs& d) { d.Delete(0); }, "nombre,foto"},
      {"move in the copy", true, [](TKMRFieldDefs& d) { d.Move(0, 2); }, "nombre,foto,numero"},
      {"insert in the table", false, [](TKMRFieldDefs& d) { d.Insert(1, std::make_unique<TKMRFieldDef>()); },
       "numero,,nombre,foto"},
      {"replace in the copy", true, [](TKMRFieldDefs& d) { d.SetItem(2, std::make_unique<TKMRFieldDef>()); },
       "numero,nombre,"},
      {"clear the table", false, [](TKMRFieldDefs& d) { d.Clear(); }, ""},
      {"reload the copy", true,
       [](TKMRFieldDefs& d) {
         TKMRFieldDefs loaded;
         AddField(loaded, "uno", aftInteger);
         d.CopyLoaded(loaded);
       },
       "uno"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKMRFieldDefs table;
    TableFields(table);
    TKMRFieldDefs copy;
    copy.Assign(table);
    const Bytes stored = StoredBytes(table);
    EXPECT_EQ(StoredBytes(copy), stored);

    TKMRFieldDefs& changed = c.throughCopy ? copy : table;
    const TKMRFieldDefs& other = c.throughCopy ? table : copy;
    c.change(changed);
    EXPECT_EQ(Names(changed), c.changedNames);
    EXPECT_EQ(Names(other), "numero,nombre,foto");
    EXPECT_EQ(StoredBytes(other), stored);
    for (int32_t i = 0; i < other.GetCount(); ++i) {
      EXPECT_EQ(other.GetItem(i)->FieldNo, 0) << i;
      EXPECT_EQ(other.GetItem(i)->MemorySize, i == 1 ? 21 : (i == 0 ? 4 : 10)) << i;
    }
    // A list assigned afterwards from the one left alone has what it had too.
    TKMRFieldDefs later;
    later.Assign(other);
    EXPECT_EQ(StoredBytes(later), stored);
  }
}

// The names of a list once checked are not checked again, until an item may have been renamed.
TEST(SharedDefs, ARenameAfterACheckedAssignIsCheckedAtTheNextOne) {
  TKMRFieldDefs table;
  TableFields(table);
  TKMRFieldDefs first;
  first.Assign(table);
  table.EditItem(2)->Name = "NUMERO";
  TKMRFieldDefs second;
  EXPECT_EQ(RaisedCode([&] { second.Assign(table); }), 10424);
  EXPECT_EQ(Names(second), "numero,nombre");
  // A list made from the checked one still shares its names, not the table's.
  TKMRFieldDefs third;
  third.Assign(first);
  EXPECT_EQ(Names(third), "numero,nombre,foto");
  // Added items are checked too.
  AddField(first, "Nombre", aftInteger);
  EXPECT_EQ(RaisedCode([&] { third.Assign(first); }), 10424);
}

// Index and constraint items made their own by a list keep their kind and every value.
TEST(SharedDefs, OwnCopiesOfIndexesAndConstraintsKeepTheirKind) {
  TKMRIndexDefs indexes;
  TKMRIndexDef* index = indexes.AddIndexDef();
  index->Name = "porNombre";
  index->BuildFromLists({"nombre", "numero"}, {"ASC", "DESC"}, {"NO_CASE", "CASE"});
  TKMRIndexDefs indexCopy;
  indexCopy.Assign(indexes);
  const Bytes indexStored = StoredBytes(indexes);
  indexCopy.EditItem(0)->GetColumn(0)->FieldName = "apodo";
  EXPECT_EQ(indexes.GetItem(0)->GetColumn(0)->FieldName, "nombre");
  EXPECT_EQ(StoredBytes(indexes), indexStored);
  EXPECT_EQ(indexCopy.GetItem(0)->GetColumn(1)->Descending, 1);

  TKMRConstraintDefs constraints;
  TKMRConstraintDefCheck* check = constraints.AddCheck();
  check->Name = "C1";
  check->FieldName = "numero";
  check->MinValue.SetAsInteger(1);
  constraints.AddNotNull()->Name = "NN";
  TKMRConstraintDefs constraintCopy;
  constraintCopy.Assign(constraints);
  const Bytes constraintStored = StoredBytes(constraints);
  constraintCopy.EditItem(0)->Name = "C2";
  ASSERT_NE(dynamic_cast<const TKMRConstraintDefCheck*>(constraintCopy.GetItem(0)), nullptr);
  EXPECT_EQ(static_cast<const TKMRConstraintDefCheck*>(constraintCopy.GetItem(0))->MinValue.GetAsInteger(), 1);
  EXPECT_EQ(Names(constraintCopy), "C2,NN");
  EXPECT_EQ(StoredBytes(constraints), constraintStored);
}

}  // namespace
