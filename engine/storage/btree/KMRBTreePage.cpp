#include "engine/storage/btree/KMRBTreePage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/btree/KMRBTreePageController.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/values/cursor/KMRKeyPath.h"

namespace {

// Address sanitizer builds keep none, so that a view used after its close is still reported.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kKeptViews = 0;
#else
constexpr size_t kKeptViews = 32;
#endif

// The memory of closed views of this thread. After the pool went (thread exit) views use the heap.
struct ViewPool {
  std::vector<void*> Free;
  ViewPool() { Free.reserve(kKeptViews); }
  ~ViewPool() {
    for (void* p : Free) ::operator delete(p);
    Free.clear();
    gone = true;
  }
  static thread_local bool gone;
};
thread_local bool ViewPool::gone = false;
thread_local ViewPool viewPool;

}  // namespace

void* TKMRBTreePage::operator new(size_t size) {
  if (size == sizeof(TKMRBTreePage) && !ViewPool::gone && !viewPool.Free.empty()) {
    void* p = viewPool.Free.back();
    viewPool.Free.pop_back();
    return p;
  }
  return ::operator new(size);
}

void TKMRBTreePage::operator delete(void* p, size_t size) noexcept {
  // Within the reserved capacity: the push never allocates.
  if (size == sizeof(TKMRBTreePage) && !ViewPool::gone && viewPool.Free.size() < kKeptViews) {
    viewPool.Free.push_back(p);
    return;
  }
  ::operator delete(p);
}

TKMRBTreePage::TKMRBTreePage(TKMRPageManager* pageManager, TKMRBTreeKeyRef* keyRef, TKMRPage* page)
    : TKMRPageController(page),
      KeyRef(keyRef),
      PageManager(pageManager),
      pageHeaderSize_(pageManager->PageHeaderSize) {}

TKMRBTreePage::TKMRBTreePage(TKMRPageManager* pageManager, TKMRBTreeKeyRef* keyRef, int32_t sessionID,
                             int32_t pageNo, TKMRBTreePageRole role)
    : TKMRBTreePage(pageManager, keyRef, PinPage(pageManager, sessionID, pageNo)) {
  // The view is whole once the delegated constructor ran: a page that fails its check is released
  // by the destructor.
  Validate(role);
}

TKMRPage* TKMRBTreePage::PinPage(TKMRPageManager* pm, int32_t sessionID, int32_t pageNo) {
  if (pageNo < 0) {
    RaiseKMR(kIndexDamagedPageCode, "Index integrity error. Damaged page. PageNo=%d", {pageNo});
  }
  return pm->GetPage(sessionID, pageNo, true, ptTableIndex);
}

TKMRBTreePage::~TKMRBTreePage() {
  if (Page) PageManager->PutPage(Page);
}

void TKMRBTreePage::CheckLayoutFits(const TKMRBTreeKeyRef& keyRef, int32_t dataSize) {
  const int32_t widest = keyRef.KeySize + std::max<int32_t>(keyRef.RefSize, 4);
  if (keyRef.KeySize <= 0 || keyRef.KeySize > 0xFFFF || kHeaderSize + 2 * widest > dataSize) {
    RaiseKMR(kIndexKeyTooLongCode, "Index key size %d does not fit pages of %d bytes",
             {keyRef.KeySize, dataSize});
  }
}

TKMRBTreePagePtr TKMRBTreePage::AllocPage(TKMRPageManager* pm, TKMRBTreeKeyRef* keyRef, int32_t sessionID) {
  TKMRPage* page = pm->AddPage(sessionID, ptTableIndex);
  auto result = std::make_unique<TKMRBTreePage>(pm, keyRef, page);
  result->InitHeader();
  return result;
}

TKMRBTreePagePtr TKMRBTreePage::OpenPage(TKMRPageManager* pm, TKMRBTreeKeyRef* keyRef, int32_t sessionID,
                                         int32_t pageNo, TKMRBTreePageRole role) {
  return std::make_unique<TKMRBTreePage>(pm, keyRef, sessionID, pageNo, role);
}

TKMRBTreePagePtr TKMRBTreePage::OpenNeighbour(int32_t sessionID, int32_t pageNo) const {
  TKMRBTreePagePtr page = OpenChild(sessionID, pageNo);
  if (page->IsLeaf() != IsLeaf() || page->EntrySize() != EntrySize() || page->HeaderSize() != HeaderSize()) {
    RaiseKMR(kIndexInvalidNeighbourCode, "Index integrity error. Invalid link. PageNo=%d", {PageNo()});
  }
  return page;
}

void TKMRBTreePage::FreePage(int32_t sessionID, int32_t pageNo) const { PageManager->FreePage(sessionID, pageNo); }

void TKMRBTreePage::RaiseDamaged() const {
  RaiseKMR(kIndexDamagedPageCode, "Index integrity error. Damaged page. PageNo=%d", {PageNo()});
}

void TKMRBTreePage::Validate(TKMRBTreePageRole role) const {
  const uint8_t* d = Data();
  if (d[0] > 1 || d[1] > 1 || KeySize() != KeyRef->KeySize) RaiseDamaged();
  if (IsRoot() != (role == TKMRBTreePageRole::Root)) RaiseDamaged();
  if (static_cast<int64_t>(HeaderSize()) + static_cast<int64_t>(Count()) * EntrySize() > DataSize()) RaiseDamaged();
  if (!IsLeaf() && Count() < 1) RaiseDamaged();
  if (!IsRoot() && Count() < 1) {
    RaiseKMR(kIndexEmptyPageCode, "Index integrity error. Empty page. PageNo=%d", {PageNo()});
  }
}

int32_t TKMRBTreePage::DataSize() const { return PageManager->PageDataSize; }

void TKMRBTreePage::InitHeader() {
  uint8_t* d = Data();
  std::memset(d, 0, kHeaderSize);
  SetPrevPage(-1);
  SetNextPage(-1);
}

void TKMRBTreePage::InitRootLeaf() {
  InitHeader();
  uint8_t* d = Data();
  d[0] = 1;
  d[1] = 1;
  d[10] = 1;
  kmr_le::Put<uint16_t>(d + 12, static_cast<uint16_t>(KeyRef->KeySize));
}

bool TKMRBTreePage::HasRoomForOneMore() const {
  return (Count() + 1) * EntrySize() + ExtraHeaderBytes() + kHeaderSize <= DataSize();
}

bool TKMRBTreePage::IsOverfull() const { return Count() * EntrySize() + ExtraHeaderBytes() + kHeaderSize > DataSize(); }

bool TKMRBTreePage::IsUnderfull() const {
  return Count() * EntrySize() < (DataSize() - ExtraHeaderBytes() - kHeaderSize) / 2;
}

bool TKMRBTreePage::CanMergeWith(const TKMRBTreePage& sibling) const {
  return (Count() + sibling.Count()) * EntrySize() + HeaderSize() < DataSize();
}

void TKMRBTreePage::CopyEntriesFrom(const TKMRBTreePage& source, int32_t start, int32_t n) {
  MarkModified();
  std::memcpy(Data(), source.Data(), static_cast<size_t>(source.HeaderSize()));
  std::memcpy(EntryAddress(0), source.EntryAddress(start), static_cast<size_t>(n) * source.EntrySize());
  SetCount(n);
}

void TKMRBTreePage::AppendEntriesFrom(const TKMRBTreePage& source, int32_t start, int32_t n) {
  MarkModified();
  std::memcpy(EntryAddress(Count()), source.EntryAddress(start), static_cast<size_t>(n) * EntrySize());
  SetCount(Count() + n);
}

void TKMRBTreePage::PrependEntriesFrom(const TKMRBTreePage& source, int32_t start, int32_t n) {
  MarkModified();
  std::memmove(EntryAddress(n), EntryAddress(0), static_cast<size_t>(Count()) * EntrySize());
  std::memcpy(EntryAddress(0), source.EntryAddress(start), static_cast<size_t>(n) * EntrySize());
  SetCount(Count() + n);
}

void TKMRBTreePage::InsertEntryAt(const uint8_t* key, const uint8_t* ref, int32_t i) {
  MarkModified();
  if (!HasRoomForOneMore()) {
    const int32_t needed = Page->GetHeaderSize() + HeaderSize() + (Count() + 1) * EntrySize();
    if (needed > Page->GetPageSize()) ResizeBuffer(std::max(needed, Page->GetPageSize() + EntrySize()));
  }
  // The layout read once, after the buffer may have grown: an append moves nothing.
  const int32_t count = Count();
  const auto size = static_cast<size_t>(EntrySize());
  const auto keySize = static_cast<size_t>(KeySize());
  uint8_t* entry = EntryAddress(i);
  if (i < count) std::memmove(entry + size, entry, static_cast<size_t>(count - i) * size);
  std::memset(entry, 0, size);
  if (key) std::memcpy(entry, key, keySize);
  std::memcpy(entry + keySize, ref, static_cast<size_t>(RefSize()));
  SetCount(count + 1);
}

void TKMRBTreePage::DeleteEntryAt(int32_t i) {
  if (Count() == 0) RaiseKMR(20025, "Index error: page is empty");
  MarkModified();
  const int32_t size = EntrySize();
  std::memmove(EntryAddress(i), EntryAddress(i + 1), static_cast<size_t>(Count() - i - 1) * size);
  SetCount(Count() - 1);
  // The freed entry's bytes are cleared, so a page's bytes depend only on its entries.
  std::memset(EntryAddress(Count()), 0, static_cast<size_t>(size));
}

int32_t TKMRBTreePage::FindInPage(bool resolve, int32_t sessionID, const uint8_t* key, const uint8_t* recordID,
                                  int32_t low, TKMRFindState& found, TKMRFindMode mode) {
  const int32_t count = Count();
  if (count == 0) {
    found = fsEmptyPage;
    return 0;
  }
  const bool leaf = IsLeaf();
  // The entries' geometry is read once: a probe is then one key comparison (and, on a tie, the
  // reference of a leaf entry or the first entry under a node's child).
  const uint8_t* entries = EntryAddress(0);
  const int32_t entrySize = EntrySize();
  const int32_t keySize = KeySize();
  const int32_t refSize = KeyRef->RefSize;
  auto at = [&](int32_t i) { return entries + static_cast<size_t>(i) * static_cast<size_t>(entrySize); };
  // Entries are ordered by key, so every entry between two that equal the key equals it too: the
  // span [equalFrom, equalTo] of entries known equal grows with each tie, and a probe inside it
  // costs no key comparison (in a run of equal keys the search then compares references only).
  // Not with a prefix column, where a tie may be one of prefixes only.
  const bool prefixColumn = KeyRef->HasPrefixColumn();
  int32_t equalFrom = count, equalTo = -1;
  auto compare = [&](int32_t i) {
    if (equalFrom <= i && i <= equalTo) return 0;
    const int32_t c =
        KeyRef->CompareKeys(key, at(i), resolve, sessionID, nullptr, leaf ? at(i) + keySize : nullptr);
    if (c == 0 && !prefixColumn) {
      equalFrom = std::min(equalFrom, i);
      equalTo = std::max(equalTo, i);
    }
    return c;
  };
  // The entries equal to the key lie next to each other, so a run's ends are found by halving,
  // never by a walk over a run that may fill the page: the first equal entry of [from, to] where
  // `to` is equal, the last of [from, to] where `from` is.
  auto firstEqual = [&](int32_t from, int32_t to) {
    while (from < to) {
      const int32_t probe = from + (to - from) / 2;
      if (compare(probe) == 0)
        to = probe;
      else
        from = probe + 1;
    }
    return from;
  };
  auto lastEqual = [&](int32_t from, int32_t to) {
    while (from < to) {
      const int32_t probe = to - (to - from) / 2;
      if (compare(probe) == 0)
        from = probe;
      else
        to = probe - 1;
    }
    return from;
  };
  // Runs of equal separators may be jumped where the keys alone order the separators (no prefix
  // column) and any equal entry is asked for.
  const bool jumpRuns = mode == fmAnyEqual && !prefixColumn;
  int32_t lo = low, hi = count - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    int32_t c = compare(mid);
    if (c == 0 && recordID && !leaf && jumpRuns) {
      // A tie in a node costs a read down to the first entry under that child. The last separator
      // of the run equal to the key (found by the keys alone) is settled first: entries added in
      // reference order (ascending record ids) lie after it, and one read then decides the run.
      const int32_t last = lastEqual(mid, hi);
      if (last > mid) {
        const int32_t t = NodeController.CompareTieBreak(resolve, sessionID, key, recordID, last);
        if (t > 0) {
          lo = last + 1;
          continue;
        }
        if (t == 0) {
          found = fsFound;
          return last;
        }
        hi = last - 1;
      }
    }
    if (c == 0 && recordID) {
      c = leaf ? KeyRef->CompareRefs(recordID, at(mid) + keySize, refSize)
               : NodeController.CompareTieBreak(resolve, sessionID, key, recordID, mid);
      // The first tie in a leaf: one comparison with the far end of the side left to search tells
      // whether the whole side lies in the run, which is then searched by reference alone.
      if (leaf && !prefixColumn && equalFrom == equalTo) {
        if (c < 0 && lo < mid) compare(lo);
        if (c > 0 && mid < hi) compare(hi);
      }
    }
    if (c < 0) {
      hi = mid - 1;
    } else if (c > 0) {
      lo = mid + 1;
    } else {
      found = fsFound;
      if (mode == fmFirstEqual) return firstEqual(low, mid);
      if (mode == fmLastEqual) return lastEqual(mid, count - 1);
      return mid;
    }
  }
  found = fsInsertionPoint;
  return lo;
}

int32_t TKMRBTreePage::BoundInPage(bool resolve, int32_t sessionID, const uint8_t* key, int32_t low, bool upper,
                                   bool* equal) {
  const bool leaf = IsLeaf();
  const uint8_t* entries = EntryAddress(0);
  const int32_t entrySize = EntrySize();
  const int32_t keySize = KeySize();
  int32_t lo = low, hi = Count();
  // Whether the entry compared last on the key's side of the bound equals the key: the bound's
  // neighbour on that side once the halving ends (none compared: no such entry in the range).
  bool tie = false;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const uint8_t* entry = entries + static_cast<size_t>(mid) * static_cast<size_t>(entrySize);
    const int32_t c = KeyRef->CompareKeys(key, entry, resolve, sessionID, nullptr, leaf ? entry + keySize : nullptr);
    if (upper ? c >= 0 : c > 0) {
      lo = mid + 1;
      if (upper) tie = c == 0;
    } else {
      hi = mid;
      if (!upper) tie = c == 0;
    }
  }
  if (equal) *equal = tie;
  return lo;
}

bool TKMRBTreePage::EntryMeetsBound(bool resolve, int32_t sessionID, const uint8_t* key, int32_t i, bool upper) {
  const uint8_t* entry = EntryAddress(i);
  const int32_t c =
      KeyRef->CompareKeys(key, entry, resolve, sessionID, nullptr, IsLeaf() ? entry + KeySize() : nullptr);
  return upper ? c < 0 : c <= 0;
}

void TKMRBTreePage::CopyLastEntry(uint8_t* to) const {
  const int32_t last = Count() - 1;
  std::memcpy(to, EntryAddress(last), static_cast<size_t>(KeySize()));
  std::memcpy(to + KeySize(), RefAddress(last), static_cast<size_t>(RefSize()));
}

TKMRBTreePageController& TKMRBTreePage::Controller() {
  if (IsLeaf()) return LeafController;
  return NodeController;
}

TKMRBTreePagePtr TKMRBTreePage::Descend(int32_t sessionID, TKMRKeyPath& path, int32_t entry) const {
  return OpenChild(sessionID, DescentTo(path, entry));
}

int32_t TKMRBTreePage::DescentTo(TKMRKeyPath& path, int32_t entry) const {
  if (entry < 0 || entry >= Count()) RaiseDamaged();
  const int32_t child = ChildPage(entry);
  if (path.LevelCount >= TKMRKeyPath::kMaxLevels - 1) {
    RaiseKMR(kIndexTooDeepCode, "Index integrity error. Tree too deep. PageNo=%d", {PageNo()});
  }
  if (child == PageNo() || path.ContainsPage(child)) {
    RaiseKMR(kIndexCircularDescentCode, "Index integrity error. Circular links. PageNo=%d", {child});
  }
  path.PushLevel(PageNo(), entry, Count());
  return child;
}

void TKMRBTreePage::InsertKey(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) {
  Controller().Insert(sessionID, key, ref, path);
}

bool TKMRBTreePage::DeleteKey(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) {
  return Controller().Delete(sessionID, key, ref, path);
}

bool TKMRBTreePage::FindExact(int32_t sessionID, const uint8_t* key, const uint8_t* ref, TKMRKeyPath& path) {
  return Controller().FindExact(sessionID, key, ref, path);
}

bool TKMRBTreePage::FindFirst(int32_t sessionID, TKMRKeyPath& path) { return Controller().FindFirst(sessionID, path); }

bool TKMRBTreePage::FindLast(int32_t sessionID, TKMRKeyPath& path) { return Controller().FindLast(sessionID, path); }

bool TKMRBTreePage::FindByCondition(int32_t sessionID, bool first, const uint8_t* key, int32_t kind,
                                    TKMRKeyPath& path, uint8_t* ref, uint8_t* lastEntry) {
  if (Count() == 0) return false;
  return Controller().FindByCondition(sessionID, first, key, kind, path, ref, lastEntry);
}

void TKMRBTreePage::FreeTree(int32_t sessionID, bool keepRoot) {
  std::set<int32_t> freed;
  Controller().FreeTree(sessionID, keepRoot, freed, 0);
}

void TKMRBTreePage::CheckIntegrity(int32_t sessionID, TKMRKeyPath& path) {
  int32_t leafDepth = -1;
  Controller().CheckIntegrity(sessionID, path, leafDepth);
}

bool TKMRBTreePage::GetFirstEntry(int32_t sessionID, uint8_t* key, uint8_t* ref) {
  return Controller().GetFirstEntry(sessionID, key, ref, 0);
}

void TKMRBTreePage::FirstEntryBelow(int32_t sessionID, int32_t i, uint8_t* key, uint8_t* ref, int32_t depth) const {
  int32_t pageNo = ChildPage(i);
  for (;; ++depth) {
    if (depth >= TKMRKeyPath::kMaxLevels) {
      RaiseKMR(kIndexTooDeepCode, "Index integrity error. Tree too deep. PageNo=%d", {pageNo});
    }
    if (pageNo < 0) RaiseKMR(kIndexDamagedPageCode, "Index integrity error. Damaged page. PageNo=%d", {pageNo});
    const TKMRBTreePage view(PageManager, KeyRef, PageManager->GetPage(sessionID, pageNo, true, ptTableIndex));
    view.Validate(TKMRBTreePageRole::Child);
    if (!view.IsLeaf()) {
      pageNo = view.ChildPage(0);
      continue;
    }
    if (key) std::memcpy(key, view.EntryAddress(0), static_cast<size_t>(view.KeySize()));
    if (ref) std::memcpy(ref, view.RefAddress(0), static_cast<size_t>(view.RefSize()));
    return;
  }
}

bool TKMRBTreePage::GetLastEntry(int32_t sessionID, uint8_t* key, uint8_t* ref) {
  return Controller().GetLastEntry(sessionID, key, ref, 0);
}

void TKMRBTreePage::InsertSeparator(int32_t sessionID, const uint8_t* key, int32_t childPageNo, TKMRKeyPath& path) {
  if (IsLeaf()) RaiseKMR(20020, "Internal index error");
  NodeController.InsertSeparator(sessionID, key, childPageNo, path);
}

void TKMRBTreePage::DeleteSeparator(int32_t sessionID, TKMRKeyPath& path, bool mergedLeft) {
  if (IsLeaf()) RaiseKMR(20024, "Internal index error");
  NodeController.DeleteSeparator(sessionID, path, mergedLeft);
}
