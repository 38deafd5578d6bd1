// Splitting an overfull page, merging an underfull or emptied one into a neighbour, and the root
// growing (split into two new children) and shrinking (taking over its only child). The root
// keeps its page number through both.
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/btree/KMRBTreePage.h"
#include "engine/storage/btree/KMRBTreePageController.h"
#include "engine/values/cursor/KMRKeyPath.h"

namespace {

// Zeroes the page data behind the entries, so that a page's bytes depend only on its entries.
void ClearTail(TKMRBTreePage& page) {
  // The zeroed range starts right behind the last counted entry, so callers must set the new count
  // first; clearing earlier would leave the moved entries' bytes in the page.
  uint8_t* end = page.EntryAddress(page.Count());
  uint8_t* limit = page.Data() + page.DataSize();
  if (end < limit) std::memset(end, 0, static_cast<size_t>(limit - end));
}

// Opens the page the path currently stands on, so the caller must have moved the path one level up
// from its own page. A level outside the path is reported as damage, and level 0 is opened in the
// root role.
TKMRBTreePagePtr OpenParent(const TKMRBTreePage& page, int32_t sessionID, const TKMRKeyPath& path) {
  const int32_t level = path.CurrentLevel;
  if (level < 0 || level >= path.LevelCount) page.RaiseDamaged();
  return TKMRBTreePage::OpenPage(page.PageManager, page.KeyRef, sessionID, path.Levels[static_cast<size_t>(level)].PageNo,
                                 level == 0 ? TKMRBTreePageRole::Root : TKMRBTreePageRole::Child);
}

}  // namespace

// Moves the upper entries into a new right neighbour and hands the parent a separator for it. The
// path must stand on this page; it goes up for the parent's insert and comes back down afterwards.
void TKMRBTreePage::Split(int32_t sessionID, TKMRKeyPath& path, int32_t insertedAt) {
  if (IsRoot()) {
    SplitRoot(sessionID);
    return;
  }
  MarkModified();
  TKMRBTreePagePtr fresh = AllocPage(sessionID);
  const int32_t count = Count();
  // An entry just added at the very end of the last page of its level moves alone, so ascending
  // inserts leave full pages behind. With 101 entries and insertedAt 100, 100 stay and 1 moves; in
  // any other case 50 stay and 51 move.
  const bool appended = count > 1 && insertedAt == count - 1 && NextPage() == -1;
  const int32_t half = appended ? count - 1 : count / 2;
  fresh->CopyEntriesFrom(*this, half, count - half);
  fresh->SetPrevPage(PageNo());
  fresh->SetNextPage(NextPage());
  // The old right neighbour must point back to the new page, and this has to happen while
  // NextPage() still names that neighbour.
  if (NextPage() != -1) {
    TKMRBTreePagePtr next = OpenNeighbour(sessionID, NextPage());
    next->MarkModified();
    next->SetPrevPage(fresh->PageNo());
  }
  SetNextPage(fresh->PageNo());
  SetCount(half);
  ClearTail(*this);
  path.LevelUp();
  TKMRBTreePagePtr parent = OpenParent(*this, sessionID, path);
  parent->InsertSeparator(sessionID, fresh->EntryAddress(0), fresh->PageNo(), path);
  path.LevelDown();
}

// Both halves go to new pages and the root is refilled with two child entries, which adds a level
// to the tree. With 5 entries, 2 go left and 3 go right.
void TKMRBTreePage::SplitRoot(int32_t sessionID) {
  MarkModified();
  TKMRBTreePagePtr left = AllocPage(sessionID);
  TKMRBTreePagePtr right = AllocPage(sessionID);
  const int32_t count = Count();
  const int32_t half = count / 2;
  left->CopyEntriesFrom(*this, 0, half);
  right->CopyEntriesFrom(*this, half, count - half);
  left->SetIsRoot(false);
  right->SetIsRoot(false);
  left->SetNextPage(right->PageNo());
  right->SetPrevPage(left->PageNo());
  // The root is emptied only after both copies are taken, and becomes an inner node before the
  // child entries go in.
  SetCount(0);
  ClearTail(*this);
  SetIsLeaf(false);
  uint8_t child[4];
  kmr_le::Put<int32_t>(child, left->PageNo());
  // The left child gets no key, because a node search treats entry 0 as no bound; the right child
  // is entered under its own first key.
  InsertEntryAt(nullptr, child, 0);
  kmr_le::Put<int32_t>(child, right->PageNo());
  InsertEntryAt(right->EntryAddress(0), child, 1);
}

bool TKMRBTreePage::TryMerge(int32_t sessionID, TKMRKeyPath& path) {
  if (IsRoot()) return false;
  // An emptied page always leaves the tree; an underfull one only when a neighbour takes it.
  const bool force = Count() == 0;
  if (PrevPage() != -1 && TryMergeWith(sessionID, PrevPage(), true, force, path)) return true;
  if (NextPage() != -1 && TryMergeWith(sessionID, NextPage(), false, force, path)) return true;
  // A forced merge accepts whichever neighbour exists, so getting here means an empty non-root
  // page has none, which a sound tree does not contain.
  if (force) RaiseDamaged();
  return false;
}

// Moves this page's entries into the sibling, closes the neighbour chain around this page, removes
// its separator from the parent and frees it. A refusal returns before the path or a page is
// changed.
bool TKMRBTreePage::TryMergeWith(int32_t sessionID, int32_t siblingNo, bool left, bool force, TKMRKeyPath& path) {
  if (siblingNo == PageNo()) RaiseDamaged();
  TKMRBTreePagePtr sibling = OpenNeighbour(sessionID, siblingNo);
  if (!force && !CanMergeWith(*sibling)) return false;
  if (left) {
    // The two links must agree before anything is rewritten, otherwise entries would be joined to
    // a page that is not adjacent.
    if (sibling->NextPage() != PageNo()) RaiseDamaged();
    if (NextPage() != -1) {
      TKMRBTreePagePtr next = OpenNeighbour(sessionID, NextPage());
      next->MarkModified();
      next->SetPrevPage(sibling->PageNo());
    }
    path.LevelUp();
    TKMRBTreePagePtr parent = OpenParent(*this, sessionID, path);
    if (!IsLeaf() && Count() > 0) {
      // Entry 0 becomes an inner entry of the left page: it takes its child's smallest key.
      std::vector<uint8_t> key(static_cast<size_t>(KeySize()));
      TKMRBTreePagePtr child = OpenChild(sessionID, ChildPage(0));
      if (!child->GetFirstEntry(sessionID, key.data(), nullptr)) child->RaiseDamaged();
      MarkModified();
      SetEntryKey(0, key.data());
    }
    sibling->AppendEntriesFrom(*this, 0, Count());
    sibling->SetNextPage(NextPage());
    parent->DeleteSeparator(sessionID, path, true);
  } else {
    if (sibling->PrevPage() != PageNo()) RaiseDamaged();
    if (PrevPage() != -1) {
      TKMRBTreePagePtr prev = OpenNeighbour(sessionID, PrevPage());
      prev->MarkModified();
      prev->SetNextPage(sibling->PageNo());
    }
    path.LevelUp();
    TKMRBTreePagePtr parent = OpenParent(*this, sessionID, path);
    // Here the sibling's entry 0 ends up behind this page's entries and starts to count as a
    // bound, so it needs a real key, taken from the smallest entry below its child.
    if (!sibling->IsLeaf()) {
      std::vector<uint8_t> key(static_cast<size_t>(KeySize()));
      TKMRBTreePagePtr child = sibling->OpenChild(sessionID, sibling->ChildPage(0));
      if (!child->GetFirstEntry(sessionID, key.data(), nullptr)) child->RaiseDamaged();
      sibling->MarkModified();
      sibling->SetEntryKey(0, key.data());
    }
    sibling->PrependEntriesFrom(*this, 0, Count());
    sibling->SetPrevPage(PrevPage());
    parent->DeleteSeparator(sessionID, path, false);
  }
  // Freed last, since the steps above still read this page's entries, links and number.
  FreePage(sessionID, PageNo());
  return true;
}

// Copies the child's entries over the root's own, then restores the root flag and clears both
// neighbour links. The child is opened first because the copy overwrites the entry that names it.
void TKMRBTreePage::CollapseRoot(int32_t sessionID) {
  TKMRBTreePagePtr child = OpenChild(sessionID, ChildPage(0));
  MarkModified();
  CopyEntriesFrom(*child, 0, child->Count());
  SetIsRoot(true);
  SetPrevPage(-1);
  SetNextPage(-1);
  ClearTail(*this);
  FreePage(sessionID, child->PageNo());
}
