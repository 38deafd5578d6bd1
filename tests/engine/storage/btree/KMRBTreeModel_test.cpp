// Model-based randomized runs: each key layout on 256- and 512-byte pages (with and without page
// header) and a cache of four pages, grown to depth 3 to 5 (QUORVEL_LONG_TESTS=1: 5 for all),
// then a random mix of inserts, deletes, searches, walks, commits and rollbacks, shrunk to
// nothing, emptied and dropped. The independent checker runs after every operation of the mix
// (and of small trees); the seed is printed and QUORVEL_SEED replays it.
#include <gtest/gtest.h>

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

class BTreeModelRun : public testing::TestWithParam<std::tuple<size_t, PageConfig>> {};

TEST_P(BTreeModelRun, TreeMatchesModelThroughRandomOperations) {
  const LayoutSpec& layout = btreetest::ModelLayouts()[std::get<0>(GetParam())];
  const PageConfig config = std::get<1>(GetParam());
  const uint32_t seed = Seed();
  SCOPED_TRACE("seed " + std::to_string(seed) + " (QUORVEL_SEED reruns it)");
  storagetest::MemoryPageManager pm(4, config.PageSize, config.Header);
  RecordTreeModel model(layout, pm, seed);
  const bool text = layout.Name.find("Text") != std::string::npos || layout.Name == "TwoColumns";
  // Text keys are wide: depth 5 on 256-byte pages comes after a few hundred entries. Integer keys
  // and 512-byte pages need thousands to tens of thousands, more than the checker after each
  // operation affords under the sanitizers in CI; QUORVEL_LONG_TESTS=1 takes every run to 5.
  int32_t targetDepth = 5;
  if (!LongRuns()) {
    const bool small = config.PageSize == 256 && config.Header;
    targetDepth = text ? (config.PageSize == 256 ? 5 : 4) : (small ? 4 : 3);
  }
  auto checkNow = [&](size_t n) { return LongRuns() || model.Rows.size() < 300 || n % 37 == 0; };
  for (size_t n = 0; model.Depth < targetDepth; ++n) {
    model.InsertRandom();
    if (checkNow(n)) {
      model.Check(false);
      if (HasFatalFailure()) return;
    }
    if (n % 1000 == 999) model.Commit();
    if (n % 128 == 0) model.Check(false);
    ASSERT_LT(n, 3000000u) << "the tree does not grow";
  }
  EXPECT_GE(model.Depth, targetDepth);
  model.Check(true);
  model.Commit();
  // The mix, checked after every operation.
  // Integer trees hold thousands of entries: fewer steps keep the run within seconds.
  const int32_t steps = text || LongRuns() ? 300 : 150;
  for (int32_t step = 0; step < steps; ++step) {
    const uint32_t op = model.Rng() % 100;
    if (op < 45) {
      model.InsertRandom();
    } else if (op < 85) {
      model.DeleteRandom();
    } else if (op < 93) {
      model.CheckSearches();
    } else if (op < 96) {
      model.Commit();
    } else if (op < 99) {
      model.Rollback();
    } else {
      model.CheckWalks();
    }
    model.Check(step % 50 == 0);
    if (HasFatalFailure()) return;
  }
  model.CheckWalks();
  // Shrink to nothing: pages empty, merge away and the root collapses.
  for (size_t n = 0; model.DeleteRandom(); ++n) {
    if (checkNow(n)) {
      model.Check(false);
      if (HasFatalFailure()) return;
    }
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
