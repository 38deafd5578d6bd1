// TKMRDatabaseFreeSpaceManager: decides which page of a database file a new page gets and records
// which pages are in use, in two kinds of map pages inside the file:
//  - PFS pages (page free space): one bit per page, 1 used. With D data bytes per page a PFS page
//    covers S = 8 x D pages; PFS page j is page j x S and maps pages j x S ..
//  - EAM pages (extent allocation map): 2 bits per extent of E pages (0 never touched, 1 not full,
//    3 full), so that a PFS page with room is found quickly. EAM group k covers T = 4 x D x E
//    pages; its EAM page is page k x T, or the next page when k x T is a PFS page.
// Map pages are never encrypted, bypass the page cache, and are written at once. The file grows
// (by a tenth, at least one extent) when no page is free and shrinks by whole growth steps when a
// long enough run of free pages forms at its end; a shrink never cuts away a map page that a kept
// page needs (the EAM page right after a PFS page left last stays). Every allocation and free
// happens under the file's header lock and starts from the header as it is in the file, so every
// process that shares the file sees the same maps.
//
// Crashes: allocation and free outside a commit write without the journal, so a process that dies
// inside an allocation can leave the maps
// ahead of the header (a page marked used that the header does not count yet). Such a page is
// never handed out twice and never makes a later allocation fail: the growth steps over pages
// inside the file that are marked used above the last used page, and treats pages from the old
// page count on as unused. New map pages are flushed before the header that counts them is
// written, and a growth that fails leaves the header's count as it was. A page inside the file
// that an unfinished allocation marked stays taken (lost space, no lost data) until a repair.
// A page the maps offer again whose header in the file still shows a live page (its map bit lost
// while the page kept its contents) is marked used, noted by the page manager, and the next free
// page is taken: nothing is overwritten and no later allocation is refused for it. Allocation
// and free on a file opened read-only are refused with the read-only error before any write. Counts read from the header are checked against
// the file first (20237), and page numbers are computed with checked arithmetic.
//
// The file's only writer (a single-user, read-write open) keeps the map pages it read or wrote in
// memory; whatever changes them otherwise (a cut of the file, a journal played back, a write that
// failed) drops the copies (ForgetMapPages), a growth those past the old end (ForgetMapPagesFrom).
// While the header is its own (TKMRDiskPageManager::OwnsHeader) it allocates without the header
// lock and, outside a commit, keeps the changes to existing map pages in memory (dirty copies):
// they are written by the next commit after its journal holds their images, before a cut of the
// file or a direct write of a map page, and at close (WriteDeferredMapPages). The file's maps then
// lag behind: a crash before that write leaves pages marked free that only an uncommitted change
// used, never a page marked free that committed data uses. New map pages of a growth are written
// at once.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TKMRDiskPageManager;
class TKMRPage;

class TKMRDatabaseFreeSpaceManager {
 public:
  explicit TKMRDatabaseFreeSpaceManager(TKMRDiskPageManager* pageManager);

  TKMRDiskPageManager* PageManager;
  int32_t ExtentSize;
  int32_t PFSSpan;
  int32_t EAMExtents;
  int32_t EAMSpan;
  int32_t LastUsedPage;
  int32_t TotalPageCount;
  bool IgnorePageOwner = false;

  int32_t AllocatePage();
  void FreePage(int32_t pageNo);
  // Frees the pages in the order given, as as many calls of FreePage would (the same maps, last
  // used page and page count, the same errors), under one hold of the header lock: markFreed(p)
  // runs before each page's map bit is cleared; each map page changed is written once, when the
  // run ends or fails (or later, where FreePage too would keep it in memory), as are the header
  // and a shrink of the file. freed counts the pages done.
  void FreePages(const std::vector<int32_t>& pageNos, size_t& freed, const std::function<void(int32_t)>& markFreed);
  // An extent size the map layout can hold for pages of that data size: 1 up to the pages of one
  // PFS page, with an EAM span that an int32 page number reaches.
  static bool IsValidExtentSize(int32_t pageDataSize, int32_t pagesPerExtent);
  // 30434 "Cannot delete PFS or EAM page. PageNo=%d" for a map page. Inline: asked on every page
  // read.
  void CheckNotMapPage(int32_t pageNo) const {
    if (IsMapPage(pageNo)) RaiseMapPage(pageNo);
  }
  bool IsMapPage(int32_t pageNo) const {
    // A map page number leaves 0 or 1 divided by mapDivisor_: one division turns almost every
    // other page away.
    if (pageNo < 0 || (mapDivisor_ > 2 && pageNo % mapDivisor_ > 1)) return false;
    return IsMapPageNumber(pageNo);
  }
  int32_t GetGrowthStep() const;
  bool IsPageUsed(int32_t pageNo);
  void SetPageState(int32_t pageNo, bool used);

  // The page count a file cut down to count pages must keep so that the map pages of its pages
  // stay in it: count, or one more when the last page is a PFS page whose EAM page follows it.
  int32_t KeptPageCount(int32_t count) const;
  // Page numbers of the map pages.
  int32_t PFSPageNo(int32_t index) const;
  int32_t EAMPageNo(int32_t group) const;
  // Drops the map pages kept in memory: the file changed under them.
  void ForgetMapPages() { mapPages_.clear(); }
  // Drops the kept map pages from that page number on (a growth cut the file there first).
  void ForgetMapPagesFrom(int32_t pageNo);
  // The kept map pages whose changes are not in the file yet, in page order.
  std::vector<TKMRPage*> DeferredMapPages() const;
  // Writes the map changes kept in memory to the file, in page order. A write that fails keeps
  // the copies (still dirty): the file's page may be torn, the copy is what the maps hold.
  void WriteDeferredMapPages();

 private:
  // The counts from the header: read again from the file under the header lock, or taken from
  // memory while the header is the page manager's own.
  void RefreshFromHeader();
  void StoreToHeader();
  int32_t FindFreePage();
  int32_t FindFreePageInGroup(int32_t group);
  int32_t GrowAndAllocate();
  int32_t FindLastUsedPage();
  // The highest used page below limit that is not a map page (-1 none), the page count's limit
  // applying too.
  int32_t HighestUsedPageBelow(int32_t limit);
  // Cuts the free run at the end of the file by whole growth steps, never below KeptPageCount.
  // Inside FreePages the cut is counted (pendingCut_) and made once when the run ends.
  void ShrinkFreeTail();
  // Ends a run of FreePages: the counted cut is made, the map pages it changed are written unless
  // they wait in memory anyway (DefersMapWrites), and only the file's only writer keeps copies.
  void FinishFreeRun();
  // Marking a page used that is already marked raises 30425, unless the page lies at or beyond
  // unusedFrom (the page count before a growth).
  void SetPFSBit(int32_t pageNo, bool used, int32_t unusedFrom = INT32_MAX);
  // Greatest common divisor of the two spans (see IsMapPage).
  int32_t mapDivisor_ = 1;
  bool IsMapPageNumber(int32_t pageNo) const;
  [[noreturn]] static void RaiseMapPage(int32_t pageNo);
  // The PFS bit of the page as stored, without the shortcut of IsPageUsed.
  bool IsPFSBitSet(int32_t pageNo);
  void UpdateEAMEntry(int32_t pageNo);

  // The map page as the file holds it, its type checked: the copy kept in memory, else the page
  // read now into holder. A caller that changes it writes it with WriteMapPage.
  TKMRPage* ReadMapPage(int32_t pageNo, uint16_t expectedType, int32_t typeCode, std::unique_ptr<TKMRPage>& holder);
  void WriteNewMapPage(int32_t pageNo, uint16_t type);
  // Writes the changed page at once (a write that fails drops the kept copies), or marks the kept
  // copy dirty while the page manager defers map writes.
  void WriteMapPage(TKMRPage* page);
  void WriteMapPageNow(TKMRPage* page);
  bool KeepsMapPages() const;
  std::unordered_map<int32_t, std::unique_ptr<TKMRPage>> mapPages_;  // see the top of the file
  // Inside FreePages: map pages are kept in mapPages_ (by every writer) and their changes wait
  // there for the end of the run.
  bool inFreeRun_ = false;
  // Pages the shrinks of a FreePages run cut from the page count, made by one ShrinkFile at its end.
  int32_t pendingCut_ = 0;
};
