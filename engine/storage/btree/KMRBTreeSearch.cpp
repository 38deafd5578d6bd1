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
  TKMRFindState found;
  auto search = [&](TKMRFindMode mode) { return Page->FindInPage(false, -1, key, nullptr, 1, found, mode); };
  switch (kind) {
    case 1: {
      const int32_t firstEqual = search(fmFirstEqual);
      if (found == fsFound) {
        from = firstEqual > 0 ? firstEqual - 1 : 0;
        to = search(fmLastEqual);
      } else {
        from = to = firstEqual - 1;
      }
      break;
    }
    case 2: to = search(fmFirstEqual) - 1; break;
    // The child before the first separator above the key (at or above it) may hold the first
    // entry above the key (at or above it).
    case 3: from = Page->BoundInPage(false, -1, key, 1, true) - 1; break;
    case 4: {
      const int32_t c = search(fmLastEqual);
      to = found == fsFound ? c : c - 1;
      break;
    }
    case 5: from = Page->BoundInPage(false, -1, key, 1, false) - 1; break;
  }
  if (from < 0) from = 0;
}

bool TKMRBTreeNodeController::FindByCondition(int32_t sessionID, bool first, const uint8_t* key, int32_t kind,
                                              TKMRKeyPath& path, uint8_t* ref) {
  int32_t from, to;
  ChildRange(key, kind, from, to);
  const int32_t levels = path.LevelCount;
  const bool firstAbove = first && key && (kind == 3 || kind == 5);
  for (int32_t i = first ? from : to; first ? i <= to : i >= from; i += first ? 1 : -1) {
    TKMRBTreePagePtr child = Page->Descend(sessionID, path, i);
    // A leaf entered after a sibling that held no match starts, as a rule, with the first entry
    // above the key (at or above it): one comparison takes it (the leaf's own search finds the
    // same entry, at more cost).
    if (i != from && firstAbove && child->IsLeaf() && child->Count() > 0 &&
        child->EntryMeetsBound(true, sessionID, key, 0, kind == 3)) {
      path.PushLevel(child->PageNo(), 0, child->Count());
      if (ref) std::memcpy(ref, child->RefAddress(0), static_cast<size_t>(child->RefSize()));
      return true;
    }
    if (child->FindByCondition(sessionID, first, key, kind, path, ref)) return true;
    while (path.LevelCount > levels) path.PopLevel();
  }
  return false;
}

bool TKMRBTreeLeafController::FindByCondition(int32_t sessionID, bool first, const uint8_t* key, int32_t kind,
                                              TKMRKeyPath& path, uint8_t* ref) {
  const int32_t count = Page->Count();
  if (count == 0) return false;
  TKMRFindState found = fsInsertionPoint;
  auto search = [&](TKMRFindMode mode) {
    return key ? Page->FindInPage(true, sessionID, key, nullptr, 0, found, mode) : 0;
  };
  int32_t c = -1;
  if (!key) kind = 0;
  // The first entry above the key, or at or above it: none when the last entry is not. One
  // comparison settles a leaf whose entries all lie at or below the key (a run of equal keys that
  // continues in the next leaf) before the halving.
  if (first && (kind == 3 || kind == 5)) {
    if (Page->BoundInPage(true, sessionID, key, count - 1, kind == 3) >= count) return false;
    c = Page->BoundInPage(true, sessionID, key, 0, kind == 3);
    path.PushLevel(Page->PageNo(), c, count);
    if (ref) std::memcpy(ref, Page->RefAddress(c), static_cast<size_t>(Page->RefSize()));
    return true;
  }
  if (first) {
    switch (kind) {
      case 1: c = search(fmFirstEqual); if (found != fsFound) c = -1; break;
      case 2: c = search(fmFirstEqual) - 1 >= 0 ? 0 : -1; break;
      case 3: { const int32_t p = search(fmLastEqual); c = found == fsFound ? p + 1 : p; break; }
      case 4: { const int32_t p = search(fmFirstEqual); c = (found == fsFound || p - 1 >= 0) ? 0 : -1; break; }
      case 5: c = search(fmFirstEqual); break;
      default: c = 0; break;
    }
  } else {
    switch (kind) {
      case 1: c = search(fmLastEqual); if (found != fsFound) c = -1; break;
      case 2: c = search(fmFirstEqual) - 1; break;
      case 3: { const int32_t p = search(fmLastEqual); c = (found == fsFound ? p + 1 : p) < count ? count - 1 : -1; break; }
      case 4: { const int32_t p = search(fmLastEqual); c = found == fsFound ? p : p - 1; break; }
      case 5: c = search(fmAnyEqual) < count ? count - 1 : -1; break;
      default: c = count - 1; break;
    }
  }
  if (c < 0 || c >= count) return false;
  path.PushLevel(Page->PageNo(), c, count);
  if (ref) std::memcpy(ref, Page->RefAddress(c), static_cast<size_t>(Page->RefSize()));
  return true;
}
