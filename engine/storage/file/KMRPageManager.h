// TKMRPageManager: the page layer every table structure works through. Pages are asked for by
// number (GetPage) or created (AddPage), pinned while in use and released with PutPage; a caller
// that changed a page sets its IsDirty flag before releasing it. Clean pages live in one shared
// cache (least recently used pages leave first); pages a session changed or created live in that
// session's own list, unseen by other sessions, until the session commits (they are written and
// join the cache) or rolls back (they are dropped and the new ones returned to the store).
// Released page numbers are returned to the store only at commit.
//
// Sessions are numbered (a connection slot 0.., or -2 for the system session; -1 is invalid).
// Back ends (disk file, temporary files, memory) supply the store through the virtual operations.
// No locking inside: callers hold the lock of the database object.
//
// Beyond the plain contract, the cache never holds two copies of one page number: a commit
// replaces a copy another session read meanwhile, and a page that failed to read, failed its
// check or had the wrong type is not kept. A page that leaves a list while another caller still
// pins it is freed by its last PutPage. A cached page pinned by another session is refused
// (20090) before it would be checked against the store, so its buffer never changes under the
// session that pins it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/storage/file/KMRKeptPage.h"
#include "engine/storage/file/KMRPage.h"
#include "engine/storage/file/KMRPageSizes.h"
#include "engine/storage/file/KMRSortedPageList.h"

struct TKMRPageSession {
  int32_t SessionID = -1;
  std::unique_ptr<TKMRSortedPageList> Pages = std::make_unique<TKMRSortedPageList>(0);
  std::vector<int32_t> NewPages;
  std::vector<int32_t> FreedPages;
};

class TKMRPageManager : public TKMRPageSizes {
 public:
  TKMRPageManager();
  // Frees every cached and session page; call CheckCanFree first to refuse while a session
  // still has uncommitted pages.
  virtual ~TKMRPageManager();
  TKMRPageManager(const TKMRPageManager&) = delete;
  TKMRPageManager& operator=(const TKMRPageManager&) = delete;

  int32_t CacheCapacity;
  std::unique_ptr<TKMRSortedPageList> CachedPages;
  std::deque<TKMRPageSession> Sessions;  // entries keep their address
  int32_t TotalPageCount = 0;
  bool MultiUser = false;
  bool SkipPageChecks = false;

  // The contract of the back ends, in the engine's slot order.
  virtual int32_t GetTotalPageCount();
  virtual bool IsPageCurrent(int32_t sessionID, TKMRPage* page);
  virtual void MarkPageCurrent(int32_t sessionID, TKMRPage* page);
  virtual void InternalAddPage(TKMRPage* page) = 0;
  virtual void InternalFreePage(int32_t pageNo) = 0;
  virtual bool InternalReadPage(TKMRPage* page) = 0;
  virtual void InternalWritePage(TKMRPage* page) = 0;
  // Returns the page numbers to the store in the order given, counting in freed those returned
  // (a failure leaves the rest counted as not freed). The base returns them one by one with
  // InternalFreePage; a back end may do the work of many in one pass.
  virtual void InternalFreePages(const std::vector<int32_t>& pageNos, size_t& freed);
  // Writes the committing session's pages from written on, in page order, counting in written
  // the pages that reached the store (a failure leaves the rest counted as not written). The base
  // writes them one by one with InternalWritePage.
  virtual void InternalWritePages(TKMRSortedPageList& pages, int32_t& written);
  // Reads count pages (each new, its PageNo set) for ReadAhead; read[i] tells whether page i was
  // read whole and passed its check. The base reads them one by one with InternalReadPage.
  virtual void InternalReadPages(TKMRPage* const* pages, int32_t count, bool* read);
  virtual void FreePage(int32_t sessionID, int32_t pageNo);
  virtual TKMRPage* GetPage(int32_t sessionID, int32_t pageNo, bool checkCurrent, TKMRPageType pageType);
  virtual void Commit(int32_t sessionID);
  // Refresh of a page (multi-user disk back end): false when the page had to be read again and
  // the read failed. The base keeps the page as it is.
  virtual bool RefreshPage(TKMRPage* page);

  TKMRPage* AddPage(int32_t sessionID, TKMRPageType pageType);
  void PutPage(TKMRPage* page);
  // Reads the pages of those numbers (in the order a walk will ask for them) into the cache before
  // GetPage is asked for them, so that a back end reads neighbouring pages with one access. A page
  // already in the session's list or the cache is left as it is; a page that cannot be read or
  // fails its check stays out (GetPage reads it again and reports it at its turn). The pages enter
  // the cache as GetPage(sessionID, pageNo, true, ptAnyPage) would put them there; read ahead no
  // more than the cache holds, or the first ones leave it before they are used.
  void ReadAhead(int32_t sessionID, const std::vector<int32_t>& pageNos);
  void Rollback(int32_t sessionID);

  TKMRPageSession* FindSession(int32_t sessionID);
  TKMRPageSession* AddSession(int32_t sessionID);
  // True when the session has changed, new or freed pages waiting for its commit.
  bool HasChanges(int32_t sessionID);
  // 20097 "Cannot free non-commited pages" while a session's page list is not empty.
  void CheckCanFree();

  // Raised whenever this process may change the bytes a session reads through this manager: a
  // changed page released by its last holder, a page added, a commit, a rollback, a page dropped
  // from a list or read again in place. A page that leaves the cache for room and is read again
  // later is not counted: its bytes are the store's, which only this manager changes when
  // OnlyWriter() holds. Equal values at two moments, with OnlyWriter() true, mean every session
  // reads the same bytes in the pages nobody pinned at either moment.
  uint64_t ContentGeneration() const { return contentGeneration_; }
  // No other process or object changes the store (a back end that knows answers true); then
  // ContentGeneration tells all changes apart.
  virtual bool OnlyWriter() const { return false; }

  // Notes a page the caller pinned and released as the session's own changed page, for
  // RepinKeptPage to take again by its address; kept.Page becomes nil when the page is not in
  // the session's list (another holder still pins it somewhere else).
  void KeepSessionPage(int32_t sessionID, TKMRPage* page, TKMRKeptPage& kept);
  // The kept page pinned again, as GetPage would give it for its number, while no page has left
  // a session's list or been freed since it was kept; nil otherwise (the caller then asks
  // GetPage). The page's bytes are whatever the session left in them. Inline: asked twice for
  // every row of an insert run.
  TKMRPage* RepinKeptPage(int32_t sessionID, const TKMRKeptPage& kept) {
    if (!kept.Page || kept.SessionID != sessionID || kept.LeftCount != sessionPagesLeft_) return nullptr;
    TKMRPage* page = kept.Page;
    // Still in the session's list (nothing left any list since), so GetPage would find this very
    // page for its number; it pins it the same way.
    if (page->PageNo != kept.PageNo || page->SessionID != kept.SessionID) return nullptr;
    if (page->UseCount++ == 0) ++pinnedPages_;
    return page;
  }

 protected:
  TKMRPageSession& SessionEntry(int32_t sessionID);
  // Removes the page of that number from the list and frees it (or leaves it to its last
  // PutPage when it is pinned).
  void DropListPage(TKMRSortedPageList* list, int32_t pageNo);
  void ReleasePageObject(TKMRPage* page);
  void EvictIfFull();
  // The first count pages of a session's list were written: they move to the cache (as far as
  // it has room) and leave the list.
  void CacheWrittenPages(TKMRSortedPageList& pages, int32_t count);
  // The first count numbers of the session's freed list were returned to the store: their pages
  // leave the session's list and the cache, and the numbers leave the freed list.
  void ForgetFreedPages(TKMRPageSession& session, size_t count);
  // Takes a cached page out of the cache because its contents cannot be trusted.
  void DiscardCachedPage(TKMRPage* page);
  void ContentChanged() { ++contentGeneration_; }
  // A page left a session's list, or a page number was freed: kept pages no longer hold.
  void SessionPagesLeft() { ++sessionPagesLeft_; }
  // PutPage's last release of a page that is changed or not in the cache (kept off the path of
  // unchanged cached pages).
  [[gnu::noinline]] void ReleaseOffCache(TKMRPage* page);

 private:
  uint64_t contentGeneration_ = 0;
  // Moves whenever a page leaves a session's list or is freed (see TKMRKeptPage).
  uint64_t sessionPagesLeft_ = 0;
  // Page objects pinned (UseCount above 0) through GetPage, AddPage and RepinKeptPage and not yet
  // released by PutPage: while none is, a commit need not look through the cache for pinned pages.
  int64_t pinnedPages_ = 0;
};
