// Condition searches: the first or last entry of a tree that satisfies a comparison with a key
// (kinds 0 none, 1 equal, 2 less, 3 greater, 4 less or equal, 5 greater or equal; less means
// entry key < search key). A node visits only the children whose separators allow a match and
// goes on to the next one of that range when a child holds none. Node separators are compared
// without reading records, so on a layout with a prefix column a separator tied with the key on
// its prefix may lie on either side of it: there the strict kinds take the ranges of their
// non-strict companions, and the leaves decide exactly.
#include <cstring>

#include "engine/storage/btree/KMRBTreePage.h"
#include "engine/storage/btree/KMRBTreePageController.h"
#include "engine/values/cursor/KMRKeyPath.h"

void TKMRBTreeNodeController::ChildRange(const uint8_t* key, int32_t kind, int32_t& from, int32_t& to) {
  const int32_t count = Page->Count();
  from = 0;
  to = count - 1;
  if (!key || kind < 1 || kind > 5) return;
  if (Page->KeyRef->HasPrefixColumn()) {
    if (kind == 2) kind = 4;
    if (kind == 3) kind = 5;
  }
  // Separators from entry 1 on (entry 0 is no bound): the first one not below the key (lower)
  // and the first one above it (upper); the child before either may hold the first match.
  auto bound = [&](int32_t low, bool upper, bool* equal = nullptr) {
    return Page->BoundInPage(false, -1, key, low, upper, equal);
  };
  switch (kind) {
    case 1: {
      bool equal = false;
      const int32_t lower = bound(1, false, &equal);
      from = lower - 1;
      // A run of separators equal to the key: its children, and the one before it.
      to = equal ? bound(lower, true) - 1 : lower - 1;
      break;
    }
    case 2: to = bound(1, false) - 1; break;
    case 3: from = bound(1, true) - 1; break;
    case 4: to = bound(1, true) - 1; break;
    case 5: from = bound(1, false) - 1; break;
  }
  if (from < 0) from = 0;
}

bool TKMRBTreeNodeController::FindByCondition(int32_t sessionID, bool first, const uint8_t* key, int32_t kind,
                                              TKMRKeyPath& path, uint8_t* ref, uint8_t* lastEntry) {
  int32_t from, to;
  ChildRange(key, kind, from, to);
  const int32_t levels = path.LevelCount;
  const bool firstAbove = first && key && (kind == 3 || kind == 5);
  for (int32_t i = first ? from : to; first ? i <= to : i >= from; i += first ? 1 : -1) {
    // The child's view lives for this visit only: on the stack.
    TKMRBTreePage child(Page->PageManager, Page->KeyRef, sessionID, Page->DescentTo(path, i),
                        TKMRBTreePageRole::Child);
    // A leaf entered after a sibling that held no match starts, as a rule, with the first entry
    // above the key (at or above it): one comparison takes it (the leaf's own search finds the
    // same entry, at more cost).
    if (i != from && firstAbove && child.IsLeaf() && child.Count() > 0 &&
        child.EntryMeetsBound(true, sessionID, key, 0, kind == 3)) {
      path.PushLevel(child.PageNo(), 0, child.Count());
      if (ref) std::memcpy(ref, child.RefAddress(0), static_cast<size_t>(child.RefSize()));
      if (lastEntry) child.CopyLastEntry(lastEntry);
      return true;
    }
    if (child.FindByCondition(sessionID, first, key, kind, path, ref, lastEntry)) return true;
    while (path.LevelCount > levels) path.PopLevel();
  }
  return false;
}

bool TKMRBTreeLeafController::FindByCondition(int32_t sessionID, bool first, const uint8_t* key, int32_t kind,
                                              TKMRKeyPath& path, uint8_t* ref, uint8_t* lastEntry) {
  const int32_t count = Page->Count();
  if (count == 0) return false;
  if (!key) kind = 0;
  // The bounds of the key in the leaf: the first entry not below it (lower) or above it (upper),
  // with whether the entry next to the bound on the key's side equals it. A comparison with one
  // edge entry answers the kinds that only ask whether any entry matches.
  auto bound = [&](int32_t low, bool upper, bool* equal = nullptr) {
    return Page->BoundInPage(true, sessionID, key, low, upper, equal);
  };
  auto meets = [&](int32_t i, bool upper) { return Page->EntryMeetsBound(true, sessionID, key, i, upper); };
  bool equal = false;
  int32_t c = -1;
  if (first) {
    switch (kind) {
      case 1: c = bound(0, false, &equal); if (!equal) c = -1; break;
      // The first entry below the key (at or below it): the leaf's first one, if it is.
      case 2: c = meets(0, false) ? -1 : 0; break;
      case 4: c = meets(0, true) ? -1 : 0; break;
      // The first entry above the key, or at or above it: none when the last entry is not. One
      // comparison settles a leaf whose entries all lie at or below the key (a run of equal keys
      // that continues in the next leaf) before the halving.
      case 3:
      case 5:
        if (!meets(count - 1, kind == 3)) return false;
        c = bound(0, kind == 3);
        break;
      default: c = 0; break;
    }
  } else {
    switch (kind) {
      case 1: c = bound(0, true, &equal) - 1; if (!equal) c = -1; break;
      case 2: c = bound(0, false) - 1; break;
      case 4: c = bound(0, true) - 1; break;
      // The last entry above the key (at or above it): the leaf's last one, if it is.
      case 3: c = meets(count - 1, true) ? count - 1 : -1; break;
      case 5: c = meets(count - 1, false) ? count - 1 : -1; break;
      default: c = count - 1; break;
    }
  }
  if (c < 0 || c >= count) return false;
  path.PushLevel(Page->PageNo(), c, count);
  if (ref) std::memcpy(ref, Page->RefAddress(c), static_cast<size_t>(Page->RefSize()));
  if (lastEntry) Page->CopyLastEntry(lastEntry);
  return true;
}
