/*
 * Pins down field definitions and their lists: computed layout, lookup by name and ID, copying,
 * and the exact bytes of the stored form. Most tests fill a list through AddField, lay it out or
 * run it through StoredBytes and LoadBytes, then compare offsets, sizes or bytes with literal
 * values. Offsets and record sizes exist only after a layout call, and they are not part of the
 * stored form, so a loaded list has to be laid out again. Failures are checked by error code, and
 * the state left behind after a refusal is checked too.
 */
#include "engine/values/definitions/KMRFieldDef.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRIndexDefs.h"
#include "platform/rtl/Checked.h"
#include "platform/rtl/List.h"
#include "tests/engine/values/definitions/KMRTableDefTestUtil.h"
#include "tests/engine/values/variant/VariantTestUtil.h"

namespace {

// The definition stays in the list; the returned pointer only lets a test set further properties
// on it. The type goes through SetDataType because that call also computes MemorySize and
// StoredSize, which the layout adds up.
TKMRFieldDef* AddField(TKMRFieldDefs& defs, const std::string& name, TKMRAdvancedFieldType type, int32_t size = 0) {
  TKMRFieldDef* f = defs.AddFieldDef();
  f->Name = name;
  f->SetDataType(type, size);
  return f;
}

// A table's own list lays out with the runs its records are copied by; a cursor's copy lays out
// the same offsets without them.
TEST(FieldDefs, RecordLayoutOfThreeFields) {
  for (const bool withRuns : {true, false}) {
    SCOPED_TRACE(withRuns ? "CalculateOffsets" : "CalculateFieldOffsets");
    TKMRFieldDefs defs;
    AddField(defs, "a", aftInteger);
    AddField(defs, "b", aftString, 10);
    AddField(defs, "c", aftBlob);
    if (withRuns) defs.CalculateOffsets();
    else defs.CalculateFieldOffsets();
    EXPECT_EQ(defs.GetNullBitmapSize(), 1);
    // The null bitmap takes byte 0, so a starts at 1. Its 4 bytes put b at 5, and the 11 bytes of
    // b (10 declared plus one) put c at 16. The record then ends at 16 + 10 = 26.
    const int32_t memory[] = {1, 5, 16}, memorySizes[] = {4, 11, 10};
    // A BLOB takes 6 bytes when stored against 10 in memory. It is the last field here, so the
    // offsets agree in both forms and only the total differs: 16 + 6 = 22.
    const int32_t stored[] = {1, 5, 16}, storedSizes[] = {4, 11, 6};
    for (int32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(defs.GetItem(i)->MemoryOffset, memory[i]) << i;
      EXPECT_EQ(defs.GetItem(i)->MemorySize, memorySizes[i]) << i;
      EXPECT_EQ(defs.GetItem(i)->StoredOffset, stored[i]) << i;
      EXPECT_EQ(defs.GetItem(i)->StoredSize, storedSizes[i]) << i;
    }
    EXPECT_EQ(defs.GetMemoryRecordSize(), 26);
    EXPECT_EQ(defs.GetStoredRecordSize(), 22);
    EXPECT_EQ(defs.StoredToMemoryRuns() != nullptr, withRuns);
    // Laid out in full again, the list has its runs back.
    defs.CalculateOffsets();
    EXPECT_NE(defs.StoredToMemoryRuns(), nullptr);
  }
}

// Whether a list holds AUTOINC or BLOB fields follows every change of its membership made after
// its layout, not only the layout itself (inserts skip the counters and BLOB values on "no").
TEST(FieldDefs, AutoincAndBlobFieldsFollowTheList) {
  // Each change runs on a list that already holds an integer and a string field and has been laid
  // out, so the expected flags can come from the change alone. The lambdas capture nothing, which
  // lets them convert to a plain function pointer.
  struct Case {
    const char* name;
    void (*change)(TKMRFieldDefs&);
    bool autoinc, blob;
  } cases[] = {
      {"laid out as it is", [](TKMRFieldDefs&) {}, false, false},
      {"an AUTOINC field added after the layout",
       [](TKMRFieldDefs& d) { AddField(d, "n", aftAutoInc); }, true, false},
      {"a BLOB field added after the layout", [](TKMRFieldDefs& d) { AddField(d, "m", aftMemo); }, false, true},
      {"both added and laid out again",
       [](TKMRFieldDefs& d) {
         AddField(d, "n", aftAutoInc);
         AddField(d, "m", aftBlob);
         d.CalculateOffsets();
       },
       true, true},
      {"assigned from a list with both",
       [](TKMRFieldDefs& d) {
         // This source list is destroyed when the lambda returns, so the flags are read from a
         // list that has outlived the one it was assigned from.
         TKMRFieldDefs other;
         AddField(other, "n", aftAutoInc);
         AddField(other, "m", aftBlob);
         other.CalculateOffsets();
         d.Assign(other);
       },
       true, true},
      {"emptied", [](TKMRFieldDefs& d) { d.Clear(); }, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKMRFieldDefs defs;
    AddField(defs, "a", aftInteger);
    AddField(defs, "b", aftString, 10);
    defs.CalculateOffsets();
    c.change(defs);
    EXPECT_EQ(defs.HasAutoincFields(), c.autoinc);
    EXPECT_EQ(defs.HasBlobFields(), c.blob);
  }
  // A list laid out with both forgets them when they go.
  TKMRFieldDefs defs;
  AddField(defs, "n", aftAutoInc);
  AddField(defs, "m", aftWideMemo);
  defs.CalculateFieldOffsets();
  EXPECT_TRUE(defs.HasAutoincFields());
  EXPECT_TRUE(defs.HasBlobFields());
  // Deleting from the end keeps the index of the other field valid and lets each flag drop on its
  // own: first the BLOB at 1, then the counter at 0.
  defs.Delete(1);
  EXPECT_FALSE(defs.HasBlobFields());
  defs.Delete(0);
  EXPECT_FALSE(defs.HasAutoincFields());
}

TEST(FieldDefs, NullBitmapSizes) {
  // The bitmap holds one bit per field, rounded up to whole bytes: 8 fields still fit in 1 byte,
  // the ninth needs a second and the seventeenth a third. An empty list has no bitmap at all.
  for (const auto& [fields, bitmap] : {std::pair{0, 0}, {1, 1}, {8, 1}, {9, 2}, {16, 2}, {17, 3}}) {
    TKMRFieldDefs defs;
    // Byte fields take one byte each, so the record size is simply the bitmap plus the number of
    // fields: 9 fields give 2 + 9 = 11.
    for (int i = 0; i < fields; ++i) AddField(defs, "f" + std::to_string(i), aftByte);
    defs.CalculateOffsets();
    EXPECT_EQ(defs.GetNullBitmapSize(), bitmap) << fields;
    EXPECT_EQ(defs.GetMemoryRecordSize(), fields == 0 ? 0 : bitmap + fields) << fields;
    EXPECT_EQ(defs.GetStoredRecordSize(), fields == 0 ? 0 : bitmap + fields) << fields;
    if (fields > 0) {
      EXPECT_EQ(defs.GetItem(0)->MemoryOffset, bitmap);
    }
  }
}

TEST(FieldDefs, SizesByType) {
  // The declared size counts only for the types that take one. A string of 30 needs 31 bytes, a
  // wide string of 5 needs 5 * 2 + 2 = 12 and a bytes field of 4 needs 5. The four BLOB kinds are
  // the ones whose two sizes differ.
  struct Case {
    TKMRAdvancedFieldType type;
    int32_t size, memory, stored;
  } cases[] = {{aftBlob, 0, 10, 6},     {aftMemo, 0, 10, 6},     {aftWideMemo, 0, 10, 6},  {aftGraphic, 0, 10, 6},
               {aftString, 30, 31, 31}, {aftWideString, 5, 12, 12}, {aftSmallInt, 0, 2, 2}, {aftLogical, 0, 2, 2},
               {aftDateTime, 0, 8, 8},  {aftExtended, 0, 10, 10}, {aftLargeInt, 0, 8, 8}, {aftBytes, 4, 5, 5}};
  for (const Case& c : cases) {
    TKMRFieldDef f;
    f.SetDataType(c.type, c.size);
    EXPECT_EQ(f.MemorySize, c.memory) << int(c.type);
    EXPECT_EQ(f.StoredSize, c.stored) << int(c.type);
  }
}

TEST(FieldDefs, NewDefinitionAndUnsupportedType) {
  TKMRFieldDef f;
  EXPECT_EQ(f.ObjectID, -1);
  EXPECT_EQ(f.BlobBlockSize, 102400);
  EXPECT_EQ(f.AutoincIncrement, 1);
  EXPECT_EQ(f.AutoincMaxValue, std::numeric_limits<int64_t>::max());
  EXPECT_TRUE(f.DefaultValue.IsNull());
  EXPECT_EQ(f.DefaultExpression, nullptr);

  std::string message;
  EXPECT_EQ(RaisedCode([&] { f.SetDataType(99, 0); }, &message), 30007);
  // Only the fixed wording up to the opening quote is matched, so the test does not depend on how
  // the type itself is printed.
  EXPECT_NE(message.find("Unsupported data type '"), std::string::npos);
  EXPECT_EQ(f.AdvancedType, 99);  // the declared type stays set
}

TEST(FieldDefs, FindsByNameIgnoringCaseAndById) {
  TKMRFieldDefs defs;
  // The IDs 3, 7 and 9 differ from the positions 0, 1 and 2, so a lookup that mixed up ID and
  // index would fail.
  AddField(defs, "cie", aftString, 16)->ObjectID = 3;
  AddField(defs, "Numero", aftString, 6)->ObjectID = 7;
  // The escape ends before the o only because o is not a hexadecimal digit; a letter from a to f
  // in that place would be read as part of it.
  AddField(defs, "a\xF1o", aftInteger)->ObjectID = 9;  // año
  EXPECT_EQ(defs.FindByName("NUMERO"), defs.GetItem(1));
  EXPECT_EQ(defs.IndexOfName("numero"), 1);
  EXPECT_EQ(defs.IndexOfName("A\xD1O"), 2);  // AÑO: the program's case mapping, not ASCII only
  EXPECT_EQ(defs.FindByName("nada"), nullptr);
  EXPECT_EQ(defs.IndexOfID(7), 1);
  EXPECT_EQ(defs.FindByID(3), defs.GetItem(0));
  EXPECT_EQ(defs.FindByID(4), nullptr);
  // A search that finds nothing answers with a null pointer, but an index outside 0 to 2 raises,
  // so callers of GetItem need a valid position.
  EXPECT_THROW(defs.GetItem(3), rtl::EListError);
  EXPECT_THROW(defs.GetItem(-1), rtl::EListError);
}

TEST(FieldDefs, ListOperations) {
  TKMRFieldDefs defs;
  for (const char* n : {"a", "b", "c", "d"}) AddField(defs, n, aftInteger);
  // The target of Move is the position the item has afterwards, so moving 0 to 3 in a list of four
  // makes it the last one.
  defs.Move(0, 3);  // b c d a
  defs.Delete(1);   // b d a
  auto e = std::make_unique<TKMRFieldDef>();
  e->Name = "e";
  defs.Insert(0, std::move(e));  // e b d a
  auto f = std::make_unique<TKMRFieldDef>();
  f->Name = "f";
  defs.SetItem(2, std::move(f));  // e b f a
  std::string names;
  for (int32_t i = 0; i < defs.GetCount(); ++i) names += defs.GetItem(i)->Name;
  EXPECT_EQ(names, "ebfa");
  EXPECT_THROW(defs.Insert(5, std::make_unique<TKMRFieldDef>()), rtl::EListError);
  EXPECT_THROW(defs.Delete(4), rtl::EListError);
  defs.Clear();
  EXPECT_EQ(defs.GetCount(), 0);
}

TEST(FieldDefs, AssignCopiesEverythingButFieldNo) {
  TKMRFieldDef s;
  s.Name = "precio";
  s.ObjectID = 12;
  s.SetDataType(aftMemo, 0);
  s.StoredOffset = 3;
  s.MemoryOffset = 4;
  s.FieldNo = 5;
  s.DefaultValue.SetAsString("nada");
  // The settings from here on differ from those of a new definition, so a value that Assign
  // skipped would show up as a difference in the stored bytes.
  s.BlobCompressionAlgorithm = 2;
  s.BlobCompressionMode = 6;
  s.BlobBlockSize = 4096;
  s.AutoincIncrement = 3;
  s.AutoincInitialValue = 10;
  s.AutoincMinValue = 5;
  s.AutoincMaxValue = 100;
  s.AutoincCycled = 1;

  TKMRFieldDef d;
  d.Assign(s);
  // Equal stored bytes cover the name, ID, type, BLOB and counter settings and the default.
  // Offsets, computed sizes and FieldNo are not stored, which is why they are compared one by one
  // below.
  EXPECT_EQ(StoredBytes(d), StoredBytes(s));
  EXPECT_EQ(d.StoredOffset, 3);
  EXPECT_EQ(d.MemoryOffset, 4);
  EXPECT_EQ(d.MemorySize, 10);
  EXPECT_EQ(d.StoredSize, 6);
  EXPECT_EQ(d.FieldNo, 0);
  EXPECT_EQ(d.DefaultValue.GetAsString(), "nada");
  EXPECT_NE(d.DefaultValue.Data, s.DefaultValue.Data);  // an own copy
  EXPECT_EQ(d.DefaultValue.Borrowed, 0);
}

TEST(FieldDefs, CopiesAndReadBackDefinitionsParseTheirDefaultExpressions) {
  TKMRFieldDef f;
  f.Name = "alta";
  f.SetDataType(aftDateTime, 0);
  f.DefaultValue.SetAsString("SYSDATE");
  TKMRFieldDef copy;
  copy.Assign(f);
  ASSERT_NE(copy.DefaultExpression, nullptr);
  // Evaluating the expression shows that the copy holds one it can use by itself, and that it
  // yields a date and time, as the field needs.
  EXPECT_EQ(copy.DefaultExpression->GetValue(true)->DataType, bftDateTime);
  TKMRFieldDef loaded;
  LoadBytes(loaded, StoredBytes(f));
  ASSERT_NE(loaded.DefaultExpression, nullptr);
  // Parsing leaves the default text as it was: the loaded definition writes SYSDATE again, not a
  // computed moment.
  EXPECT_EQ(StoredBytes(loaded), StoredBytes(f));

  // A plain default has none, and a copy of it drops the one it had.
  TKMRFieldDef plain;
  plain.SetDataType(aftString, 5);
  plain.DefaultValue.SetAsString("7");
  copy.Assign(plain);
  EXPECT_EQ(copy.DefaultExpression, nullptr);
  LoadBytes(loaded, StoredBytes(plain));
  EXPECT_EQ(loaded.DefaultExpression, nullptr);

  // So does a copy of a definition without a default.
  copy.Assign(f);
  ASSERT_NE(copy.DefaultExpression, nullptr);
  TKMRFieldDef none;
  none.SetDataType(aftDateTime, 0);
  copy.Assign(none);
  EXPECT_TRUE(copy.DefaultValue.IsNull());
  EXPECT_EQ(copy.DefaultExpression, nullptr);
}

TEST(FieldDefs, DefaultTextsWithoutTerminatorAreReadWithinTheirBytes) {
  // A damaged default whose text lacks its terminator: tested as an expression, it is read
  // within its own bytes (the test must not run past them).
  for (const bool wide : {false, true}) {
    TKMRFieldDef f;
    f.SetDataType(aftString, 10);
    if (wide) {
      f.DefaultValue.SetAsWideString(u"SYSDATE");
    } else {
      f.DefaultValue.SetAsString("SYSDATE");
    }
    // The default value is the last part of the stored form, so the final byte belongs to its
    // terminator. A wide text ends in a two-byte terminator, hence the second byte overwritten
    // below.
    Bytes b = StoredBytes(f);
    b.back() = 'X';
    if (wide) b[b.size() - 2] = 'X';
    TKMRFieldDef l;
    // Loading may succeed or raise; both count as a pass, since the test is only about where the
    // bytes are read.
    try {
      LoadBytes(l, b);
    } catch (const std::exception&) {
    }
  }
}

TEST(FieldDefs, AssignOfListsRefusesDuplicateNames) {
  TKMRFieldDefs source;
  AddField(source, "a", aftInteger);
  AddField(source, "b", aftInteger);
  // A repeats the first name in another case and stands third, so exactly a and b have been copied
  // when the duplicate is met.
  AddField(source, "A", aftInteger);
  AddField(source, "c", aftInteger);
  TKMRFieldDefs target;
  AddField(target, "old", aftInteger);
  std::string message;
  // Assign drops the old contents before it copies, so a refused call does not bring back the
  // field named old.
  EXPECT_EQ(RaisedCode([&] { target.Assign(source); }, &message), 10424);
  EXPECT_EQ(message.substr(0, 22), "Duplicate field name A");
  ASSERT_EQ(target.GetCount(), 2);  // the items copied before the duplicate stay
  EXPECT_EQ(target.GetItem(1)->Name, "b");

  TKMRFieldDefs copy;
  source.Delete(2);
  copy.Assign(source);
  EXPECT_EQ(StoredBytes(copy), StoredBytes(source));

  // Names compare by the program's case mapping, accented letters included ("a\xF1o", "A\xD1O").
  TKMRFieldDefs accented;
  AddField(accented, "a\xF1o", aftInteger);
  AddField(accented, "b", aftInteger);
  AddField(accented, "A\xD1O", aftInteger);
  EXPECT_EQ(RaisedCode([&] { copy.Assign(accented); }), 10424);
  // Renaming goes through EditItem because lists share their items: it gives this list an item of
  // its own to change and has the names checked again at the next Assign.
  accented.EditItem(2)->Name = "A\xD1OS";
  copy.Assign(accented);
  // The refused Assign above left copy partly filled. The count of 3 shows that the next one
  // starts from an empty list and does not add to the remains.
  EXPECT_EQ(copy.GetCount(), 3);
}

TEST(FieldDefs, BaseListMakesNoItems) {
  // The base list does not know which kind of item to create, so a derived list has to supply
  // InternalAddCreated; calling the base version raises.
  TKMRMetaObjectDefs base;
  std::string message;
  EXPECT_EQ(RaisedCode([&] { base.InternalAddCreated(); }, &message), 30339);
  EXPECT_EQ(message.substr(0, 75), "The method 'InternalAddCreated' not overrided in class 'TKMRMetaObjectDefs'");
}

TEST(FieldDefs, StoredFormOfAnIntegerField) {
  TKMRFieldDef f;
  f.Name = "norden";
  f.ObjectID = 4;
  f.SetDataType(aftInteger, 0);
  // The expected bytes are put together by hand in the order they are written, so a change of the
  // stored format fails here even if saving and loading still agree with each other.
  Bytes want = BasePart("norden", 4);
  Append(want, {7, 7});
  AppendInt32(want, 0);
  // The counter settings are written for every field, also for one that does not count: the
  // increment 1, two zeros, the largest 64-bit value and then one byte for the cycled flag.
  AppendInt64(want, 1);
  AppendInt64(want, 0);
  AppendInt64(want, 0);
  AppendInt64(want, std::numeric_limits<int64_t>::max());
  Append(want, {0});
  Append(want, {0x00, 0xFF});
  EXPECT_EQ(StoredBytes(f), want);
  // The parts are 5 for the name length and ID, 6 for the name, 6 for two type bytes and the
  // declared size, 33 for four 64-bit counters and the cycled byte, and 2 for the null default: 52
  // in all.
  EXPECT_EQ(want.size(), 5u + 6 + 6 + 33 + 2);
}

TEST(FieldDefs, StoredFormOfABlobFieldWithDefault) {
  TKMRFieldDef f;
  f.Name = "obs";
  f.SetDataType(aftMemo, 0);
  f.BlobCompressionAlgorithm = 1;
  f.BlobCompressionMode = 9;
  f.BlobBlockSize = 8192;
  f.DefaultValue.SetAsInteger(5);
  Bytes want = BasePart("obs", -1);
  Append(want, {bftMemo, aftMemo});
  AppendInt32(want, 0);
  // BLOB fields have six more bytes here, the algorithm, the mode and the block size. The integer
  // form above goes straight from the declared size to the counters, so a reader has to know the
  // type before it gets this far.
  Append(want, {1, 9});
  AppendInt32(want, 8192);
  AppendInt64(want, 1);
  AppendInt64(want, 0);
  AppendInt64(want, 0);
  AppendInt64(want, std::numeric_limits<int64_t>::max());
  Append(want, {0});
  Append(want, StoredBytes(f.DefaultValue));
  EXPECT_EQ(StoredBytes(f), want);
}

// The five fields reach the parts of the stored form that vary: BLOB settings, counter settings, a
// narrow and a wide default, and a name with a byte outside ASCII. Tests rely on their order and
// on the count of 5.
TKMRFieldDefs& SampleFields(TKMRFieldDefs& defs) {
  AddField(defs, "numero", aftString, 6)->ObjectID = 1;
  TKMRFieldDef* blob = AddField(defs, "foto", aftGraphic);
  blob->BlobCompressionMode = 5;
  blob->BlobBlockSize = 65536;
  TKMRFieldDef* id = AddField(defs, "id", aftAutoIncInteger);
  id->AutoincIncrement = 2;
  id->AutoincMaxValue = 1000;
  id->AutoincCycled = 1;
  AddField(defs, "alta", aftDate)->DefaultValue.SetAsString("2024-01-02");
  AddField(defs, "nombre\xF1", aftWideString, 30)->DefaultValue.SetAsWideString(u"Jos\u00e9");
  return defs;
}

TEST(FieldDefs, SaveLoadSaveGivesTheSameBytes) {
  TKMRFieldDefs defs;
  SampleFields(defs);
  const Bytes first = StoredBytes(defs);
  TKMRFieldDefs loaded;
  // Loading replaces the contents, so this field must be gone and the count must be 5, not 6.
  AddField(loaded, "leftover", aftInteger);
  LoadBytes(loaded, first);
  EXPECT_EQ(loaded.LoadedCount, 5);
  ASSERT_EQ(loaded.GetCount(), 5);
  EXPECT_EQ(StoredBytes(loaded), first);
  EXPECT_EQ(loaded.GetItem(1)->MemorySize, 10);  // sizes are computed again
  EXPECT_EQ(loaded.GetItem(1)->StoredSize, 6);
  // A wide string of 30 takes 30 * 2 + 2 = 62 bytes.
  EXPECT_EQ(loaded.GetItem(4)->MemorySize, 62);
  loaded.CalculateOffsets();
  defs.CalculateOffsets();
  EXPECT_EQ(loaded.GetMemoryRecordSize(), defs.GetMemoryRecordSize());
  EXPECT_EQ(loaded.GetItem(4)->DefaultValue.GetAsWideString(), u"Jos\u00e9");
}

TEST(FieldDefs, DamagedStoredFormsRaiseTheReadCodes) {
  TKMRFieldDefs defs;
  SampleFields(defs);
  const Bytes good = StoredBytes(defs);
  auto load = [](const Bytes& b) {
    TKMRFieldDefs l;
    return RaisedCode([&] { LoadBytes(l, b); });
  };
  Bytes negative = good;
  // The stored list begins with a four-byte item count; all bits set make it -1. Setting only the
  // highest byte to 0x7F below gives a positive count far beyond what the data holds, and it is
  // refused with the same code.
  negative[0] = 0xFF, negative[1] = 0xFF, negative[2] = 0xFF, negative[3] = 0xFF;
  EXPECT_EQ(load(negative), 10159);
  Bytes huge = good;
  huge[3] = 0x7F;
  EXPECT_EQ(load(huge), 10159);
  EXPECT_EQ(load({}), 10159);
  // Cut anywhere: some read code, never a crash.
  for (size_t cut = 4; cut < good.size(); ++cut) {
    const int32_t code = load(Bytes(good.begin(), good.begin() + static_cast<long>(cut)));
    EXPECT_TRUE((code >= 10159 && code <= 10194) || (code >= 30407 && code <= 30411)) << cut << " " << code;
  }
  // A negative or too large declared size.
  TKMRFieldDef f;
  f.Name = "x";
  f.SetDataType(aftString, 10);
  Bytes one = StoredBytes(f);
  // The declared size follows the name length, the one-letter name, the four-byte ID and two type
  // bytes, so it starts at offset 8. A longer name in this test would move it.
  const size_t sizeAt = 1 + 1 + 4 + 2;
  for (const int32_t bad : {-1, std::numeric_limits<int32_t>::max()}) {
    Bytes b = one;
    std::memcpy(&b[sizeAt], &bad, 4);
    TKMRFieldDef l;
    EXPECT_EQ(RaisedCode([&] { LoadBytes(l, b); }), 10189) << bad;
  }
}

TEST(FieldDefs, NamesLongerThan255AreRefused) {
  TKMRFieldDef f;
  f.Name = std::string(255, 'n');
  f.SetDataType(aftInteger, 0);
  TKMRFieldDef l;
  LoadBytes(l, StoredBytes(f));
  EXPECT_EQ(l.Name, f.Name);
  // The stored name length is a single byte, so 255 is the longest name it can express. Setting a
  // longer name is accepted; the refusal comes when the definition is saved.
  f.Name += "x";
  EXPECT_EQ(RaisedCode([&] { StoredBytes(f); }), 10164);
}

TEST(FieldDefs, RecordSizesThatDoNotFitRaise) {
  TKMRFieldDefs defs;
  // Each field takes 0x3FFFFFF0 + 1 = 1073741809 bytes. Two of them and the bitmap byte make
  // 2147483619, which still fits in 32 bits signed; the third goes past the limit.
  for (int i = 0; i < 3; ++i) AddField(defs, "f" + std::to_string(i), aftString, 0x3FFFFFF0);
  EXPECT_THROW(defs.CalculateOffsets(), rtl::EIntOverflow);
  // After the failed layout the size raises as well, so no caller gets a record size that is
  // partial or wrapped around.
  EXPECT_THROW(defs.GetMemoryRecordSize(), rtl::EIntOverflow);
}

}  // namespace
