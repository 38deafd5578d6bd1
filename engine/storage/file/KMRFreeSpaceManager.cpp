#include "engine/storage/file/KMRFreeSpaceManager.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/file/KMRDiskPageManager.h"
#include "engine/storage/file/KMRPage.h"
#include "engine/storage/file/KMRRetry.h"
#include "platform/rtl/Checked.h"

namespace {

// Holds the header lock of the file for one allocation or free (none while the page manager owns
// the header: no other process writes it).
class THeaderLockScope {
 public:
  THeaderLockScope(TKMRDiskPageManager* pm, int32_t refusedCode) : pm_(pm->OwnsHeader() ? nullptr : pm) {
    if (pm_ && !RetryLock([pm] { return pm->LockHeader(); })) {
      pm_ = nullptr;
      RaiseKMR(refusedCode, "Database is locked");
    }
  }
  ~THeaderLockScope() {
    if (pm_) pm_->UnlockHeader();
  }
  THeaderLockScope(const THeaderLockScope&) = delete;
  THeaderLockScope& operator=(const THeaderLockScope&) = delete;

 private:
  TKMRDiskPageManager* pm_;
};

}  // namespace

TKMRDatabaseFreeSpaceManager::TKMRDatabaseFreeSpaceManager(TKMRDiskPageManager* pageManager)
    : PageManager(pageManager) {
  const TKMRDatabaseHeader& h = *pageManager->GetDatabaseHeader();
  int32_t d = pageManager->PageDataSize;
  // A damaged extent size (the file is then open for reading only) is read as the default one.
  ExtentSize = IsValidExtentSize(d, h.PagesPerExtent) ? h.PagesPerExtent : 8;
  PFSSpan = rtl::CheckedMul<int32_t>(8, d);
  EAMExtents = rtl::CheckedMul<int32_t>(4, d);
  EAMSpan = rtl::CheckedMul<int32_t>(EAMExtents, ExtentSize);
  mapDivisor_ = std::gcd(PFSSpan, EAMSpan);
  LastUsedPage = h.LastUsedPage;
  TotalPageCount = h.TotalPageCount;
}

bool TKMRDatabaseFreeSpaceManager::IsValidExtentSize(int32_t pageDataSize, int32_t pagesPerExtent) {
  // One extent within the span of one PFS page, and an EAM span that page numbers can count.
  int64_t pfsSpan = int64_t{8} * pageDataSize;
  return pagesPerExtent >= 1 && pagesPerExtent <= pfsSpan && int64_t{4} * pageDataSize * pagesPerExtent <= INT32_MAX;
}

int32_t TKMRDatabaseFreeSpaceManager::PFSPageNo(int32_t index) const { return rtl::CheckedMul(index, PFSSpan); }

int32_t TKMRDatabaseFreeSpaceManager::EAMPageNo(int32_t group) const {
  int32_t p = rtl::CheckedMul(group, EAMSpan);
  return (p % PFSSpan == 0) ? rtl::CheckedAdd(p, 1) : p;
}

bool TKMRDatabaseFreeSpaceManager::IsMapPageNumber(int32_t p) const {
  return p % PFSSpan == 0 || p % EAMSpan == 0 || (p >= 1 && (p - 1) % PFSSpan == 0 && (p - 1) % EAMSpan == 0);
}

void TKMRDatabaseFreeSpaceManager::RaiseMapPage(int32_t pageNo) {
  RaiseKMR(30434, "Cannot delete PFS or EAM page. PageNo=%d", {pageNo});
}

int32_t TKMRDatabaseFreeSpaceManager::GetGrowthStep() const {
  if (TotalPageCount == 0) return 6;
  return std::max(TotalPageCount / 10, ExtentSize);
}

void TKMRDatabaseFreeSpaceManager::RefreshFromHeader() {
  if (!PageManager->OwnsHeader()) PageManager->ReadHeaderLocked();
  LastUsedPage = PageManager->GetDatabaseHeader()->LastUsedPage;
  TotalPageCount = PageManager->GetDatabaseHeader()->TotalPageCount;
}

void TKMRDatabaseFreeSpaceManager::StoreToHeader() {
  TKMRDatabaseHeader& h = *PageManager->GetDatabaseHeader();
  if (h.LastUsedPage != LastUsedPage || h.TotalPageCount != TotalPageCount) {
    h.LastUsedPage = LastUsedPage;
    h.TotalPageCount = TotalPageCount;
    // Counts ahead of the file's wait in memory for the next commit, as do those of an owner
    // that keeps its map changes in memory (the file's maps and header go on to match).
    if (!PageManager->CountsAhead() && !(PageManager->DefersMapWrites() && PageManager->DeferGrowthHeader())) {
      // Readers of other processes read the header under its lock.
      if (!RetryLock([this] { return PageManager->LockHeader(); })) RaiseKMR(20231, "Database is locked");
      struct TUnlock {
        TKMRDiskPageManager* pm;
        ~TUnlock() { pm->UnlockHeader(); }
      } unlock{PageManager};
      PageManager->WriteHeader(true);
    }
  }
}

bool TKMRDatabaseFreeSpaceManager::KeepsMapPages() const { return inFreeRun_ || PageManager->IsSoleWriter(); }

TKMRPage* TKMRDatabaseFreeSpaceManager::ReadMapPage(int32_t pageNo, uint16_t expectedType, int32_t typeCode,
                                                   std::unique_ptr<TKMRPage>& holder) {
  const bool keep = KeepsMapPages();
  if (keep) {
    auto it = mapPages_.find(pageNo);
    if (it != mapPages_.end()) {
      CheckPageType(it->second->GetPageType(), expectedType, typeCode);
      return it->second.get();
    }
  }
  auto page = std::make_unique<TKMRPage>(PageManager);
  page->PageNo = pageNo;
  page->SessionID = -2;
  if (!PageManager->InternalReadPage(page.get())) {
    RaiseKMR(20299, "Error reading database file page. Page No: %d, type %d", {pageNo, expectedType});
  }
  CheckPageType(page->GetPageType(), expectedType, typeCode);
  TKMRPage* result = page.get();
  if (keep) {
    mapPages_[pageNo] = std::move(page);
  } else {
    holder = std::move(page);
  }
  return result;
}

void TKMRDatabaseFreeSpaceManager::WriteMapPage(TKMRPage* page) {
  if (KeepsMapPages() && (inFreeRun_ || PageManager->DefersMapWrites())) {
    auto it = mapPages_.find(page->PageNo);
    if (it != mapPages_.end() && it->second.get() == page) {
      page->IsDirty = true;
      return;
    }
  }
  WriteMapPageNow(page);
}

void TKMRDatabaseFreeSpaceManager::WriteMapPageNow(TKMRPage* page) {
  try {
    PageManager->InternalWritePage(page);
  } catch (...) {
    // The kept copy may hold what the file did not get.
    ForgetMapPages();
    throw;
  }
  page->IsDirty = false;
}

void TKMRDatabaseFreeSpaceManager::WriteNewMapPage(int32_t pageNo, uint16_t type) {
  auto page = std::make_unique<TKMRPage>(PageManager);
  page->PageNo = pageNo;
  page->SessionID = -2;
  page->AllocBuffer();
  page->SetPageType(type);
  page->GetData()[0] = 1;
  mapPages_.erase(pageNo);
  WriteMapPageNow(page.get());
  if (KeepsMapPages()) mapPages_[pageNo] = std::move(page);
}

void TKMRDatabaseFreeSpaceManager::ForgetMapPagesFrom(int32_t pageNo) {
  for (auto it = mapPages_.begin(); it != mapPages_.end();) {
    it = it->first >= pageNo ? mapPages_.erase(it) : std::next(it);
  }
}

std::vector<TKMRPage*> TKMRDatabaseFreeSpaceManager::DeferredMapPages() const {
  std::vector<TKMRPage*> dirty;
  for (const auto& [pageNo, page] : mapPages_) {
    if (page->IsDirty) dirty.push_back(page.get());
  }
  std::sort(dirty.begin(), dirty.end(), [](const TKMRPage* a, const TKMRPage* b) { return a->PageNo < b->PageNo; });
  return dirty;
}

void TKMRDatabaseFreeSpaceManager::WriteDeferredMapPages() {
  if (mapPages_.empty()) return;
  for (TKMRPage* page : DeferredMapPages()) {
    PageManager->InternalWritePage(page);
    page->IsDirty = false;
  }
}

int32_t TKMRDatabaseFreeSpaceManager::AllocatePage() {
  PageManager->CheckWritable();
  THeaderLockScope lock(PageManager, 20231);
  int32_t p;
  try {
    RefreshFromHeader();
    p = FindFreePage();
    if (p == -1) p = GrowAndAllocate();
    LastUsedPage = std::max(LastUsedPage, p);
  } catch (...) {
    StoreToHeader();
    throw;
  }
  StoreToHeader();
  return p;
}

int32_t TKMRDatabaseFreeSpaceManager::FindFreePage() {
  if (TotalPageCount == 0) return -1;
  int32_t lastGroup = std::max(TotalPageCount - 1, 0) / EAMSpan;
  // Each round marks a page used, so the search ends.
  for (;;) {
    int32_t p = FindFreePageInGroup(lastGroup);
    for (int32_t k = 0; p == -1 && k < lastGroup; ++k) p = FindFreePageInGroup(k);
    if (p == -1) return -1;
    const bool live = PageManager->HoldsLivePage(p);
    SetPageState(p, true);
    if (!live) return p;
    // The maps lost the page's bit while the page kept its contents: it stays taken.
    LastUsedPage = std::max(LastUsedPage, p);
    PageManager->NoteLivePageMarkedUsed(p);
  }
}

int32_t TKMRDatabaseFreeSpaceManager::FindFreePageInGroup(int32_t group) {
  std::unique_ptr<TKMRPage> eamHolder;
  TKMRPage* eam = ReadMapPage(EAMPageNo(group), ptEAM, 30423, eamHolder);
  const uint8_t* data = eam->GetData();
  int32_t x = -1;
  for (int32_t i = 0; i < PageManager->PageDataSize && x < 0; ++i) {
    if (data[i] == 0xFF) continue;
    for (int32_t e = 0; e < 4; ++e) {
      if (((data[i] >> (2 * e)) & 2) == 0) {
        x = rtl::CheckedAdd(rtl::CheckedMul(group, EAMExtents), 4 * i + e);
        break;
      }
    }
  }
  if (x < 0) return -1;
  int64_t firstPage = static_cast<int64_t>(x) * ExtentSize;
  int64_t lastPage = firstPage + ExtentSize - 1;
  int32_t found = -1;
  for (int64_t j = firstPage / PFSSpan; j <= lastPage / PFSSpan; ++j) {
    int64_t pfsNo = j * PFSSpan;
    if (pfsNo >= TotalPageCount) break;
    std::unique_ptr<TKMRPage> pfsHolder;
    TKMRPage* pfs = ReadMapPage(static_cast<int32_t>(pfsNo), ptPFS, 30423, pfsHolder);
    const uint8_t* bits = pfs->GetData();
    for (int32_t i = 0; i < PageManager->PageDataSize; ++i) {
      if (bits[i] == 0xFF) continue;
      int32_t b = 0;
      while ((bits[i] >> b) & 1) ++b;
      found = static_cast<int32_t>(pfsNo + 8 * i + b);
      break;
    }
  }
  return (found >= 0 && found < TotalPageCount) ? found : -1;
}

int32_t TKMRDatabaseFreeSpaceManager::GrowAndAllocate() {
  bool empty = TotalPageCount == 0;
  const int32_t oldTotal = TotalPageCount;
  const int32_t oldLastUsed = LastUsedPage;
  int32_t lastPFS = empty ? -1 : std::max(TotalPageCount - 1, 0) / PFSSpan;
  int32_t lastEAM = empty ? -1 : std::max(TotalPageCount - 1, 0) / EAMSpan;
  // A page inside the file marked used above the last used page was taken by an allocation that
  // ended before its header write: it stays taken. A live page there that the maps call free is
  // marked used and stepped over, as in the search.
  int32_t c = rtl::CheckedAdd(LastUsedPage, 1);
  for (;;) {
    while (IsMapPage(c) || (!empty && c < oldTotal && IsPFSBitSet(c))) c = rtl::CheckedAdd(c, 1);
    if (empty || c >= oldTotal || !PageManager->HoldsLivePage(c)) break;
    SetPageState(c, true);
    PageManager->NoteLivePageMarkedUsed(c);
  }
  const int32_t step = GetGrowthStep();
  int32_t n = step;
  if (c >= rtl::CheckedAdd(TotalPageCount, n)) n = rtl::CheckedAdd(rtl::CheckedSub(c, TotalPageCount), 1);
  while (IsMapPage(rtl::CheckedAdd(TotalPageCount, n) - 1)) n = rtl::CheckedAdd(n, 1);
  // The candidate lies at most past the map pages at the end: a longer growth means the maps or
  // the counts are damaged.
  if (n > step + 3) RaiseKMR(20237, "Invalid database format");
  try {
    PageManager->ExtendFile(n);
    TotalPageCount = PageManager->GetDatabaseHeader()->TotalPageCount;
    int32_t newLastPFS = (TotalPageCount - 1) / PFSSpan;
    int32_t newLastEAM = (TotalPageCount - 1) / EAMSpan;
    for (int32_t j = lastPFS + 1; j <= newLastPFS; ++j) WriteNewMapPage(PFSPageNo(j), ptPFS);
    for (int32_t k = lastEAM + 1; k <= newLastEAM; ++k) WriteNewMapPage(EAMPageNo(k), ptEAM);
    LastUsedPage = c;
    // Pages from the old count on were not in use before this growth, whatever the maps say.
    for (int32_t k = lastEAM + 1; k <= newLastEAM; ++k) SetPFSBit(EAMPageNo(k), true, oldTotal);
    for (int32_t j = lastPFS + 1; j <= newLastPFS; ++j) UpdateEAMEntry(PFSPageNo(j));
    SetPFSBit(c, true, oldTotal);
    UpdateEAMEntry(c);
    // The new length and map pages reach the disk before the header that counts the pages: now,
    // or, for the file's only writer, with its next commit (the counts wait in memory).
    if (!PageManager->DeferGrowthHeader()) PageManager->File->FlushFileBuffers();
  } catch (...) {
    // The header keeps the count from before the growth.
    TotalPageCount = oldTotal;
    LastUsedPage = oldLastUsed;
    PageManager->GetDatabaseHeader()->TotalPageCount = oldTotal;
    throw;
  }
  return c;
}

void TKMRDatabaseFreeSpaceManager::FreePage(int32_t pageNo) {
  PageManager->CheckWritable();
  THeaderLockScope lock(PageManager, 20232);
  try {
    RefreshFromHeader();
    SetPageState(pageNo, false);
    LastUsedPage = FindLastUsedPage();
    ShrinkFreeTail();
  } catch (...) {
    StoreToHeader();
    throw;
  }
  StoreToHeader();
}

int32_t TKMRDatabaseFreeSpaceManager::FindLastUsedPage() {
  if (LastUsedPage == -1) return -1;
  // Bits at or past the page count were set by a growth that did not reach its header write:
  // those pages are not in use, and a last used page beyond the count would make the header
  // invalid.
  return HighestUsedPageBelow(TotalPageCount);
}

int32_t TKMRDatabaseFreeSpaceManager::HighestUsedPageBelow(int32_t limit) {
  limit = std::min(limit, TotalPageCount);
  if (limit <= 0) return -1;
  for (int32_t j = (limit - 1) / PFSSpan; j >= 0; --j) {
    int32_t pfsNo = PFSPageNo(j);
    std::unique_ptr<TKMRPage> pfsHolder;
    TKMRPage* pfs = ReadMapPage(pfsNo, ptPFS, 30432, pfsHolder);
    const uint8_t* bits = pfs->GetData();
    // The highest bit of this PFS page that lies below the limit.
    const int32_t top = std::min(limit - pfsNo, PFSSpan) - 1;
    for (int32_t i = top / 8; i >= 0; --i) {
      uint8_t byte = bits[i];
      if (i == top / 8) byte = static_cast<uint8_t>(byte & ((2u << (top % 8)) - 1));
      if (byte == 0) continue;
      for (int32_t b = 7; b >= 0; --b) {
        if (!((byte >> b) & 1)) continue;
        int32_t p = rtl::CheckedAdd(pfsNo, 8 * i + b);
        if (!IsMapPage(p)) return p;
      }
    }
  }
  return -1;
}

void TKMRDatabaseFreeSpaceManager::FreePages(const std::vector<int32_t>& pageNos, size_t& freed,
                                             const std::function<void(int32_t)>& markFreed) {
  if (freed >= pageNos.size()) return;
  PageManager->CheckWritable();
  THeaderLockScope lock(PageManager, 20232);
  inFreeRun_ = true;
  pendingCut_ = 0;
  try {
    RefreshFromHeader();
    // After the first page the last used page is the highest used page below the count (the run
    // only clears bits, and a cut keeps it): a later page moves it only when it is that page.
    bool lastFound = false;
    for (; freed < pageNos.size(); ++freed) {
      const int32_t p = pageNos[freed];
      markFreed(p);
      SetPageState(p, false);
      if (!lastFound || p == LastUsedPage) LastUsedPage = lastFound ? HighestUsedPageBelow(p) : FindLastUsedPage();
      lastFound = true;
      ShrinkFreeTail();
    }
  } catch (...) {
    FinishFreeRun();
    StoreToHeader();
    throw;
  }
  FinishFreeRun();
  StoreToHeader();
}

void TKMRDatabaseFreeSpaceManager::FinishFreeRun() {
  struct TLeaveRun {
    TKMRDatabaseFreeSpaceManager* maps;
    ~TLeaveRun() {
      maps->inFreeRun_ = false;
      maps->pendingCut_ = 0;
      // Copies kept for the run alone: another process may change the maps once the lock goes.
      if (!maps->PageManager->IsSoleWriter()) maps->mapPages_.clear();
    }
  } leave{this};
  if (pendingCut_ > 0) {
    // The cut writes the map changes first, and the header with the last used page that goes
    // with its count.
    PageManager->GetDatabaseHeader()->LastUsedPage = LastUsedPage;
    PageManager->ShrinkFile(pendingCut_);
    TotalPageCount = PageManager->GetDatabaseHeader()->TotalPageCount;
  } else if (!(PageManager->IsSoleWriter() && PageManager->DefersMapWrites())) {
    WriteDeferredMapPages();
  }
}

void TKMRDatabaseFreeSpaceManager::ShrinkFreeTail() {
  int32_t tail = rtl::CheckedSub(rtl::CheckedSub(TotalPageCount, LastUsedPage), 1);
  int32_t step = GetGrowthStep();
  // No page left in use: the file gives back every page, maps included (-1 stands for a file
  // without pages only).
  int32_t cut = LastUsedPage == -1 ? TotalPageCount : (tail / step) * step;
  if (cut <= 0 || (LastUsedPage != -1 && tail < step)) return;
  // Whole steps could end the file on the PFS page that opens an EAM group, cutting away the EAM
  // page right after it that the kept count still names; that page stays.
  cut = TotalPageCount - KeptPageCount(TotalPageCount - cut);
  if (cut > 0 && inFreeRun_) {
    // As the cut would leave it; the pages past the new count keep their map bits until the file
    // is cut once at the end of the run.
    pendingCut_ += cut;
    TotalPageCount -= cut;
  } else if (cut > 0) {
    // The header written by the shrink names the last used page that goes with its count.
    PageManager->GetDatabaseHeader()->LastUsedPage = LastUsedPage;
    PageManager->ShrinkFile(cut);
    TotalPageCount = PageManager->GetDatabaseHeader()->TotalPageCount;
  }
}

int32_t TKMRDatabaseFreeSpaceManager::KeptPageCount(int32_t count) const {
  if (count <= 0) return count;
  // The PFS page of the last page always lies below it; the EAM page of its group may be the next.
  return std::max(count, rtl::CheckedAdd(EAMPageNo((count - 1) / EAMSpan), 1));
}

void TKMRDatabaseFreeSpaceManager::SetPageState(int32_t pageNo, bool used) {
  SetPFSBit(pageNo, used);
  UpdateEAMEntry(pageNo);
}

void TKMRDatabaseFreeSpaceManager::SetPFSBit(int32_t pageNo, bool used, int32_t unusedFrom) {
  if (pageNo < 0 || pageNo >= TotalPageCount) {
    RaiseKMR(30430, "Page: %d cannot be addressed. TotalPageCount=%d", {pageNo, TotalPageCount});
  }
  std::unique_ptr<TKMRPage> pfsHolder;
  TKMRPage* pfs = ReadMapPage((pageNo / PFSSpan) * PFSSpan, ptPFS, 30424, pfsHolder);
  int32_t bit = pageNo % PFSSpan;
  uint8_t& byte = pfs->GetData()[bit / 8];
  uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  bool set = (byte & mask) != 0;
  if (used && set) {
    if (pageNo >= unusedFrom) return;  // left by a growth that did not reach its header write
    RaiseKMR(30425, "Page: %d already used", {pageNo});
  }
  if (!used && !set) RaiseKMR(30427, "Page: %d already free", {pageNo});
  byte = static_cast<uint8_t>(used ? (byte | mask) : (byte & ~mask));
  WriteMapPage(pfs);
}

bool TKMRDatabaseFreeSpaceManager::IsPFSBitSet(int32_t pageNo) {
  std::unique_ptr<TKMRPage> pfsHolder;
  const TKMRPage* pfs = ReadMapPage((pageNo / PFSSpan) * PFSSpan, ptPFS, 30424, pfsHolder);
  int32_t bit = pageNo % PFSSpan;
  return (pfs->GetData()[bit / 8] >> (bit % 8)) & 1;
}

bool TKMRDatabaseFreeSpaceManager::IsPageUsed(int32_t pageNo) {
  int32_t pfsNo = (pageNo / PFSSpan) * PFSSpan;
  if (pfsNo > LastUsedPage) return false;
  std::unique_ptr<TKMRPage> pfsHolder;
  const TKMRPage* pfs = ReadMapPage(pfsNo, ptPFS, 30430, pfsHolder);
  int32_t bit = pageNo % PFSSpan;
  return (pfs->GetData()[bit / 8] >> (bit % 8)) & 1;
}

void TKMRDatabaseFreeSpaceManager::UpdateEAMEntry(int32_t pageNo) {
  if (pageNo < 0 || pageNo >= TotalPageCount) {
    RaiseKMR(30431, "Page: %d cannot be addressed. TotalPageCount=%d", {pageNo, TotalPageCount});
  }
  int32_t group = pageNo / EAMSpan;
  std::unique_ptr<TKMRPage> eamHolder;
  TKMRPage* eam = ReadMapPage(EAMPageNo(group), ptEAM, 30428, eamHolder);
  int32_t x = pageNo / ExtentSize;
  // The pages of the extent, read from their PFS page (read once per PFS page).
  bool anyUsed = false, anyFree = false;
  std::unique_ptr<TKMRPage> pfsHolder;
  const TKMRPage* pfs = nullptr;
  int32_t pfsNo = -1;
  for (int64_t p = static_cast<int64_t>(x) * ExtentSize; p < static_cast<int64_t>(x + 1) * ExtentSize; ++p) {
    int32_t page = static_cast<int32_t>(p);
    int32_t owner = (page / PFSSpan) * PFSSpan;
    bool used = false;
    if (owner <= LastUsedPage) {
      if (owner != pfsNo) {
        pfs = ReadMapPage(owner, ptPFS, 30430, pfsHolder);
        pfsNo = owner;
      }
      int32_t bit = page % PFSSpan;
      used = (pfs->GetData()[bit / 8] >> (bit % 8)) & 1;
    }
    (used ? anyUsed : anyFree) = true;
    if (anyUsed && anyFree) break;
  }
  uint8_t value = (anyUsed && !anyFree) ? 3 : 1;
  int32_t entry = x % EAMExtents;
  uint8_t& byte = eam->GetData()[entry / 4];
  int shift = 2 * (entry % 4);
  uint8_t updated = static_cast<uint8_t>((byte & ~(3u << shift)) | (value << shift));
  if (updated != byte) {
    byte = updated;
    WriteMapPage(eam);
  }
}
