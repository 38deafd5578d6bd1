// A record-index tree in an encrypted database file, committed, closed and opened again; and key
// paths of a depth-6 tree turned into position numbers and back at every entry.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/file/KMRDiskPageManager.h"
#include "engine/values/cursor/KMRKeyPath.h"
#include "tests/engine/storage/btree/support/RecordTreeModel.h"

namespace {

TKMRPassword Secret() {
  TKMRPassword p;
  p.Password = "btree secret";
  p.CryptoAlgorithm = 1;
  return p;
}

// Only the rows and the root page number outlive the inner block. The second page manager is a new
// object, so what it checks must come from the file.
TEST(BTreeOnDisk, EncryptedTreeSurvivesCommitAndReopen) {
  storagetest::TempDir dir;
  const std::string path = dir.Path() + "/tree.kmr";
  std::vector<btreetest::RecordTreeModel::Row> rows;
  int32_t root = -1;
  for (size_t layout : {size_t{0}, size_t{2}}) {
    SCOPED_TRACE(btreetest::ModelLayouts()[layout].Name);
    {
      TKMRDiskPageManager pm;
      pm.CreateDatabaseFile(path, Secret(), 8, 4096);
      btreetest::RecordTreeModel model(btreetest::ModelLayouts()[layout], pm, 99);
      for (int32_t i = 0; i < 3000; ++i) model.InsertRandom();
      for (int32_t i = 0; i < 500; ++i) model.DeleteRandom();
      model.Check(true);
      // At least two levels, so that inner pages as well as leaves go through the file.
      ASSERT_GE(model.Depth, 2);
      model.Commit();
      rows = model.Rows;
      root = model.Tree.RootPageNo;
      pm.CloseDatabaseFile();
    }
    TKMRDiskPageManager pm;
    bool readOnly = false, needsRepair = false, multiUser = false;
    pm.OpenDatabaseFile(path, Secret(), readOnly, needsRepair, false, multiUser);
    EXPECT_FALSE(needsRepair);
    btreetest::RecordTreeModel model(btreetest::ModelLayouts()[layout], pm, 100);
    // Root, rows and records are set directly, without an insert into the tree, so the checks meet
    // the tree as it was stored.
    model.Tree.RootPageNo = root;
    model.Rows = rows;
    for (const auto& row : rows) model.Table.Records().InsertWithID(row.ID, row.Record.data());
    model.Check(true);
    model.CheckWalks();
    for (int32_t i = 0; i < 20; ++i) model.CheckSearches();
    pm.CloseDatabaseFile();
    // The next layout creates its database at the same path.
    std::remove(path.c_str());
  }
}

// The record id at a path, descending by entry numbers only (page numbers of the path unused).
TKMRRecordID DescendByEntries(btreetest::RecordTreeModel& m, const TKMRKeyPath& path) {
  int32_t pageNo = m.Tree.RootPageNo;
  for (int32_t level = 0; level < path.LevelCount; ++level) {
    const std::vector<uint8_t> d = btreetest::PageData(m.PM, m.Session, pageNo);
    const int32_t entry = path.Levels[static_cast<size_t>(level)].EntryNo;
    const bool leaf = d[1] == 1;
    // An entry is its key followed by a reference: a six-byte record id in a leaf, a four-byte
    // child page number above it.
    const int32_t entrySize = m.KeyRef.KeySize + (leaf ? 6 : 4);
    // Entries start at byte 18. In an inner page with keys of 5 bytes, the reference of entry 2 is
    // at 18 + 2 * 9 + 5 = 41.
    const uint8_t* ref = &d[static_cast<size_t>(18 + entry * entrySize + m.KeyRef.KeySize)];
    if (leaf) {
      TKMRRecordID id;
      std::memcpy(&id, ref, 6);
      return id;
    }
    pageNo = kmr_le::Get<int32_t>(ref);
  }
  // Reached when the path ends before a leaf.
  return {-1, 0};
}

TEST(BTreeKeyPaths, PositionNumbersRoundTripAtEveryEntryOfADepthSixTree) {
  storagetest::MemoryPageManager pm(16, 256);
  btreetest::RecordTreeModel m(btreetest::ModelLayouts()[2], pm, 6);
  // Grows in steps of 200 rows; the assertion after the loop catches a step that went past depth
  // 6.
  while (m.Depth < 6) {
    for (int32_t i = 0; i < 200; ++i) m.InsertRandom();
    m.Check(false);
    if (HasFatalFailure()) return;
  }
  ASSERT_EQ(m.Depth, 6);
  // Inner entries are two bytes shorter than leaf entries, so a bound taken from them covers the
  // entry numbers of both kinds of page.
  const int32_t maxEntries = pm.PageDataSize / (m.KeyRef.KeySize + 4);
  TKMRKeyPath path, back;
  ASSERT_TRUE(m.Tree.FindFirst(m.Session, path));
  int64_t previous = 0;
  // The path and the model's rows advance together, so entry i of the walk must lead to row i.
  for (size_t i = 0; i < m.Rows.size(); ++i) {
    const int64_t number = path.ToNumber(maxEntries);
    ASSERT_GT(number, previous) << "positions in tree order number upwards";
    previous = number;
    back.FromNumber(number, maxEntries);
    ASSERT_EQ(back.ToNumber(maxEntries), number);
    ASSERT_EQ(back.LevelCount, path.LevelCount);
    ASSERT_TRUE(DescendByEntries(m, back) == m.Rows[i].ID) << "entry " << i;
    m.Tree.MoveNext(m.Session, path, 20069, 20070);
  }
}

TEST(BTreeKeyPaths, NumbersBeyondThirtyOneBitsAndOverflow) {
  // Depth 7 of 256-byte pages with INTEGER keys: positions pass 2^31 and still round-trip.
  TKMRKeyPath path, back;
  // 23 to the seventh power is 3404825447, above 2^31 = 2147483648, and entry 20 of 23 on each
  // level lies high in that range.
  for (int32_t level = 0; level < 7; ++level) path.PushLevel(level, 20, 23);
  const int64_t number = path.ToNumber(23);
  EXPECT_GT(number, int64_t{1} << 31);
  back.FromNumber(number, 23);
  EXPECT_EQ(back.ToNumber(23), number);
  EXPECT_EQ(TKMRKeyPath::Compare(back, back), 0);
  // 32 levels of 1000 entries do not fit 64 bits: the conversion raises instead of wrapping.
  TKMRKeyPath deep;
  // Six levels of 1000 make 10^18, which still fits a signed 64-bit number; a seventh already does
  // not.
  for (int32_t level = 0; level < 32; ++level) deep.PushLevel(level, 999, 1000);
  EXPECT_ANY_THROW(deep.ToNumber(1000));
  // The path holds 32 levels by now, and one more must be refused.
  EXPECT_ANY_THROW(deep.PushLevel(99, 0, 1));
}

}  // namespace
