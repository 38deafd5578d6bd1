// The engine's datasets (the table component and the bare dataset on a cursor) driven at random
// against a std::map of the pupil table, over an encrypted disk file and over MEMORY: inserts,
// edits, cancels, deletes, Locate with its options, filters, key ranges (table component), index
// switches, rolled back transactions, close and reopen. After every step the record count, both
// iteration orders, record numbers and bookmarks must agree with the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <utility>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMREngineError.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "platform/rtl/OleVariant.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/TestTableDataSet.h"

namespace {

using comptest::TestTableDataSet;

// Random steps are applied both to an engine dataset and to model_, a map from numero to Pupil,
// and Check then walks the dataset and compares the two. The fixture opens either the table
// component or the bare dataset, on a disk file or on MEMORY. index_, filter_ and range_ repeat
// the dataset's own settings, and Expected works out from them which keys must show and in what
// order. A step that changes the dataset therefore has to change the model or these fields as
// well, or the next Check fails.
struct Pupil {
  std::string ape1, ape2, nomb, curso;
  int norden = 0;
  bool operator==(const Pupil&) const = default;
};

struct ModelParam {
  bool disk;
  bool table;  // the table component, else the bare dataset
};

class DataSetModelTest : public comptest::ComponentTest, public testing::WithParamInterface<ModelParam> {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    std::string databaseName = "MEMORY";
    if (GetParam().disk) {
      database_ = MakeDatabase(FilePath());
      database_->CreateDatabase();
      comptest::CreateTable(*database_, "alumnos", comptest::PupilShape());
      databaseName = "BDID";
    } else {
      comptest::CreateMemoryTable("alumnos", comptest::PupilShape());
    }
    if (GetParam().table) {
      auto table = std::make_unique<TKMRTable>();
      table->SetTableName("alumnos");
      // table_ and bare_ are plain pointers to the object owned_ holds. The one not in use stays
      // null, and the steps test for that to tell which kind of dataset they have.
      table_ = table.get();
      owned_ = std::move(table);
    } else {
      auto bare = std::make_unique<TestTableDataSet>();
      bare->TableName = "alumnos";
      bare_ = bare.get();
      owned_ = std::move(bare);
    }
    owned_->SetDatabaseName(databaseName);
    owned_->Open();
  }
  void TearDown() override {
    // The dataset goes before the database component it was opened on.
    owned_.reset();
    database_.reset();
    ComponentTest::TearDown();
  }

  void SetIndex(const std::string& name) {
    if (table_ != nullptr) {
      CancelRange();  // a range belongs to the index it was set on
      table_->SetIndexName(name);
    } else {
      bare_->SetIndex(name);
    }
    index_ = name;
  }
  // Values assigned after SetRangeStart are the lower bound and those after SetRangeEnd the upper
  // one; ApplyRange puts both into effect. Both ends are included, as Visible counts them. The
  // caller must have chosen the PK index and must pass lo no greater than hi.
  void SetRange(const std::string& lo, const std::string& hi) {
    table_->SetRangeStart();
    table_->FieldByName("numero").SetAsString(lo);
    table_->SetRangeEnd();
    table_->FieldByName("numero").SetAsString(hi);
    table_->ApplyRange();
    range_ = {lo, hi};
  }
  void CancelRange() {
    table_->CancelRange();
    range_.reset();
  }
  // The bounds are compared as text, which agrees with number order because the random keys all
  // have six digits, 100000 to 100119.
  bool Visible(const std::string& numero, const Pupil& p) const {
    if (!filter_.empty() && p.curso != filter_) return false;
    return !range_ || (numero >= range_->first && numero <= range_->second);
  }

  std::string Text(const char* field) { return owned_->FieldByName(field).AsString(); }

  void Put(const std::string& numero, const Pupil& p) {
    owned_->FieldByName("numero").SetAsString(numero);
    Assign(p);
  }
  // Leaves numero alone, so an edit never changes the key under which the model holds the pupil.
  void Assign(const Pupil& p) {
    owned_->FieldByName("ape1").SetAsString(p.ape1);
    owned_->FieldByName("ape2").SetAsString(p.ape2);
    owned_->FieldByName("nomb").SetAsString(p.nomb);
    owned_->FieldByName("curso").SetAsString(p.curso);
    owned_->FieldByName("norden").SetAsInteger(p.norden);
  }
  Pupil Current() {
    return {Text("ape1"), Text("ape2"), Text("nomb"), Text("curso"), owned_->FieldByName("norden").AsInteger()};
  }

  // The keys the model shows in the dataset's current order and filter.
  std::vector<std::string> Expected() {
    std::vector<std::string> keys;
    // The map is walked in numero order, which is already the order the PK index must show; only
    // ByName needs a sort.
    for (const auto& [numero, p] : model_)
      if (Visible(numero, p)) keys.push_back(numero);
    if (index_ == "ByName") {
      std::sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
        const Pupil& x = model_.at(a);
        const Pupil& y = model_.at(b);
        // Ties cannot arise in the random steps, since each nomb carries a new serial number. An
        // unstable sort therefore gives a single answer.
        return std::tie(x.ape1, x.ape2, x.nomb) < std::tie(y.ape1, y.ape2, y.nomb);
      });
    }
    return keys;
  }

  void Check(const std::string& step) {
    SCOPED_TRACE(step);
    std::vector<std::string> expected = Expected();
    ASSERT_EQ(owned_->RecordCount(), static_cast<int32_t>(expected.size()));
    std::vector<std::string> forward, backward;
    std::vector<db::TBookmark> marks;
    owned_->First();
    int32_t recNo = 0;
    while (!owned_->Eof()) {
      forward.push_back(Text("numero"));
      // Record numbers count from 1 among the rows shown, whatever filter, range or index is in
      // force.
      EXPECT_EQ(owned_->RecNo(), ++recNo);
      EXPECT_EQ(Current(), model_.at(forward.back())) << forward.back();
      marks.push_back(owned_->GetBookmark());
      owned_->Next();
    }
    owned_->Last();
    while (!owned_->Bof()) {
      backward.push_back(Text("numero"));
      owned_->Prior();
    }
    std::reverse(backward.begin(), backward.end());
    if (index_.empty()) {
      // Natural order is the store's: compare as sets, but both directions must agree.
      std::sort(expected.begin(), expected.end());
      std::vector<std::string> sorted = forward;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, expected);
    } else {
      EXPECT_EQ(forward, expected);
    }
    EXPECT_EQ(backward, forward);
    // Goes back to every third row, 0, 3, 6 and so on; marks and forward were filled together, so
    // the same position names the same row.
    for (size_t i = 0; i < marks.size(); i += 3) {
      owned_->GotoBookmark(marks[i]);
      EXPECT_EQ(Text("numero"), forward[i]);
    }
  }

  std::unique_ptr<TKMRDatabase> database_;
  std::unique_ptr<TKMRDataSet> owned_;
  TKMRTable* table_ = nullptr;
  TestTableDataSet* bare_ = nullptr;
  std::map<std::string, Pupil> model_;
  std::string filter_;
  std::string index_;
  std::optional<std::pair<std::string, std::string>> range_;
};

TEST_P(DataSetModelTest, RandomStepsAgreeWithTheModel) {
  // Fixed seeds make a failing run repeatable. The step number in the trace tells where it broke.
  std::mt19937 rng(GetParam().disk ? 17 : 71);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* surnames[] = {"ALONSO", "BLANCO", "GARCIA", "GARCIA", "PEREZ", "RUIZ"};
  auto randomPupil = [&](int serial) {
    // The members in braces are evaluated from left to right, so the draws keep their order and a
    // seed gives the same pupils.
    return Pupil{surnames[pick(6)], surnames[pick(6)], "N" + std::to_string(serial), pick(2) ? "3" : "6", pick(30)};
  };
  int serial = 0;
  for (int step = 0; step < 160; ++step) {
    const int op = pick(11);
    std::string what;
    // An empty model forces an insert, because the steps below pick one of its rows and pick(0)
    // would divide by zero.
    if (op <= 2 || model_.empty()) {  // insert
      // With only 120 possible keys, duplicates soon turn up. The test for one looks in the whole
      // model, as the unique index also refuses a key whose row the filter or range hides.
      const std::string numero = std::to_string(100000 + pick(120));
      const Pupil p = randomPupil(++serial);
      owned_->Append();
      Put(numero, p);
      if (model_.count(numero) != 0) {
        EXPECT_THROW(owned_->Post(), std::exception);  // the unique index refuses it
        owned_->Cancel();
      } else {
        owned_->Post();
        model_[numero] = p;
      }
      what = "insert " + numero;
    } else if ((op == 3 || op == 4) && !Expected().empty()) {  // edit a shown pupil, post or cancel
      // Picks among the shown rows only, since Locate has to find the row. When none is shown, ops
      // 3 and 4 fall through to the reopen step.
      const std::vector<std::string> shown = Expected();
      auto it = model_.find(shown[static_cast<size_t>(pick(static_cast<int>(shown.size())))]);
      ASSERT_TRUE(owned_->Locate("numero", rtl::OleVariant::FromString(it->first), 0)) << it->first;
      owned_->Edit();
      const Pupil p = randomPupil(++serial);
      Assign(p);
      if (op == 3) {
        owned_->Post();
        it->second = p;
      } else {
        owned_->Cancel();
      }
      what = (op == 3 ? "edit " : "cancel ") + it->first;
    } else if (op == 5) {  // delete
      auto it = std::next(model_.begin(), pick(static_cast<int>(model_.size())));
      // A row hidden by the filter or range cannot be reached, so it stays in both the dataset and
      // the model.
      if (Visible(it->first, it->second)) {
        ASSERT_TRUE(owned_->Locate("numero", rtl::OleVariant::FromString(it->first), 0));
        owned_->Delete();
        model_.erase(it);
      }
      what = "delete";
    } else if (op == 6) {  // locate by name, with options
      auto it = std::next(model_.begin(), pick(static_cast<int>(model_.size())));
      const Pupil p = it->second;
      const bool partial = pick(2) == 1;
      std::string ape1 = p.ape1;
      std::transform(ape1.begin(), ape1.end(), ape1.begin(), ::tolower);
      // "GARCIA" becomes "garcia", or "gar" when a partial key is allowed.
      if (partial) ape1 = ape1.substr(0, 3);
      const db::TLocateOptions options = db::loCaseInsensitive | (partial ? db::loPartialKey : 0);
      const bool found = owned_->Locate("ape1;nomb", rtl::OleVariant::ArrayOf({rtl::OleVariant::FromString(ape1),
                                                                          rtl::OleVariant::FromString(p.nomb)}),
                                    options);
      EXPECT_EQ(found, Visible(it->first, p));
      if (found) {
        EXPECT_EQ(Text("numero"), it->first);
      }
      // Without the case-insensitive option the lower-cased text matches nothing.
      EXPECT_FALSE(owned_->Locate("ape1", rtl::OleVariant::FromString(ape1), partial ? db::loPartialKey : 0));
      what = "locate";
    } else if (op == 7) {  // filter on curso
      filter_ = pick(3) == 0 ? "" : (pick(2) ? "3" : "6");
      owned_->SetFilterText(filter_.empty() ? "" : "curso = '" + filter_ + "'");
      owned_->SetFiltered(!filter_.empty());
      what = "filter " + filter_;
    } else if (op == 8) {  // index switch
      const char* indexes[] = {"", "PK", "ByName"};
      SetIndex(indexes[pick(3)]);
      what = "index " + index_;
    } else if (op == 10 && table_ != nullptr) {  // key range on numero
      // The range is on numero, so PK must be the index. Switching to it drops an older range, and
      // the code below then sets a new one.
      if (index_ != "PK") SetIndex("PK");
      if (range_ && pick(2) == 0) {
        CancelRange();
        what = "cancel range";
      } else {
        std::string lo = std::to_string(100000 + pick(120)), hi = std::to_string(100000 + pick(120));
        if (hi < lo) std::swap(lo, hi);
        SetRange(lo, hi);
        what = "range " + lo + ".." + hi;
      }
    } else {  // close and reopen, the filter kept, a range not
      owned_->Close();
      owned_->Open();
      range_.reset();
      // The bare dataset's own index name is read back, as reopening may change it; for the table
      // component index_ is kept as it was.
      if (bare_ != nullptr) index_ = bare_->IndexName;
      what = "reopen";
    }
    Check(std::to_string(step) + ": " + what);
    // A failed ASSERT inside Check returns from Check alone, so the loop has to stop by itself.
    if (HasFatalFailure()) return;
  }
}

TEST_P(DataSetModelTest, RolledBackChangesDisappear) {
  if (!GetParam().disk) GTEST_SKIP() << "transactions belong to a database file";
  owned_->Append();
  Put("000001", {"RUIZ", "BLANCO", "ANA", "3", 1});
  owned_->Post();
  model_["000001"] = {"RUIZ", "BLANCO", "ANA", "3", 1};
  database_->StartTransaction();
  owned_->Append();
  Put("000002", {"PEREZ", "GARCIA", "LUIS", "6", 2});
  owned_->Post();
  owned_->First();
  // No index is set, so either row may come first. The edit must vanish in both cases: the first
  // pupil gets its name back, and the second is gone altogether.
  owned_->Edit();
  owned_->FieldByName("nomb").SetAsString("EVA");
  owned_->Post();
  database_->Rollback();
  // Makes the dataset read its rows again, since the rollback was done on the database component
  // and not through the dataset.
  owned_->Refresh();
  Check("after rollback");
}

INSTANTIATE_TEST_SUITE_P(Engine, DataSetModelTest,
                         testing::Values(ModelParam{true, true}, ModelParam{false, true}, ModelParam{true, false},
                                         ModelParam{false, false}),
                         [](const testing::TestParamInfo<ModelParam>& info) {
                           return std::string(info.param.table ? "Table" : "DataSet") + (info.param.disk ? "Disk" : "Memory");
                         });

}  // namespace
