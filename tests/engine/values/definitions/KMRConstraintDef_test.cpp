/*
 * Checks constraint definitions and their list: the exact bytes they are stored as, loading them
 * back, and sharing items between lists. Expected bytes are built by hand next to StoredBytes, and
 * damaged input is made by changing bytes at computed offsets. Most list cases start from
 * SampleList, whose order their positions and casts depend on. Assign hands over the very same
 * items, and EditItem gives a list its own copy of a shared one before it is changed.
 */
#include "engine/values/definitions/KMRConstraintDef.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/values/definitions/KMRConstraintDefs.h"
#include "tests/engine/values/definitions/KMRTableDefTestUtil.h"
#include "tests/engine/values/variant/VariantTestUtil.h"

namespace {

TKMRConstraintDefNotNull* AddNotNull(TKMRConstraintDefs& defs) {
  TKMRConstraintDefNotNull* c = defs.AddNotNull();
  c->Name = "NN";
  c->ObjectID = 3;
  c->TableName = "alumnos";
  c->FieldName = "numero";
  c->FieldID = 7;
  return c;
}

// Takes a pointer to the unique kind so that it can fill a primary key as well, and returns it so
// that the caller can override single fields.
TKMRConstraintDefUnique* FillUnique(TKMRConstraintDefUnique* c) {
  c->Name = "C_Unique$cie";
  c->ObjectID = 5;
  c->TableName = "alumnos";
  c->IndexName = "ix";
  c->IndexID = 11;
  c->Columns = {{"cie", 2}, {"numero", 7}};
  return c;
}

TEST(ConstraintDefs, StoredFormOfNotNull) {
  TKMRConstraintDefs defs;
  const TKMRConstraintDefNotNull* c = AddNotNull(defs);
  EXPECT_EQ(c->ConstraintType, ctNotNull);
  Bytes want = BasePart("NN", 3);
  AppendInt32(want, 0);
  AppendInt32(want, 0);
  // The last of the three integers is the FieldID.
  AppendInt32(want, 7);
  // Each name has two length bytes: the inner one counts the characters, and the outer one counts
  // the inner byte too. The empty reserved name is therefore 1, 0 and "alumnos" is 8, 7.
  Append(want, {0x01, 0x00, 0x08, 0x07});
  AppendText(want, "alumnos");
  Append(want, {0x07, 0x06});
  AppendText(want, "numero");
  EXPECT_EQ(StoredBytes(*c), want);

  // A list starts with a 32-bit count, lowest byte first, and puts a type byte in front of each
  // constraint.
  Bytes list{1, 0, 0, 0, ctNotNull};
  Append(list, want);
  EXPECT_EQ(StoredBytes(defs), list);
}

TEST(ConstraintDefs, StoredFormOfUnique) {
  TKMRConstraintDefUnique c;
  EXPECT_EQ(c.ConstraintType, ctUnique);
  FillUnique(&c);
  Bytes want = BasePart("C_Unique$cie", 5);
  AppendInt32(want, 0);
  AppendInt32(want, 0);
  AppendInt32(want, 11);
  Append(want, {0x01, 0x00, 0x00, 0x00, 0x00});  // the empty reserved name behind a 32-bit length
  // The unique kind widens the outer length to 32 bits but keeps the inner length at one byte: 8
  // and 7 for "alumnos".
  Append(want, {0x08, 0x00, 0x00, 0x00, 0x07});
  AppendText(want, "alumnos");
  Append(want, {0x03, 0x00, 0x00, 0x00, 0x02});
  AppendText(want, "ix");
  // The first 2 is the number of columns, the second the ID of "cie"; each column stores its ID
  // before its name.
  AppendInt32(want, 2);
  AppendInt32(want, 2);
  Append(want, {0x04, 0x00, 0x00, 0x00, 0x03});
  AppendText(want, "cie");
  AppendInt32(want, 7);
  Append(want, {0x07, 0x00, 0x00, 0x00, 0x06});
  AppendText(want, "numero");
  EXPECT_EQ(StoredBytes(c), want);
}

TEST(ConstraintDefs, StoredFormOfCheckWithNullLimits) {
  TKMRConstraintDefCheck c;
  EXPECT_EQ(c.ConstraintType, ctCheck);
  c.FieldName = "n";
  Bytes want = BasePart("", 0);
  AppendInt32(want, 0);
  AppendInt32(want, 0);
  AppendInt32(want, 0);
  // Reserved and table name are empty (1, 0 each), then comes "n" as 2, 1, 'n'.
  Append(want, {1, 0, 1, 0, 2, 1, 'n'});
  // The two unset limits take two bytes each.
  Append(want, {0x00, 0xFF, 0x00, 0xFF});
  EXPECT_EQ(StoredBytes(c), want);
}

// Positions are fixed: primary key 0, NOT NULL 1, check 2, unique 3. Other cases index, delete and
// cast by them, so a change of order or number here has to be followed there.
TKMRConstraintDefs& SampleList(TKMRConstraintDefs& defs) {
  FillUnique(defs.AddPrimary())->Name = "C_PK$numero";
  AddNotNull(defs);
  TKMRConstraintDefCheck* check = defs.AddCheck();
  check->Name = "rango";
  check->ReservedName = "r";
  check->ReservedID = 99;
  check->FieldName = "norden";
  check->MinValue.SetAsInteger(1);
  check->MaxValue.SetAsInteger(40);
  FillUnique(defs.AddUnique());
  return defs;
}

TEST(ConstraintDefs, SaveLoadSaveGivesTheSameBytes) {
  TKMRConstraintDefs defs;
  SampleList(defs);
  const Bytes first = StoredBytes(defs);
  TKMRConstraintDefs loaded;
  // An item already in the list must be gone after loading: the count is 4 afterwards, not 5.
  loaded.AddNotNull();
  LoadBytes(loaded, first);
  ASSERT_EQ(loaded.GetCount(), 4);
  EXPECT_EQ(loaded.LoadedCount, 4);
  EXPECT_EQ(StoredBytes(loaded), first);
  // A PRIMARY KEY reloads as a primary key.
  EXPECT_NE(dynamic_cast<const TKMRConstraintDefPrimary*>(loaded.GetItem(0)), nullptr);
  EXPECT_EQ(loaded.GetItem(0)->ConstraintType, ctPrimary);
  // The primary key type can be used as a unique one, so only the failed cast to the primary type
  // shows that item 3 came back as a plain unique constraint.
  EXPECT_EQ(dynamic_cast<const TKMRConstraintDefPrimary*>(loaded.GetItem(3)), nullptr);
  const auto* check = dynamic_cast<const TKMRConstraintDefCheck*>(loaded.GetItem(2));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(check->MaxValue.GetAsInteger(), 40);
  EXPECT_EQ(check->ReservedID, 99);
}

TEST(ConstraintDefs, NamesOf255CharactersComeBackIntact) {
  // With its inner length byte a name of 255 characters counts 256, more than a one-byte outer
  // length can hold, and must still load. The table name of 254 counts 255, the largest value that
  // fits.
  const std::string longName(255, 'x');
  TKMRConstraintDefs defs;
  TKMRConstraintDefNotNull* nn = defs.AddNotNull();
  nn->Name = longName;
  nn->ReservedName = longName;
  nn->TableName = std::string(254, 't');
  nn->FieldName = longName;
  TKMRConstraintDefCheck* check = defs.AddCheck();
  check->FieldName = longName;
  TKMRConstraintDefUnique* unique = defs.AddUnique();
  unique->IndexName = longName;
  unique->Columns = {{longName, 1}};
  const Bytes first = StoredBytes(defs);
  TKMRConstraintDefs loaded;
  LoadBytes(loaded, first);
  ASSERT_EQ(loaded.GetCount(), 3);
  const auto* l = static_cast<const TKMRConstraintDefNotNull*>(loaded.GetItem(0));
  EXPECT_EQ(l->Name, longName);
  EXPECT_EQ(l->ReservedName, longName);
  EXPECT_EQ(l->TableName, std::string(254, 't'));
  EXPECT_EQ(l->FieldName, longName);
  EXPECT_EQ(static_cast<const TKMRConstraintDefCheck*>(loaded.GetItem(1))->FieldName, longName);
  EXPECT_EQ(static_cast<const TKMRConstraintDefUnique*>(loaded.GetItem(2))->Columns[0].FieldName, longName);
  EXPECT_EQ(StoredBytes(loaded), first);

  // One character more makes 256, which saving refuses. The code depends on the kind: 10247 for
  // the NOT NULL name, 30323 for the unique one.
  nn->FieldName += "x";
  EXPECT_EQ(RaisedCode([&] { StoredBytes(defs); }), 10247);
  // The NOT NULL item is written first, so its name has to be valid again before saving can reach
  // the unique one.
  nn->FieldName = "";
  unique->IndexName += "x";
  EXPECT_EQ(RaisedCode([&] { StoredBytes(defs); }), 30323);
}

TEST(ConstraintDefs, LongerStoredNamesAreCutTo255) {
  // A 32-bit length beyond 256 holds more bytes than a name can take; the inner byte rules.
  TKMRConstraintDefUnique c;
  Bytes b = BasePart("u", 1);
  AppendInt32(b, 0);
  AppendInt32(b, 0);
  AppendInt32(b, 0);
  // 301 covers the inner length byte and 300 characters. All 300 have to be consumed, although
  // only 255 are kept, or the names behind them would be read from the wrong place.
  AppendInt32(b, 301);
  b.push_back(0xFF);
  AppendText(b, std::string(300, 'r'));
  // Empty table and index names, followed by a column count of zero.
  for (int i = 0; i < 2; ++i) Append(b, {1, 0, 0, 0, 0});
  AppendInt32(b, 0);
  LoadBytes(c, b);
  EXPECT_EQ(c.ReservedName, std::string(255, 'r'));
}

TEST(ConstraintDefs, UnknownTypesRaise) {
  TKMRConstraintDefs defs;
  SampleList(defs);
  Bytes stored = StoredBytes(defs);
  // Make the third constraint's type byte 1: the first two stay in the list.
  TKMRConstraintDefs firstTwo;
  SampleList(firstTwo);
  // Deleting from the end keeps the positions of the remaining items unchanged.
  firstTwo.Delete(3);
  firstTwo.Delete(2);
  // The count takes four bytes whatever its value, so the stored size of the first two constraints
  // is also the offset of the third one's type byte in the full list.
  const size_t typeAt = StoredBytes(firstTwo).size();
  stored[typeAt] = 1;
  TKMRConstraintDefs loaded;
  std::string message;
  EXPECT_EQ(RaisedCode([&] { LoadBytes(loaded, stored); }, &message), 30316);
  EXPECT_EQ(message.substr(0, 28), "Unknown Constraint Type: '1'");
  EXPECT_EQ(loaded.GetCount(), 2);

  TKMRConstraintDefs odd, target;
  auto oddOne = std::make_unique<TKMRConstraintDef>();
  oddOne->ConstraintType = 1;
  odd.Add(std::move(oddOne));
  EXPECT_EQ(RaisedCode([&] { target.Assign(odd); }, &message), 30035);
  EXPECT_EQ(message.substr(0, 19), "Not implemented yet");
  // This list class does not support InternalAddCreated; the error message names the class.
  EXPECT_EQ(RaisedCode([&] { target.InternalAddCreated(); }, &message), 30339);
  EXPECT_NE(message.find("class 'TKMRConstraintDefs'"), std::string::npos);
}

TEST(ConstraintDefs, AssignSharesListedKindsAndStopsBeforeAnOddOne) {
  // Every kind the list makes is taken as the very item, a base-class item by its type as well;
  // an item of an unknown type ends the list after the items in front of it.
  struct Case {
    const char* name;
    TKMRConstraintType baseItemType;  // the type of a base-class item put third
    int32_t code;                     // raised by Assign, 0 for none
    int32_t count;                    // items the target holds afterwards
  };
  const Case cases[] = {
      {"listed base-class item", ctUnique, 0, 5},
      {"unknown base-class item", 1, 30035, 2},
  };
  for (const Case& c : cases) {
    TKMRConstraintDefs source;
    SampleList(source);
    auto item = std::make_unique<TKMRConstraintDef>();
    item->ConstraintType = c.baseItemType;
    // Placed third among five: an accepted item leaves all 5 in the target, a refused one only the
    // 2 in front of it.
    source.Insert(2, std::move(item));
    TKMRConstraintDefs target;
    // The target's earlier item must disappear in both cases, as the counts do not include it.
    AddNotNull(target);
    EXPECT_EQ(RaisedCode([&] { target.Assign(source); }), c.code) << c.name;
    ASSERT_EQ(target.GetCount(), c.count) << c.name;
    // Comparing pointers shows that the items are shared and not copied.
    for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(target.GetItem(i), source.GetItem(i)) << c.name << " " << i;
  }
}

// A list once taken whole is looked at again after any change: an Assign that follows takes what
// the list holds now, an odd item ending it as on a first look.
TEST(ConstraintDefs, AssignAfterTheSourceChangedSeesTheChange) {
  // Makes a base-class item whose type the list does not know, so Assign stops at it with 30035.
  auto odd = [] {
    auto item = std::make_unique<TKMRConstraintDef>();
    item->ConstraintType = 1;
    return item;
  };
  struct Case {
    const char* name;
    std::function<void(TKMRConstraintDefs&)> change;
    int32_t code;   // raised by the second Assign, 0 for none
    int32_t count;  // items the target holds afterwards
  };
  // The expected count is the position of the odd item: inserted at 1 it leaves 1, replacing item
  // 2 it leaves 2, and appended behind the four sample items it leaves 4.
  const Case cases[] = {
      {"nothing changed", [](TKMRConstraintDefs&) {}, 0, 4},
      {"an odd item inserted", [&](TKMRConstraintDefs& s) { s.Insert(1, odd()); }, 30035, 1},
      {"an odd item appended", [&](TKMRConstraintDefs& s) { s.Add(odd()); }, 30035, 4},
      {"an item replaced by an odd one", [&](TKMRConstraintDefs& s) { s.SetItem(2, odd()); }, 30035, 2},
      {"the list cleared and filled again with an odd item",
       [&](TKMRConstraintDefs& s) {
         s.Clear();
         SampleList(s);
         s.Add(odd());
       },
       30035, 4},
      {"an item removed", [](TKMRConstraintDefs& s) { s.Delete(0); }, 0, 3},
      // A base-class item of a listed type is taken; its type changed in place afterwards, it
      // ends the list on the next take.
      {"a listed base-class item's type changed in place",
       [](TKMRConstraintDefs& s) {
         auto item = std::make_unique<TKMRConstraintDef>();
         item->ConstraintType = ctUnique;
         s.Insert(0, std::move(item));
         TKMRConstraintDefs taker;
         taker.Assign(s);
         // Ends the sharing, so that EditItem below returns the source's own item and not a fresh
         // copy, and the type really changes in place.
         taker.Clear();
         s.EditItem(0)->ConstraintType = 1;
       },
       30035, 0},
  };
  for (const Case& c : cases) {
    TKMRConstraintDefs source;
    SampleList(source);
    {
      TKMRConstraintDefs first;
      // The first take goes through whole, which sets up the state that the change has to undo.
      // The inner block ends before the change, so this list no longer shares the items by then.
      first.Assign(source);
      ASSERT_EQ(first.GetCount(), 4) << c.name;
    }
    c.change(source);
    TKMRConstraintDefs target;
    AddNotNull(target);
    EXPECT_EQ(RaisedCode([&] { target.Assign(source); }), c.code) << c.name;
    ASSERT_EQ(target.GetCount(), c.count) << c.name;
    for (int32_t i = 0; i < c.count; ++i) EXPECT_EQ(target.GetItem(i), source.GetItem(i)) << c.name << " " << i;
  }
}

TEST(ConstraintDefs, EveryKindShowsItsTableAndTargetThroughTheBase) {
  TKMRConstraintDefs defs;
  SampleList(defs);
  // The storage engine fills in the table name and binds the target of any kind alike.
  for (int32_t i = 0; i < defs.GetCount(); ++i) {
    TKMRConstraintDef* c = defs.EditItem(i);
    c->TableName = "alumnos";
    // The target is the index for the unique kinds and the field for NOT NULL, so the value set
    // through the base must show up as IndexID 100 for item 0 and FieldID 101 for item 1.
    c->TargetID = 100 + i;
  }
  const auto* primary = static_cast<const TKMRConstraintDefUnique*>(defs.GetItem(0));
  // FillUnique set this as IndexName; TargetName shows the same value.
  EXPECT_EQ(primary->TargetName, "ix");
  EXPECT_EQ(primary->IndexID, 100);
  const auto* notNull = static_cast<const TKMRConstraintDefNotNull*>(defs.GetItem(1));
  EXPECT_EQ(notNull->TargetName, "numero");
  EXPECT_EQ(notNull->FieldID, 101);
  EXPECT_EQ(static_cast<const TKMRConstraintDefCheck*>(defs.GetItem(2))->FieldName, "norden");

  TKMRConstraintDefs back;
  LoadBytes(back, StoredBytes(defs));
  for (int32_t i = 0; i < back.GetCount(); ++i) {
    EXPECT_EQ(back.GetItem(i)->TableName, "alumnos") << i;
    EXPECT_EQ(back.GetItem(i)->TargetID, 100 + i) << i;
  }
}

TEST(ConstraintDefs, AssignMakesOwnCopiesWhenChangedAndAllowsEqualNames) {
  TKMRConstraintDefs defs;
  SampleList(defs);
  // Two constraints now share the name "rango", which Assign must accept.
  defs.EditItem(1)->Name = defs.GetItem(2)->Name;
  TKMRConstraintDefs copy;
  copy.Assign(defs);
  EXPECT_EQ(StoredBytes(copy), StoredBytes(defs));
  const auto* a = static_cast<const TKMRConstraintDefCheck*>(defs.GetItem(2));
  // EditItem separates this item from the one in the source, so the limits must have their own
  // data while keeping their values.
  const auto* b = static_cast<const TKMRConstraintDefCheck*>(copy.EditItem(2));
  EXPECT_NE(a->MinValue.Data, b->MinValue.Data);
  EXPECT_EQ(b->MinValue.GetAsInteger(), 1);
  // The separate copy must keep its actual class: a primary key may not turn into a plain unique
  // constraint.
  EXPECT_NE(dynamic_cast<const TKMRConstraintDefPrimary*>(copy.EditItem(0)), nullptr);
  EXPECT_EQ(StoredBytes(copy), StoredBytes(defs));
}

TEST(ConstraintDefs, DamagedStoredFormsRaiseTheReadCodes) {
  TKMRConstraintDefs defs;
  SampleList(defs);
  const Bytes good = StoredBytes(defs);
  // Tries every shorter prefix, starting with no bytes at all; each has to raise some error,
  // whichever read runs out first.
  for (size_t cut = 0; cut < good.size(); ++cut) {
    TKMRConstraintDefs l;
    const int32_t code = RaisedCode([&] { LoadBytes(l, Bytes(good.begin(), good.begin() + static_cast<long>(cut))); });
    EXPECT_NE(code, 0) << cut;
  }
  // An outer length byte that does not agree with the inner one.
  TKMRConstraintDefNotNull nn;
  nn.FieldName = "abc";
  Bytes b = StoredBytes(nn);
  // The stored form ends in 4, 3, 'a', 'b', 'c', so the fifth byte from the end is the outer
  // length; 9 contradicts the inner 3.
  b[b.size() - 5] = 9;
  TKMRConstraintDefNotNull l;
  EXPECT_EQ(RaisedCode([&] { LoadBytes(l, b); }), 10256);
  // 32-bit lengths and counts that cannot be right.
  TKMRConstraintDefUnique u;
  const Bytes ub = StoredBytes(*FillUnique(&u));
  // Offset 29: the name's length byte, its 12 characters, the 4-byte object ID and three 32-bit
  // integers.
  const size_t reservedAt = 1 + 12 + 4 + 12;
  // Zero is wrong too: the length includes the inner byte, so even an empty name has 1.
  for (const int32_t bad : {0, -5, 0x7FFFFFFF}) {
    Bytes x = ub;
    std::memcpy(&x[reservedAt], &bad, 4);
    TKMRConstraintDefUnique y;
    EXPECT_EQ(RaisedCode([&] { LoadBytes(y, x); }), 30305) << bad;
  }
  // Offset 53: 5 bytes for the empty reserved name, 12 for "alumnos" and 7 for "ix", each with its
  // 4-byte and 1-byte lengths.
  const size_t countAt = reservedAt + 5 + 12 + 7;
  // Zero is not among the bad values, as a constraint without columns loads. The large count is
  // positive but far beyond what the remaining bytes could hold.
  for (const int32_t bad : {-1, 0x10000000}) {
    Bytes x = ub;
    std::memcpy(&x[countAt], &bad, 4);
    TKMRConstraintDefUnique y;
    EXPECT_EQ(RaisedCode([&] { LoadBytes(y, x); }), 30309) << bad;
  }
}

}  // namespace
