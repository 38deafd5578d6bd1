// TKMRIndexRunSeek: what a walk of key searches up one index (each one for the first entry above,
// or at or above, a key: the start of the next run of equal leading keys) keeps from one search
// for the next: the leaf the last answer lies in, its position there and the leaf's last entry.
// A search whose answer lies in that leaf after that position is answered there, without a
// descent from the root.
//
// Promises: it is trusted only by the same session on the same index while the table's generation
// (which every change advances, other processes' ones when they are loaded) and the tree's shape
// count are those it was taken at; otherwise the search descends and takes it again.
#pragma once

#include <cstdint>
#include <vector>

struct TKMRIndexRunSeek {
  int32_t SessionID = -1;
  int32_t IndexObjectID = -1;
  uint64_t Generation = 0;
  uint64_t Shape = 0;
  int32_t LeafPageNo = -1;  // -1: nothing kept
  int32_t EntryNo = -1;     // the entry the last search found in the leaf
  int32_t EntryCount = 0;   // the leaf's entries then
  // The key and then the reference of the leaf's last entry, as stored.
  std::vector<uint8_t> LastEntry;

  bool Holds(int32_t sessionID, int32_t indexObjectID, uint64_t generation, uint64_t shape) const {
    return LeafPageNo != -1 && SessionID == sessionID && IndexObjectID == indexObjectID && Generation == generation &&
           Shape == shape;
  }
  void Forget() { LeafPageNo = -1; }
};
