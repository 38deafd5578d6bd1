// One contract over every back end, against a model: seeded random inserts, updates and deletes
// (TEMP: inserts) made by one cursor while a second cursor checks, again and again, what it sees:
// counts, both orders of both indexes (one descending and case-insensitive), record numbers, a
// filter, a range, locate and key search from the edge and the middle, and BLOB values of every
// size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/KMRMemoryManager.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/values/cursor/KMRScanCondition.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/OleVariant.h"
#include "tests/engine/storage/support/CursorBackEnds.h"

using storagetest::BackEnd;
using storagetest::CursorBackEnd;
using storagetest::GetInt;
using storagetest::GetText;
using storagetest::Keys;

namespace {

struct Row {
  std::string name;
  size_t blob = 0;
};

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::vector<uint8_t> BlobOf(int32_t k, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(k * 13 + i * 7);
  return bytes;
}

class CursorContractTest : public testing::TestWithParam<BackEnd> {
 protected:
  CursorContractTest() : db_(GetParam()) {
    table_ = db_.CreatePupils({});
    writer_ = db_.Open(table_);
    reader_ = db_.Open(table_);
  }

  // A name unique without regard to case, of mixed case.
  std::string NewName(int32_t k) {
    std::string name;
    for (int i = 0; i < 3; ++i) {
      const char c = static_cast<char>('a' + random_() % 26);
      name += random_() % 2 ? c : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name + std::to_string(k);
  }

  bool FindByKey(TKMRLocalCursor& cursor, int32_t k) {
    return cursor.Locate("K", rtl::OleVariant::FromInteger(k), false, false);
  }

  // A row of key k (a new random key when k is -1).
  void Insert(int32_t k = -1) {
    while (k < 0 || model_.count(k)) k = static_cast<int32_t>(random_() % 1000);
    const Row row{NewName(k), std::vector<size_t>{0, 0, 20, 6000}[random_() % 4]};
    writer_->InitRecord(writer_->RecordBuffer, true);
    storagetest::SetInt(*writer_, "K", k);
    storagetest::SetText(*writer_, "NAME", row.name);
    if (row.blob) storagetest::WriteBlob(*writer_, "B", BlobOf(k, row.blob), true);
    writer_->Post(true);
    ASSERT_EQ(writer_->LastResult, 0) << writer_->LastErrorText;
    model_[k] = row;
  }

  int32_t AnyKey() {
    auto it = model_.begin();
    std::advance(it, static_cast<long>(random_() % model_.size()));
    return it->first;
  }

  void Update() {
    const int32_t k = AnyKey();
    ASSERT_TRUE(FindByKey(*writer_, k));
    const std::string name = NewName(k);
    ASSERT_EQ(storagetest::Rename(*writer_, name), 0);
    model_[k].name = name;
  }

  void Delete(int32_t k = -1) {
    if (k < 0) k = AnyKey();
    ASSERT_TRUE(FindByKey(*writer_, k));
    writer_->Delete();
    ASSERT_EQ(writer_->LastResult, 0);
    model_.erase(k);
  }

  std::vector<int32_t> ModelKeys(const std::function<bool(int32_t, const Row&)>& keep = nullptr) const {
    std::vector<int32_t> keys;
    for (const auto& [k, row] : model_)
      if (!keep || keep(k, row)) keys.push_back(k);
    return keys;
  }

  // A key buffer of the reader with K = k.
  void* KeyOf(int32_t k) {
    void* key = reader_->AllocKeyBuffer();
    reader_->InitKeyBuffer(key);
    TKMRVariant v;
    v.SetAsInteger(k);
    reader_->SetFieldValue(v, 0, key, true);
    keys_.push_back(key);
    return key;
  }

  void Check() {
    TKMRLocalCursor& r = *reader_;
    ASSERT_EQ(r.GetRecordCount(), static_cast<int64_t>(model_.size()));
    r.SetIndexName("PK");
    const std::vector<int32_t> keys = ModelKeys();
    ASSERT_EQ(Keys(r), keys);
    std::vector<int32_t> reversed(keys.rbegin(), keys.rend());
    ASSERT_EQ(Keys(r, true), reversed);
    // Descending names without regard to case.
    r.SetIndexName("BYNAME");
    std::vector<std::pair<std::string, int32_t>> byName;
    for (const auto& [k, row] : model_) byName.push_back({Upper(row.name), k});
    std::sort(byName.rbegin(), byName.rend());
    std::vector<int32_t> nameOrder;
    for (const auto& p : byName) nameOrder.push_back(p.second);
    ASSERT_EQ(Keys(r), nameOrder);
    // Table order holds every record once.
    r.SetIndexName("");
    std::vector<int32_t> tableOrder = Keys(r);
    std::sort(tableOrder.begin(), tableOrder.end());
    ASSERT_EQ(tableOrder, keys);

    // Record numbers in index order, unfiltered and filtered.
    r.SetIndexName("PK");
    for (size_t i = 0; i < keys.size(); i += 1 + keys.size() / 5) {
      r.SetRecNo(static_cast<int64_t>(i + 1));
      ASSERT_EQ(r.GetRecord(grmCurrent), grOK);
      ASSERT_EQ(GetInt(r, "K"), keys[i]);
      ASSERT_EQ(r.GetRecNo(), static_cast<int64_t>(i + 1));
    }
    const int32_t pivot = keys.empty() ? 0 : keys[keys.size() / 2];
    r.SetFilter("K > " + std::to_string(pivot), false, false);
    const std::vector<int32_t> above = ModelKeys([&](int32_t k, const Row&) { return k > pivot; });
    ASSERT_EQ(r.GetRecordCount(), static_cast<int64_t>(above.size()));
    ASSERT_EQ(Keys(r), above);
    for (size_t i = 0; i < above.size(); i += 1 + above.size() / 4) {
      r.SetRecNo(static_cast<int64_t>(i + 1));
      ASSERT_EQ(r.GetRecord(grmCurrent), grOK);
      ASSERT_EQ(GetInt(r, "K"), above[i]);
      ASSERT_EQ(r.GetRecNo(), static_cast<int64_t>(i + 1));
    }
    r.CancelFilter();

    // A range on the primary index, bounds inclusive and exclusive.
    const int32_t lo = 250, hi = 700;
    for (bool exclusive : {false, true}) {
      r.SetRange(KeyOf(lo), KeyOf(hi), 1, 1, exclusive, exclusive);
      ASSERT_EQ(Keys(r), ModelKeys([&](int32_t k, const Row&) {
                  return exclusive ? k > lo && k < hi : k >= lo && k <= hi;
                }));
      r.CancelRange();
    }

    // Locate from the edge and from the middle, by name without regard to case; a missing value
    // leaves the position.
    if (!model_.empty()) {
      const int32_t k = AnyKey();
      r.SetRecNo(static_cast<int64_t>(model_.size() / 2 + 1));
      ASSERT_TRUE(r.Locate("NAME", rtl::OleVariant::FromString(Upper(model_[k].name)), true, false));
      ASSERT_EQ(GetInt(r, "K"), k);
      const TKMRRecordID at = r.CurrentRecordID;
      ASSERT_FALSE(r.Locate("K", rtl::OleVariant::FromInteger(5000), false, false));
      ASSERT_EQ(r.CurrentRecordID, at);
      TKMRVariant v;
      v.SetAsInteger(k);
      ASSERT_TRUE(r.LocateValue("K", eoGreaterOrEqual, v));
      ASSERT_GE(GetInt(r, "K"), k);
      // Key search on the primary index.
      r.KeySearchBuffer = KeyOf(k);
      r.KeySearchFieldCount = 1;
      ASSERT_TRUE(r.SeekKey(scanEqual));
      ASSERT_EQ(r.GetRecord(grmCurrent), grOK);
      ASSERT_EQ(GetInt(r, "K"), k);
      r.KeySearchBuffer = nullptr;
      const std::vector<uint8_t> blob = storagetest::ReadBlob(r, "B");
      ASSERT_EQ(blob, BlobOf(k, model_[k].blob));
    }
    for (void*& key : keys_) EngineMemoryManager().FreeAndNillMem(key);
    keys_.clear();
  }

  CursorBackEnd db_;
  std::string table_;
  std::unique_ptr<TKMRLocalCursor> writer_, reader_;
  std::map<int32_t, Row> model_;
  std::mt19937 random_{20261212};
  std::vector<void*> keys_;
};

// A cursor walking a range goes on from where it stands when another cursor changes the table
// between its steps: a row inserted ahead is reached, one deleted ahead is not.
TEST_P(CursorContractTest, RangeWalkSeesChangesMadeBetweenItsSteps) {
  if (GetParam() == BackEnd::Temp) GTEST_SKIP() << "TEMP tables take inserts only";
  for (int32_t k = 100; k < 400; k += 5) Insert(k);
  ASSERT_FALSE(HasFatalFailure());
  TKMRLocalCursor& r = *reader_;
  r.SetIndexName("PK");
  r.SetRange(KeyOf(150), KeyOf(300), 1, 1, false, false);
  r.First();
  std::vector<int32_t> seen;
  while (r.GetRecord(grmNext) == grOK) {
    seen.push_back(GetInt(r, "K"));
    if (seen.back() == 200) {
      Insert(212);
      Delete(230);
      ASSERT_FALSE(HasFatalFailure());
    }
  }
  r.CancelRange();
  EXPECT_EQ(seen, ModelKeys([](int32_t k, const Row&) { return k >= 150 && k <= 300; }));
  for (void*& key : keys_) EngineMemoryManager().FreeAndNillMem(key);
  keys_.clear();
}

TEST_P(CursorContractTest, SeededChangesMatchTheModel) {
  const bool changes = GetParam() != BackEnd::Temp;
  Check();
  for (int step = 0; step < 240; ++step) {
    const uint32_t what = changes && model_.size() > 5 ? random_() % 10 : 0;
    if (what < 5) Insert();
    else if (what < 8) Update();
    else Delete();
    if (HasFatalFailure()) return;
    if (step % 30 == 29) {
      Check();
      if (HasFatalFailure()) return;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, CursorContractTest, testing::Values(BackEnd::Disk, BackEnd::Memory, BackEnd::Temp),
                         [](const testing::TestParamInfo<BackEnd>& info) { return storagetest::BackEndName(info.param); });

}  // namespace
