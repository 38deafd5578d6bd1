// KMRBTreeBulkLoad: builds a whole B-tree in one pass from entries already in tree order, for an
// index made over many existing records (an index added to a filled table, every index of a
// compacted copy). Inserting the entries one by one searches the tree and moves entries for each;
// here every page is written once.
//
// The leaves are filled left to right, each with as many entries as a page takes, and chained;
// each upper level is made the same way from the first key and page number of every page below
// it, until one level fits a page: that level becomes the root, which keeps its page number. A
// node's entry 0 on the leftmost path carries a zero key, every other entry the smallest key of
// its child's subtree, as splits leave them. Pages and entries have the format of KMRBTreePage.h:
// the tree passes CheckIntegrity, and searches and later changes work on it as on any other.
//
// The tree must be a single empty root leaf (kIndexBulkLoadTargetCode otherwise). Its pages are
// changed for the given session, whose commit or rollback decides them.
#pragma once

#include <cstdint>
#include <vector>

class TKMRBTree;
class TKMRBTreeKeyRef;

// One entry: KeySize bytes of stored key followed by the leaf reference (RefSize bytes).
using TKMRBTreeBulkEntries = std::vector<const uint8_t*>;

// Orders entries as the tree keeps them: by key (ties on a prefix column resolved from the
// records through sessionID, as an insert does), then by reference (KMRBTreeBulkSort.cpp). Keys
// of record indexes without prefix columns are ordered through the ranks of each column's
// distinct values, so the comparison of two values runs once per pair of distinct values rather
// than for every pair of entries the sort meets.
void KMRBTreeSortEntries(TKMRBTreeKeyRef& keyRef, int32_t sessionID, TKMRBTreeBulkEntries& entries);

// Puts the entries into the order `order` names (order[i]: the position in entries of the i-th
// entry) when that is a permutation in which every entry comes strictly before the next as
// KMRBTreeSortEntries orders them: the order the sort gives, found with n - 1 comparisons (an
// order taken from another tree of the same key). Answers false, entries unchanged, otherwise.
bool KMRBTreeArrangeEntries(TKMRBTreeKeyRef& keyRef, int32_t sessionID, TKMRBTreeBulkEntries& entries,
                            const std::vector<int32_t>& order);

// Loads entries, in tree order, into the empty tree.
void KMRBTreeBulkLoad(TKMRBTree& tree, int32_t sessionID, const TKMRBTreeBulkEntries& entries);
