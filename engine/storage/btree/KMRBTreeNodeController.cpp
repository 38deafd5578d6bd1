// The node controller: descent for insert and delete, separator upkeep, first and last entries
// and freeing of a subtree.
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/btree/KMRBTreePage.h"
#include "engine/storage/btree/KMRBTreePageController.h"
#include "engine/values/cursor/KMRKeyPath.h"

namespace {

// Bounds the walks that carry a depth instead of a path, so that links forming a loop end in an
// error rather than in endless recursion.
void CheckDepth(const TKMRBTreePage& page, int32_t depth) {
  if (depth >= TKMRKeyPath::kMaxLevels) {
    RaiseKMR(kIndexTooDeepCode, "Index integrity error. Tree too deep. PageNo=%d", {page.PageNo()});
  }
}

// The page of path level d, which the caller's descent still holds.
TKMRBTreePagePtr OpenPathPage(const TKMRBTreePage& page, int32_t sessionID, const TKMRKeyPath& path, int32_t d) {
  // The role follows from the level because Validate raises when it disagrees with the page's own
  // root flag: level 0 is the root, all below are children.
  return TKMRBTreePage::OpenPage(page.PageManager, page.KeyRef, sessionID, path.Levels[static_cast<size_t>(d)].PageNo,
                                 d == 0 ? TKMRBTreePageRole::Root : TKMRBTreePageRole::Child);
}

}  // namespace

// A separator stores a child page number, not a record reference, so a tie with it is settled
// against the first leaf entry under child i. A positive result sends the search to the right of
// separator i, a negative one to its left.
int32_t TKMRBTreeNodeController::CompareTieBreak(bool, int32_t sessionID, const uint8_t* key, const uint8_t* recordID,
                                                 int32_t i) {
  TKMRBTreeKeyRef& keyRef = *Page->KeyRef;
  TKMRKeyBuffer firstKey(keyRef.KeySize), firstRef(keyRef.RefSize + 4);
  Page->FirstEntryBelow(sessionID, i, firstKey.Data(), firstRef.Data(), 1);
  // The key was built from the layout's last record buffer, which settles a prefix tie without
  // reading the record again (it need not be stored yet, nor any more).
  const int32_t c = keyRef.CompareKeys(key, firstKey.Data(), true, sessionID, nullptr, firstRef.Data());
  if (c != 0) return c;
  // Full keys tie as well: the reference decides, as it does within a leaf.
  return keyRef.CompareRefs(recordID, firstRef.Data(), keyRef.RefSize);
}

// Picks the child whose range covers the key. The search starts at entry 1, as entry 0 has no
// child to its left to be separated from. With separators 10 and 20 in entries 1 and 2, key 15
// gets insertion point 2 and so child 1, and key 5 gets point 1 and so child 0. An exact match is
// itself the child to take.
int32_t TKMRBTreeNodeController::ChildFor(int32_t sessionID, const uint8_t* key, const uint8_t* ref) {
  if (!key) Page->RaiseDamaged();
  TKMRFindState found;
  int32_t c = Page->FindInPage(false, sessionID, key, ref, 1, found, fmAnyEqual);
  if (found == fsInsertionPoint) --c;
  return c;
}

void TKMRBTreeNodeController::Insert(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) {
  // Descend records this page and entry in the path before the child runs, since splits and merges
  // below find their parents through it.
  TKMRBTreePagePtr child = Page->Descend(sessionID, path, ChildFor(sessionID, key, ref));
  child->InsertKey(sessionID, key, ref, path);
}

bool TKMRBTreeNodeController::Delete(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) {
  TKMRBTreePagePtr child = Page->Descend(sessionID, path, ChildFor(sessionID, key, ref));
  return child->DeleteKey(sessionID, key, ref, path);
}

bool TKMRBTreeNodeController::FindExact(int32_t sessionID, const uint8_t* key, const uint8_t* ref,
                                        TKMRKeyPath& path) {
  // The length on entry is kept so that a miss can drop the levels pushed below and hand the path
  // back as it was.
  const int32_t levels = path.LevelCount;
  TKMRBTreePagePtr child = Page->Descend(sessionID, path, ChildFor(sessionID, key, ref));
  if (child->FindExact(sessionID, key, ref, path)) return true;
  while (path.LevelCount > levels) path.PopLevel();
  return false;
}

// Links a new child directly after the entry the descent took. The path's current level must be
// this page's own; anything else raises before the page is changed.
void TKMRBTreeNodeController::InsertSeparator(int32_t sessionID, const uint8_t* key, int32_t childPageNo,
                                              TKMRKeyPath& path) {
  const int32_t level = path.CurrentLevel;
  if (level < 0 || level >= path.LevelCount || path.Levels[static_cast<size_t>(level)].PageNo != Page->PageNo())
    Page->RaiseDamaged();
  const int32_t count = Page->Count();
  // If the descent took entry 2 of 5, the new one becomes entry 3 and the old 3 and 4 move up. A
  // node with no entry or one simply appends, at 0 or 1.
  const int32_t position = count > 1 ? path.Levels[static_cast<size_t>(level)].EntryNo + 1 : count;
  if (position < 0 || position > count) Page->RaiseDamaged();
  uint8_t child[4];
  kmr_le::Put<int32_t>(child, childPageNo);
  Page->InsertEntryAt(key, child, position);
  if (Page->IsOverfull()) Page->Split(sessionID, path, position);
}

// Drops the entry of a child whose contents went to a neighbour. The separator that bounds the
// moved entries is repaired first, here or in an ancestor; then the node itself may merge or, as
// root, collapse.
void TKMRBTreeNodeController::DeleteSeparator(int32_t sessionID, TKMRKeyPath& path, bool mergedLeft) {
  const int32_t level = path.CurrentLevel;
  if (level < 0 || level >= path.LevelCount || path.Levels[static_cast<size_t>(level)].PageNo != Page->PageNo())
    Page->RaiseDamaged();
  const int32_t k = path.Levels[static_cast<size_t>(level)].EntryNo;
  if (k < 0 || k >= Page->Count()) Page->RaiseDamaged();
  if (mergedLeft) {
    // Child 0 went to the left: this subtree's smallest key is now entry 1's, which the nearest
    // ancestor separator above a left edge takes.
    if (k == 0 && Page->Count() > 1) {
      // With path entries 2, 0, 0 and this page at level 2, the climb passes level 1 and stops at
      // level 0, whose entry 2 takes the key. If d falls below 0, the page is on the tree's left
      // edge and no separator bounds it.
      int32_t d = level - 1;
      while (d >= 0 && path.Levels[static_cast<size_t>(d)].EntryNo == 0) --d;
      if (d >= 0) {
        TKMRBTreePagePtr ancestor = OpenPathPage(*Page, sessionID, path, d);
        const int32_t e = path.Levels[static_cast<size_t>(d)].EntryNo;
        // Entry numbers in the path date from the descent, so they are checked against the page
        // before it is written.
        if (e >= ancestor->Count() || ancestor->IsLeaf()) ancestor->RaiseDamaged();
        ancestor->MarkModified();
        ancestor->SetEntryKey(e, Page->EntryAddress(1));
      }
    }
  } else {
    // Child k went to its right neighbour, whose separator (here or in the nearest ancestor
    // whose entry is not the last) becomes the moved entries' smallest key.
    int32_t d = level;
    // If this page's entry is 3 of 4, the last, and the parent's is 1 of 3, the climb stops at the
    // parent and its separator 2 is rewritten.
    while (d >= 0) {
      const TKMRKeyPathLevel& l = path.Levels[static_cast<size_t>(d)];
      // This page's count is read from the page itself; for the levels above, the count recorded
      // on the way down is used.
      const int32_t count = d == level ? Page->Count() : l.EntryCount;
      if (l.EntryNo != count - 1) break;
      --d;
    }
    // A d below 0 means the last entry was taken at each level: nothing lies to the right, so no
    // separator needs a new key.
    if (d >= 0) {
      std::vector<uint8_t> firstKey(static_cast<size_t>(Page->KeySize()));
      const int32_t e = path.Levels[static_cast<size_t>(d)].EntryNo + 1;
      if (d == level) {
        TKMRBTreePagePtr right = Page->OpenChild(sessionID, Page->ChildPage(e));
        // Relies on the entries having been moved already: the neighbour's first key is then the
        // smallest of them.
        if (!right->GetFirstEntry(sessionID, firstKey.data(), nullptr)) right->RaiseDamaged();
        Page->MarkModified();
        Page->SetEntryKey(e, firstKey.data());
      } else {
        TKMRBTreePagePtr ancestor = OpenPathPage(*Page, sessionID, path, d);
        if (e >= ancestor->Count() || ancestor->IsLeaf()) ancestor->RaiseDamaged();
        // This neighbour may be a whole subtree; GetFirstEntry follows its left edge down to a
        // leaf.
        TKMRBTreePagePtr right = ancestor->OpenChild(sessionID, ancestor->ChildPage(e));
        if (!right->GetFirstEntry(sessionID, firstKey.data(), nullptr)) right->RaiseDamaged();
        ancestor->MarkModified();
        ancestor->SetEntryKey(e, firstKey.data());
      }
    }
  }
  // Removed only now, because the repairs above use entry numbers, and entry 1's key, as they
  // stand with entry k in place.
  Page->DeleteEntryAt(k);
  if (!Page->IsRoot()) {
    if (Page->Count() == 0 || Page->IsUnderfull()) Page->TryMerge(sessionID, path);
    return;
  }
  while (!Page->IsLeaf() && Page->Count() == 1) Page->CollapseRoot(sessionID);
}

void TKMRBTreeNodeController::FreeTree(int32_t sessionID, bool keepRoot, std::set<int32_t>& freed, int32_t depth) {
  CheckDepth(*Page, depth);
  if (!freed.insert(Page->PageNo()).second) {
    RaiseKMR(kIndexCircularDescentCode, "Index integrity error. Circular links. PageNo=%d", {Page->PageNo()});
  }
  for (int32_t i = 0; i < Page->Count(); ++i) {
    const int32_t childNo = Page->ChildPage(i);
    if (childNo < 0) continue;
    // Checked before the child is opened, so a page already freed is not read again. Ancestors are
    // in the set too, which catches a link back up.
    if (freed.count(childNo)) {
      RaiseKMR(kIndexCircularDescentCode, "Index integrity error. Circular links. PageNo=%d", {childNo});
    }
    TKMRBTreePagePtr child = Page->OpenChild(sessionID, childNo);
    child->Controller().FreeTree(sessionID, keepRoot, freed, depth + 1);
  }
  // The page goes after its children, as their numbers are read from it.
  if (!(Page->IsRoot() && keepRoot)) Page->FreePage(sessionID, Page->PageNo());
}

bool TKMRBTreeNodeController::FindFirst(int32_t sessionID, TKMRKeyPath& path) {
  TKMRBTreePagePtr child = Page->Descend(sessionID, path, 0);
  return child->FindFirst(sessionID, path);
}

bool TKMRBTreeNodeController::FindLast(int32_t sessionID, TKMRKeyPath& path) {
  // Validate refuses a node without children, so the last index is at least 0.
  TKMRBTreePagePtr child = Page->Descend(sessionID, path, Page->Count() - 1);
  return child->FindLast(sessionID, path);
}

bool TKMRBTreeNodeController::GetFirstEntry(int32_t sessionID, uint8_t* key, uint8_t* ref, int32_t depth) {
  CheckDepth(*Page, depth);
  // Either finds an entry or raises, since a leaf below the root may not be empty; hence the plain
  // true.
  Page->FirstEntryBelow(sessionID, 0, key, ref, depth + 1);
  return true;
}

bool TKMRBTreeNodeController::GetLastEntry(int32_t sessionID, uint8_t* key, uint8_t* ref, int32_t depth) {
  CheckDepth(*Page, depth);
  TKMRBTreePagePtr child = Page->OpenChild(sessionID, Page->ChildPage(Page->Count() - 1));
  // Recurses along the right edge; the depth grows by one per level for CheckDepth to stop a loop.
  return child->Controller().GetLastEntry(sessionID, key, ref, depth + 1);
}
