#include "engine/storage/table/KMRDiskRecordManager.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/btree/KMRBTreePage.h"
#include "engine/storage/catalog/KMRPinnedPage.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/storage/table/KMRFieldManager.h"
#include "engine/storage/table/KMRPageIndexRoot.h"
#include "engine/storage/table/KMRSmallRecordPage.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRKeyPath.h"

namespace {

constexpr int32_t kSystemSession = -2;
// A written page's modification counter stays at or below this; a freed page carries more.
constexpr int32_t kLastLiveCounter = 2147483645;

}  // namespace

TKMRDiskRecordManager::TKMRDiskRecordManager(TKMRPageManager* pageManager, TKMRBaseFieldManager* fieldManager,
                                             TKMRTableData* tableData)
    : TKMRBaseRecordManager(tableData),
      PageManager(pageManager),
      FieldManager(fieldManager),
      RecordPageIndex(std::make_unique<TKMRBTreeRecordPageIndex>(pageManager)) {}

TKMRDiskRecordManager::~TKMRDiskRecordManager() = default;

void TKMRDiskRecordManager::SetRecordSizes(int32_t memoryRecordSize, int32_t storedRecordSize, int32_t /*fieldCount*/) {
  const int32_t perPage = TKMRSmallRecordPage::RecordsPerPageFor(PageManager->PageDataSize, storedRecordSize);
  if (perPage <= 0)
    RaiseKMR(20174,
             "Cannot create table. Record is too large to fit in current database page. Please increase page size "
             "of database file or decrease record size");
  MemoryRecordSize = memoryRecordSize;
  StoredRecordSize = storedRecordSize;
  StoredRecord.assign(static_cast<size_t>(storedRecordSize), 0);
  RecordsPerPage = perPage;
  RecordPageIndex->RecordsPerPage = perPage;
  RecordCount = 0;
  ChangeCounter = 0;
}

void TKMRDiskRecordManager::LoadCounters(const uint8_t* buffer, int32_t bufferSize, int32_t& offset) {
  if (offset < 0 || bufferSize - offset < kCountersSize)
    RaiseKMR(kMostUpdatedDamagedCode, "Table data is damaged: %s", {"record counters"});
  ChangeCounter = kmr_le::Get<int32_t>(buffer + offset);
  RecordCount = static_cast<int64_t>(kmr_le::Get<uint32_t>(buffer + offset + 4));
  offset += kCountersSize;
}

void TKMRDiskRecordManager::SaveCounters(uint8_t* buffer, int32_t& offset) const {
  kmr_le::Put<int32_t>(buffer + offset, ChangeCounter);
  kmr_le::Put<uint32_t>(buffer + offset + 4, static_cast<uint32_t>(RecordCount));
  offset += kCountersSize;
}

void TKMRDiskRecordManager::LoadRecordPageIndexRoot(rtl::TStream& stream) { LoadPageIndexRoot(*RecordPageIndex, stream); }

void TKMRDiskRecordManager::SaveRecordPageIndexRoot(rtl::TStream& stream) const {
  SavePageIndexRoot(*RecordPageIndex, stream);
}

void TKMRDiskRecordManager::CreateRecordPageIndex() { RecordPageIndex->CreateTree(kSystemSession); }

void TKMRDiskRecordManager::DropRecords(int32_t sessionID) {
  DeleteAllRecords(sessionID);
  RecordPageIndex->DropTree(sessionID);
}

void TKMRDiskRecordManager::DeleteAllRecords(int32_t sessionID) {
  std::vector<int32_t> pages;
  int32_t pageNo = -1;
  if (RecordPageIndex->GetFirstPage(sessionID, pageNo)) {
    do pages.push_back(pageNo);
    while (RecordPageIndex->GetNextPage(sessionID, pageNo, pageNo));
  }
  for (int32_t p : pages) PageManager->FreePage(sessionID, p);
  RecordPageIndex->EmptyTree(sessionID);
  RecordCount = 0;
  // Raised, not reset: a stamp of the filled table must not match the emptied one.
  CountChange();
}

bool TKMRDiskRecordManager::InsertIntoKeptPage(int32_t sessionID, const uint8_t* recordBuffer, TKMRRecordID& recordID) {
  TKMRPage* leafPage = PageManager->RepinKeptPage(sessionID, keptLeaf_);
  if (!leafPage) return false;
  // The leaf was checked when the previous insert opened it, and has stayed in the session's own
  // list since: it is read as it is.
  TKMRBTreePage leaf(PageManager, RecordPageIndex->KeyRef.get(), leafPage);
  TKMRPage* page = PageManager->RepinKeptPage(sessionID, keptRecordPage_);
  if (!page) return false;
  TKMRPinnedPage pinned(PageManager, page);
  TKMRSmallRecordPage view(page, StoredRecordSize, RecordsPerPage);
  int32_t slot = 0;
  if (!view.FindFreeSlot(slot)) return false;
  // The index first, as in a searched insert.
  if (!RecordPageIndex->AddToLastEntry(leaf, lastLeaf_.Path, page->PageNo, 1)) return false;
  // The record is converted straight into its slot (the conversion only copies bytes).
  FieldManager->BufferToStoredRecord(recordBuffer, view.TakeSlot(slot, recordID));
  return true;
}

bool TKMRDiskRecordManager::InsertRecord(int32_t sessionID, const uint8_t* recordBuffer, TKMRRecordID& recordID) {
  LastInsertError.clear();
  int32_t newPageNo = -1;  // a page taken for this insert, freed again when it fails
  bool inLastLeaf = false;
  TKMRPage* leafPage = nullptr;
  TKMRPage* recordPage = nullptr;
  // The search works in the remembered path itself: it is taken as the hint while it holds, and
  // whatever the search leaves in it is remembered only when the insert succeeds in a last leaf.
  TKMRKeyPath& path = lastLeaf_.Path;
  try {
    const bool hinted = TableData && lastLeaf_.Holds(sessionID, TableData->Generation, RecordPageIndex->Tree);
    lastLeaf_.Known = false;
    if (hinted && InsertIntoKeptPage(sessionID, recordBuffer, recordID)) {
      // The same pages stay kept: nothing left the session's lists meanwhile.
      ++RecordCount;
      CountChange();
      lastLeaf_.Remember(sessionID, TableData->Generation, RecordPageIndex->Tree);
      return true;
    }
    keptLeaf_.Clear();
    keptRecordPage_.Clear();
    FieldManager->BufferToStoredRecord(recordBuffer, StoredRecord.data());
    int32_t pageNo = -1;
    // The leaf of the page's entry stays pinned until the count is added: one descent a row, and
    // none while the last leaf found by the session's previous insert still stands.
    TKMRBTreePagePtr leaf;
    const bool existing =
        RecordPageIndex->FindPageWithRoom(sessionID, pageNo, path, &leaf, hinted ? &lastLeaf_.Path : nullptr);
    inLastLeaf = existing && leaf && leaf->NextPage() == -1;
    TKMRPage* page = existing ? PageManager->GetPage(sessionID, pageNo, true, ptTableRecord)
                              : PageManager->AddPage(sessionID, ptTableRecord);
    TKMRPinnedPage pinned(PageManager, page);
    if (!existing) {
      newPageNo = page->PageNo;
      page->SetOwnerID(ObjectID);
      page->IsDirty = true;
    }
    TKMRSmallRecordPage view(page, StoredRecordSize, RecordsPerPage);
    int32_t slot = 0;
    if (!view.FindFreeSlot(slot)) RaiseKMR(20141, "Cannot add record to page. Page is full");
    // The index first: when it fails the page is left as it was. A page with room is counted at
    // the entry its search found (nothing changed the index since).
    if (existing) {
      RecordPageIndex->AddRecordsAtPath(sessionID, path, 1, leaf.get());
    } else {
      RecordPageIndex->AddRecords(sessionID, page->PageNo, 1);
    }
    view.AddRecordAt(slot, StoredRecord.data(), recordID);
    if (inLastLeaf) {
      leafPage = leaf->Page;
      recordPage = page;
    }
  } catch (const std::exception& e) {
    LastInsertError = e.what();
    if (newPageNo >= 0) PageManager->FreePage(sessionID, newPageNo);
    return false;
  }
  ++RecordCount;
  CountChange();
  if (inLastLeaf && TableData) {
    lastLeaf_.Remember(sessionID, TableData->Generation, RecordPageIndex->Tree);
    // Both were changed and released: each is in the session's list now, unless another holder
    // still pins it.
    PageManager->KeepSessionPage(sessionID, leafPage, keptLeaf_);
    PageManager->KeepSessionPage(sessionID, recordPage, keptRecordPage_);
  }
  return true;
}

bool TKMRDiskRecordManager::UpdateRecord(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID) {
  TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, recordID.PageNo, true, ptTableRecord));
  TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
  if (!view.IsSlotUsed(recordID.SlotNo)) return false;
  FieldManager->BufferToStoredRecord(recordBuffer, StoredRecord.data());
  view.UpdateRecord(StoredRecord.data(), recordID);
  CountChange();
  return true;
}

bool TKMRDiskRecordManager::DeleteRecord(int32_t sessionID, const TKMRRecordID& recordID) {
  TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, recordID.PageNo, true, ptTableRecord));
  TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
  if (!view.IsSlotUsed(recordID.SlotNo)) return false;
  const int32_t remaining = static_cast<int32_t>(view.GetPageRecordCount()) - 1;
  // The index first: when it fails the page is left as it was.
  RecordPageIndex->SetRecordCount(sessionID, recordID.PageNo, remaining);
  view.DeleteRecord(recordID);
  if (remaining == 0) PageManager->FreePage(sessionID, recordID.PageNo);
  --RecordCount;
  CountChange();
  return true;
}

bool TKMRDiskRecordManager::IsOwnRecordPage(const TKMRPage& page) const {
  if (IgnorePageOwner) return true;
  return page.GetModCounter() <= kLastLiveCounter && page.GetPageType() == ptTableRecord &&
         page.GetOwnerID() == ObjectID;
}

bool TKMRDiskRecordManager::ReadInto(const TKMRSmallRecordPage& view, const TKMRRecordID& recordID,
                                     uint8_t* recordBuffer) {
  if (!recordBuffer) return true;
  const uint8_t* stored = view.RecordData(recordID);
  if (!stored) return false;
  FieldManager->StoredRecordToBuffer(stored, recordBuffer);
  return true;
}

void TKMRDiskRecordManager::CheckListedPage(const TKMRPage& page) const {
  if (!IsOwnRecordPage(page))
    RaiseKMR(kRecordPageNotOwnedCode, "Table data is damaged: record page %d is not the table's", {page.PageNo});
}

void TKMRDiskRecordManager::Found(TKMRGetRecordInfo& info) {
  info.Result = grOK;
  info.BeforeFirst = false;
  info.AfterLast = false;
}

void TKMRDiskRecordManager::MoveToEdge(int32_t sessionID, TKMRGetRecordInfo& info, bool first) {
  info.Result = grError;
  int32_t pageNo = -1;
  if (!(first ? RecordPageIndex->GetFirstPage(sessionID, pageNo) : RecordPageIndex->GetLastPage(sessionID, pageNo)))
    return;
  TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, pageNo, true, ptAnyPage));
  if (!IsOwnRecordPage(*page.Get())) return;
  TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
  if (first) view.GetFirstRecord(info.RecordID);
  else view.GetLastRecord(info.RecordID);
  ReadInto(view, info.RecordID, info.RecordBuffer);
  Found(info);
}

void TKMRDiskRecordManager::FillRun(const TKMRSmallRecordPage& view, TKMRRecordID id, TKMRRecordRun& run) {
  run.Invalidate();
  run.StoredRecordSize = view.StoredRecordSize;
  run.After = id;
  view.ListRecordsAfter(id.SlotNo, run.Reach, run.Ids);
  if (run.Ids.empty()) return;
  // The slots lie one after the other: those from the first record to the last are copied at once.
  const uint8_t* first = view.RecordData(run.Ids.front());
  const uint8_t* last = view.RecordData(run.Ids.back());
  if (!first || !last) {
    run.Invalidate();
    return;
  }
  run.Stored.assign(first, last + view.StoredRecordSize);
  run.FirstSlot = run.Ids.front().SlotNo;
}

void TKMRDiskRecordManager::MoveNext(int32_t sessionID, TKMRGetRecordInfo& info, TKMRRecordRun* run) {
  info.Result = grEOF;
  if (run) run->Invalidate();
  int32_t nextPageNo = -1;
  {
    TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, info.RecordID.PageNo, true, ptAnyPage));
    if (!IsOwnRecordPage(*page.Get())) return;
    TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
    TKMRRecordID id = info.RecordID;
    if (view.GetNextRecord(id)) {
      if (!ReadInto(view, id, info.RecordBuffer)) RaiseKMR(20145, "Record not found");
      info.RecordID = id;
      if (run) FillRun(view, id, *run);
      Found(info);
      return;
    }
  }
  // The next page in the record-page index: a walk goes on from the path of the page it is on.
  TKMRKeyPath& path = walkLeaf_.Path;
  const bool walking = TableData && walkPageNo_ == info.RecordID.PageNo &&
                       walkLeaf_.Holds(sessionID, TableData->Generation, RecordPageIndex->Tree);
  walkLeaf_.Known = false;
  if (!walking && !RecordPageIndex->FindPage(sessionID, info.RecordID.PageNo, path))
    RaiseKMR(20104, "Invalid page number");
  if (!RecordPageIndex->MoveNext(sessionID, path)) return;
  nextPageNo = RecordPageIndex->GetPageNoAtPath(sessionID, path);
  if (TableData) {
    walkLeaf_.Remember(sessionID, TableData->Generation, RecordPageIndex->Tree);
    walkPageNo_ = nextPageNo;
  }
  TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, nextPageNo, true, ptTableRecord));
  CheckListedPage(*page.Get());
  TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
  TKMRRecordID id;
  view.GetFirstRecord(id);
  if (!ReadInto(view, id, info.RecordBuffer)) RaiseKMR(20146, "Record not found");
  info.RecordID = id;
  if (run) FillRun(view, id, *run);
  Found(info);
}

bool TKMRDiskRecordManager::FillRunWhere(int32_t sessionID, TKMRGetRecordInfo& info,
                                         const std::function<bool(const uint8_t*)>& keep, TKMRRecordRun& run,
                                         TKMRWalkPages& pages) {
  run.Invalidate();
  info.Result = grEOF;
  if (RecordCount == 0) return true;
  // From the first record the pages in order are listed once instead of being looked up in the
  // record-page index one after the other. The first page is checked as MoveToEdge checks it; a
  // step to a listed page that is not the table's raises, as MoveNext's does.
  if (info.BeforeFirst) {
    pages.Pages.clear();
    RecordPageIndex->ListPages(sessionID, pages.Pages);
    pages.Next = 0;
    pages.Listed = true;
    if (pages.Pages.empty()) {
      info.Result = grError;
      return true;
    }
  }
  int32_t pageNo = info.RecordID.PageNo;
  bool fromStart = pages.Listed;
  for (bool firstPage = true;; firstPage = false) {
    if (pages.Listed) {
      if (pages.Next >= pages.Pages.size()) return true;
      pageNo = pages.Pages[pages.Next++];
    }
    {
      const bool edge = firstPage && info.BeforeFirst;
      TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, pageNo, true,
                                                            edge || (firstPage && !fromStart) ? ptAnyPage : ptTableRecord));
      if (!IsOwnRecordPage(*page.Get())) {
        if (edge) info.Result = grError;
        else if (fromStart) CheckListedPage(*page.Get());
        return true;
      }
      TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
      TKMRRecordID id = info.RecordID;
      bool more = true;
      if (fromStart) view.GetFirstRecord(id);
      else more = view.GetNextRecord(id);
      for (; more; more = view.GetNextRecord(id)) {
        const uint8_t* stored = view.RecordData(id);
        if (!stored) RaiseKMR(20145, "Record not found");
        info.RecordID = id;
        if (keep(stored)) run.Ids.push_back(id);
      }
      if (!run.Ids.empty()) {
        // The slots from the first record kept to the last lie one after the other.
        run.StoredRecordSize = view.StoredRecordSize;
        run.FirstSlot = run.Ids.front().SlotNo;
        const uint8_t* first = view.RecordData(run.Ids.front());
        run.Stored.assign(first, view.RecordData(run.Ids.back()) + view.StoredRecordSize);
        Found(info);
        return true;
      }
    }
    if (!pages.Listed && !RecordPageIndex->GetNextPage(sessionID, pageNo, pageNo)) return true;
    fromStart = true;
  }
}

void TKMRDiskRecordManager::GetRecordFillingRun(int32_t sessionID, TKMRGetRecordInfo& info, TKMRRecordRun& run) {
  run.Invalidate();
  if (info.BeforeFirst || info.AfterLast || RecordCount == 0 ||
      (info.GetRecordMode != grmNext && info.GetRecordMode != grmCurrent)) {
    GetRecord(sessionID, info);
    return;
  }
  if (info.GetRecordMode == grmNext) MoveNext(sessionID, info, &run);
  else ReadCurrent(sessionID, info, &run);
}

void TKMRDiskRecordManager::MovePrior(int32_t sessionID, TKMRGetRecordInfo& info) {
  info.Result = grError;
  bool own = false;
  {
    TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, info.RecordID.PageNo, true, ptAnyPage));
    own = IsOwnRecordPage(*page.Get());
    if (own) {
      info.Result = grBOF;
      TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
      TKMRRecordID id = info.RecordID;
      if (view.GetPriorRecord(id)) {
        if (!ReadInto(view, id, info.RecordBuffer)) RaiseKMR(20147, "Record not found");
        info.RecordID = id;
        Found(info);
        return;
      }
    }
  }
  if (!own) {
    // The record's page is gone: the last record of the table.
    MoveToEdge(sessionID, info, false);
    return;
  }
  int32_t priorPageNo = -1;
  if (!RecordPageIndex->GetPriorPage(sessionID, info.RecordID.PageNo, priorPageNo)) return;
  TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, priorPageNo, true, ptTableRecord));
  CheckListedPage(*page.Get());
  TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
  TKMRRecordID id;
  view.GetLastRecord(id);
  if (!ReadInto(view, id, info.RecordBuffer)) RaiseKMR(20148, "Record not found");
  info.RecordID = id;
  Found(info);
}

void TKMRDiskRecordManager::ReadCurrent(int32_t sessionID, TKMRGetRecordInfo& info, TKMRRecordRun* run) {
  info.Result = grError;
  if (run) run->Invalidate();
  TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, info.RecordID.PageNo, true, ptAnyPage));
  if (!IsOwnRecordPage(*page.Get())) return;
  TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
  const uint8_t* stored = view.RecordData(info.RecordID);
  if (!stored) return;
  if (info.RecordBuffer) FieldManager->StoredRecordToBuffer(stored, info.RecordBuffer);
  if (run) FillRun(view, info.RecordID, *run);
  Found(info);
}

void TKMRDiskRecordManager::GetRecord(int32_t sessionID, TKMRGetRecordInfo& info) {
  if (RecordCount == 0) {
    info.Result = grEOF;
    return;
  }
  if (info.BeforeFirst) {
    if (info.GetRecordMode == grmPrior) info.Result = grBOF;
    else if (info.GetRecordMode == grmCurrent) info.Result = grError;
    else MoveToEdge(sessionID, info, true);
    return;
  }
  if (info.AfterLast) {
    if (info.GetRecordMode == grmNext) info.Result = grEOF;
    else if (info.GetRecordMode == grmCurrent) info.Result = grError;
    else MoveToEdge(sessionID, info, false);
    return;
  }
  switch (info.GetRecordMode) {
    case grmNext: MoveNext(sessionID, info); break;
    case grmPrior: MovePrior(sessionID, info); break;
    case grmCurrent: ReadCurrent(sessionID, info); break;
  }
}

int32_t TKMRDiskRecordManager::CompareRecordIDs(const TKMRRecordID& id1, const TKMRRecordID& id2) {
  if (id1.PageNo != id2.PageNo) return id1.PageNo > id2.PageNo ? 1 : -1;
  if (id1.SlotNo != id2.SlotNo) return id1.SlotNo > id2.SlotNo ? 1 : -1;
  return 0;
}

int64_t TKMRDiskRecordManager::EstimateRecNo(int32_t sessionID, const TKMRRecordID& recordID) {
  // The record's own number when it can be counted (a walk over the page counts), else the
  // middle of the table.
  try {
    int64_t recNo = 0;
    GetRecNoByRecordID(sessionID, recordID, recNo);
    return recNo;
  } catch (const EKMRException&) {
    return RecordCount / 2;
  }
}

void TKMRDiskRecordManager::WalkRecords(int32_t sessionID, TKMRGetRecordInfo& info,
                                        const std::function<bool()>& visit) {
  if (info.GetRecordMode != grmNext) return TKMRBaseRecordManager::WalkRecords(sessionID, info, visit);
  // Each page is reached by the usual step; the rest of its records are read under one pin.
  for (GetRecord(sessionID, info); info.Result == grOK; MoveNext(sessionID, info)) {
    if (!visit()) return;
    TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, info.RecordID.PageNo, true, ptTableRecord));
    TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
    TKMRRecordID id = info.RecordID;
    while (view.GetNextRecord(id)) {
      if (!ReadInto(view, id, info.RecordBuffer)) RaiseKMR(20145, "Record not found");
      info.RecordID = id;
      if (!visit()) return;
    }
  }
}

bool TKMRDiskRecordManager::WalkStoredRecords(int32_t sessionID, TKMRGetRecordInfo& info,
                                              const std::function<bool(const uint8_t*)>& visit) {
  if (info.GetRecordMode != grmNext) return false;
  // The steps from page to page read no record; the buffer comes back however the walk ends.
  struct BufferScope {
    TKMRGetRecordInfo& info;
    uint8_t* buffer;
    ~BufferScope() { info.RecordBuffer = buffer; }
  } scope{info, info.RecordBuffer};
  info.RecordBuffer = nullptr;
  // The records of one pinned page, from id on.
  const auto visitPage = [&](const TKMRSmallRecordPage& view, TKMRRecordID id) {
    do {
      const uint8_t* stored = view.RecordData(id);
      if (!stored) RaiseKMR(20145, "Record not found");
      info.RecordID = id;
      if (!visit(stored)) return false;
    } while (view.GetNextRecord(id));
    return true;
  };
  if (info.BeforeFirst && RecordCount != 0) {
    // From the first record: the pages in order are listed once instead of being looked up in
    // the record-page index one after the other (the first page is checked as MoveToEdge does).
    std::vector<int32_t> pages;
    RecordPageIndex->ListPages(sessionID, pages);
    for (size_t i = 0; i < pages.size(); ++i) {
      TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, pages[i], true, i == 0 ? ptAnyPage : ptTableRecord));
      if (i == 0 && !IsOwnRecordPage(*page.Get())) {
        info.Result = grError;
        return true;
      }
      TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
      TKMRRecordID first;
      view.GetFirstRecord(first);
      Found(info);
      if (!visitPage(view, first)) return true;
      // As a step off a page does: a page that is not the table's ends the walk.
      if (!IsOwnRecordPage(*page.Get())) {
        info.Result = grEOF;
        return true;
      }
    }
    info.Result = pages.empty() ? grError : grEOF;
    return true;
  }
  for (GetRecord(sessionID, info); info.Result == grOK; MoveNext(sessionID, info)) {
    TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, info.RecordID.PageNo, true, ptTableRecord));
    TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
    if (!visitPage(view, info.RecordID)) return true;
  }
  return true;
}

void TKMRDiskRecordManager::GetRecordIDByRecNo(int32_t sessionID, TKMRRecordID& recordID, int64_t recNo) {
  int32_t pageNo = -1;
  int32_t offset = 0;
  RecordPageIndex->FindPageByRecNo(sessionID, pageNo, offset, recNo - 1);
  TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, pageNo, true, ptTableRecord));
  TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
  view.GetRecordByIndex(offset, recordID);
}

void TKMRDiskRecordManager::GetRecNoByRecordID(int32_t sessionID, const TKMRRecordID& recordID, int64_t& recNo) {
  int32_t before = 0;
  {
    TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, recordID.PageNo, true, ptTableRecord));
    TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
    before = view.CountRecordsBefore(recordID);
  }
  int64_t count = 0;
  RecordPageIndex->CountRecordsBefore(sessionID, recordID.PageNo, before, count);
  recNo = count + 1;
}

void TKMRDiskRecordManager::RebuildRecordPageIndex(int32_t sessionID) {
  RecordPageIndex->CreateTree(sessionID);
  const int32_t total = PageManager->GetTotalPageCount();
  RecordCount = 0;
  for (int32_t p = 1; p < total; ++p) {
    int32_t count = -1;
    try {
      TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, p, true, ptTableRecord));
      const bool allocated = !IsPageAllocated || IsPageAllocated(p);
      if (page->GetOwnerID() == ObjectID && allocated && page->GetModCounter() <= kLastLiveCounter &&
          page->GetPageType() == ptTableRecord) {
        TKMRSmallRecordPage view(page.Get(), StoredRecordSize, RecordsPerPage);
        count = static_cast<int32_t>(view.GetPageRecordCount());
      }
    } catch (const std::exception&) {
      // An unreadable, foreign or damaged page is not one of the table's record pages.
      continue;
    }
    if (count < 0) continue;
    RecordPageIndex->AddRecords(sessionID, p, count);
    RecordCount += count;
  }
  // Raised, not kept: the rebuilt table is a new state for every stamp.
  CountChange();
}

void TKMRDiskRecordManager::CheckRecordCount(int32_t sessionID) {
  RecordPageIndex->CheckRecordCount(sessionID, static_cast<int64_t>(static_cast<uint32_t>(RecordCount)));
}
