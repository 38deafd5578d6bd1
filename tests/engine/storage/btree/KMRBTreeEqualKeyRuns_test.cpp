// The entry of one record among many equal keys: a run of equal keys spread over several leaves
// (and nodes), between smaller and larger keys. Each entry of the run in turn is deleted by its key
// and record id while its neighbours stay found, and inserted again; entries with ids beyond both
// ends of the run go next to the other keys and come out again; an absent id is never taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/values/cursor/KMRKeyPath.h"
#include "tests/engine/storage/btree/support/RecordTreeModel.h"

namespace {

using btreetest::RecordTreeModel;

struct RunCase {
  const char* Name;
  uint16_t PageSize;
  int32_t Below, Run, Above;  // entries with key 0, with key 1 (the run) and with key 2
  int32_t IdOrder;            // the run's record ids inserted 0 ascending, 1 descending, 2 shuffled
};

const RunCase kCases[] = {
    {"RunOverLeavesAscending", 256, 15, 120, 15, 0},
    {"RunOverLeavesDescending", 256, 15, 120, 15, 1},
    {"RunOverLeavesShuffled", 256, 15, 120, 15, 2},
    {"RunOverNodes", 256, 3, 400, 3, 2},
    {"WholeTreeOneRun", 512, 0, 150, 0, 2},
    {"RunInsideOneLeaf", 512, 10, 4, 10, 2},
};

class EqualKeyRuns : public testing::TestWithParam<RunCase> {};

// The run's record ids, ascending with n: pages from -10 on (signed), slots 0 and 65535.
TKMRRecordID IdOf(int32_t n) { return TKMRRecordID{n / 2 - 10, static_cast<uint16_t>(n % 2 ? 65535 : 0)}; }
// Ids below (pages from -1000 down) and above (pages from 1000 up) every id of the run.
TKMRRecordID OutsideId(int32_t i) { return TKMRRecordID{i % 2 ? 1000 + i : -1000 - i, 1}; }

TEST_P(EqualKeyRuns, EachEntryOfTheRunIsTheOneDeletedAndFound) {
  const RunCase& c = GetParam();
  storagetest::MemoryPageManager pm(1000, c.PageSize, true);
  RecordTreeModel model(btreetest::ModelLayouts()[1], pm, 7);
  std::vector<int32_t> order;
  for (int32_t n = 0; n < c.Run; ++n) order.push_back(n);
  if (c.IdOrder == 1) std::reverse(order.begin(), order.end());
  if (c.IdOrder == 2) std::shuffle(order.begin(), order.end(), std::mt19937(11));
  auto record = [&](int32_t key) {
    std::vector<uint8_t> r = model.Table.NewRecord();
    model.Table.SetInteger(r, 0, key);
    return r;
  };
  // Smaller and larger keys take record ids from both ends of the run's, so that only the key
  // keeps them out of it.
  for (int32_t i = 0; i < c.Below; ++i) model.Insert(record(0), OutsideId(i));
  for (int32_t n : order) model.Insert(record(1), IdOf(n));
  for (int32_t i = 0; i < c.Above; ++i) model.Insert(record(2), OutsideId(c.Below + i));
  model.Check(true);
  if (c.Run > 100) {
    ASSERT_GE(model.Depth, c.Run > 300 ? 3 : 2);
  }

  std::vector<uint8_t> key(static_cast<size_t>(model.KeyRef.KeySize));
  model.KeyRef.BuildKey(record(1).data(), key.data());
  auto ref = [](const TKMRRecordID& id) { return reinterpret_cast<const uint8_t*>(&id); };
  TKMRKeyPath path;
  for (int32_t n = 0; n < c.Run; ++n) {
    SCOPED_TRACE(n);
    const TKMRRecordID id = IdOf(n);
    ASSERT_TRUE(model.Tree.Delete(model.Session, key.data(), ref(id)));
    EXPECT_FALSE(model.Tree.FindExact(model.Session, key.data(), ref(id), path));
    EXPECT_FALSE(model.Tree.Delete(model.Session, key.data(), ref(id)));
    // Its neighbours in the run are still where their ids say.
    for (int32_t m : {n - 1, n + 1}) {
      if (m < 0 || m >= c.Run) continue;
      ASSERT_TRUE(model.Tree.FindExact(model.Session, key.data(), ref(IdOf(m)), path));
      EXPECT_EQ(model.IDAtPath(path), IdOf(m));
    }
    // The tree holds every other row in order (the model still lists the deleted one, which is
    // given back at once).
    model.Tree.Insert(model.Session, key.data(), ref(id));
    ASSERT_TRUE(model.Tree.FindExact(model.Session, key.data(), ref(id), path));
    EXPECT_EQ(model.IDAtPath(path), id);
    if (n % 17 == 0 || n == c.Run - 1) model.Check(false);
  }
  // Entries of the run's key with record ids below and above all of the run's go to its two ends
  // (next to the smaller and the larger keys), are found there and deleted again.
  for (const TKMRRecordID id : {TKMRRecordID{-11, 65535}, IdOf(c.Run)}) {
    model.Insert(record(1), id);
    model.Check(false);
    ASSERT_TRUE(model.Tree.FindExact(model.Session, key.data(), ref(id), path));
    EXPECT_EQ(model.IDAtPath(path), id);
    ASSERT_TRUE(model.Tree.Delete(model.Session, key.data(), ref(id)));
    EXPECT_FALSE(model.Tree.FindExact(model.Session, key.data(), ref(id), path));
    model.Rows.erase(std::find_if(model.Rows.begin(), model.Rows.end(),
                                  [&](const RecordTreeModel::Row& r) { return r.ID == id; }));
    model.Table.Records().DeleteRecord(model.Session, id);
    model.Check(false);
  }
  // A record id that lies between the run's ones but has no entry is neither found nor deleted.
  const TKMRRecordID absent{IdOf(c.Run / 2).PageNo, 7};
  EXPECT_FALSE(model.Tree.FindExact(model.Session, key.data(), ref(absent), path));
  EXPECT_FALSE(model.Tree.Delete(model.Session, key.data(), ref(absent)));
  // Emptied one record at a time from the middle of the run outwards.
  for (int32_t d = 0; d <= c.Run / 2; ++d) {
    for (int32_t n : {c.Run / 2 - d - 1, c.Run / 2 + d}) {
      if (n < 0 || n >= c.Run) continue;
      ASSERT_TRUE(model.Tree.Delete(model.Session, key.data(), ref(IdOf(n)))) << n;
    }
  }
  model.Rows.erase(std::remove_if(model.Rows.begin(), model.Rows.end(),
                                  [](const RecordTreeModel::Row& r) { return r.ID.PageNo > -1000 && r.ID.PageNo < 1000; }),
                   model.Rows.end());
  for (int32_t n = 0; n < c.Run; ++n) model.Table.Records().DeleteRecord(model.Session, IdOf(n));
  model.Check(true);
}

INSTANTIATE_TEST_SUITE_P(Shapes, EqualKeyRuns, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RunCase>& info) { return std::string(info.param.Name); });

}  // namespace
