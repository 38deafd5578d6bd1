// Constraint checks: binding and its failures, names made unique, the first violation in
// definition order, CHECK limits, primary keys with NULL columns and duplicates through the
// indexes, updates that keep their key; and record bitmaps in table order.
#include "engine/storage/table/KMRConstraintManager.h"

#include <gtest/gtest.h>

#include "engine/storage/table/KMRRecordBitmap.h"
#include "engine/values/definitions/KMRConstraintDefField.h"
#include "engine/values/definitions/KMRConstraintDefUnique.h"
#include "tests/engine/storage/support/DiskTestTable.h"

using storagetest::DiskTestTable;
using storagetest::NativeErrorOf;

namespace {

constexpr int32_t kSession = DiskTestTable::kSession;

// Only adds the definition; the tests call BindConstraints or NameConstraints afterwards. An empty
// name is left for NameConstraints to fill in.
TKMRConstraintDefNotNull* NotNull(DiskTestTable& t, const std::string& field, const std::string& name = "") {
  auto* c = t.ConstraintManager->ConstraintDefs->AddNotNull();
  c->TargetName = field;
  c->TableName = "T";
  c->Name = name;
  return c;
}

// Both limits belong to the permitted range: with 1 and 10, the values 1 and 10 pass while 0 and
// 11 are violations.
TKMRConstraintDefCheck* Check(DiskTestTable& t, const std::string& field, int32_t min, int32_t max) {
  auto* c = t.ConstraintManager->ConstraintDefs->AddCheck();
  c->TargetName = field;
  c->TableName = "T";
  c->Name = "range";
  c->MinValue.SetAsInteger(min);
  c->MaxValue.SetAsInteger(max);
  return c;
}

// Each binding error has its own native code: an unknown field, a primary key or unique constraint
// without its index, and a key column that is no field of the table.
TEST(Constraints, BindingFailures) {
  DiskTestTable t;
  struct Case {
    std::function<void()> add;
    int32_t code;
  };
  const Case cases[] = {
      {[&] { NotNull(t, "missing"); }, 30027},
      {[&] {
         auto* c = t.ConstraintManager->ConstraintDefs->AddPrimary();
         c->TargetName = "no index";
       },
       30325},
      {[&] {
         auto* c = t.ConstraintManager->ConstraintDefs->AddUnique();
         c->TargetName = "no index";
       },
       30326},
  };
  for (const Case& c : cases) {
    // Clearing first leaves the case's own definition as the only one, so the code raised can come
    // from no earlier case.
    t.ConstraintManager->ConstraintDefs->Clear();
    c.add();
    EXPECT_EQ(NativeErrorOf([&] { t.ConstraintManager->BindConstraints(); }), c.code);
  }
  t.AddIndex({"N"}, {"ASC"}, {"CASE"}, true, true);
  t.ConstraintManager->ConstraintDefs->Clear();
  auto* pk = t.ConstraintManager->ConstraintDefs->AddPrimary();
  pk->TargetName = "ix0";  // names ignore case
  pk->Columns.push_back({"nope", 0});
  EXPECT_EQ(NativeErrorOf([&] { t.ConstraintManager->BindConstraints(); }), 30331);
  // The same definition is bound again once its column is corrected. Binding finds field N from
  // "n" and stores that field's ObjectID in the column, not its position in the list.
  pk->Columns[0].FieldName = "n";
  t.ConstraintManager->BindConstraints();
  EXPECT_EQ(pk->Columns[0].FieldID, t.FieldManager->FieldDefs->GetItem(0)->ObjectID);
}

TEST(Constraints, NamesAreMadeUnique) {
  DiskTestTable t;
  NotNull(t, "N");
  NotNull(t, "N");
  auto* check = t.ConstraintManager->ConstraintDefs->AddCheck();
  check->TargetName = "S";
  check->TableName = "T";
  // A fixed number in place of a random one makes the made-up name predictable. Only the second
  // NOT NULL on N needs it, because its plain name is already taken; the CHECK's name differs by
  // its kind and field.
  t.ConstraintManager->Random = [](int32_t) { return 4242; };
  t.ConstraintManager->NameConstraints();
  EXPECT_EQ(t.ConstraintManager->ConstraintDefs->GetItem(0)->Name, "$C_NotNull$T$N");
  EXPECT_EQ(t.ConstraintManager->ConstraintDefs->GetItem(1)->Name, "$C_NotNull$T$N4242");
  EXPECT_EQ(t.ConstraintManager->ConstraintDefs->GetItem(2)->Name, "$C_Check$T$S");
  // This one has neither a name nor a target to build one from, and naming raises instead of
  // leaving it unnamed.
  t.ConstraintManager->ConstraintDefs->AddUnique();
  EXPECT_EQ(NativeErrorOf([&] { t.ConstraintManager->NameConstraints(); }), 30038);
}

TEST(Constraints, ChecksInDefinitionOrder) {
  DiskTestTable t;
  // The CHECK is added before the NOT NULL, and the row that violates both relies on this order:
  // it must report 30029, not 30026.
  Check(t, "N", 1, 10);
  NotNull(t, "S", "s required");
  t.ConstraintManager->BindConstraints();
  struct Case {
    std::vector<uint8_t> row;
    int32_t code;  // 0: passes
    const char* text;
  };
  const Case cases[] = {
      {t.Row(1, "a"), 0, ""},
      {t.Row(10, "a"), 0, ""},
      {t.Row(0, "a"), 30029, "Constraint 'range' violated. Value in field 'N' cannot be lower than '1'"},
      {t.Row(11, "a"), 30030, "Constraint 'range' violated. Value in field 'N' cannot be greater than '10'"},
      {t.Row(0, "a", true), 0, ""},  // NULL passes a CHECK
      {t.Row(0, ""), 30029, "cannot be lower"},  // both violated: the first reported
      {t.Row(5, ""), 30026, "Constraint 's required' violated. Value in field 'S' cannot be null"},
  };
  for (const Case& c : cases) {
    std::string message;
    // Each row is checked twice, first with raising on, for the code and text, then with raising
    // off, where the same violation must come back as false. For a passing row the expected text
    // is empty, which find() locates in whatever message there is.
    EXPECT_EQ(NativeErrorOf([&] { t.ConstraintManager->CheckConstraints(kSession, c.row.data(), nullptr, true, {}, true, true); },
                            &message),
              c.code)
        << c.text;
    EXPECT_NE(message.find(c.text), std::string::npos) << message;
    EXPECT_EQ(t.ConstraintManager->CheckConstraints(kSession, c.row.data(), nullptr, true, {}, false, true), c.code == 0);
  }
}

TEST(Constraints, KeysThroughTheIndexes) {
  DiskTestTable t;
  // The primary key covers N and S together, the unique index S alone, so a row can be new to the
  // first and still a duplicate in the second.
  const int32_t pk = t.AddIndex({"N", "S"}, {"ASC", "ASC"}, {"CASE", "CASE"}, true, true);
  const int32_t unique = t.AddIndex({"S"}, {"ASC"}, {"CASE"}, true);
  for (int32_t i = 0; i < t.IndexManager->IndexDefs->GetCount(); ++i)
    t.ConstraintManager->AddIndexConstraint(*t.IndexManager->IndexDefs->GetItem(i));
  ASSERT_EQ(t.ConstraintManager->ConstraintDefs->GetCount(), 2);
  EXPECT_EQ(t.ConstraintManager->ConstraintDefs->GetItem(0)->Name, "C_PK$N$S");
  EXPECT_EQ(t.ConstraintManager->ConstraintDefs->GetItem(1)->Name, "C_Unique$S");
  // Without an old row the check runs as an insert, with one as an update. The result pairs the
  // native code, 0 for a pass, with the message.
  auto check = [&](const std::vector<uint8_t>& row, const std::vector<uint8_t>* old, bool raise = true) {
    std::string message;
    const int32_t code = NativeErrorOf(
        [&] { t.ConstraintManager->CheckConstraints(kSession, row.data(), old ? old->data() : nullptr, !old, {}, raise, true); },
        &message);
    return std::make_pair(code, message);
  };
  // An empty table has no duplicate, not even of NULLs.
  EXPECT_EQ(check(t.Row(0, "", true), nullptr).first, 30330);
  EXPECT_NE(check(t.Row(0, "", true), nullptr).second.find("Constraint 'C_PK$N$S' violated. Value in field 'N,S' cannot be null"),
            std::string::npos);
  EXPECT_EQ(check(t.Row(1, ""), nullptr).first, 0);  // one key column NULL: no NULL violation
  t.Insert(t.Row(1, "a"));
  t.Insert(t.Row(2, "", false));
  struct Case {
    std::vector<uint8_t> row;
    int32_t code;
  };
  // With (1, "a") and (2, NULL) stored, (1, "a") breaks both keys and the primary key, defined
  // first, is reported. (3, "a") is a new pair, but its S is taken. The last row has NULL in both
  // key columns, which is reported ahead of its duplicate NULL in S.
  const Case cases[] = {{t.Row(1, "a"), 30319}, {t.Row(3, "a"), 30320}, {t.Row(3, ""), 30320},  // two NULL S equal
                        {t.Row(3, "b"), 0}, {t.Row(0, "", true), 30330}};
  for (const Case& c : cases) EXPECT_EQ(check(c.row, nullptr).first, c.code);
  EXPECT_NE(check(t.Row(1, "a"), nullptr).second.find("Primary Key constraint 'C_PK$N$S' violated. Duplicate found."),
            std::string::npos);
  // An update keeping its key passes; one moving onto another's key does not.
  const auto old = t.Row(1, "a");
  EXPECT_EQ(check(t.Row(1, "a"), &old).first, 0);
  // The new S is NULL, which the row with N = 2 already holds, so the unique constraint refuses
  // the update.
  EXPECT_EQ(check(t.Row(5, ""), &old).first, 30320);
  // Constraints are removed by index number. With the unique one gone, (3, "a") passes, as the
  // primary key has no such pair.
  t.ConstraintManager->RemoveIndexConstraint(unique);
  EXPECT_EQ(check(t.Row(3, "a"), nullptr).first, 0);
  t.ConstraintManager->RemoveIndexConstraint(pk);
  EXPECT_EQ(t.ConstraintManager->ConstraintDefs->GetCount(), 0);
}

TEST(RecordBitmaps, TableOrderGrowsAndNumbers) {
  DiskTestTable t;
  EXPECT_EQ(NativeErrorOf([] { TKMRRecordBitmap nil(nullptr); }), 10425);
  std::vector<TKMRRecordID> ids;
  for (int32_t i = 0; i < 30; ++i) ids.push_back(t.Insert(t.Row(i, "x")));
  TKMRRecordBitmap bitmap(&t);
  bitmap.Start(false);
  EXPECT_FALSE(bitmap.IsStale());
  // Includes records 0, 3, 6 and so on to 27, ten in all. No size was set before, so the bitmap
  // has to grow as the ids come in.
  for (size_t i = 0; i < ids.size(); i += 3) bitmap.Include(ids[i]);
  EXPECT_EQ(bitmap.GetCount(), 10);
  EXPECT_GT(bitmap.GetSize(), t.RecordIDToPosition(ids[27]));
  EXPECT_EQ(bitmap.GetRecNo(ids[0]), 1);
  EXPECT_EQ(bitmap.GetRecNo(ids[27]), 10);
  TKMRRecordID id;
  // Record numbers count the included records only, from 1: the fourth of 0, 3, 6, 9 is ids[9].
  bitmap.GetRecordIDByRecNo(id, 4);
  EXPECT_EQ(id, ids[9]);
  EXPECT_EQ(bitmap.GetRecNo({ids[29].PageNo + 50, 0}), -1);  // beyond the size
  ASSERT_TRUE(bitmap.FindNext(false, true, ids[9], id));
  EXPECT_EQ(id, ids[12]);
  // With the first argument true the step starts at the edge, not at the id passed: going backward
  // it gives the last included record, although ids[9] is handed in.
  ASSERT_TRUE(bitmap.FindNext(true, false, ids[9], id));
  EXPECT_EQ(id, ids[27]);
  bitmap.Exclude(ids[12]);
  EXPECT_EQ(bitmap.GetCount(), 9);
  // An insert into the table after Start is enough to make the bitmap stale, even though none of
  // its own bits changed.
  t.Insert(t.Row(99, "x"));
  EXPECT_TRUE(bitmap.IsStale());
  // An index-ordered bitmap cannot place a record id: it resets instead.
  bitmap.Start(true);
  bitmap.SetSize(10);
  bitmap.Include(ids[0]);
  EXPECT_EQ(bitmap.GetSize(), 0);
}

// Steps through a table-order bitmap from either edge and from every record, both ways, find the
// next included record whatever records are included: one (the first, the last, one in the
// middle: a point search), a few spread out, or some excluded again at the ends.
TEST(RecordBitmaps, StepsFindTheNextIncludedRecordWhateverIsIncluded) {
  DiskTestTable t;
  std::vector<TKMRRecordID> ids;
  for (int32_t i = 0; i < 40; ++i) ids.push_back(t.Insert(t.Row(i, "x")));
  struct Case {
    const char* name;
    std::vector<size_t> included, excluded;  // record numbers, in ids
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"the first", {0}, {}},
      {"the last", {39}, {}},
      {"one in the middle", {17}, {}},
      {"a few spread out", {3, 11, 12, 30}, {}},
      {"the ends excluded again", {2, 9, 20, 33}, {2, 33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TKMRRecordBitmap bitmap(&t);
    bitmap.Start(false);
    // Sized to reach the last record before anything is included, so steps may also start from
    // records behind the last included one.
    bitmap.SetSize(t.RecordIDToPosition(ids.back()) + 1);
    for (size_t i : c.included) bitmap.Include(ids[i]);
    for (size_t i : c.excluded) bitmap.Exclude(ids[i]);
    std::vector<bool> in(ids.size(), false);
    for (size_t i : c.included) in[i] = true;
    // Exclusions are applied after inclusions, here as in the bitmap, so the case with excluded
    // ends keeps only records 9 and 20.
    for (size_t i : c.excluded) in[i] = false;
    // The record an exact walk over the table's records finds from record `from` on (-1: the
    // edge), or none.
    const auto expected = [&](int64_t from, bool forward) -> int64_t {
      // The walk starts beside `from`, so a record is not its own neighbour. With 3, 11, 12 and 30
      // included, 12 leads to 30 forward and to 11 backward; from the edge the walk starts at 0 or
      // at 39.
      const auto n = static_cast<int64_t>(ids.size());
      for (int64_t i = from < 0 ? (forward ? 0 : n - 1) : from + (forward ? 1 : -1); i >= 0 && i < n;
           i += forward ? 1 : -1) {
        if (in[static_cast<size_t>(i)]) return i;
      }
      return -1;
    };
    for (const bool forward : {true, false}) {
      // Covers the edge and all 40 records as starting points, included or not, which makes 41
      // steps in each direction per case.
      for (int64_t from = -1; from < static_cast<int64_t>(ids.size()); ++from) {
        TKMRRecordID id{};
        const bool found = bitmap.FindNext(from < 0, forward, from < 0 ? ids[0] : ids[static_cast<size_t>(from)], id);
        const int64_t want = expected(from, forward);
        ASSERT_EQ(found, want >= 0) << forward << " from " << from;
        if (found) {
          EXPECT_EQ(id, ids[static_cast<size_t>(want)]) << forward << " from " << from;
        }
      }
    }
  }
}

}  // namespace
