// The three vocabularies of table definitions: the framework's, the extended and the engine's,
// converted into each other; the constraints primary and unique indexes imply.
#include <gtest/gtest.h>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRDefinitionConverters.h"

namespace {

// Gives the native code of an engine exception, or 0 when nothing is thrown. Exceptions of other
// types pass through and fail the calling test.
int32_t CodeOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EKMRException& e) {
    return e.NativeError();
  }
  return 0;
}

// The tests address these fields by position: 0 is the only required one, 3 the small integer, 4
// the memo and 5 the graphic. Inserting or reordering fields shifts those indexes and the expected
// counts.
db::TFieldDefs PupilFields() {
  db::TFieldDefs defs;
  defs.Add("numero", db::ftString, 6, true);
  defs.Add("curso", db::ftString, 1);
  defs.Add("ape1", db::ftString, 30);
  defs.Add("norden", db::ftSmallint);
  defs.Add("observa", db::ftMemo);
  defs.Add("foto", db::ftGraphic);
  return defs;
}

TEST(IndexToConstraint, PrimaryAndUniqueIndexesNameTheirKeyFieldsOthersGiveNone) {
  // The expected name is a prefix followed by "$" and the field name for each column, so numero
  // and curso give "C_PK$numero$curso". With both marks set, primary wins over unique.
  struct Case {
    uint8_t primary, unique;
    const char* name;
    uint8_t type;
  } cases[] = {{1, 1, "C_PK$numero$curso", ctPrimary}, {0, 1, "C_Unique$numero$curso", ctUnique}, {0, 0, "", 0}};
  for (const Case& c : cases) {
    TKMRIndexDef index;
    index.Name = "ix";
    index.ObjectID = 42;
    index.Primary = c.primary;
    index.Unique = c.unique;
    index.SetColumnCount(2);
    index.GetColumn(0)->FieldName = "numero";
    index.GetColumn(1)->FieldName = "curso";
    TKMRConstraintDefs constraints;
    TKMRConstraintDef* made = IndexToConstraint(index, constraints);
    // An empty name marks the case of a plain index: the result is null and the collection stays
    // untouched.
    if (!*c.name) {
      EXPECT_EQ(made, nullptr);
      EXPECT_EQ(constraints.GetCount(), 0);
      continue;
    }
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Name, c.name);
    EXPECT_EQ(made->ConstraintType, c.type);
    // Primary and unique constraints share this class, which also keeps the name and ID of the
    // index they come from.
    auto& u = static_cast<TKMRConstraintDefUnique&>(*made);
    EXPECT_EQ(u.IndexName, "ix");
    EXPECT_EQ(u.IndexID, 42);
    ASSERT_EQ(u.Columns.size(), 2u);
    EXPECT_EQ(u.Columns[1].FieldName, "curso");
  }
}

TEST(AdvIndexDefToEngine, ColumnsTakeTheirOrderCaseAndKeyLengthFromListsOrOptions) {
  // A list of fields beats the option: with ixDescending and no list every column descends, but
  // with "curso" listed only that one does. Lists may use commas or semicolons, and "APE1, numero"
  // matches despite its case and blank. Key lengths go by position, and an empty or absent entry
  // gives 20 whatever the field's width: "10;;5" becomes 10, 20, 5 and "7" becomes 7, 20.
  struct Case {
    const char* fields;
    const char* desc;
    const char* caseIns;
    uint8_t options;
    const char* sizes;
    std::vector<int> wantDesc, wantCase, wantSizes;
  } cases[] = {
      {"ape1;curso;numero", "", "", db::ixDescending, "", {1, 1, 1}, {0, 0, 0}, {20, 20, 20}},
      {"ape1;curso;numero", "curso", "", db::ixDescending, "", {0, 1, 0}, {0, 0, 0}, {20, 20, 20}},
      {"ape1,curso,numero", "", "APE1, numero", 0, "10;;5", {0, 0, 0}, {1, 0, 1}, {10, 20, 5}},
      {"ape1;curso", "", "", db::ixCaseInsensitive, "7", {0, 0}, {1, 1}, {7, 20}},
  };
  const db::TFieldDefs fields = PupilFields();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + " / " + c.desc + " / " + c.caseIns);
    TKMRAdvIndexDef adv;
    adv.Name = "ix";
    adv.Fields = c.fields;
    adv.DescFields = c.desc;
    adv.CaseInsFields = c.caseIns;
    // Unique is added to every case to show that it passes through and does not make the index
    // primary.
    adv.Options = c.options | db::ixUnique;
    adv.MaxIndexedSizes = c.sizes;
    TKMRIndexDef index;
    AdvIndexDefToEngine(adv, fields, index);
    EXPECT_EQ(index.Unique, 1);
    EXPECT_EQ(index.Primary, 0);
    // Asserted, because the loop below indexes the expected lists by column.
    ASSERT_EQ(index.GetColumnCount(), static_cast<int32_t>(c.wantDesc.size()));
    for (int32_t i = 0; i < index.GetColumnCount(); ++i) {
      EXPECT_EQ(index.GetColumn(i)->Descending, c.wantDesc[i]) << i;
      EXPECT_EQ(index.GetColumn(i)->CaseInsensitive, c.wantCase[i]) << i;
      EXPECT_EQ(index.GetColumn(i)->MaxIndexedSize, c.wantSizes[i]) << i;
    }
  }
}

TEST(AdvIndexDefToEngine, RefusesIndexesWithoutNameFieldsOrKnownFields) {
  struct Case {
    const char* name;
    const char* fields;
    // Each case breaks one rule only: no name, no fields, or an unknown field. In the last one
    // numero is known, so a single unknown field is enough to refuse the whole index.
    int32_t code;
  } cases[] = {{"", "numero", 20048}, {"ix", "", 20049}, {"ix", "numero;nope", 20050}};
  const db::TFieldDefs fields = PupilFields();
  for (const Case& c : cases) {
    TKMRAdvIndexDef adv;
    adv.Name = c.name;
    adv.Fields = c.fields;
    TKMRIndexDef index;
    EXPECT_EQ(CodeOf([&] { AdvIndexDefToEngine(adv, fields, index); }), c.code) << c.name << "/" << c.fields;
  }
}

TEST(IndexDefinitions, EngineToExtendedToFrameworkAndBack) {
  TKMRIndexDefs engine;
  TKMRIndexDef* pk = engine.AddIndexDef();
  pk->Name = "numero";
  pk->Primary = pk->Unique = 1;
  pk->SetColumnCount(1);
  pk->GetColumn(0)->FieldName = "numero";
  pk->GetColumn(0)->MaxIndexedSize = 6;
  TKMRIndexDef* names = engine.AddIndexDef();
  names->Name = "nombres";
  // The first column gets no key length, which comes out as the 0 in "0;12"; the second is set to
  // 12.
  names->SetColumnCount(2);
  names->GetColumn(0)->FieldName = "ape1";
  names->GetColumn(0)->Descending = 1;
  names->GetColumn(1)->FieldName = "curso";
  names->GetColumn(1)->Descending = 1;
  names->GetColumn(1)->CaseInsensitive = 1;
  names->GetColumn(1)->MaxIndexedSize = 12;

  TKMRAdvIndexDefs adv;
  EngineIndexDefsToAdv(engine, adv);
  ASSERT_EQ(adv.Count(), 2);
  // Both marks of the engine's definition become bits of one options value.
  EXPECT_EQ(adv[0].Options, db::ixPrimary | db::ixUnique);
  EXPECT_EQ(adv[0].MaxIndexedSizes, "6");
  EXPECT_EQ(adv[1].Fields, "ape1;curso");
  EXPECT_EQ(adv[1].DescFields, "ape1;curso");
  EXPECT_EQ(adv[1].CaseInsFields, "curso");
  EXPECT_EQ(adv[1].MaxIndexedSizes, "0;12");

  db::TIndexDefs platform;
  AdvIndexDefsToPlatform(adv, platform);
  ASSERT_EQ(platform.Count(), 2);
  // The descending list names every field: the descending option; the case list does not.
  EXPECT_EQ(platform[1].Options, db::ixDescending);
  EXPECT_EQ(platform[0].Options, db::ixPrimary | db::ixUnique);

  // On the way back each column must regain its own flags: both descend, but only curso ignores
  // case. Were the case list widened into an option, ape1 would ignore case too.
  TKMRAdvIndexDefs back;
  PlatformIndexDefsToAdv(platform, back);
  TKMRIndexDefs again;
  AdvIndexDefsToEngine(back, PupilFields(), again);
  ASSERT_EQ(again.GetCount(), 2);
  EXPECT_EQ(again.GetItem(1)->GetColumn(0)->Descending, 1);
  EXPECT_EQ(again.GetItem(1)->GetColumn(1)->CaseInsensitive, 1);
  EXPECT_EQ(again.GetItem(1)->GetColumn(0)->CaseInsensitive, 0);
}

TEST(AdvIndexDefs, AssignCanLeaveOutTemporaryIndexes) {
  TKMRAdvIndexDefs source;
  source.Add().Name = "numero";
  // Either sign makes an index temporary: this one has only the name, the next only the flag.
  // Leaving out temporaries must therefore drop both and keep numero.
  source.Add().Name = "TEMPORARY_INDEX_{x}";
  TKMRAdvIndexDef& flagged = source.Add();
  flagged.Name = "kept_for_a_session";
  flagged.Temporary = true;
  TKMRAdvIndexDefs all, stored;
  all.Assign(source, false);
  stored.Assign(source, true);
  EXPECT_EQ(all.Count(), 3);
  ASSERT_EQ(stored.Count(), 1);
  EXPECT_EQ(stored[0].Name, "numero");
}

TEST(FieldDefinitions, ExtendedToEngineMakesConstraintsAndReadsBack) {
  TKMRAdvFieldDefs adv;
  PlatformFieldDefsToAdv(PupilFields(), adv);
  ASSERT_EQ(adv.Count(), 6);
  EXPECT_TRUE(adv[0].Required);
  EXPECT_EQ(adv[3].AdvancedType, aftSmallInt);
  EXPECT_EQ(adv[5].AdvancedType, aftGraphic);
  // The bounds become a check constraint on norden in the engine's definitions and are read back
  // from it as 1 and 99.
  adv[3].MinValue.SetAsSmallInt(1);
  adv[3].MaxValue.SetAsSmallInt(99);
  adv[4].BlobCompressionAlgorithm = 1;
  adv[4].BlobCompressionMode = 9;
  // Zero stands for no choice and is replaced by the default block size.
  adv[4].BlobBlockSize = 0;
  adv[1].DefaultValue.SetAsString("6");

  TKMRIndexDefs indexes;
  TKMRIndexDef* pk = indexes.AddIndexDef();
  pk->Name = "numero";
  pk->Primary = 1;
  pk->SetColumnCount(1);
  pk->GetColumn(0)->FieldName = "numero";

  TKMRFieldDefs fields;
  TKMRConstraintDefs constraints;
  // With false, three constraints result in this order: not null for numero, check for norden,
  // then the primary key from the index. The default value on curso makes none. With true, as
  // further down, only the key remains.
  AdvFieldDefsToEngine(adv, indexes, false, fields, constraints);
  ASSERT_EQ(fields.GetCount(), 6);
  EXPECT_EQ(fields.GetItem(4)->BlobBlockSize, TKMRFieldDef::kDefaultBlobBlockSize);
  EXPECT_EQ(fields.GetItem(4)->BlobCompressionMode, 9);
  EXPECT_EQ(fields.GetItem(1)->DefaultValue.GetAsString(), "6");
  ASSERT_EQ(constraints.GetCount(), 3);
  EXPECT_EQ(constraints.GetItem(0)->ConstraintType, ctNotNull);
  EXPECT_EQ(constraints.GetItem(0)->TargetName, "numero");
  EXPECT_EQ(constraints.GetItem(1)->ConstraintType, ctCheck);
  EXPECT_EQ(constraints.GetItem(1)->TargetName, "norden");
  EXPECT_EQ(constraints.GetItem(2)->Name, "C_PK$numero");

  TKMRFieldDefs noChecks;
  TKMRConstraintDefs onlyKeys;
  AdvFieldDefsToEngine(adv, indexes, true, noChecks, onlyKeys);
  EXPECT_EQ(onlyKeys.GetCount(), 1);

  // As the storage engine numbers them, then read back.
  for (int32_t i = 0; i < fields.GetCount(); ++i) {
    // The IDs run from 100 to 105 and the numbers from 0 to 5, so norden, at position 3, gets 103.
    fields.EditItem(i)->ObjectID = 100 + i;
    fields.EditItem(i)->FieldNo = i;
  }
  // Reading back matches constraints to fields by target ID, so the IDs must be set to those just
  // given: 100 for numero and 103 for norden.
  constraints.EditItem(0)->TargetID = 100;
  constraints.EditItem(1)->TargetID = 103;
  TKMRAdvFieldDefs back;
  EngineFieldDefsToAdv(fields, fields, constraints, back);
  ASSERT_EQ(back.Count(), 6);
  EXPECT_EQ(back[3].FieldID, 103);
  // Required is not stored with the field but derived from its not-null constraint, which is why
  // curso has none.
  EXPECT_TRUE(back[0].Required);
  EXPECT_FALSE(back[1].Required);
  EXPECT_EQ(back[3].MinValue.GetAsSmallInt(), 1);
  EXPECT_EQ(back[3].MaxValue.GetAsSmallInt(), 99);
  EXPECT_EQ(back[4].BlobCompressionAlgorithm, 1);

  db::TFieldDefs platform;
  EngineFieldDefsToPlatform(fields, constraints, platform);
  ASSERT_EQ(platform.Count(), 6);
  EXPECT_TRUE(platform[0].Required);
  EXPECT_EQ(platform[0].Size, 6);
  // A small integer has no size of its own, so the framework's definition gets 0.
  EXPECT_EQ(platform[3].Size, 0);
  EXPECT_EQ(platform[5].DataType, db::ftGraphic);

  // A constraint on a field the table lacks.
  constraints.EditItem(0)->TargetID = 999;
  // An unknown target of a not-null constraint gives 30032, one of a check 30031. The first target
  // is put back before the second is broken, so each code comes from one fault.
  EXPECT_EQ(CodeOf([&] { EngineFieldDefsToAdv(fields, fields, constraints, back); }), 30032);
  constraints.EditItem(0)->TargetID = 100;
  constraints.EditItem(1)->TargetID = 999;
  EXPECT_EQ(CodeOf([&] { EngineFieldDefsToAdv(fields, fields, constraints, back); }), 30031);
}

TEST(AdvFieldDefs, FindAssignAndDeleteByNameIgnoringCase) {
  TKMRAdvFieldDefs defs;
  defs.Add().Name = "Numero";
  TKMRAdvFieldDef& b = defs.Add();
  b.Name = "nomb";
  b.DefaultValue.SetAsString("x");
  // Comparing addresses shows that the search returns the list's own definition and not a copy.
  EXPECT_EQ(defs.FindFieldDef("NUMERO"), &defs[0]);
  TKMRAdvFieldDefs copy;
  copy.Assign(defs);
  // Changed after the assignment: the copy must keep "x", so default values may not be shared in a
  // way that shows.
  b.DefaultValue.SetAsString("changed");
  EXPECT_EQ(copy[1].DefaultValue.GetAsString(), "x");
  copy.Delete("NOMB");
  EXPECT_EQ(copy.Count(), 1);
  // Deleting a name that is no longer there raises an error and is not ignored.
  EXPECT_EQ(CodeOf([&] { copy.Delete("nomb"); }), 30349);
  EXPECT_TRUE(PlatformFieldDefExists(PupilFields(), "APE1"));
  EXPECT_FALSE(PlatformFieldDefExists(PupilFields(), "ape3"));
}

// Lists that share their definitions (a table's stored definitions and the ones it read) never
// show a change made through another list, whichever list changes and however it was assigned.
TEST(AdvFieldDefs, SharedDefinitionsNeverShowAnotherListsChange) {
  // Joins the names in order, so one comparison covers content, order and count.
  const auto names = [](const TKMRAdvFieldDefs& defs) {
    std::string text;
    for (int32_t i = 0; i < defs.Count(); ++i) text += defs[i].Name + ";";
    return text;
  };
  TKMRAdvFieldDefs read;
  read.Add().Name = "numero";
  read.Add().Name = "cie";
  TKMRAdvFieldDefs stored;
  stored.AssignShared(read);
  TKMRAdvFieldDefs copy;
  copy.Assign(stored);  // stored has handed out nothing: shared too

  // Each of the three lists is changed in a different way, by editing, adding and deleting, and
  // each must separate from the others before its change takes effect.
  read[0].Name = "n1";
  stored.Add().Name = "extra";
  copy.Delete("cie");
  EXPECT_EQ(names(read), "n1;cie;");
  EXPECT_EQ(names(stored), "numero;cie;extra;");
  EXPECT_EQ(names(copy), "numero;");

  // A definition kept from a list that has handed it out stays that list's.
  TKMRAdvFieldDef* kept = stored.FindFieldDef("EXTRA");
  TKMRAdvFieldDefs later;
  // The list has handed out a pointer by now, so this assignment may not share that definition:
  // the write through kept would otherwise show up in later as well.
  later.Assign(stored);
  kept->Name = "changed";
  EXPECT_EQ(names(stored), "numero;cie;changed;");
  EXPECT_EQ(names(later), "numero;cie;extra;");

  // Clearing one leaves the other whole.
  stored.AssignShared(read);
  read.Clear();
  EXPECT_EQ(read.Count(), 0);
  EXPECT_EQ(names(stored), "n1;cie;");
}

}  // namespace
