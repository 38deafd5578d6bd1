// TKMRBTreeLeafHints: the leaves a session's recent inserts into one tree went to, for the next
// insert to open one of them by number instead of descending from the root. Keys that arrive in
// order (a counter) go to the end of the last leaf; keys that arrive in a few interleaved runs (a
// course, a state: the new entry goes after the last one of its key) go to the same few leaves.
//
// The hints hold only while the table's generation (moved by every change of the table, a
// rollback and a reload after another process's commit) and the tree's shape count are those of
// the last insert that kept them, for the same session and root: then no page of the tree was
// freed since, so each hinted page is still a page of this tree. Whether it is still a leaf, and
// whether the key belongs there, the caller checks on the page itself (KMRBTreeRecordIndex.cpp).
// Each hint keeps the key and place of the entry last added there: the key of a new entry picks
// the hint to try and the place after that entry is tried first (guesses only; the page decides).
// A hint may also keep its leaf's page by address (TKMRKeptPage), to take it again without
// looking its number up.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/storage/btree/KMRBTree.h"
#include "engine/storage/file/KMRKeptPage.h"

struct TKMRBTreeLeafHints {
  static constexpr int32_t kLeaves = 8;

  struct Leaf {
    int32_t PageNo = -1;
    int32_t LastEntry = 0;         // where the entry last added to that leaf went
    std::vector<uint8_t> LastKey;  // and its key
    uint64_t Head = 0;             // the key's first eight bytes (zero-filled), to tell keys apart quickly
    TKMRKeptPage Kept;             // the leaf's page when an insert opened it by this hint
  };

  bool Known = false;
  int32_t SessionID = -1;
  uint64_t Generation = 0;
  uint64_t ShapeChanges = 0;
  int32_t RootPageNo = -1;
  int32_t Count = 0;  // hints in Leaves[0, Count), the most recently used first
  std::array<Leaf, kLeaves> Leaves;

  bool Holds(int32_t sessionID, uint64_t generation, const TKMRBTree& tree) const {
    return Known && SessionID == sessionID && Generation == generation && ShapeChanges == tree.ShapeChanges &&
           RootPageNo == tree.RootPageNo && Count > 0;
  }
  void Clear() {
    Known = false;
    Count = 0;
  }
  // The stamps of the insert just made: the hints kept so far stay valid with them.
  void Stamp(int32_t sessionID, uint64_t generation, const TKMRBTree& tree) {
    SessionID = sessionID;
    Generation = generation;
    ShapeChanges = tree.ShapeChanges;
    RootPageNo = tree.RootPageNo;
    Known = true;
  }
  // Entry `entry` of pageNo took key (keySize bytes): the leaf becomes the most recently used hint.
  void Add(int32_t pageNo, int32_t entry, const uint8_t* key, int32_t keySize) {
    int32_t at = 0;
    while (at < Count && Leaves[static_cast<size_t>(at)].PageNo != pageNo) ++at;
    if (at == Count) {
      if (Count < kLeaves) ++Count;
      at = Count - 1;
    }
    for (; at > 0; --at) std::swap(Leaves[static_cast<size_t>(at)], Leaves[static_cast<size_t>(at - 1)]);
    Leaf& leaf = Leaves[0];
    if (leaf.PageNo != pageNo) leaf.Kept.Clear();
    leaf.PageNo = pageNo;
    leaf.LastEntry = entry;
    leaf.LastKey.assign(key, key + keySize);
    leaf.Head = HeadOf(key, keySize);
  }
  static uint64_t HeadOf(const uint8_t* key, int32_t keySize) {
    uint64_t head = 0;
    std::memcpy(&head, key, static_cast<size_t>(keySize < 8 ? keySize : 8));
    return head;
  }
};
