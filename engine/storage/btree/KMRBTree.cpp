/*
 * Runs an index tree from its root page number: changes and searches start at the root here and
 * are carried down by the page objects. A position is a path held by the caller, with the root at
 * level 0 and the leaf last; searches fill it, Move steps it, and the read and write methods open
 * its leaf again. The path holds page numbers, not open pages, so methods that use its entry first
 * check it against the leaf. Error codes for a missing tree or a bad position come from the
 * caller.
 */
#include "engine/storage/btree/KMRBTree.h"

#include <set>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/values/cursor/KMRKeyPath.h"

void TKMRBTree::CreateTree(int32_t sessionID) {
  // Counted before the work starts, here and in the other methods that change the tree's shape, so
  // that a change which raises halfway is counted too.
  ++ShapeChanges;
  // Tested before a page is allocated, so that a key too large for the page raises without leaving
  // a page behind.
  TKMRBTreePage::CheckLayoutFits(*KeyRef, PageManager->PageDataSize);
  TKMRBTreePagePtr root = TKMRBTreePage::AllocPage(PageManager, KeyRef, sessionID);
  root->InitRootLeaf();
  root->MarkModified();
  RootPageNo = root->PageNo();
}

void TKMRBTree::DropTree(int32_t sessionID) {
  ++ShapeChanges;
  OpenRoot(sessionID)->FreeTree(sessionID, false);
  // From here on CheckRoot raises for this tree until CreateTree sets a new root.
  RootPageNo = -1;
}

void TKMRBTree::EmptyTree(int32_t sessionID) {
  ++ShapeChanges;
  TKMRBTreePagePtr root = OpenRoot(sessionID);
  // Unlike in DropTree, the root page itself stays allocated: it is filled anew below and
  // RootPageNo does not change.
  root->FreeTree(sessionID, true);
  root->MarkModified();
  // Clears the old entries' bytes, which would otherwise stay in the page behind the new empty
  // leaf.
  std::memset(root->Data(), 0, static_cast<size_t>(root->DataSize()));
  root->InitRootLeaf();
}

TKMRBTreePagePtr TKMRBTree::OpenRoot(int32_t sessionID, int32_t noTreeCode) const {
  CheckRoot(noTreeCode);
  return TKMRBTreePage::OpenPage(PageManager, KeyRef, sessionID, RootPageNo, TKMRBTreePageRole::Root);
}

TKMRBTreePage TKMRBTree::OpenRootView(int32_t sessionID, int32_t noTreeCode) const {
  CheckRoot(noTreeCode);
  return TKMRBTreePage(PageManager, KeyRef, sessionID, RootPageNo, TKMRBTreePageRole::Root);
}

// Comes before each opening of the root, so a tree without a root raises the caller's code instead
// of reading page -1.
void TKMRBTree::CheckRoot(int32_t noTreeCode) const {
  if (RootPageNo < 0) RaiseKMR(noTreeCode, "Index error: invalid page number");
  TKMRBTreePage::CheckLayoutFits(*KeyRef, PageManager->PageDataSize);
}

// The role follows from the depth alone: in a tree of one page the leaf is opened as the root.
TKMRBTreePagePtr TKMRBTree::OpenLevel(int32_t sessionID, const TKMRKeyPath& path, int32_t d) const {
  return TKMRBTreePage::OpenPage(PageManager, KeyRef, sessionID, path.Levels[static_cast<size_t>(d)].PageNo,
                                 d == 0 ? TKMRBTreePageRole::Root : TKMRBTreePageRole::Child);
}

void TKMRBTree::Insert(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath* placed) {
  ++ShapeChanges;
  TKMRKeyPath local;
  // The insertion needs a path in either case; a caller that does not want the position passes
  // null and the local one is used.
  TKMRKeyPath& path = placed ? *placed : local;
  path.Clear();
  OpenRoot(sessionID)->InsertKey(sessionID, key, ref, path);
}

bool TKMRBTree::Delete(int32_t sessionID, const uint8_t* key, const uint8_t* ref) {
  ++ShapeChanges;
  TKMRKeyPath path;
  return OpenRoot(sessionID)->DeleteKey(sessionID, key, ref, path);
}

bool TKMRBTree::FindExact(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) {
  path.Clear();
  return OpenRoot(sessionID)->FindExact(sessionID, key, ref, path);
}

bool TKMRBTree::FindByCondition(int32_t sessionID, bool first, const uint8_t* key, int32_t kind, TKMRKeyPath& path,
                                uint8_t* ref, uint8_t* lastEntry) {
  path.Clear();
  // Searches run often and open a page per level: their views live on the stack.
  TKMRBTreePage root = OpenRootView(sessionID);
  return root.FindByCondition(sessionID, first, key, kind, path, ref, lastEntry);
}

bool TKMRBTree::FindByCondition(TKMRBTreePage& root, int32_t sessionID, bool first, const uint8_t* key, int32_t kind,
                                TKMRKeyPath& path, uint8_t* ref, uint8_t* lastEntry) {
  path.Clear();
  return root.FindByCondition(sessionID, first, key, kind, path, ref, lastEntry);
}

bool TKMRBTree::FindFirst(int32_t sessionID, TKMRKeyPath& path, int32_t noTreeCode) {
  // Opened before the path is cleared, so a missing tree raises with the caller's position
  // untouched; FindLast and OpenEdgeLeaf keep the same order.
  TKMRBTreePagePtr root = OpenRoot(sessionID, noTreeCode);
  path.Clear();
  return root->FindFirst(sessionID, path);
}

bool TKMRBTree::FindLast(int32_t sessionID, TKMRKeyPath& path, int32_t noTreeCode) {
  TKMRBTreePagePtr root = OpenRoot(sessionID, noTreeCode);
  path.Clear();
  return root->FindLast(sessionID, path);
}

TKMRBTreePagePtr TKMRBTree::OpenEdgeLeaf(int32_t sessionID, TKMRKeyPath& path, bool last, int32_t noTreeCode) {
  TKMRBTreePagePtr page = OpenRoot(sessionID, noTreeCode);
  path.Clear();
  // Down the edge one page at a time, as the nodes' FindFirst / FindLast go (Descend checks depth
  // and cycles); the parent is released once its child is open.
  while (!page->IsLeaf()) page = page->Descend(sessionID, path, last ? page->Count() - 1 : 0);
  const int32_t count = page->Count();
  // An empty leaf answers nil and gets no level in the path, so an empty tree leaves the path
  // without a position.
  if (count == 0) return nullptr;
  path.PushLevel(page->PageNo(), last ? count - 1 : 0, count);
  return page;
}

bool TKMRBTree::ReadLastEntry(int32_t sessionID, uint8_t* entry, int32_t noTreeCode) const {
  return ReadLastEntry(OpenRootView(sessionID, noTreeCode), sessionID, entry);
}

// Follows the last child of each page down to the leaf without recording a path. It answers false,
// with entry unwritten, when that leaf is empty.
bool TKMRBTree::ReadLastEntry(const TKMRBTreePage& root, int32_t sessionID, uint8_t* entry) const {
  if (root.IsLeaf()) {
    if (root.Count() == 0) return false;
    root.CopyLastEntry(entry);
    return true;
  }
  int32_t pageNo = root.ChildPage(root.Count() - 1);
  // Counts from 1 because the root is level 0. No page numbers are remembered here, so this limit
  // is also what ends a walk through child links that form a circle.
  for (int32_t depth = 1;; ++depth) {
    if (depth >= TKMRKeyPath::kMaxLevels)
      RaiseKMR(kIndexTooDeepCode, "Index integrity error. Tree too deep. PageNo=%d", {pageNo});
    const TKMRBTreePage page(PageManager, KeyRef, sessionID, pageNo, TKMRBTreePageRole::Child);
    if (page.IsLeaf()) {
      if (page.Count() == 0) return false;
      page.CopyLastEntry(entry);
      return true;
    }
    pageNo = page.ChildPage(page.Count() - 1);
  }
}

void TKMRBTree::CheckIntegrity(int32_t sessionID) {
  TKMRKeyPath path;
  OpenRoot(sessionID)->CheckIntegrity(sessionID, path);
}

bool TKMRBTree::MoveNext(int32_t sessionID, TKMRKeyPath& path, int32_t noLevelCode, int32_t noPageCode) {
  return Move(sessionID, path, true, noLevelCode, noPageCode);
}

bool TKMRBTree::MovePrior(int32_t sessionID, TKMRKeyPath& path, int32_t noLevelCode, int32_t noPageCode) {
  return Move(sessionID, path, false, noLevelCode, noPageCode);
}

// Looks upwards from the leaf for the lowest level that can still step. Say the root is at entry 0
// of 2 and the leaf at entry 2 of 3: going forward the leaf is at its end, so the root moves to
// entry 1 and the leaf level becomes entry 0 of the next page.
bool TKMRBTree::Move(int32_t sessionID, TKMRKeyPath& path, bool forward, int32_t noLevelCode, int32_t noPageCode) {
  if (path.LevelCount <= 0) RaiseKMR(noLevelCode, "Index error: invalid position");
  int32_t level = path.LevelCount - 1;
  for (; level >= 0; --level) {
    const TKMRKeyPathLevel& l = path.Levels[static_cast<size_t>(level)];
    if (forward ? l.EntryNo < l.EntryCount - 1 : l.EntryNo >= 1) break;
  }
  // No level can step, so the position is the first or last entry of the tree; the path is left as
  // it was.
  if (level < 0) return false;
  // A step within the leaf changes its entry only.
  if (level == path.LevelCount - 1) {
    path.Levels[static_cast<size_t>(level)].EntryNo += forward ? 1 : -1;
    return true;
  }
  // Every level below moves to its neighbour page; the path changes only when all of them exist.
  TKMRKeyPath moved;
  moved.Assign(path);
  moved.Levels[static_cast<size_t>(level)].EntryNo += forward ? 1 : -1;
  for (int32_t d = level + 1; d < path.LevelCount; ++d) {
    // Opened from the old path, since the new page is found through the sibling link of the
    // current one and not through the parent's child number.
    TKMRBTreePagePtr page = OpenLevel(sessionID, path, d);
    const int32_t neighbourNo = forward ? page->NextPage() : page->PrevPage();
    if (neighbourNo == -1) RaiseKMR(noPageCode, "Index error: invalid page number");
    TKMRBTreePagePtr neighbour = page->OpenNeighbour(sessionID, neighbourNo);
    moved.Levels[static_cast<size_t>(d)] = {neighbourNo, forward ? 0 : neighbour->Count() - 1, neighbour->Count()};
  }
  path.Assign(moved);
  return true;
}

TKMRBTreePagePtr TKMRBTree::OpenLeafAt(int32_t sessionID, const TKMRKeyPath& path, int32_t noLevelCode) const {
  if (path.LevelCount <= 0) RaiseKMR(noLevelCode, "Index error: invalid position");
  TKMRBTreePagePtr leaf = OpenLevel(sessionID, path, path.LevelCount - 1);
  const int32_t entry = path.Levels[static_cast<size_t>(path.LevelCount - 1)].EntryNo;
  // The path may be older than the page's present content; an entry number outside 0 to Count - 1
  // raises here, before any caller computes an address from it.
  if (!leaf->IsLeaf() || entry < 0 || entry >= leaf->Count()) RaiseKMR(noLevelCode, "Index error: invalid position");
  return leaf;
}

void TKMRBTree::ReadEntryAtPath(int32_t sessionID, const TKMRKeyPath& path, uint8_t* key, uint8_t* ref,
                                int32_t noLevelCode) const {
  TKMRBTreePagePtr leaf = OpenLeafAt(sessionID, path, noLevelCode);
  const int32_t entry = path.Levels[static_cast<size_t>(path.LevelCount - 1)].EntryNo;
  // Either target may be null when the caller wants only the other part.
  if (key) std::memcpy(key, leaf->EntryAddress(entry), static_cast<size_t>(leaf->KeySize()));
  if (ref) std::memcpy(ref, leaf->RefAddress(entry), static_cast<size_t>(leaf->RefSize()));
}

void TKMRBTree::ReadLeafRefs(int32_t sessionID, const TKMRKeyPath& path, std::vector<uint8_t>& refs,
                             int32_t noLevelCode) const {
  TKMRBTreePagePtr leaf = OpenLeafAt(sessionID, path, noLevelCode);
  const auto refSize = static_cast<size_t>(leaf->RefSize());
  // Covers the whole leaf whatever entry the path names. The references are packed: at 8 bytes
  // each, entry 3 starts at byte 24.
  refs.resize(static_cast<size_t>(leaf->Count()) * refSize);
  for (int32_t i = 0; i < leaf->Count(); ++i)
    std::memcpy(refs.data() + static_cast<size_t>(i) * refSize, leaf->RefAddress(i), refSize);
}

void TKMRBTree::VisitLeafRefs(int32_t sessionID, const TKMRKeyPath& path, int32_t to,
                              const std::function<void(const uint8_t* ref)>& visit, int32_t noLevelCode) const {
  TKMRBTreePagePtr leaf = OpenLeafAt(sessionID, path, noLevelCode);
  const int32_t from = path.Levels[static_cast<size_t>(path.LevelCount - 1)].EntryNo;
  // The end is inclusive and tested before the first visit, so a bad end visits nothing; an end
  // below the start also visits nothing, without raising.
  if (to >= leaf->Count()) RaiseKMR(noLevelCode, "Index error: invalid position");
  for (int32_t i = from; i <= to; ++i) visit(leaf->RefAddress(i));
}

bool TKMRBTree::NextInLeafAbove(int32_t sessionID, const TKMRKeyPath& path, const uint8_t* key,
                                int32_t noLevelCode) const {
  TKMRBTreePagePtr leaf = OpenLeafAt(sessionID, path, noLevelCode);
  const int32_t next = path.Levels[static_cast<size_t>(path.LevelCount - 1)].EntryNo + 1;
  // Looks at this leaf only: on its last entry the answer is false even when a next leaf exists.
  // The count is tested first, so the bound is never tried on an entry past the end.
  return next < leaf->Count() && leaf->EntryMeetsBound(true, sessionID, key, next, true);
}

// Replaces the reference where it stands; no entry moves, so ShapeChanges is not raised.
void TKMRBTree::WriteRefAtPath(int32_t sessionID, const TKMRKeyPath& path, const uint8_t* ref, int32_t noLevelCode) {
  TKMRBTreePagePtr leaf = OpenLeafAt(sessionID, path, noLevelCode);
  leaf->MarkModified();
  leaf->SetEntryRef(path.Levels[static_cast<size_t>(path.LevelCount - 1)].EntryNo, ref);
}

void TKMRBTree::WalkLeaves(int32_t sessionID, const std::function<bool(const TKMRBTreePage&)>& visit) const {
  TKMRKeyPath path;
  {
    // The root is needed only to find the first leaf; the block releases this hold on it before
    // the walk. An empty tree ends here with no visit.
    TKMRBTreePagePtr root = OpenRoot(sessionID);
    if (!root->FindFirst(sessionID, path)) return;
  }
  std::set<int32_t> visited;
  int32_t pageNo = path.Levels[static_cast<size_t>(path.LevelCount - 1)].PageNo;
  TKMRBTreePagePtr leaf = OpenLevel(sessionID, path, path.LevelCount - 1);
  for (;;) {
    // Tested before the visit, so no leaf is visited twice: with links 5, 6, 5 the second 5 raises
    // instead of looping for ever.
    if (!visited.insert(pageNo).second) {
      RaiseKMR(kIndexCircularLevelCode, "Index integrity error. Circular links. PageNo=%d", {pageNo});
    }
    // The visitor ends the walk early by answering false.
    if (!visit(*leaf)) return;
    pageNo = leaf->NextPage();
    if (pageNo == -1) return;
    // The neighbour is opened through the current leaf, which is let go only when the assignment
    // replaces it.
    leaf = leaf->OpenNeighbour(sessionID, pageNo);
  }
}
