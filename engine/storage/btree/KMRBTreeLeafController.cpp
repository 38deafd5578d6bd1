// The leaf controller: insert, delete, first and last entries and freeing of a leaf page.
#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/btree/KMRBTreePage.h"
#include "engine/storage/btree/KMRBTreePageController.h"
#include "engine/values/cursor/KMRKeyPath.h"

// A leaf entry carries its own reference, so a tie on the key is settled without opening another
// page.
int32_t TKMRBTreeLeafController::CompareTieBreak(bool, int32_t, const uint8_t*, const uint8_t* recordID, int32_t i) {
  return Page->KeyRef->CompareRefs(recordID, Page->RefAddress(i), Page->KeyRef->RefSize);
}

void TKMRBTreeLeafController::Insert(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) {
  TKMRFindState found;
  const int32_t c = Page->FindInPage(true, sessionID, key, ref, 0, found, fmAnyEqual);
  // The entry goes in before the size is checked: InsertEntryAt grows the buffer when needed, so
  // the page may hold one entry too many until Split divides it.
  Page->InsertEntryAt(key, ref, c);
  if (Page->IsOverfull()) {
    Page->Split(sessionID, path, c);
    // The entry's place after a split is not known without a search: the insert ends without a
    // path (no caller reads one after a split).
    path.Clear();
  } else {
    // Pushed after the insert, so the recorded count includes the new entry.
    path.PushLevel(Page->PageNo(), c, Page->Count());
  }
}

// Returns the index of the entry with this reference, or -1. Without a key the order is of no help
// and the whole page is scanned by reference.
int32_t TKMRBTreeLeafController::FindExactInLeaf(int32_t sessionID, const uint8_t* key, const uint8_t* ref) {
  TKMRBTreeKeyRef& keyRef = *Page->KeyRef;
  if (key) {
    // Entries are ordered by (key, reference): the search with the reference lands on the entry
    // itself, without walking the run of equal keys.
    TKMRFindState found;
    const int32_t i = Page->FindInPage(true, sessionID, key, ref, 0, found, fmAnyEqual);
    // found is tested first: an insertion point may equal Count(), where there is no entry to
    // read.
    if (found != fsFound || keyRef.CompareRefs(Page->RefAddress(i), ref, keyRef.RefSize) != 0) return -1;
    return i;
  }
  for (int32_t i = 0; i < Page->Count(); ++i) {
    if (keyRef.CompareRefs(Page->RefAddress(i), ref, keyRef.RefSize) == 0) return i;
  }
  return -1;
}

bool TKMRBTreeLeafController::Delete(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) {
  const int32_t i = FindExactInLeaf(sessionID, key, ref);
  if (i < 0) return false;
  Page->DeleteEntryAt(i);
  // The root is exempt because it has no neighbours; a root leaf is also the one kind of page that
  // Validate lets stand empty.
  if (!Page->IsRoot() && (Page->Count() == 0 || Page->IsUnderfull())) Page->TryMerge(sessionID, path);
  return true;
}

void TKMRBTreeLeafController::FreeTree(int32_t sessionID, bool keepRoot, std::set<int32_t>& freed, int32_t) {
  // The set spans the whole walk, so a page reached by two links raises here before it is freed a
  // second time.
  if (!freed.insert(Page->PageNo()).second) {
    RaiseKMR(kIndexCircularDescentCode, "Index integrity error. Circular links. PageNo=%d", {Page->PageNo()});
  }
  // A kept root stays allocated with its entries as they were; nothing here clears them.
  if (!(Page->IsRoot() && keepRoot)) Page->FreePage(sessionID, Page->PageNo());
}

bool TKMRBTreeLeafController::FindExact(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) {
  const int32_t i = FindExactInLeaf(sessionID, key, ref);
  // A miss leaves the path as it came; a level is pushed for a hit only.
  if (i < 0) return false;
  path.PushLevel(Page->PageNo(), i, Page->Count());
  return true;
}

bool TKMRBTreeLeafController::FindFirst(int32_t, TKMRKeyPath& path) {
  // Validate accepts a count of 0 on a root leaf only, so for a page just opened false means an
  // empty tree.
  if (Page->Count() == 0) return false;
  path.PushLevel(Page->PageNo(), 0, Page->Count());
  return true;
}

bool TKMRBTreeLeafController::FindLast(int32_t, TKMRKeyPath& path) {
  if (Page->Count() == 0) return false;
  path.PushLevel(Page->PageNo(), Page->Count() - 1, Page->Count());
  return true;
}

namespace {
// Either target may be null when the caller wants just the other half; otherwise it must have room
// for KeySize() or RefSize() bytes.
void CopyEntry(const TKMRBTreePage& page, int32_t i, uint8_t* key, uint8_t* ref) {
  if (key) std::memcpy(key, page.EntryAddress(i), static_cast<size_t>(page.KeySize()));
  if (ref) std::memcpy(ref, page.RefAddress(i), static_cast<size_t>(page.RefSize()));
}
}  // namespace

bool TKMRBTreeLeafController::GetFirstEntry(int32_t, uint8_t* key, uint8_t* ref, int32_t) {
  if (Page->Count() == 0) return false;
  CopyEntry(*Page, 0, key, ref);
  return true;
}

bool TKMRBTreeLeafController::GetLastEntry(int32_t, uint8_t* key, uint8_t* ref, int32_t) {
  if (Page->Count() == 0) return false;
  CopyEntry(*Page, Page->Count() - 1, key, ref);
  return true;
}
