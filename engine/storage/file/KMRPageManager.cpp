#include "engine/storage/file/KMRPageManager.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRMemoryManager.h"
#include "engine/storage/file/KMRRandom.h"

TKMRPageManager::TKMRPageManager() : CachedPages(std::make_unique<TKMRSortedPageList>(0)) {
  int64_t byMemory = EngineMemoryManager().GetFreeMemory() / 65536;
  CacheCapacity = static_cast<int32_t>(std::clamp<int64_t>(byMemory, 0, 1000));
}

void TKMRPageManager::CheckCanFree() {
  for (const TKMRPageSession& s : Sessions) {
    if (s.Pages->Count() > 0) RaiseKMR(20097, "Cannot free non-commited pages");
  }
}

TKMRPageManager::~TKMRPageManager() {
  for (TKMRPageSession& s : Sessions) {
    for (int32_t i = 0; i < s.Pages->Count(); ++i) {
      TKMRPage* page = s.Pages->Item(i);
      page->OwnerList = nullptr;
      if (page->UseCount <= 0) delete page;
    }
    s.Pages->Clear();
  }
  // In stamp order: the cache's page order is never built just to let go of its pages.
  std::vector<TKMRPage*> cached;
  cached.reserve(static_cast<size_t>(CachedPages->Count()));
  CachedPages->FirstByStamp([&cached](TKMRPage* page) {
    cached.push_back(page);
    return false;
  });
  CachedPages->Clear();
  for (TKMRPage* page : cached) ReleasePageObject(page);
}

int32_t TKMRPageManager::GetTotalPageCount() { return TotalPageCount; }
bool TKMRPageManager::IsPageCurrent(int32_t, TKMRPage*) { return false; }
void TKMRPageManager::MarkPageCurrent(int32_t, TKMRPage*) {}
bool TKMRPageManager::RefreshPage(TKMRPage*) { return true; }

void TKMRPageManager::DiscardCachedPage(TKMRPage* page) {
  ContentChanged();
  CachedPages->Remove(page);
  ReleasePageObject(page);
}

TKMRPageSession* TKMRPageManager::FindSession(int32_t sessionID) {
  for (TKMRPageSession& s : Sessions) {
    if (s.SessionID == sessionID) return &s;
  }
  return nullptr;
}

TKMRPageSession* TKMRPageManager::AddSession(int32_t sessionID) {
  Sessions.emplace_back();
  Sessions.back().SessionID = sessionID;
  return &Sessions.back();
}

TKMRPageSession& TKMRPageManager::SessionEntry(int32_t sessionID) {
  TKMRPageSession* s = FindSession(sessionID);
  return s ? *s : *AddSession(sessionID);
}

bool TKMRPageManager::HasChanges(int32_t sessionID) {
  TKMRPageSession* s = FindSession(sessionID);
  return s && (s->Pages->Count() > 0 || !s->NewPages.empty() || !s->FreedPages.empty());
}

void TKMRPageManager::ReleasePageObject(TKMRPage* page) {
  page->OwnerList = nullptr;
  if (page->UseCount <= 0) delete page;
}

void TKMRPageManager::DropListPage(TKMRSortedPageList* list, int32_t pageNo) {
  if (!list) return;
  while (TKMRPage* page = list->Find(pageNo)) {
    ContentChanged();
    SessionPagesLeft();
    list->Remove(page);
    ReleasePageObject(page);
  }
}

TKMRPage* TKMRPageManager::GetPage(int32_t sessionID, int32_t pageNo, bool checkCurrent, TKMRPageType pageType) {
  if (sessionID == -1) RaiseKMR(20186, "Invalid Session ID");
  TKMRPageSession& session = SessionEntry(sessionID);
  TKMRPage* page = session.Pages->Find(pageNo);
  if (!page) {
    page = CachedPages->Find(pageNo);
    if (page) {
      // A page pinned by another session is refused before any refresh: reading it again would
      // change the buffer under that session's hands.
      if (page->UseCount > 0 && page->SessionID != sessionID) RaiseKMR(20090, "Page is used by other session");
      if (checkCurrent && !IsPageCurrent(sessionID, page)) {
        // A page that cannot be read again leaves the cache, so the next read tries again.
        bool refreshed;
        try {
          refreshed = page->Refresh();
        } catch (...) {
          DiscardCachedPage(page);
          throw;
        }
        if (!refreshed) {
          DiscardCachedPage(page);
          RaiseKMR(20299, "Error reading database file page. Page No: %d, type %d", {pageNo, pageType});
        }
        // The refresh may have read the page again into its buffer.
        ContentChanged();
        MarkPageCurrent(sessionID, page);
      }
      page->OwnerList = CachedPages.get();
    } else {
      // Read into a page of its own first: a page that cannot be read, fails its check or has
      // the wrong type never enters the cache, so the next read tries again.
      std::unique_ptr<TKMRPage> fresh = std::make_unique<TKMRPage>(this);
      fresh->PageNo = pageNo;
      fresh->SessionID = sessionID;
      if (!InternalReadPage(fresh.get())) {
        RaiseKMR(20299, "Error reading database file page. Page No: %d, type %d", {pageNo, pageType});
      }
      if (!SkipPageChecks && PageHeaderSize > 0 && pageType != ptAnyPage && fresh->GetPageType() != pageType) {
        RaiseKMR(20153, "Invalid page type. Possible data corruption. Expecting type %d, but found %d",
                 {pageType, fresh->GetPageType()});
      }
      MarkPageCurrent(sessionID, fresh.get());
      page = fresh.release();
      page->OwnerList = CachedPages.get();
      CachedPages->Add(page);
    }
  }
  if (page->UseCount > 0 && page->SessionID != sessionID) RaiseKMR(20090, "Page is used by other session");
  page->SessionID = sessionID;
  if (page->UseCount++ == 0) ++pinnedPages_;
  return page;
}

void TKMRPageManager::InternalReadPages(TKMRPage* const* pages, int32_t count, bool* read) {
  for (int32_t i = 0; i < count; ++i) {
    try {
      read[i] = InternalReadPage(pages[i]);
    } catch (const EKMRException&) {
      // A failed check is GetPage's to report when the page is asked for.
      read[i] = false;
    }
  }
}

void TKMRPageManager::ReadAhead(int32_t sessionID, const std::vector<int32_t>& pageNos) {
  if (sessionID == -1) RaiseKMR(20186, "Invalid Session ID");
  TKMRPageSession& session = SessionEntry(sessionID);
  std::vector<std::unique_ptr<TKMRPage>> fresh;
  fresh.reserve(pageNos.size());
  for (int32_t pageNo : pageNos) {
    if (pageNo < 0 || session.Pages->Find(pageNo) || CachedPages->Find(pageNo)) continue;
    bool twice = false;
    for (const auto& page : fresh) twice = twice || page->PageNo == pageNo;
    if (twice) continue;
    fresh.push_back(std::make_unique<TKMRPage>(this));
    fresh.back()->PageNo = pageNo;
    fresh.back()->SessionID = sessionID;
  }
  if (fresh.empty()) return;
  std::vector<TKMRPage*> pages;
  pages.reserve(fresh.size());
  for (const auto& page : fresh) pages.push_back(page.get());
  std::unique_ptr<bool[]> read = std::make_unique<bool[]>(fresh.size());
  InternalReadPages(pages.data(), static_cast<int32_t>(pages.size()), read.get());
  for (size_t i = 0; i < fresh.size(); ++i) {
    if (!read[i]) continue;
    MarkPageCurrent(sessionID, fresh[i].get());
    TKMRPage* page = fresh[i].release();
    page->OwnerList = CachedPages.get();
    CachedPages->Add(page);
  }
  EvictIfFull();
}

TKMRPage* TKMRPageManager::AddPage(int32_t sessionID, TKMRPageType pageType) {
  TKMRPageSession& session = SessionEntry(sessionID);
  ContentChanged();
  std::unique_ptr<TKMRPage> page = std::make_unique<TKMRPage>(this);
  InternalAddPage(page.get());
  if (page->PageNo == -1) RaiseKMR(20064, "Invalid page number");
  page->UseCount += 1;
  ++pinnedPages_;
  page->IsDirty = true;
  page->IsReloaded = false;
  if (PageHeaderSize > 0) {
    page->SetPageType(pageType);
    page->SetModCounter(EngineRandom().Next(0x3FFFFFFF));
  }
  page->OwnerList = session.Pages.get();
  page->SessionID = sessionID;
  // A stale copy of a page number freed earlier must not be found in the cache any more.
  DropListPage(CachedPages.get(), page->PageNo);
  TKMRPage* p = page.release();
  session.Pages->Add(p);
  session.NewPages.push_back(p->PageNo);
  return p;
}

void TKMRPageManager::EvictIfFull() {
  // The least recently used pages that nobody pins leave while the cache is over its capacity.
  // Pinned pages are few, so the walk passes over a handful of entries at most.
  while (CachedPages->Count() > CacheCapacity) {
    TKMRPage* page = CachedPages->FirstByStamp([](const TKMRPage* p) { return p->UseCount <= 0; });
    if (!page) return;
    CachedPages->Remove(page);
    ReleasePageObject(page);
  }
}

void TKMRPageManager::PutPage(TKMRPage* page) {
  const bool wasPinned = page->UseCount > 0;
  page->UseCount -= 1;
  // A changed page counts when its last holder releases it (ContentGeneration).
  if (page->UseCount > 0) return;
  if (wasPinned) --pinnedPages_;
  page->UseCount = 0;
  page->IsReloaded = false;
  if (page->OwnerList == CachedPages.get()) {
    if (!page->IsDirty) {
      CachedPages->Touch(page);
      EvictIfFull();
      return;
    }
  } else if (page->IsDirty && page->OwnerList != nullptr) {
    // A changed page of its session's list stays there.
    ContentChanged();
    return;
  }
  ReleaseOffCache(page);
}

void TKMRPageManager::ReleaseOffCache(TKMRPage* page) {
  if (page->IsDirty) ContentChanged();
  if (page->OwnerList == nullptr) {
    // The page left its list while it was pinned. A change made meanwhile still belongs to the
    // session; an unchanged page is simply dropped.
    if (page->IsDirty) {
      TKMRPageSession& session = SessionEntry(page->SessionID);
      DropListPage(session.Pages.get(), page->PageNo);
      page->OwnerList = session.Pages.get();
      session.Pages->Add(page);
    } else {
      delete page;
    }
    return;
  }
  if (page->OwnerList != CachedPages.get()) return;
  // A changed cached page moves to its session's list.
  CachedPages->Delete(page->PageNo);
  TKMRPageSession& session = SessionEntry(page->SessionID);
  page->OwnerList = session.Pages.get();
  session.Pages->Add(page);
}

void TKMRPageManager::FreePage(int32_t sessionID, int32_t pageNo) {
  // A freed number's page may stay in the session's list until the commit: no longer kept.
  SessionPagesLeft();
  SessionEntry(sessionID).FreedPages.push_back(pageNo);
}

void TKMRPageManager::KeepSessionPage(int32_t sessionID, TKMRPage* page, TKMRKeptPage& kept) {
  TKMRPageSession* session = FindSession(sessionID);
  if (!session || page->OwnerList != session->Pages.get() || page->SessionID != sessionID) {
    kept.Clear();
    return;
  }
  kept.Page = page;
  kept.PageNo = page->PageNo;
  kept.SessionID = sessionID;
  kept.LeftCount = sessionPagesLeft_;
}

void TKMRPageManager::Commit(int32_t sessionID) {
  // The cache is walked only while some page is pinned at all.
  if (pinnedPages_ > 0 &&
      CachedPages->FirstByStamp([sessionID](const TKMRPage* p) { return p->SessionID == sessionID && p->UseCount > 0; })) {
    RaiseKMR(20152, "Some session pages not released");
  }
  TKMRPageSession* session = FindSession(sessionID);
  if (!session) return;
  ContentChanged();
  SessionPagesLeft();
  // The pages returned leave the lists and the freed list, also when a return fails part-way, so
  // that after a failure the freed list holds exactly the pages still to be returned.
  size_t freed = 0;
  try {
    InternalFreePages(session->FreedPages, freed);
  } catch (...) {
    ForgetFreedPages(*session, freed);
    throw;
  }
  ForgetFreedPages(*session, freed);
  session->NewPages.clear();
  TKMRSortedPageList& pages = *session->Pages;
  for (int32_t i = 0; i < pages.Count(); ++i) {
    TKMRPage* page = pages.Item(i);
    if (!page->IsDirty) RaiseKMR(20085, "Invalid page");
    if (page->UseCount > 0) RaiseKMR(20086, "Cannot write used page");
  }
  // Written pages leave the session's list, also when a write fails, so that after a failure the
  // list holds exactly the pages still to be written.
  int32_t written = 0;
  try {
    InternalWritePages(pages, written);
  } catch (...) {
    CacheWrittenPages(pages, written);
    ContentChanged();
    throw;
  }
  CacheWrittenPages(pages, written);
  pages.Clear();
  ContentChanged();
}

void TKMRPageManager::InternalFreePages(const std::vector<int32_t>& pageNos, size_t& freed) {
  for (; freed < pageNos.size(); ++freed) InternalFreePage(pageNos[freed]);
}

void TKMRPageManager::ForgetFreedPages(TKMRPageSession& session, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    DropListPage(session.Pages.get(), session.FreedPages[i]);
    DropListPage(CachedPages.get(), session.FreedPages[i]);
  }
  session.FreedPages.erase(session.FreedPages.begin(), session.FreedPages.begin() + static_cast<ptrdiff_t>(count));
}

void TKMRPageManager::InternalWritePages(TKMRSortedPageList& pages, int32_t& written) {
  for (; written < pages.Count(); ++written) {
    TKMRPage* page = pages.Item(written);
    InternalWritePage(page);
    page->IsDirty = false;
  }
}

void TKMRPageManager::CacheWrittenPages(TKMRSortedPageList& pages, int32_t count) {
  // Page by page in ascending order: an older copy of the number leaves the cache, and the page
  // joins it while there is room (else it is freed). The cache takes them all in one pass.
  std::vector<TKMRPage*> joining;
  joining.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    TKMRPage* page = pages.Item(i);
    DropListPage(CachedPages.get(), page->PageNo);
    if (!joining.empty() && joining.back()->PageNo == page->PageNo) {
      ReleasePageObject(joining.back());
      joining.pop_back();
    }
    if (CachedPages->Count() + static_cast<int64_t>(joining.size()) < CacheCapacity) {
      page->OwnerList = CachedPages.get();
      joining.push_back(page);
    } else {
      page->OwnerList = nullptr;
      delete page;
    }
  }
  CachedPages->AddSorted(joining);
  pages.DeleteFirst(count);
}

void TKMRPageManager::Rollback(int32_t sessionID) {
  TKMRPageSession* session = FindSession(sessionID);
  if (!session) return;
  ContentChanged();
  SessionPagesLeft();
  TKMRSortedPageList& pages = *session->Pages;
  for (int32_t i = 0; i < pages.Count(); ++i) {
    TKMRPage* page = pages.Item(i);
    if (!page->IsDirty) RaiseKMR(20087, "Invalid index page");
    if (page->UseCount > 0) RaiseKMR(20088, "Cannot remove used page");
  }
  for (int32_t i = 0; i < pages.Count(); ++i) ReleasePageObject(pages.Item(i));
  pages.Clear();
  std::vector<int32_t> newPages;
  newPages.swap(session->NewPages);
  session->FreedPages.clear();
  size_t freed = 0;
  InternalFreePages(newPages, freed);
}
