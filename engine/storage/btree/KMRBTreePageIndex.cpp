/*
 * Keeps a B-tree with one entry per page, keyed by page number, whose 16-bit reference field holds
 * an amount instead of a record reference. The record variant sums these amounts as record counts,
 * while the blob variant measures them against the page data size. Most operations first obtain a
 * key path to an entry, then read or change the entry at that path, so a path must be used before
 * an insert or delete reshapes the tree. A search for room can also hand back the pinned leaf,
 * which the adding methods accept to avoid opening it again.
 */
#include "engine/storage/btree/KMRBTreePageIndex.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/values/cursor/KMRKeyPath.h"

namespace {

// Holds the page number in the little-endian form that PageNoAt reads back. The tree receives a
// pointer to Bytes, so the object must outlive the call.
struct PageKey {
  uint8_t Bytes[4];
  explicit PageKey(int32_t pageNo) { kmr_le::Put<int32_t>(Bytes, pageNo); }
};

// The cast keeps the low 16 bits only, so 65537 would be stored as 1; a value has to lie in 0 to
// 65535.
struct Value16 {
  uint8_t Bytes[2];
  explicit Value16(int32_t value) { kmr_le::Put<uint16_t>(Bytes, static_cast<uint16_t>(value)); }
};

int32_t ValueAt(const TKMRBTreePage& leaf, int32_t i) { return kmr_le::Get<uint16_t>(leaf.RefAddress(i)); }
int32_t PageNoAt(const TKMRBTreePage& leaf, int32_t i) { return kmr_le::Get<int32_t>(leaf.EntryAddress(i)); }

}  // namespace

// Tree's initializer reads KeyRef, which must therefore be constructed first. Members are built in
// the order of their declaration, not in the order of this list.
TKMRBTreePageIndex::TKMRBTreePageIndex(TKMRPageManager* pageManager)
    : PageManager(pageManager), Tree(pageManager, KeyRef.get()) {}

bool TKMRBTreePageIndex::FindPage(int32_t sessionID, int32_t pageNo, TKMRKeyPath& path) {
  if (Tree.RootPageNo < 0) RaiseKMR(20117, "Index error: invalid page number");
  PageKey key(pageNo);
  return Tree.FindByCondition(sessionID, true, key.Bytes, 1, path);
}

uint16_t TKMRBTreePageIndex::GetValueAtPath(int32_t sessionID, const TKMRKeyPath& path) const {
  uint8_t value[2];
  Tree.ReadEntryAtPath(sessionID, path, nullptr, value, 20107);
  return kmr_le::Get<uint16_t>(value);
}

// Overwrites the amount in place without moving the entry. That keeps the order intact because
// references only order equal keys, and AddValue inserts a page number only when it finds no entry
// for it.
void TKMRBTreePageIndex::SetValueAtPath(int32_t sessionID, const TKMRKeyPath& path, uint16_t value) {
  Value16 v(value);
  Tree.WriteRefAtPath(sessionID, path, v.Bytes, 20108);
}

int32_t TKMRBTreePageIndex::GetPageNoAtPath(int32_t sessionID, const TKMRKeyPath& path) const {
  uint8_t key[4];
  Tree.ReadEntryAtPath(sessionID, path, key, nullptr, 20103);
  return kmr_le::Get<int32_t>(key);
}

bool TKMRBTreePageIndex::FindPageWithRoom(int32_t sessionID, int32_t amount, int32_t& pageNo) {
  TKMRKeyPath path;
  return FindPageWithRoom(sessionID, amount, pageNo, path);
}

// Looks only at the last leaf, from its end, and then at the first leaf, from its start. A false
// result therefore does not prove that every page in between is full. pageNo and leafOut receive a
// result only on success.
bool TKMRBTreePageIndex::FindPageWithRoom(int32_t sessionID, int32_t amount, int32_t& pageNo, TKMRKeyPath& path,
                                          TKMRBTreePagePtr* leafOut, const TKMRKeyPath* lastLeaf) {
  // The entries of one open leaf, from its end (backward) or its start; the path's leaf level is
  // set to the entry found. Each edge leaf is opened once, on the way down.
  const int32_t limit = RoomLimit(amount);
  // Takes the leaf by value: it is either moved to leafOut, still pinned, or released when the
  // search returns. The entries pointer is valid only while the leaf is held.
  auto search = [&](TKMRBTreePagePtr leaf, bool backward) {
    if (!leaf) return false;
    TKMRKeyPathLevel& level = path.Levels[static_cast<size_t>(path.LevelCount - 1)];
    const int32_t count = leaf->Count();
    const uint8_t* entries = leaf->EntryAddress(0);
    const int32_t entrySize = leaf->EntrySize(), keySize = leaf->KeySize();
    for (int32_t n = 0; n < count; ++n) {
      const int32_t i = backward ? count - 1 - n : n;
      const uint8_t* entry = entries + static_cast<ptrdiff_t>(i) * entrySize;
      if (kmr_le::Get<uint16_t>(entry + keySize) <= limit) {
        pageNo = kmr_le::Get<int32_t>(entry);
        level.EntryNo = i;
        level.EntryCount = count;
        if (leafOut) *leafOut = std::move(leaf);
        return true;
      }
    }
    return false;
  };
  // Drops whatever leaf the caller still held, so a failed search cannot leave an old one behind.
  if (leafOut) leafOut->reset();
  TKMRBTreePagePtr last;
  if (lastLeaf && lastLeaf->LevelCount > 0 && Tree.RootPageNo >= 0 && lastLeaf->Levels[0].PageNo == Tree.RootPageNo) {
    // The remembered last leaf, checked to still be one (a last leaf of entries): anything else
    // is found again from the root.
    if (&path != lastLeaf) path.Assign(*lastLeaf);
    last = Tree.OpenLevel(sessionID, path, path.LevelCount - 1);
    if (!last->IsLeaf() || last->NextPage() != -1 || last->Count() == 0) last.reset();
  }
  if (!last) last = Tree.OpenEdgeLeaf(sessionID, path, true, 20116);
  if (!last) return false;  // an empty tree
  if (search(std::move(last), true)) return true;
  return search(Tree.OpenEdgeLeaf(sessionID, path, false, 20115), false);
}

// Shortcut for adding to the tree's very last entry through a leaf that is already open. It
// returns false with nothing changed when the leaf, the path and pageNo do not all agree on that
// entry, or when there is no room.
bool TKMRBTreePageIndex::AddToLastEntry(TKMRBTreePage& leaf, const TKMRKeyPath& path, int32_t pageNo,
                                        int32_t amount) {
  if (path.LevelCount <= 0) return false;
  const TKMRKeyPathLevel& level = path.Levels[static_cast<size_t>(path.LevelCount - 1)];
  if (leaf.PageNo() != level.PageNo || !leaf.IsLeaf() || leaf.NextPage() != -1) return false;
  const int32_t entry = leaf.Count() - 1;
  if (entry < 0 || level.EntryNo != entry || PageNoAt(leaf, entry) != pageNo) return false;
  // Taken once: the page's layout stays while the count changes.
  uint8_t* ref = leaf.RefAddress(entry);
  const int32_t value = kmr_le::Get<uint16_t>(ref);
  if (!HasRoom(value, amount)) return false;
  leaf.MarkModified();
  kmr_le::Put<uint16_t>(ref, static_cast<uint16_t>(value + amount));
  return true;
}

void TKMRBTreePageIndex::AddValue(int32_t sessionID, int32_t amount, int32_t pageNo) {
  if (Tree.RootPageNo < 0) RaiseKMR(20118, "Index error: invalid page number");
  TKMRKeyPath path;
  if (FindPage(sessionID, pageNo, path)) {
    const int32_t value = GetValueAtPath(sessionID, path);
    if (!HasRoom(value, amount)) RaiseKMR(20106, "Cannot add data item to page. Page is full");
    SetValueAtPath(sessionID, path, static_cast<uint16_t>(value + amount));
    return;
  }
  PageKey key(pageNo);
  Value16 value(amount);
  Tree.Insert(sessionID, key.Bytes, value.Bytes);
}

// Uses heldLeaf only if it is the leaf the path names; otherwise opened pins the right one until
// the method ends. The entry's page number is not compared, so the path must still point at the
// intended page.
void TKMRBTreePageIndex::AddValueAtPath(int32_t sessionID, int32_t amount, const TKMRKeyPath& path,
                                        TKMRBTreePage* heldLeaf) {
  if (Tree.RootPageNo < 0) RaiseKMR(20118, "Index error: invalid page number");
  if (path.LevelCount <= 0) RaiseKMR(20108, "Index error: invalid position");
  const int32_t leafPageNo = path.Levels[static_cast<size_t>(path.LevelCount - 1)].PageNo;
  TKMRBTreePagePtr opened;
  TKMRBTreePage* leaf = heldLeaf;
  if (!leaf || leaf->PageNo() != leafPageNo) {
    opened = Tree.OpenLevel(sessionID, path, path.LevelCount - 1);
    leaf = opened.get();
  }
  const int32_t entry = path.Levels[static_cast<size_t>(path.LevelCount - 1)].EntryNo;
  if (!leaf->IsLeaf() || entry < 0 || entry >= leaf->Count()) RaiseKMR(20108, "Index error: invalid position");
  const int32_t value = ValueAt(*leaf, entry);
  if (!HasRoom(value, amount)) RaiseKMR(20106, "Cannot add data item to page. Page is full");
  leaf->MarkModified();
  kmr_le::Put<uint16_t>(leaf->RefAddress(entry), static_cast<uint16_t>(value + amount));
}

// A negative newValue means subtract amount; any other newValue replaces the stored value and
// amount is ignored. With 5 stored, amount 2 and newValue -1 leave 3, while amount 5 gives 0 and
// removes the entry.
void TKMRBTreePageIndex::SubtractOrSetValue(int32_t sessionID, int32_t amount, int32_t pageNo, int32_t newValue) {
  if (Tree.RootPageNo < 0) RaiseKMR(20110, "Invalid page number");
  TKMRKeyPath path;
  if (!FindPage(sessionID, pageNo, path)) RaiseKMR(20111, "Invalid page number");
  const int32_t value = GetValueAtPath(sessionID, path);
  int32_t result = newValue;
  if (newValue < 0) {
    // Taking more than the page holds would wrap the 16-bit value: the page is treated as empty.
    if (value == 0 || amount > value) RaiseKMR(20112, "Index error: page is empty");
    result = value - amount;
  }
  if (result != 0) {
    SetValueAtPath(sessionID, path, static_cast<uint16_t>(result));
    return;
  }
  PageKey key(pageNo);
  // Delete locates an entry by key and reference together, so it needs the value stored now, not
  // the result of 0.
  Value16 current(value);
  Tree.Delete(sessionID, key.Bytes, current.Bytes);
}

int32_t TKMRBTreeRecordPageIndex::RoomLimit(int32_t) const { return RecordsPerPage - 1; }

bool TKMRBTreeRecordPageIndex::GetFirstPage(int32_t sessionID, int32_t& pageNo) {
  TKMRKeyPath path;
  if (!FindFirstPath(sessionID, path)) return false;
  pageNo = GetPageNoAtPath(sessionID, path);
  return true;
}

bool TKMRBTreeRecordPageIndex::GetLastPage(int32_t sessionID, int32_t& pageNo) {
  TKMRKeyPath path;
  if (!FindLastPath(sessionID, path)) return false;
  pageNo = GetPageNoAtPath(sessionID, path);
  return true;
}

// Raises when pageNo has no entry, but returns false and leaves nextPageNo alone when it is the
// last one.
bool TKMRBTreeRecordPageIndex::GetNextPage(int32_t sessionID, int32_t pageNo, int32_t& nextPageNo) {
  TKMRKeyPath path;
  if (!FindPage(sessionID, pageNo, path)) RaiseKMR(20104, "Invalid page number");
  if (!MoveNext(sessionID, path)) return false;
  nextPageNo = GetPageNoAtPath(sessionID, path);
  return true;
}

void TKMRBTreeRecordPageIndex::ListPages(int32_t sessionID, std::vector<int32_t>& pages) {
  pages.clear();
  Tree.WalkLeaves(sessionID, [&](const TKMRBTreePage& leaf) {
    for (int32_t i = 0; i < leaf.Count(); ++i) pages.push_back(PageNoAt(leaf, i));
    return true;
  });
}

bool TKMRBTreeRecordPageIndex::GetPriorPage(int32_t sessionID, int32_t pageNo, int32_t& priorPageNo) {
  TKMRKeyPath path;
  if (!FindPage(sessionID, pageNo, path)) RaiseKMR(20105, "Invalid page number");
  if (!MovePrior(sessionID, path)) return false;
  priorPageNo = GetPageNoAtPath(sessionID, path);
  return true;
}

// Finds the page holding the record that has before records ahead of it. With amounts 3, 4, 5 and
// before 5, the first page brings total to 3, then 3 + 4 exceeds 5, giving the second page and
// offset 2. Pages with amount 0 are passed over.
void TKMRBTreeRecordPageIndex::FindPageByRecNo(int32_t sessionID, int32_t& pageNo, int32_t& offset, int64_t before) {
  int64_t total = 0;
  bool found = false;
  Tree.WalkLeaves(sessionID, [&](const TKMRBTreePage& leaf) {
    for (int32_t i = 0; i < leaf.Count(); ++i) {
      const int32_t value = ValueAt(leaf, i);
      if (total + value > before) {
        pageNo = PageNoAt(leaf, i);
        offset = static_cast<int32_t>(before - total);
        found = true;
        return false;
      }
      total += value;
    }
    return true;
  });
  if (!found) RaiseKMR(20113, "Cannot set RecNo greater than RecordCount");
}

// Sums the amounts of all pages with a smaller number, then adds extra. For pages 4, 7, 9 with
// amounts 3, 4, 5, page 9 and extra 2 give 9. Stopping at the first number not below pageNo relies
// on ascending key order.
void TKMRBTreeRecordPageIndex::CountRecordsBefore(int32_t sessionID, int32_t pageNo, int64_t extra, int64_t& count) {
  TKMRKeyPath path;
  if (!FindPage(sessionID, pageNo, path)) RaiseKMR(20114, "Invalid page number");
  int64_t total = 0;
  Tree.WalkLeaves(sessionID, [&](const TKMRBTreePage& leaf) {
    for (int32_t i = 0; i < leaf.Count(); ++i) {
      if (PageNoAt(leaf, i) >= pageNo) return false;
      total += ValueAt(leaf, i);
    }
    return true;
  });
  count = total + extra;
}

int64_t TKMRBTreeRecordPageIndex::CheckRecordCount(int32_t sessionID, int64_t expected) {
  int64_t total = 0;
  Tree.WalkLeaves(sessionID, [&](const TKMRBTreePage& leaf) {
    for (int32_t i = 0; i < leaf.Count(); ++i) total += ValueAt(leaf, i);
    return true;
  });
  if (total != expected) {
    RaiseKMR(20292,
             "Invalid table RecordPageIndex or MostUpdated. RecordPageIndex.RecordCount=%d, "
             "MostUpdated.RecordCount=%d",
             {total, expected});
  }
  return total;
}

// Returns the largest stored value that still leaves room. With a data size of 4096 and amount 100
// it is 3993, as 3993 + 100 is below 4094. A limit of -1 matches no entry, since stored values are
// unsigned.
int32_t TKMRBTreeBlobPageIndex::RoomLimit(int32_t amount) const {
  // value + amount < data size - 2, in 64 bits: amount may be anything.
  const int64_t limit = int64_t{PageManager->PageDataSize} - 3 - amount;
  return static_cast<int32_t>(std::clamp<int64_t>(limit, -1, INT32_MAX));
}

// Returns -1 for a page without an entry, which no stored 16-bit value can equal.
int32_t TKMRBTreeBlobPageIndex::GetUsedSpace(int32_t sessionID, int32_t pageNo) {
  TKMRKeyPath path;
  if (!FindPage(sessionID, pageNo, path)) return -1;
  return GetValueAtPath(sessionID, path);
}
