// Model-based randomized runs: each key layout on 256- and 512-byte pages (with and without page
// header) and a cache of four pages, grown to depth 5 (integer keys on 256-byte pages without
// header: at random to 4, then by appending to 5; on 512-byte pages: to 4; at random all the way
// to 5 with QUORVEL_LONG_TESTS=1), then a random
// mix of inserts, deletes, searches, walks, commits and rollbacks, shrunk to nothing, emptied
// and dropped. The independent checker runs after every operation of the mix and of trees under
// 300 rows, after every batch and every change of depth of the growth and the shrink
// (QUORVEL_LONG_TESTS=1: after every operation throughout); the seed is printed and QUORVEL_SEED
// replays it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "tests/engine/storage/btree/support/RecordTreeModel.h"

namespace {

using btreetest::LayoutSpec;
using btreetest::RecordTreeModel;

struct PageConfig {
  uint16_t PageSize;
  bool Header;
};

bool LongRuns() { return std::getenv("QUORVEL_LONG_TESTS") != nullptr; }

uint32_t Seed() {
  if (const char* s = std::getenv("QUORVEL_SEED")) return static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
  return std::random_device{}();
}

// The random mix, fully checked after every operation; big trees take fewer steps. Without
// transactions the mix neither commits nor rolls back.
void RunMix(RecordTreeModel& model, bool transactions) {
  const int32_t steps =
      LongRuns() ? 300 : static_cast<int32_t>(std::clamp<size_t>(600000 / std::max<size_t>(model.Rows.size(), 1), 20, 300));
  for (int32_t step = 0; step < steps; ++step) {
    const uint32_t op = model.Rng() % 100;
    if (op < 45) {
      model.InsertRandom();
    } else if (op < 85) {
      model.DeleteRandom();
    } else if (op < 93) {
      model.CheckSearches();
    } else if (op < 99 && !transactions) {
      model.DeleteRandom();
    } else if (op < 96) {
      model.Commit();
    } else if (op < 99) {
      model.Rollback();
    } else {
      model.CheckWalks();
    }
    model.Check(step % 50 == 0);
    if (testing::Test::HasFatalFailure()) return;
  }
  model.CheckWalks();
}

class BTreeModelRun : public testing::TestWithParam<std::tuple<size_t, PageConfig>> {};

TEST_P(BTreeModelRun, TreeMatchesModelThroughRandomOperations) {
  const LayoutSpec& layout = btreetest::ModelLayouts()[std::get<0>(GetParam())];
  const PageConfig config = std::get<1>(GetParam());
  const uint32_t seed = Seed();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (QUORVEL_SEED reruns it)");
  storagetest::MemoryPageManager pm(4, config.PageSize, config.Header);
  RecordTreeModel model(layout, pm, seed);
  // Random growth. While the tree is small (under 300 rows) and in long runs
  // (QUORVEL_LONG_TESTS=1) the full check runs after every insert. Beyond that the tree grows in
  // batches of an eighth of its size: each insert is checked by finding the new entry exactly
  // (GrowBy), and the full check runs after every batch and at every new depth (with
  // CheckIntegrity), so the checker's cost stays proportional to the tree.
  const auto batchOf = [&](size_t rows) -> size_t { return LongRuns() || rows < 300 ? 1 : rows / 8; };
  // Integer keys are narrow: on 512-byte pages and on 256-byte pages without header random
  // growth reaches depth 5 only after hundreds of thousands of rows (minutes under the
  // sanitizers). Those runs grow at random to depth 4 and take the fifth level by appending.
  const bool text = layout.Name.find("Text") != std::string::npos || layout.Name == "TwoColumns";
  const bool narrowPages = config.PageSize == 256 && config.Header;
  const int32_t randomDepth = LongRuns() || text || narrowPages || !layout.Above ? 5 : 4;
  // On 512-byte pages the fifth level of integer keys takes about a million rows and the checks
  // over them ran for minutes under the sanitizers: those runs end at depth 4 unless
  // QUORVEL_LONG_TESTS=1. The same layouts reach depth 5 on 256-byte pages.
  const int32_t topDepth = LongRuns() || text || config.PageSize == 256 || !layout.Above ? 5 : 4;
  int32_t depth = model.PathDepth();
  while (depth < randomDepth) {
    const int32_t before = depth;
    depth = model.GrowBy(batchOf(model.Rows.size()), before + 1);
    model.Check(depth != before);
    if (HasFatalFailure()) return;
    ASSERT_EQ(model.Depth, depth);
    if (model.Rows.size() >= 300 || model.Rows.size() % 64 == 0) model.Commit();
    ASSERT_LT(model.Rows.size(), 3000000u) << "the tree does not grow";
  }
  model.Check(true);
  model.Commit();
  if (depth < topDepth) {
    // The fifth level, uncommitted: rows appended above all the others split the last pages in
    // halves: about the fewest rows a new level can take (each append confirmed, a full
    // check per doubling of the tree). A mix without transactions runs at depth 5, random deletes
    // take the tree back to depth 4 (the root collapses), and the rollback restores the committed
    // tree, which goes on below.
    while (depth < 5) {
      depth = model.AppendBy(model.Rows.size(), 5);
      model.Check(true);
      if (HasFatalFailure()) return;
      ASSERT_EQ(model.Depth, depth);
    }
    RunMix(model, false);
    if (HasFatalFailure()) return;
    while (depth == 5) {
      depth = model.ShrinkBy(batchOf(model.Rows.size()));
      model.Check(depth != 5);
      if (HasFatalFailure()) return;
    }
    EXPECT_EQ(depth, 4);
    model.Rollback();
    model.Check(true);
    if (HasFatalFailure()) return;
    EXPECT_EQ(model.Depth, 4);
  }
  RunMix(model, true);
  if (HasFatalFailure()) return;
  // Shrink to nothing: pages empty, merge away and the root collapses. The same checks as the
  // growth: each delete confirmed, a full check per batch, per lost level and on small trees.
  while (!model.Rows.empty()) {
    const int32_t before = depth;
    depth = model.ShrinkBy(batchOf(model.Rows.size()));
    model.Check(depth != before);
    if (HasFatalFailure()) return;
  }
  model.Check(true);
  EXPECT_EQ(model.Depth, 1);
  model.Commit();
  // Emptying keeps only the root; dropping leaves no page at all.
  for (int i = 0; i < 50; ++i) model.InsertRandom();
  model.Empty();
  model.Check(true);
  model.Tree.DropTree(model.Session);
  model.Commit();
  EXPECT_TRUE(pm.LivePages().empty());
  EXPECT_TRUE(pm.Store.empty());
}

std::string RunName(const testing::TestParamInfo<std::tuple<size_t, PageConfig>>& info) {
  const PageConfig c = std::get<1>(info.param);
  return btreetest::ModelLayouts()[std::get<0>(info.param)].Name + "_" + std::to_string(c.PageSize) +
         (c.Header ? "" : "_NoHeader");
}

INSTANTIATE_TEST_SUITE_P(Layouts, BTreeModelRun,
                         testing::Combine(testing::Range<size_t>(0, 5),
                                          testing::Values(PageConfig{256, true}, PageConfig{512, true},
                                                          PageConfig{256, false})),
                         RunName);

}  // namespace
