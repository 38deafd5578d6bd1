// A B-tree on the in-memory and temporary page stores: whatever a session changed, a rollback
// leaves a tree that passes its integrity check and holds exactly the committed keys.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/storage/btree/KMRBTree.h"
#include "engine/storage/memory/KMRMemoryPageManager.h"
#include "engine/storage/temp/KMRTemporaryPageManager.h"

namespace {

void Insert(TKMRBTree& tree, int32_t key) {
  uint8_t k[4], ref[2] = {0, 0};
  kmr_le::Put<int32_t>(k, key);
  tree.Insert(0, k, ref);
}

bool Delete(TKMRBTree& tree, int32_t key) {
  uint8_t k[4], ref[2] = {0, 0};
  kmr_le::Put<int32_t>(k, key);
  return tree.Delete(0, k, ref);
}

std::set<int32_t> Keys(TKMRBTree& tree) {
  std::set<int32_t> keys;
  tree.WalkLeaves(0, [&](const TKMRBTreePage& leaf) {
    for (int32_t i = 0; i < leaf.Count(); ++i) keys.insert(kmr_le::Get<int32_t>(leaf.EntryAddress(i)));
    return true;
  });
  return keys;
}

std::unique_ptr<TKMRPageManager> MakeStore(bool temporary) {
  if (!temporary) return std::make_unique<TKMRMemoryPageManager>();
  int64_t saved = EngineMemoryManager().MemoryLimit();
  EngineMemoryManager().SetMemoryLimit(3 * 10 * 4096);  // three memory pages, the rest in the file
  auto pm = std::make_unique<TKMRTemporaryPageManager>(false);
  EngineMemoryManager().SetMemoryLimit(saved);
  return pm;
}

}  // namespace

TEST(StoreRollback, TreesStayWholeAfterAnyRollback) {
  for (bool temporary : {false, true}) {
    SCOPED_TRACE(temporary ? "temporary store" : "memory store");
    std::unique_ptr<TKMRPageManager> pm = MakeStore(temporary);
    TKMRPageKeyRef keyRef;
    TKMRBTree tree(pm.get(), &keyRef);
    tree.CreateTree(0);
    std::set<int32_t> committed;
    for (int32_t k = 0; k < 3000; k += 2) {
      Insert(tree, k);
      committed.insert(k);
    }
    pm->Commit(0);
    std::mt19937 random(7);
    for (int32_t round = 0; round < 4; ++round) {
      // Splits, merges and new pages, then thrown away.
      for (int32_t i = 0; i < 1500; ++i) Insert(tree, 1 + 2 * static_cast<int32_t>(random() % 3000));
      for (int32_t i = 0; i < 1000; ++i) Delete(tree, 2 * static_cast<int32_t>(random() % 1500));
      pm->Rollback(0);
      tree.CheckIntegrity(0);
      ASSERT_EQ(Keys(tree), committed);
      pm->Commit(0);
      // A committed change survives the next rollback.
      Insert(tree, 100001 + round);
      committed.insert(100001 + round);
      pm->Commit(0);
    }
  }
}
