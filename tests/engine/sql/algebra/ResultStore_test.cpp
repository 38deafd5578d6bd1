// A temporary result kept in a store of the storage engine: it moves as the dataset would (the
// first and last rows flagged, the last row shown past the end, an empty store showing none), its
// ordering index and DISTINCT are its cursor's, what only a table component does is refused, and
// its table leaves the temporary database when it is deleted or the store goes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/algebra/KMRPlainFieldDefs.h"
#include "engine/sql/algebra/KMRResultStore.h"
#include "engine/values/variant/KMRVariant.h"
#include "tests/engine/sql/support/SQLErrorCode.h"
#include "tests/engine/sql/support/SQLFileTest.h"

namespace {

using Lines = std::vector<std::string>;

class ResultStore : public SQLFileTest {
 protected:
  // A store of two INTEGER fields "v" and "n" holding the rows (values[i], i), NULL for < 0.
  static std::unique_ptr<TKMRResultStore> Filled(const std::vector<int>& values, const std::string& name) {
    auto store = std::make_unique<TKMRResultStore>();
    store->SetTableName(name);
    auto fields = std::make_shared<TKMRFieldDefs>();
    AddPlainFieldDef(*fields, "v", aftInteger, StoredFieldSize(aftInteger, 0), 0, 0, 0);
    AddPlainFieldDef(*fields, "n", aftInteger, StoredFieldSize(aftInteger, 0), 0, 0, 0);
    store->CreateAndOpen(fields);
    TKMRVariant value;
    for (size_t i = 0; i < values.size(); ++i) {
      store->Append();
      value.Clear(bftInteger);
      if (values[i] >= 0) value.SetAsInteger(values[i]);
      store->WriteFieldValue(value, 0, true);
      value.SetAsInteger(static_cast<int32_t>(i));
      store->WriteFieldValue(value, 1, true);
      store->Post();
    }
    return store;
  }
  // The shown row as "v/n", with the flags: "[" for Bof, "]" for Eof.
  static std::string Shown(TKMRResultStore& store) {
    std::string line = store.Bof() ? "[" : "";
    if (const uint8_t* record = store.ShownRecord(); record != nullptr) {
      TKMRVariant v, n;
      store.ReadFieldValue(v, 0, false);
      store.ReadFieldValue(n, 1, false);
      line += (v.IsNull() ? std::string() : std::to_string(v.GetAsInteger())) + "/" + std::to_string(n.GetAsInteger());
    }
    return line + (store.Eof() ? "]" : "");
  }
};

TEST_F(ResultStore, MovesAsTheDatasetDoes) {
  enum Step { kFirst, kNext, kPrior, kLast };
  struct Case {
    std::vector<int> values;
    std::vector<Step> steps;
    Lines shown;  // after each step
  };
  const Case cases[] = {
      {{7, 8, 9}, {kFirst, kNext, kNext, kNext, kNext}, {"[7/0", "8/1", "9/2", "9/2]", "9/2]"}},
      // Back from past the end: the row before the last; from the first row: stays, flagged.
      {{7, 8, 9}, {kLast, kPrior, kPrior, kPrior, kNext}, {"9/2]", "8/1", "7/0", "[7/0", "8/1"}},
      {{7, 8, 9}, {kFirst, kNext, kNext, kNext, kPrior}, {"[7/0", "8/1", "9/2", "9/2]", "8/1"}},
      {{5}, {kFirst, kNext, kPrior, kLast}, {"[5/0", "5/0]", "[5/0", "5/0]"}},
      {{}, {kFirst, kNext, kLast, kPrior}, {"[]", "[]", "[]", "[]"}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TKMRResultStore> store = Filled(c.values, "TEMPORARY_TABLE_MOVES");
    EXPECT_EQ(store->RecordCount(), static_cast<int32_t>(c.values.size()));
    Lines shown;
    for (Step step : c.steps) {
      switch (step) {
        case kFirst: store->First(); break;
        case kNext: store->Next(); break;
        case kPrior: store->Prior(); break;
        case kLast: store->Last(); break;
      }
      shown.push_back(Shown(*store));
    }
    EXPECT_EQ(shown, c.shown) << testing::PrintToString(c.values);
  }
}

TEST_F(ResultStore, OrdersAndKeepsDistinctRowsThroughItsCursor) {
  const std::vector<int> values = {5, -1, 2, 5, 0, -1, 2};
  struct Case {
    std::string order, descending;  // AddIndex's lists; empty order: DISTINCT on "v"
    Lines rows;
  };
  const Case cases[] = {
      {"V", "", {"[/1", "/5", "0/4", "2/2", "2/6", "5/0", "5/3"}},
      {"V", "V", {"[5/0", "5/3", "2/2", "2/6", "0/4", "/1", "/5"}},
      {"V;N", "N", {"[/5", "/1", "0/4", "2/6", "2/2", "5/3", "5/0"}},
      {"", "", {"[/1", "0/4", "2/2", "5/0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order + " desc " + c.descending);
    std::unique_ptr<TKMRResultStore> store = Filled(values, "TEMPORARY_TABLE_ORDERS");
    if (c.order.empty()) {
      store->SetDistinct({"V"}, {"ASC"}, {"CASE"});
    } else {
      store->AddIndex("TEMPORARY_INDEX_1", c.order, 0, c.descending, "");
      store->SetIndexName("TEMPORARY_INDEX_1");
    }
    Lines rows;
    for (store->First(); !store->Eof(); store->Next()) rows.push_back(Shown(*store));
    EXPECT_EQ(rows, c.rows);
  }
}

TEST_F(ResultStore, RefusesWhatOnlyATableComponentDoesAndLeavesNoTableBehind) {
  {
    std::unique_ptr<TKMRResultStore> store = Filled({1, 2}, "TEMPORARY_TABLE_KEPT");
    EXPECT_EQ(TemporaryTables(), Lines{"TEMPORARY_TABLE_KEPT"});
    const std::vector<std::pair<const char*, std::function<void()>>> refused = {
        {"bookmark", [&] { store->GetBookmark(); }},
        {"database", [&] { store->SetDatabaseName("BDID"); }},
        {"create", [&] { store->CreateTable(); }},
        {"rename", [&] { store->SetTableName("otra"); }},
        {"memo", [&] {
           TKMRResultStore other;
           other.SetTableName("TEMPORARY_TABLE_MEMO");
           auto fields = std::make_shared<TKMRFieldDefs>();
           AddPlainFieldDef(*fields, "m", aftMemo, StoredFieldSize(aftMemo, 0), 0, 0, 0);
           other.CreateAndOpen(fields);
         }},
    };
    for (const auto& [what, call] : refused) EXPECT_EQ(ErrorCodeOf(call), kSQLResultStoreRefusedCode) << what;
    EXPECT_EQ(TemporaryTables(), Lines{"TEMPORARY_TABLE_KEPT"});
  }
  EXPECT_EQ(TemporaryTables(), Lines{});
  std::unique_ptr<TKMRResultStore> store = Filled({1}, "TEMPORARY_TABLE_DELETED");
  store->DeleteTable();
  EXPECT_FALSE(store->Active());
  EXPECT_EQ(TemporaryTables(), Lines{});
}

}  // namespace
