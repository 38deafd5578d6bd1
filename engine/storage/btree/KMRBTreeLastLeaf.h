// TKMRBTreeLastLeaf: the path of a tree's last leaf as an insert of a session left it, for the
// next insert of that session to open the leaf by number instead of descending from the root.
// It holds only while the table's generation (moved by every change of the table, a rollback and
// a reload after another process's commit) and the tree's shape count are those it was taken
// under, and the path still starts at the tree's root; the caller checks the leaf it opens (a
// leaf, the last of its level) before trusting it.
#pragma once

#include <cstdint>

#include "engine/storage/btree/KMRBTree.h"
#include "engine/values/cursor/KMRKeyPath.h"

struct TKMRBTreeLastLeaf {
  bool Known = false;
  int32_t SessionID = -1;
  uint64_t Generation = 0;
  uint64_t ShapeChanges = 0;
  TKMRKeyPath Path;

  bool Holds(int32_t sessionID, uint64_t generation, const TKMRBTree& tree) const {
    return Known && SessionID == sessionID && Generation == generation && ShapeChanges == tree.ShapeChanges &&
           Path.LevelCount > 0 && Path.Levels[0].PageNo == tree.RootPageNo;
  }
  // Path already holds the leaf's path.
  void Remember(int32_t sessionID, uint64_t generation, const TKMRBTree& tree) {
    SessionID = sessionID;
    Generation = generation;
    ShapeChanges = tree.ShapeChanges;
    Known = true;
  }
};
