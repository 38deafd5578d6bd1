// TKMRIndexRunSeek: what a walk of key searches up one index (each one for the first entry above,
// or at or above, a key: the start of the next run of equal leading keys) keeps from one search
// for the next: the leaf the last answer lies in, its position there and the leaf's last entry,
// and the index's last entry. A search whose answer lies in that leaf after that position is
// answered there, and one past the index's last entry at once, without a descent from the root.
//
// Promises: what it keeps serves only the same session on the same tree (a number no other tree
// object of the process has: a cursor that moves to another table, or an index made again, never
// meets its old pages) while the table's generation (which every change advances, other
// processes' ones when they are loaded) and the tree's shape count are those it was stamped with;
// a search at another state stamps it anew and keeps nothing from before.
#pragma once

#include <cstdint>
#include <vector>

struct TKMRIndexRunSeek {
  int32_t SessionID = -1;
  uint64_t Tree = 0;
  uint64_t Generation = 0;
  uint64_t Shape = 0;
  bool Stamped = false;
  int32_t LeafPageNo = -1;  // -1: no leaf kept
  int32_t EntryNo = -1;     // the entry the last search found in the leaf
  int32_t EntryCount = 0;   // the leaf's entries then
  // The key and then the reference, as stored, of the leaf's last entry and of the index's last
  // entry (EndEntry empty: not read yet).
  std::vector<uint8_t> LastEntry, EndEntry;

  bool Holds(int32_t sessionID, uint64_t tree, uint64_t generation, uint64_t shape) const {
    return Stamped && SessionID == sessionID && Tree == tree && Generation == generation && Shape == shape;
  }
  // Keeps nothing, for the state given.
  void Restamp(int32_t sessionID, uint64_t tree, uint64_t generation, uint64_t shape) {
    SessionID = sessionID;
    Tree = tree;
    Generation = generation;
    Shape = shape;
    Stamped = true;
    LeafPageNo = -1;
    EndEntry.clear();
  }
};
