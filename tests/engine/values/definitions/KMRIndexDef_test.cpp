/*
 * Checks how index definitions are built from parallel lists of names, directions and case words,
 * how a list of them is searched for an index that serves given fields, and what their stored form
 * contains. AddIndex fills a list the way the search and storage tests need it. A search answers
 * with the ObjectID of an index, not its position, and with -1 when none fits. Temporary indexes
 * belong to one session: the search hides them from other sessions, and saving a list leaves them
 * out.
 */
#include "engine/values/definitions/KMRIndexDef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRIndexDefs.h"
#include "platform/rtl/List.h"
#include "tests/engine/values/definitions/KMRTableDefTestUtil.h"
#include "tests/engine/values/variant/VariantTestUtil.h"

namespace {

using Names = std::vector<std::string>;

// The three lists run in parallel, one entry per column. The returned index stays in defs, so a
// test can still mark it as temporary.
TKMRIndexDef* AddIndex(TKMRIndexDefs& defs, const std::string& name, int32_t id, const Names& fields,
                       const Names& order, const Names& cases) {
  TKMRIndexDef* index = defs.AddIndexDef();
  index->Name = name;
  index->ObjectID = id;
  index->BuildFromLists(fields, order, cases);
  return index;
}

TEST(IndexDefs, BuildFromLists) {
  TKMRIndexDef index;
  EXPECT_EQ(index.ObjectID, -1);
  EXPECT_EQ(index.RootPage, -1);
  EXPECT_EQ(index.SessionID, -1);
  index.BuildFromLists({"a", "b", "c"}, {"DESC", "desc", "ASC"}, {"NO_CASE", "no_case", "CASE"});
  ASSERT_EQ(index.GetColumnCount(), 3);
  EXPECT_EQ(index.GetColumn(0)->FieldName, "a");
  EXPECT_EQ(index.GetColumn(0)->Descending, 1);
  EXPECT_EQ(index.GetColumn(0)->CaseInsensitive, 1);
  // BuildFromLists gives each column a limit of 20, while columns added by SetColumnCount start at
  // 0.
  EXPECT_EQ(index.GetColumn(0)->MaxIndexedSize, 20);
  // The words are compared exactly: lower case makes an ascending, case-sensitive column.
  EXPECT_EQ(index.GetColumn(1)->Descending, 0);
  EXPECT_EQ(index.GetColumn(1)->CaseInsensitive, 0);
  EXPECT_THROW(index.GetColumn(3), rtl::EListError);

  std::string message;
  // The names set the expected length. A direction list of another length raises 10278 and a case
  // list 10279, so the code tells which one is wrong.
  EXPECT_EQ(RaisedCode([&] { index.BuildFromLists({"a", "b"}, {"ASC"}, {"CASE", "CASE"}); }, &message), 10278);
  EXPECT_EQ(message.substr(0, 46), "Error - different list lengths. L1 = 2, L2 = 1");
  EXPECT_EQ(RaisedCode([&] { index.BuildFromLists({"a"}, {"ASC"}, {}); }, &message), 10279);
}

TEST(IndexDefs, ColumnCountGrowsAndShrinks) {
  TKMRIndexDef index;
  index.BuildFromLists({"a", "b"}, {"ASC", "ASC"}, {"CASE", "CASE"});
  // Growing keeps the existing columns and appends blank ones; shrinking below cuts from the end,
  // so a is what remains.
  index.SetColumnCount(4);
  EXPECT_EQ(index.GetColumn(1)->FieldName, "b");
  EXPECT_EQ(index.GetColumn(3)->FieldName, "");
  EXPECT_EQ(index.GetColumn(3)->MaxIndexedSize, 0);
  index.SetColumnCount(1);
  EXPECT_EQ(index.GetColumnCount(), 1);
  EXPECT_EQ(index.GetColumn(0)->FieldName, "a");
}

// Two fields, the text numero and the integer norden, with three indexes over them. Index 12 is
// temporary and belongs to session 3, while Find asks as session 0 unless told otherwise. Index 10
// names its field in capitals, so finding it by a lower-case name also shows that names match in
// any case.
class FindIndex : public ::testing::Test {
 protected:
  FindIndex() {
    fields.AddFieldDef()->SetDataType(aftString, 6);
    fields.EditItem(0)->Name = "numero";
    fields.AddFieldDef()->SetDataType(aftInteger, 0);
    fields.EditItem(1)->Name = "norden";
    AddIndex(indexes, "byNorden", 10, {"NORDEN"}, {"ASC"}, {"NO_CASE"});
    AddIndex(indexes, "byNumero", 11, {"numero", "norden"}, {"ASC", "DESC"}, {"CASE", "CASE"});
    TKMRIndexDef* t = AddIndex(indexes, "tmp", 12, {"norden", "numero"}, {"DESC", "ASC"}, {"CASE", "NO_CASE"});
    t->Temporary = TKMRIndexDef::kTemporary;
    t->SessionID = 3;
  }
  int32_t Find(const Names& n, const Names& o, const Names& c, int32_t session = 0) {
    return indexes.FindIndexForFields(&n, &o, &c, &fields, session);
  }
  TKMRFieldDefs fields;
  TKMRIndexDefs indexes;
};

TEST_F(FindIndex, MatchesByNamesOrderAndCase) {
  EXPECT_EQ(Find({"NUMERO"}, {"ASC"}, {"CASE"}), 11);  // leading column of a longer index
  // An empty word sets no condition, so the descending second column of index 11 is accepted here
  // and refused below, where ASC is asked for.
  EXPECT_EQ(Find({"numero", "NORDEN"}, {"", ""}, {"", ""}), 11);
  EXPECT_EQ(Find({"numero", "norden"}, {"ASC", "ASC"}, {"", ""}), -1);
  // On a text field the case word does count: index 11 is case-sensitive on numero, so it cannot
  // serve this request.
  EXPECT_EQ(Find({"numero"}, {"ASC"}, {"NO_CASE"}), -1);
  // An index may have more columns than asked for but never fewer, and none here has three.
  EXPECT_EQ(Find({"numero", "norden", "x"}, {"", "", ""}, {"", "", ""}), -1);
  // norden is no text field: "CASE" imposes nothing there, "NO_CASE" does.
  EXPECT_EQ(Find({"norden"}, {"ASC"}, {"CASE"}), 10);
  EXPECT_EQ(Find({"norden"}, {"asc"}, {"no_case"}), 10);
  // The temporary index serves only its own session.
  EXPECT_EQ(Find({"norden"}, {"DESC"}, {""}), -1);
  // Index 10 is ascending on norden, so only the temporary index fits, and its leading column is
  // enough.
  EXPECT_EQ(Find({"norden"}, {"DESC"}, {""}, 3), 12);
  const Names n{"norden"}, o{"DESC"}, c{""};
  EXPECT_TRUE(indexes.HasIndexForFields(&n, &o, &c, &fields, 3));
  EXPECT_FALSE(indexes.HasIndexForFields(&n, &o, &c, &fields, 4));
  // A name the field list lacks counts as no text field.
  AddIndex(indexes, "ghost", 13, {"ghost"}, {"ASC"}, {"CASE"});
  EXPECT_EQ(Find({"ghost"}, {"ASC"}, {"CASE"}), 13);
  // No names: the first index that is not another session's temporary one.
  EXPECT_EQ(Find({}, {}, {}), 10);
}

TEST_F(FindIndex, BadArguments) {
  // The same list serves as names, directions and case words, because these checks look only at
  // null and at length. A null list has its own code for each position, and so has a list whose
  // length differs from the names.
  const Names one{"numero"}, none{};
  EXPECT_KMR_ERROR(10389, indexes.FindIndexForFields(nullptr, &one, &one, &fields, 0));
  EXPECT_KMR_ERROR(10390, indexes.FindIndexForFields(&one, nullptr, &one, &fields, 0));
  EXPECT_KMR_ERROR(10391, indexes.FindIndexForFields(&one, &one, nullptr, &fields, 0));
  EXPECT_KMR_ERROR(10276, indexes.FindIndexForFields(&one, &none, &one, &fields, 0));
  EXPECT_KMR_ERROR(10277, indexes.FindIndexForFields(&one, &one, &none, &fields, 0));
  EXPECT_EQ(indexes.FindIndexForFields(&one, &one, &one, nullptr, 0), 11);  // no field list: no text fields
}

TEST(IndexDefs, StoredFormOfAnIndex) {
  TKMRIndexDef index;
  index.Name = "pk";
  index.ObjectID = 21;
  index.Unique = 1;
  index.Primary = 1;
  index.RootPage = 77;
  index.BuildFromLists({"numero", "cie"}, {"ASC", "DESC"}, {"CASE", "NO_CASE"});
  Bytes want = BasePart("pk", 21);
  Append(want, {0, 1, 1});
  // The column count comes before the root page, and the columns themselves follow after both.
  AppendInt32(want, 2);
  AppendInt32(want, 77);
  // Each column is a name length, the name, one byte for descending, one for case-insensitive and
  // the four-byte size limit.
  Append(want, {6});
  AppendText(want, "numero");
  Append(want, {0, 0});
  AppendInt32(want, 20);
  Append(want, {3});
  AppendText(want, "cie");
  Append(want, {1, 1});
  AppendInt32(want, 20);
  EXPECT_EQ(StoredBytes(index), want);

  // Reading clears Temporary; everything else comes back.
  TKMRIndexDef back;
  back.Temporary = 0xFF;
  // Five columns beforehand show that loading sets the count to the stored 2 and leaves no old
  // columns behind.
  back.SetColumnCount(5);
  LoadBytes(back, want);
  EXPECT_EQ(back.Temporary, 0);
  EXPECT_EQ(back.GetColumnCount(), 2);
  EXPECT_EQ(StoredBytes(back), want);
}

TEST(IndexDefs, TemporaryIndexesAreNotStored) {
  TKMRIndexDefs defs;
  AddIndex(defs, "a", 1, {"x"}, {"ASC"}, {"CASE"});
  TKMRIndexDef* t = AddIndex(defs, "t", 2, {"y"}, {"ASC"}, {"CASE"});
  t->Temporary = TKMRIndexDef::kTemporary;
  AddIndex(defs, "b", 3, {"z", "x"}, {"DESC", "ASC"}, {"NO_CASE", "CASE"});
  const Bytes stored = StoredBytes(defs);
  ASSERT_GE(stored.size(), 4u);
  // The count covers only the indexes written, 2 of 3. A reader takes as many items as the count
  // says, so counting the temporary one would make it read past the end.
  EXPECT_EQ(stored[0], 2);
  TKMRIndexDefs loaded;
  LoadBytes(loaded, stored);
  EXPECT_EQ(loaded.LoadedCount, 2);
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.GetItem(1)->Name, "b");
  EXPECT_EQ(StoredBytes(loaded), stored);

  TKMRIndexDefs onlyTemporary;
  AddIndex(onlyTemporary, "t", 2, {"y"}, {"ASC"}, {"CASE"})->Temporary = 0xFF;
  EXPECT_EQ(StoredBytes(onlyTemporary), (Bytes{0, 0, 0, 0}));
}

TEST(IndexDefs, AssignCopiesEveryField) {
  TKMRIndexDef s;
  s.Name = "i";
  s.ObjectID = 4;
  s.ReservedByte = 0;
  s.Unique = 1;
  s.RootPage = 9;
  s.Temporary = 0xFF;
  s.SessionID = 2;
  s.ChangeCounter = 17;
  s.BuildFromLists({"a", "b"}, {"DESC", "ASC"}, {"CASE", "NO_CASE"});
  // This has to follow BuildFromLists, which sets the limit to 20; the 40 then shows that the copy
  // takes the value from its source.
  s.GetColumn(1)->MaxIndexedSize = 40;
  TKMRIndexDef d;
  d.SetColumnCount(3);
  d.Assign(s);
  EXPECT_EQ(StoredBytes(d), StoredBytes(s));
  // Temporary, SessionID and ChangeCounter are not in the stored form, so equal bytes say nothing
  // about them.
  EXPECT_EQ(d.Temporary, 0xFF);
  EXPECT_EQ(d.SessionID, 2);
  EXPECT_EQ(d.ChangeCounter, 17);
  EXPECT_NE(d.GetColumn(0), s.GetColumn(0));

  TKMRIndexDefs list, copy;
  list.Add(std::make_unique<TKMRIndexDef>());
  list.EditItem(0)->Assign(s);
  copy.Assign(list);
  EXPECT_EQ(copy.FindByName("I")->ChangeCounter, 17);
}

TEST(IndexDefs, DamagedStoredFormsRaiseTheReadCodes) {
  TKMRIndexDef index;
  index.Name = "pk";
  index.BuildFromLists({"numero"}, {"ASC"}, {"CASE"});
  const Bytes good = StoredBytes(index);
  // The column count lies behind the name length, the two letters of pk, the four-byte ID and
  // three flag bytes, at offset 10.
  const size_t countAt = 1 + 2 + 4 + 3;
  // 1000 is a plausible number, but the data holds a single column; the count is refused before
  // any column is read.
  for (const int32_t bad : {-1, 1000, 0x7FFFFFFF}) {
    Bytes b = good;
    std::memcpy(&b[countAt], &bad, 4);
    TKMRIndexDef l;
    EXPECT_EQ(RaisedCode([&] { LoadBytes(l, b); }), 10352) << bad;
  }
  Bytes negativeSize = good;
  const int32_t minusOne = -1;
  // The last four bytes are the size limit of the last column, which must not be negative.
  std::memcpy(&negativeSize[good.size() - 4], &minusOne, 4);
  TKMRIndexDef l;
  EXPECT_EQ(RaisedCode([&] { LoadBytes(l, negativeSize); }), 20168);
  for (size_t cut = 0; cut < good.size(); ++cut) {
    TKMRIndexDef c;
    const int32_t code = RaisedCode([&] { LoadBytes(c, Bytes(good.begin(), good.begin() + static_cast<long>(cut))); });
    EXPECT_TRUE((code >= 10166 && code <= 10169) || (code >= 10349 && code <= 10361) || code == 20168) << cut;
  }
}

}  // namespace
