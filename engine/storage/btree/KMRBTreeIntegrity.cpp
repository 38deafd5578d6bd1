// CheckIntegrity: raises on the first fault of a subtree. A leaf's entries must be in order (by
// key, and by reference among equal keys when no column is a prefix, since equal prefixes may
// hide different values); a node's children must be chained to each other, each separator must
// lie between the last key of the child before it and the first key of its own child, and every
// leaf must lie at one depth. Damaged headers, empty non-root pages and circular links raise
// when the pages are opened.
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/btree/KMRBTreePage.h"
#include "engine/storage/btree/KMRBTreePageController.h"
#include "engine/values/cursor/KMRKeyPath.h"

namespace {

[[noreturn]] void RaiseIntegrity(int32_t code, int32_t pageNo, int32_t entryNo) {
  RaiseKMR(code, "Index integrity error. PageNo=%d EntryNo=%d", {pageNo, entryNo});
}

}  // namespace

void TKMRBTreeLeafController::CheckIntegrity(int32_t, TKMRKeyPath& path, int32_t& leafDepth) {
  if (leafDepth < 0) leafDepth = path.LevelCount;
  if (leafDepth != path.LevelCount) {
    RaiseKMR(kIndexUnevenDepthCode, "Index integrity error. Uneven depth. PageNo=%d", {Page->PageNo()});
  }
  TKMRBTreeKeyRef& keyRef = *Page->KeyRef;
  const bool exactKeys = !keyRef.HasPrefixColumn();
  for (int32_t i = 0; i + 1 < Page->Count(); ++i) {
    const int32_t c = keyRef.CompareKeys(Page->EntryAddress(i), Page->EntryAddress(i + 1), false, -1, nullptr, nullptr);
    if (c > 0 || (c == 0 && exactKeys &&
                  keyRef.CompareRefs(Page->RefAddress(i), Page->RefAddress(i + 1), keyRef.RefSize) >= 0)) {
      RaiseIntegrity(20028, Page->PageNo(), i);
    }
  }
}

void TKMRBTreeNodeController::CheckIntegrity(int32_t sessionID, TKMRKeyPath& path, int32_t& leafDepth) {
  const int32_t pageNo = Page->PageNo();
  const int32_t count = Page->Count();
  for (int32_t i = 0; i < count; ++i) {
    if (path.ContainsPage(pageNo)) {
      RaiseKMR(20032, "Index integrity error. Circular links. PageNo=%d EntryNo=%d", {pageNo, i});
    }
    if (path.LevelCount >= TKMRKeyPath::kMaxLevels - 1) {
      RaiseKMR(kIndexTooDeepCode, "Index integrity error. Tree too deep. PageNo=%d", {pageNo});
    }
    path.PushLevel(pageNo, i, count);
    {
      TKMRBTreePagePtr child = Page->OpenChild(sessionID, Page->ChildPage(i));
      if (i > 0 && child->PrevPage() != Page->ChildPage(i - 1)) {
        RaiseKMR(20033, "Index integrity error. Invlaid leaf link. PageNo=%d EntryNo=%d", {pageNo, i});
      }
      if (i < count - 1 && child->NextPage() != Page->ChildPage(i + 1)) {
        RaiseKMR(20034, "Index integrity error. Invlaid leaf link. PageNo=%d EntryNo=%d", {pageNo, i});
      }
      child->Controller().CheckIntegrity(sessionID, path, leafDepth);
    }
    path.PopLevel();
  }
  TKMRBTreeKeyRef& keyRef = *Page->KeyRef;
  const bool exactKeys = !keyRef.HasPrefixColumn();
  for (int32_t i = 1; i + 1 < count; ++i) {
    if (keyRef.CompareKeys(Page->EntryAddress(i), Page->EntryAddress(i + 1), false, -1, nullptr, nullptr) > 0)
      RaiseIntegrity(20029, pageNo, i);
  }
  std::vector<uint8_t> lastKey(static_cast<size_t>(keyRef.KeySize)), firstKey(lastKey.size());
  std::vector<uint8_t> lastRef(keyRef.RefSize + 4u), firstRef(keyRef.RefSize + 4u);
  for (int32_t i = 1; i < count; ++i) {
    const uint8_t* separator = Page->EntryAddress(i);
    {
      TKMRBTreePagePtr left = Page->OpenChild(sessionID, Page->ChildPage(i - 1));
      left->GetLastEntry(sessionID, lastKey.data(), lastRef.data());
    }
    {
      TKMRBTreePagePtr right = Page->OpenChild(sessionID, Page->ChildPage(i));
      right->GetFirstEntry(sessionID, firstKey.data(), firstRef.data());
    }
    if (keyRef.CompareKeys(lastKey.data(), separator, false, -1, nullptr, nullptr) > 0) RaiseIntegrity(20030, pageNo, i);
    if (keyRef.CompareKeys(firstKey.data(), separator, false, -1, nullptr, nullptr) < 0) RaiseIntegrity(20031, pageNo, i);
    if (exactKeys && keyRef.CompareKeys(lastKey.data(), firstKey.data(), false, -1, nullptr, nullptr) == 0 &&
        keyRef.CompareRefs(lastRef.data(), firstRef.data(), keyRef.RefSize) >= 0) {
      RaiseIntegrity(20194, pageNo, i);
    }
  }
}
