// The engine's dataset driven at random against a std::map of the pupil table, over an encrypted
// disk file and over MEMORY: inserts, edits, cancels, deletes, Locate with its options, filters,
// index switches, rolled back transactions, close and reopen. After every step the record count,
// both iteration orders, record numbers and bookmarks must agree with the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMREngineError.h"
#include "platform/data/Field.h"
#include "platform/rtl/OleVariant.h"
#include "tests/engine/sql/components/support/ComponentTestSupport.h"
#include "tests/engine/sql/components/support/TestTableDataSet.h"

namespace {

using comptest::TestTableDataSet;

struct Pupil {
  std::string ape1, ape2, nomb, curso;
  int norden = 0;
  bool operator==(const Pupil&) const = default;
};

class DataSetModelTest : public comptest::ComponentTest, public testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ComponentTest::SetUp();
    if (GetParam()) {
      database_ = MakeDatabase(FilePath());
      database_->CreateDatabase();
      comptest::CreateTable(*database_, "alumnos", comptest::PupilShape());
      ds_.SetDatabaseName("BDID");
      ds_.TableName = "alumnos";
    } else {
      comptest::CreateMemoryTable("alumnos", comptest::PupilShape());
      ds_.SetDatabaseName("MEMORY");
      ds_.TableName = "alumnos";
    }
    ds_.Open();
  }
  void TearDown() override {
    ds_.Close();
    database_.reset();
    ComponentTest::TearDown();
  }

  std::string Text(const char* field) { return ds_.FieldByName(field).AsString(); }

  void Put(const std::string& numero, const Pupil& p) {
    ds_.FieldByName("numero").SetAsString(numero);
    Assign(p);
  }
  void Assign(const Pupil& p) {
    ds_.FieldByName("ape1").SetAsString(p.ape1);
    ds_.FieldByName("ape2").SetAsString(p.ape2);
    ds_.FieldByName("nomb").SetAsString(p.nomb);
    ds_.FieldByName("curso").SetAsString(p.curso);
    ds_.FieldByName("norden").SetAsInteger(p.norden);
  }
  Pupil Current() {
    return {Text("ape1"), Text("ape2"), Text("nomb"), Text("curso"), ds_.FieldByName("norden").AsInteger()};
  }

  // The keys the model shows in the dataset's current order and filter.
  std::vector<std::string> Expected() {
    std::vector<std::string> keys;
    for (const auto& [numero, p] : model_)
      if (filter_.empty() || p.curso == filter_) keys.push_back(numero);
    if (ds_.IndexName == "ByName") {
      std::sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
        const Pupil& x = model_.at(a);
        const Pupil& y = model_.at(b);
        return std::tie(x.ape1, x.ape2, x.nomb) < std::tie(y.ape1, y.ape2, y.nomb);
      });
    }
    return keys;
  }

  void Check(const std::string& step) {
    SCOPED_TRACE(step);
    std::vector<std::string> expected = Expected();
    ASSERT_EQ(ds_.RecordCount(), static_cast<int32_t>(expected.size()));
    std::vector<std::string> forward, backward;
    std::vector<db::TBookmark> marks;
    ds_.First();
    int32_t recNo = 0;
    while (!ds_.Eof()) {
      forward.push_back(Text("numero"));
      EXPECT_EQ(ds_.RecNo(), ++recNo);
      EXPECT_EQ(Current(), model_.at(forward.back())) << forward.back();
      marks.push_back(ds_.GetBookmark());
      ds_.Next();
    }
    ds_.Last();
    while (!ds_.Bof()) {
      backward.push_back(Text("numero"));
      ds_.Prior();
    }
    std::reverse(backward.begin(), backward.end());
    if (ds_.IndexName.empty()) {
      // Natural order is the store's: compare as sets, but both directions must agree.
      std::sort(expected.begin(), expected.end());
      std::vector<std::string> sorted = forward;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(sorted, expected);
    } else {
      EXPECT_EQ(forward, expected);
    }
    EXPECT_EQ(backward, forward);
    for (size_t i = 0; i < marks.size(); i += 3) {
      ds_.GotoBookmark(marks[i]);
      EXPECT_EQ(Text("numero"), forward[i]);
    }
  }

  std::unique_ptr<TKMRDatabase> database_;
  TestTableDataSet ds_;
  std::map<std::string, Pupil> model_;
  std::string filter_;
};

TEST_P(DataSetModelTest, RandomStepsAgreeWithTheModel) {
  std::mt19937 rng(GetParam() ? 17 : 71);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* surnames[] = {"ALONSO", "BLANCO", "GARCIA", "GARCIA", "PEREZ", "RUIZ"};
  auto randomPupil = [&](int serial) {
    return Pupil{surnames[pick(6)], surnames[pick(6)], "N" + std::to_string(serial), pick(2) ? "3" : "6", pick(30)};
  };
  int serial = 0;
  for (int step = 0; step < 160; ++step) {
    const int op = pick(10);
    std::string what;
    if (op <= 2 || model_.empty()) {  // insert
      const std::string numero = std::to_string(100000 + pick(120));
      const Pupil p = randomPupil(++serial);
      ds_.Append();
      Put(numero, p);
      if (model_.count(numero) != 0) {
        EXPECT_THROW(ds_.Post(), std::exception);  // the unique index refuses it
        ds_.Cancel();
      } else {
        ds_.Post();
        model_[numero] = p;
      }
      what = "insert " + numero;
    } else if ((op == 3 || op == 4) && !Expected().empty()) {  // edit a shown pupil, post or cancel
      const std::vector<std::string> shown = Expected();
      auto it = model_.find(shown[static_cast<size_t>(pick(static_cast<int>(shown.size())))]);
      ASSERT_TRUE(ds_.Locate("numero", rtl::OleVariant::FromString(it->first), 0)) << it->first;
      ds_.Edit();
      const Pupil p = randomPupil(++serial);
      Assign(p);
      if (op == 3) {
        ds_.Post();
        it->second = p;
      } else {
        ds_.Cancel();
      }
      what = (op == 3 ? "edit " : "cancel ") + it->first;
    } else if (op == 5) {  // delete
      auto it = std::next(model_.begin(), pick(static_cast<int>(model_.size())));
      const bool visible = filter_.empty() || it->second.curso == filter_;
      if (visible) {
        ASSERT_TRUE(ds_.Locate("numero", rtl::OleVariant::FromString(it->first), 0));
        ds_.Delete();
        model_.erase(it);
      }
      what = "delete";
    } else if (op == 6) {  // locate by name, with options
      auto it = std::next(model_.begin(), pick(static_cast<int>(model_.size())));
      const Pupil p = it->second;
      const bool partial = pick(2) == 1;
      std::string ape1 = p.ape1;
      std::transform(ape1.begin(), ape1.end(), ape1.begin(), ::tolower);
      if (partial) ape1 = ape1.substr(0, 3);
      const db::TLocateOptions options = db::loCaseInsensitive | (partial ? db::loPartialKey : 0);
      const bool found = ds_.Locate("ape1;nomb", rtl::OleVariant::ArrayOf({rtl::OleVariant::FromString(ape1),
                                                                          rtl::OleVariant::FromString(p.nomb)}),
                                    options);
      const bool visible = filter_.empty() || p.curso == filter_;
      EXPECT_EQ(found, visible);
      if (found) {
        EXPECT_EQ(Text("numero"), it->first);
      }
      // Without the case-insensitive option the lower-cased text matches nothing.
      EXPECT_FALSE(ds_.Locate("ape1", rtl::OleVariant::FromString(ape1), partial ? db::loPartialKey : 0));
      what = "locate";
    } else if (op == 7) {  // filter on curso
      filter_ = pick(3) == 0 ? "" : (pick(2) ? "3" : "6");
      ds_.SetFilterText(filter_.empty() ? "" : "curso = '" + filter_ + "'");
      ds_.SetFiltered(!filter_.empty());
      what = "filter " + filter_;
    } else if (op == 8) {  // index switch
      const char* indexes[] = {"", "PK", "ByName"};
      ds_.SetIndex(indexes[pick(3)]);
      what = "index " + ds_.IndexName;
    } else {  // close and reopen, the filter kept
      ds_.Close();
      ds_.Open();
      what = "reopen";
    }
    Check(std::to_string(step) + ": " + what);
    if (HasFatalFailure()) return;
  }
}

TEST_P(DataSetModelTest, RolledBackChangesDisappear) {
  if (!GetParam()) GTEST_SKIP() << "transactions belong to a database file";
  ds_.Append();
  Put("000001", {"RUIZ", "BLANCO", "ANA", "3", 1});
  ds_.Post();
  model_["000001"] = {"RUIZ", "BLANCO", "ANA", "3", 1};
  database_->StartTransaction();
  ds_.Append();
  Put("000002", {"PEREZ", "GARCIA", "LUIS", "6", 2});
  ds_.Post();
  ds_.First();
  ds_.Edit();
  ds_.FieldByName("nomb").SetAsString("EVA");
  ds_.Post();
  database_->Rollback();
  ds_.Refresh();
  Check("after rollback");
}

INSTANTIATE_TEST_SUITE_P(Engine, DataSetModelTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Disk" : "Memory"; });

}  // namespace
