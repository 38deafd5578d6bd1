/*
 * Checks a path of page levels and the cache that keeps one such path for reuse. The path cases
 * push levels from the top down, move the current level, then order paths and turn them into a
 * fraction or a number and back. The cache case stores a path under an index, a record and a
 * change count, then varies these one at a time to see the match lost.
 */
#include "engine/values/cursor/KMRKeyPath.h"

#include <gtest/gtest.h>

#include "engine/values/cursor/KMRIndexPositionCache.h"
#include "tests/engine/values/variant/VariantTestUtil.h"

namespace {

TKMRKeyPath Path(std::initializer_list<TKMRKeyPathLevel> levels) {
  TKMRKeyPath p;
  for (const TKMRKeyPathLevel& l : levels) p.PushLevel(l.PageNo, l.EntryNo, l.EntryCount);
  return p;
}

TEST(KeyPath, BuildAndWalk) {
  TKMRKeyPath p;
  EXPECT_EQ(p.LevelCount, 0);
  EXPECT_EQ(p.ApproximatePosition(), 0.0);
  p.PushLevel(10, 1, 4);
  p.PushLevel(20, 2, 10);
  EXPECT_EQ(p.LevelCount, 2);
  // Pushing leaves the current level one past the last, so the first LevelUp lands on level 1
  // (page 20) and the second on level 0 (page 10).
  EXPECT_EQ(p.CurrentLevel, 2);
  p.LevelUp();
  EXPECT_EQ(p.CurrentPageNo(), 20);
  p.LevelUp();
  EXPECT_EQ(p.CurrentPageNo(), 10);
  p.LevelDown();
  EXPECT_TRUE(p.ContainsPage(20));
  EXPECT_FALSE(p.ContainsPage(30));
  TKMRKeyPath copy;
  copy.Assign(p);
  EXPECT_EQ(copy.LevelCount, 2);
  EXPECT_EQ(copy.CurrentLevel, 1);
  EXPECT_EQ(copy.Levels[1].EntryNo, 2);
  p.PopLevel();
  EXPECT_EQ(p.LevelCount, 1);
  p.Clear();
  EXPECT_EQ(p.LevelCount, 0);
  EXPECT_EQ(p.CurrentLevel, 0);
  EXPECT_KMR_ERROR(20051, p.PopLevel());
  for (int i = 0; i < TKMRKeyPath::kMaxLevels; ++i) p.PushLevel(i, 0, 1);
  EXPECT_KMR_ERROR(20051, p.PushLevel(99, 0, 1));
}

TEST(KeyPath, OrderPositionAndNumbers) {
  const TKMRKeyPath a = Path({{10, 1, 4}, {20, 2, 10}});
  // Entry 1 of 4 gives 0.25; entry 2 of 10 within that quarter adds 0.2 * 0.25 = 0.05.
  EXPECT_DOUBLE_EQ(a.ApproximatePosition(), 0.3);
  EXPECT_EQ(TKMRKeyPath::Compare(a, a), 0);
  EXPECT_EQ(TKMRKeyPath::Compare(a, Path({{10, 1, 4}, {20, 3, 10}})), -1);
  // The upper level decides: entry 2 against 1 there outweighs 0 against 2 below.
  EXPECT_EQ(TKMRKeyPath::Compare(Path({{10, 2, 4}, {20, 0, 10}}), a), 1);
  EXPECT_KMR_ERROR(20051, TKMRKeyPath::Compare(a, Path({{10, 1, 4}})));
  EXPECT_KMR_ERROR(20052, TKMRKeyPath::Compare(a, Path({{10, 1, 4}, {21, 2, 10}})));

  const TKMRKeyPath n = Path({{10, 1, 4}, {20, 4, 10}});
  // 25 = (1 + 1) * 10 + (4 + 1): one digit per level in base 9 + 1, each entry counted from 1.
  EXPECT_EQ(n.ToNumber(9), 25);
  TKMRKeyPath back;
  back.FromNumber(25, 9);
  ASSERT_EQ(back.LevelCount, 2);
  EXPECT_EQ(back.CurrentLevel, 0);
  EXPECT_EQ(back.Levels[0].EntryNo, 1);
  EXPECT_EQ(back.Levels[1].EntryNo, 4);
  // The number carries entry numbers only, so a rebuilt path has no page numbers.
  EXPECT_EQ(back.Levels[0].PageNo, -1);
  EXPECT_EQ(back.ToNumber(9), 25);
  EXPECT_KMR_ERROR(20051, back.FromNumber(0, 9));
  EXPECT_KMR_ERROR(20051, back.FromNumber(-3, 9));
}

TEST(IndexPositionCache, ServesOnlyTheSameIndexRecordAndChangeCount) {
  TKMRIndexPositionCache cache;
  EXPECT_EQ(cache.IndexID, -1);
  EXPECT_EQ(cache.ChangeCount, -1);
  // No path is made before the first store.
  EXPECT_EQ(cache.KeyPath, nullptr);
  // The initial -1 values must not match themselves while nothing is stored.
  EXPECT_FALSE(cache.IsValidFor(-1, {}, -1));

  TKMRKeyPath path = Path({{3, 0, 5}, {8, 4, 9}});
  const TKMRRecordID record{12, 3};
  // The change count comes second here but last in IsValidFor.
  cache.Store(7, 40, record, path);
  ASSERT_NE(cache.KeyPath, nullptr);
  EXPECT_EQ(cache.KeyPath->LevelCount, 2);
  // The cache keeps its own copy: the path the move went on with does not change it.
  path.Levels[1].EntryNo = 5;
  path.PopLevel();
  EXPECT_EQ(cache.KeyPath->LevelCount, 2);
  EXPECT_EQ(cache.KeyPath->Levels[1].EntryNo, 4);
  EXPECT_TRUE(cache.IsValidFor(7, record, 40));
  EXPECT_FALSE(cache.IsValidFor(8, record, 40));
  EXPECT_FALSE(cache.IsValidFor(7, {12, 4}, 40));
  // A record inserted or deleted moves the table's change count on: the next move searches.
  EXPECT_FALSE(cache.IsValidFor(7, record, 41));
  cache.Invalidate();
  EXPECT_FALSE(cache.IsValidFor(7, record, 40));
  EXPECT_EQ(cache.KeyPath->LevelCount, 0);
}

}  // namespace
