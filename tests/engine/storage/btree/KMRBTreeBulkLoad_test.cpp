// A tree made by the bulk load against the model: for each key layout (prefix, descending and
// case-insensitive text columns included) on small pages with and without page header, and for
// sizes around one leaf and trees several levels deep, the loaded tree holds exactly the model's
// entries in the format the independent checker expects, passes its own CheckIntegrity, answers
// searches and walks, and keeps doing so through random inserts and deletes afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/btree/KMRBTreeBulkLoad.h"
#include "tests/engine/storage/btree/support/RecordTreeModel.h"

namespace {

using btreetest::RecordTreeModel;

struct PageConfig {
  uint16_t PageSize;
  bool Header;
};

// Entries of a leaf of this layout on this page manager.
int32_t LeafCapacity(const RecordTreeModel& model, const TKMRPageManager& pm) {
  return (pm.PageDataSize - 18) / (model.KeyRef.KeySize + model.KeyRef.RefSize);
}

// Adds n random rows to the table and the model only, and answers their entries shuffled.
std::vector<std::vector<uint8_t>> AddRows(RecordTreeModel& model, int32_t n) {
  std::vector<std::vector<uint8_t>> entries;
  for (int32_t i = 0; i < n; ++i) {
    const std::vector<uint8_t> record = model.RandomRecord();
    const TKMRRecordID id = model.RandomID();
    EXPECT_TRUE(model.Table.Records().InsertWithID(id, record.data()));
    model.Rows.insert(model.Rows.begin() + static_cast<std::ptrdiff_t>(model.LowerBound(record, id)),
                      RecordTreeModel::Row{id, record});
    std::vector<uint8_t> entry(static_cast<size_t>(model.KeyRef.KeySize) + sizeof(TKMRRecordID));
    model.KeyRef.BuildKey(record.data(), entry.data());
    std::memcpy(entry.data() + model.KeyRef.KeySize, &id, sizeof(TKMRRecordID));
    entries.push_back(std::move(entry));
  }
  std::shuffle(entries.begin(), entries.end(), model.Rng);
  return entries;
}

class BulkLoadRun : public testing::TestWithParam<std::tuple<size_t, PageConfig>> {};

TEST_P(BulkLoadRun, TheLoadedTreeMatchesTheModelAndTakesLaterChanges) {
  const auto& layout = btreetest::ModelLayouts()[std::get<0>(GetParam())];
  const PageConfig config = std::get<1>(GetParam());
  for (const int32_t size : {0, 1, -1, -2, 2500}) {
    storagetest::MemoryPageManager pm(4, config.PageSize, config.Header);
    RecordTreeModel model(layout, pm, 1234u + static_cast<uint32_t>(size + 3));
    // -1 and -2: one leaf exactly full, and one entry more.
    const int32_t n = size >= 0 ? size : LeafCapacity(model, pm) - size - 1;
    SCOPED_TRACE("rows " + std::to_string(n));
    const std::vector<std::vector<uint8_t>> rows = AddRows(model, n);
    TKMRBTreeBulkEntries entries;
    for (const auto& row : rows) entries.push_back(row.data());
    KMRBTreeSortEntries(model.KeyRef, model.Session, entries);
    KMRBTreeBulkLoad(model.Tree, model.Session, entries);
    model.Check(true);
    model.CheckSearches();
    model.CheckWalks();
    model.Commit();
    if (HasFatalFailure()) return;
    for (int32_t step = 0; step < 150; ++step) {
      if (model.Rng() % 2)
        model.InsertRandom();
      else
        model.DeleteRandom();
      model.Check(step % 25 == 0);
      if (HasFatalFailure()) return;
    }
    model.Check(true);
    model.CheckWalks();
  }
}

std::string RunName(const testing::TestParamInfo<std::tuple<size_t, PageConfig>>& info) {
  const PageConfig c = std::get<1>(info.param);
  return btreetest::ModelLayouts()[std::get<0>(info.param)].Name + "_" + std::to_string(c.PageSize) +
         (c.Header ? "_Header" : "_NoHeader");
}

INSTANTIATE_TEST_SUITE_P(Layouts, BulkLoadRun,
                         testing::Combine(testing::Range<size_t>(0, btreetest::ModelLayouts().size()),
                                          testing::Values(PageConfig{256, true}, PageConfig{512, false})),
                         RunName);

// An order known beforehand (another tree's) is taken only when it is the sort's: every entry
// once and each strictly before the next; anything else leaves the entries as they were.
TEST(BulkLoad, ArrangesEntriesOnlyInTheOrderTheSortGives) {
  struct Case {
    const char* what;
    std::function<void(std::vector<int32_t>&)> change;
    bool taken;
  } cases[] = {
      {"the sort's order", [](std::vector<int32_t>&) {}, true},
      {"two neighbours swapped", [](std::vector<int32_t>& o) { std::swap(o[10], o[11]); }, false},
      {"first and last swapped", [](std::vector<int32_t>& o) { std::swap(o.front(), o.back()); }, false},
      {"an entry twice", [](std::vector<int32_t>& o) { o[5] = o[6]; }, false},
      {"an entry left out", [](std::vector<int32_t>& o) { o.pop_back(); }, false},
      {"a position past the end", [](std::vector<int32_t>& o) { o[3] = static_cast<int32_t>(o.size()); }, false},
  };
  for (const auto& layout : btreetest::ModelLayouts()) {
    storagetest::MemoryPageManager pm(4, 512, true);
    RecordTreeModel model(layout, pm, 99u);
    const std::vector<std::vector<uint8_t>> rows = AddRows(model, 300);
    TKMRBTreeBulkEntries shuffled;
    for (const auto& row : rows) shuffled.push_back(row.data());
    TKMRBTreeBulkEntries sorted = shuffled;
    KMRBTreeSortEntries(model.KeyRef, model.Session, sorted);
    std::vector<int32_t> order;
    for (const uint8_t* entry : sorted)
      order.push_back(static_cast<int32_t>(std::find(shuffled.begin(), shuffled.end(), entry) - shuffled.begin()));
    for (const Case& c : cases) {
      SCOPED_TRACE(layout.Name + ": " + c.what);
      std::vector<int32_t> changed = order;
      c.change(changed);
      TKMRBTreeBulkEntries entries = shuffled;
      EXPECT_EQ(KMRBTreeArrangeEntries(model.KeyRef, model.Session, entries, changed), c.taken);
      EXPECT_EQ(entries, c.taken ? sorted : shuffled);
    }
  }
}

TEST(BulkLoad, RefusesATreeThatIsNotEmpty) {
  storagetest::MemoryPageManager pm(4, 256, true);
  RecordTreeModel model(btreetest::ModelLayouts()[0], pm, 7u);
  model.InsertRandom();
  const std::vector<std::vector<uint8_t>> rows = AddRows(model, 3);
  TKMRBTreeBulkEntries entries;
  for (const auto& row : rows) entries.push_back(row.data());
  try {
    KMRBTreeBulkLoad(model.Tree, model.Session, entries);
    ADD_FAILURE() << "loaded into a filled tree";
  } catch (const EKMRException& e) {
    EXPECT_EQ(e.NativeError(), kIndexBulkLoadTargetCode);
  }
}

}  // namespace
