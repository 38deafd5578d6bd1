// A cursor whose one condition is a range walks its index between the range's bounds without a
// record bitmap. It must stand on the same record after every move as a cursor whose range goes
// through the record search and its bitmap (the same range with a filter callback that passes
// every record): seeded walks forward, backward, turning round and from either edge, over ranges
// of one and two columns (ascending, and descending without regard to case), inclusive and
// exclusive, open on one side, empty or reversed, with NULL keys, while a third cursor inserts
// and deletes rows between the steps (the record a walker stands on among them).
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/KMRMemoryManager.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/OleVariant.h"
#include "tests/engine/storage/support/CursorBackEnds.h"
#include "tests/engine/storage/support/ProcessTableShape.h"

using storagetest::BackEnd;
using storagetest::CursorBackEnd;
using storagetest::GetInt;

namespace {

const std::vector<std::string> kTexts = {"", "ana", "ANA", "b", "Be", "zeta"};
constexpr int32_t kNullA = -1;  // a row or key whose A is NULL

bool PassEverything(void*, void*) { return true; }

class CursorRangeStepsTest : public testing::TestWithParam<BackEnd> {
 protected:
  CursorRangeStepsTest() : db_(GetParam()) {
    TKMRFieldDefs fields;
    storagetest::AddField(fields, "A", aftInteger);
    storagetest::AddField(fields, "B", aftString, 8);
    storagetest::AddField(fields, "K", aftInteger);
    TKMRIndexDefs indexes;
    TKMRIndexDef* ab = indexes.AddIndexDef();
    ab->Name = "AB";
    ab->BuildFromLists({"A", "B"}, {"ASC", "DESC"}, {"CASE", "NO_CASE"});
    TKMRIndexDef* byK = indexes.AddIndexDef();
    byK->Name = "BYK";
    byK->BuildFromLists({"K"}, {"ASC"}, {"CASE"});
    byK->Unique = 1;
    table_ = db_.Create("STEPS", fields, indexes);
    writer_ = db_.Open(table_);
    plain_ = db_.Open(table_);
    reference_ = db_.Open(table_);
    reference_->FilterCallback = PassEverything;
    for (int i = 0; i < 70; ++i) Insert();
  }
  ~CursorRangeStepsTest() override { FreeKeys(); }

  void Insert() {
    const int32_t a = static_cast<int32_t>(random_() % 6) - 1;
    writer_->InitRecord(writer_->RecordBuffer, false);
    if (a != kNullA) storagetest::SetInt(*writer_, "A", a);
    const std::string& b = kTexts[random_() % kTexts.size()];
    if (!b.empty()) storagetest::SetText(*writer_, "B", b);
    storagetest::SetInt(*writer_, "K", nextK_++);
    writer_->Post(true);
    ASSERT_EQ(writer_->LastResult, 0) << writer_->LastErrorText;
  }

  void Delete(int32_t k) {
    if (!writer_->Locate("K", rtl::OleVariant::FromInteger(k), false, false)) return;
    writer_->Delete();
    ASSERT_EQ(writer_->LastResult, 0);
  }

  // A key of the cursors' layout over columns A (and B), or nil for no bound.
  void* RandomKey(int32_t& columns) {
    columns = static_cast<int32_t>(random_() % 3);
    if (columns == 0) return nullptr;
    void* key = plain_->AllocKeyBuffer();
    plain_->InitKeyBuffer(key);
    keys_.push_back(key);
    TKMRVariant v;
    const int32_t a = static_cast<int32_t>(random_() % 6) - 1;
    if (a == kNullA) v.SetNull();
    else v.SetAsInteger(a);
    plain_->SetFieldValue(v, 0, key, true);
    if (columns == 2) {
      const std::string& b = kTexts[random_() % kTexts.size()];
      TKMRVariant text;
      if (b.empty()) text.SetNull();
      else text.SetAsString(b);
      plain_->SetFieldValue(text, 1, key, true);
    }
    return key;
  }

  void FreeKeys() {
    for (void*& key : keys_) EngineMemoryManager().FreeAndNillMem(key);
    keys_.clear();
  }

  // The same move on both cursors; they must agree on its result and where they stand.
  void Move(int what, const std::string& trace) {
    for (TKMRLocalCursor* c : {plain_.get(), reference_.get()}) {
      if (what == 0) c->First();
      if (what == 1) c->Last();
    }
    if (what < 2) return;
    const TKMRGetRecordMode mode = what < 5 ? grmNext : grmPrior;
    const TKMRGetRecordResult got = plain_->GetRecord(mode);
    const TKMRGetRecordResult want = reference_->GetRecord(mode);
    ASSERT_EQ(got, want) << trace;
    ASSERT_EQ(plain_->Bof, reference_->Bof) << trace;
    ASSERT_EQ(plain_->Eof, reference_->Eof) << trace;
    ASSERT_TRUE(plain_->CurrentRecordID == reference_->CurrentRecordID) << trace;
    if (got == grOK) {
      ASSERT_EQ(GetInt(*plain_, "K"), GetInt(*reference_, "K")) << trace;
    }
  }

  CursorBackEnd db_;
  std::string table_;
  std::unique_ptr<TKMRLocalCursor> writer_, plain_, reference_;
  std::vector<void*> keys_;
  std::mt19937 random_{20261213};
  int32_t nextK_ = 1;
};

TEST_P(CursorRangeStepsTest, StepsMatchTheRecordSearch) {
  const bool changes = GetParam() != BackEnd::Temp;  // TEMP tables take inserts only
  for (const char* index : {"AB", "BYK"}) {
    for (int round = 0; round < 60; ++round) {
      int32_t startColumns = 0, endColumns = 0;
      void* start = RandomKey(startColumns);
      void* end = RandomKey(endColumns);
      if (std::string(index) == "BYK") {
        // One column of K: the keys' A values stand for K values here.
        startColumns = start ? 1 : 0;
        endColumns = end ? 1 : 0;
        for (void* key : {start, end}) {
          if (!key) continue;
          TKMRVariant v;
          v.SetAsInteger(static_cast<int32_t>(random_() % (nextK_ + 2)));
          plain_->SetFieldValue(v, 2, key, true);
        }
      }
      if (!start && !end) continue;
      const bool startExclusive = random_() % 2, endExclusive = random_() % 2;
      for (TKMRLocalCursor* c : {plain_.get(), reference_.get()}) {
        c->SetIndexName(index);
        c->SetRange(start, end, startColumns, endColumns, startExclusive, endExclusive);
      }
      std::string trace = std::string(index) + " round " + std::to_string(round) + ":";
      auto describe = [&](void* key, int32_t columns) {
        if (!key) return std::string("none");
        std::string d;
        for (int32_t f = 0; f < 3; ++f) {
          TKMRVariant v;
          void* saved = plain_->RecordBuffer;
          plain_->RecordBuffer = key;
          plain_->GetFieldValue(v, f, true);
          plain_->RecordBuffer = saved;
          d += (v.IsNull() ? std::string("NULL") : v.GetAsString()) + ",";
        }
        return d + "/" + std::to_string(columns);
      };
      trace += "[" + describe(start, startColumns) + (startExclusive ? " >" : " >=") + " .. " + describe(end, endColumns) + (endExclusive ? " <" : " <=") + "]";
      for (int step = 0; step < 40; ++step) {
        const int what = static_cast<int>(random_() % 10);
        if (what >= 8 && changes) {
          // Another cursor changes the table between two steps.
          if (random_() % 2) Insert();
          else if (!plain_->Bof && !plain_->Eof && random_() % 2) Delete(GetInt(*plain_, "K"));
          else Delete(static_cast<int32_t>(random_() % nextK_));
          ASSERT_FALSE(HasFatalFailure()) << trace;
          trace += " change";
          continue;
        }
        trace += " " + std::to_string(what);
        Move(what >= 8 ? 2 : what, trace);
        ASSERT_FALSE(HasFatalFailure());
      }
      for (TKMRLocalCursor* c : {plain_.get(), reference_.get()}) c->CancelRange();
      FreeKeys();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CursorRangeStepsTest,
                         testing::Values(BackEnd::Disk, BackEnd::Memory, BackEnd::Temp),
                         [](const testing::TestParamInfo<BackEnd>& info) { return storagetest::BackEndName(info.param); });

}  // namespace
