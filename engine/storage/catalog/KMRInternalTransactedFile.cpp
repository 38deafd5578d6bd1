/*
 * Stores a byte stream in a chain of cached pages, inside a session's transaction. Reads take
 * sizes and algorithm from the start page through ReadHeader, then ReadChain gathers the stored
 * bytes and Expand unpacks a compressed stream. Writes go the other way: WriteFile compresses
 * first, SetSize fits the chain and header to the stored size, and the bytes are then copied page
 * by page. StartPageNo is the state these steps share, -1 meaning closed, so CreateFile or
 * OpenFile comes first. Page numbers found in a chain are held against StorePageLimit before they
 * are followed.
 */
#include "engine/storage/catalog/KMRInternalTransactedFile.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/foundation/KMRCompression.h"
#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRMemoryBlock.h"
#include "engine/storage/catalog/KMRChainVisits.h"
#include "engine/storage/catalog/KMRPinnedPage.h"
#include "engine/storage/file/KMRDiskPageManager.h"

namespace {

// The largest original size a compressed stream of storedSize bytes can honestly claim: zlib
// expands at most 1032 to 1; bzip2 and PPM can do far better on runs, so they get a wide but
// finite bound.
int64_t LargestExpansion(uint8_t algorithm, int32_t storedSize) {
  // For 100 stored bytes zlib gives 100 * 1032 + 64 = 103264. A stored size of 0 counts as 1, and
  // the 64-bit product cannot overflow for any int32 size.
  int64_t factor = algorithm == caZlib ? 1032 : 1 << 20;
  return static_cast<int64_t>(std::max(storedSize, 1)) * factor + 64;
}

}  // namespace

void RaiseChainDamage(int32_t index) {
  RaiseKMR(20300, "Error getting %d-th table file page. Probably database is corrupted and needs repair.", {index});
}

void TKMRInternalDBTransactedAccessFile::CheckOpen(const char* operation) const {
  if (StartPageNo == -1) {
    RaiseKMR(30389, "Cannot perform this operation (%s) on closed internal file", {std::string(operation)});
  }
}

// Rounds up after adding the stream header, in 64 bits so that sizes near INT32_MAX do not
// overflow. With 100 data bytes a page, 90 stored bytes give 199 / 100 = 1 page and 91 give 200 /
// 100 = 2. Size 0 still gives 1, so the start page always counts.
int32_t TKMRInternalDBTransactedAccessFile::PagesFor(int32_t storedSize) const {
  int64_t d = PageManager->PageDataSize;
  return static_cast<int32_t>((static_cast<int64_t>(storedSize) + kStreamHeaderSize + d - 1) / d);
}

// The result is an exclusive bound: valid page numbers run from 0 to limit - 1.
int32_t StorePageLimit(TKMRPageManager& pageManager) {
  if (auto* disk = dynamic_cast<TKMRDiskPageManager*>(&pageManager)) {
    // A page size of 0 would divide by zero below; the limit 0 refuses every page number instead.
    if (disk->PageSize == 0) return 0;
    // Integer division leaves out a partial page at the end: 9000 bytes after FirstPagePosition
    // with pages of 4096 give 2. A file shorter than FirstPagePosition is clamped to 0.
    int64_t pages = (disk->File->GetSize() - disk->FirstPagePosition) / disk->PageSize;
    return static_cast<int32_t>(std::clamp<int64_t>(pages, 0, INT32_MAX));
  }
  int32_t n = pageManager.GetTotalPageCount();
  return n > 0 ? n : INT32_MAX;
}

// Pins the page only long enough to read its link. The end mark -1 passes through; any other
// number must lie in 0 .. limit - 1. pageNo itself is not checked, so callers pass the start page
// or a number already checked. The error names step + 1 because the page after this one is at
// fault.
int32_t TKMRInternalDBTransactedAccessFile::NextChecked(int32_t sessionID, int32_t pageNo, int32_t step,
                                                        int32_t limit) {
  TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, pageNo, true, PageType));
  int32_t next = page->GetNextPageNo();
  if (next != -1 && (next < 0 || next >= limit)) RaiseChainDamage(step + 1);
  return next;
}

void TKMRInternalDBTransactedAccessFile::CreateFile(int32_t sessionID) {
  if (StartPageNo != -1) {
    RaiseKMR(30383, "Cannot create Internal file. File already exists. StartPageNo=%d", {StartPageNo});
  }
  TKMRPinnedPage page(PageManager, PageManager->AddPage(sessionID, PageType));
  uint8_t* d = page->GetData();
  d[0] = kStreamHeaderSize;
  kmr_le::Put<int32_t>(d + 1, 0);
  kmr_le::Put<int32_t>(d + 5, 0);
  d[9] = 0;
  page->IsDirty = true;
  // Set last, so an exception from AddPage leaves the object closed.
  StartPageNo = page->PageNo;
}

// Reads no page, so a wrong number or a damaged header shows only at the first access. With -1 the
// current StartPageNo stays as it was.
void TKMRInternalDBTransactedAccessFile::OpenFile(int32_t startPageNo) {
  if (startPageNo != -1) StartPageNo = startPageNo;
}

void TKMRInternalDBTransactedAccessFile::DeleteFile(int32_t sessionID, int32_t startPageNo) {
  if (startPageNo != -1) StartPageNo = startPageNo;
  if (StartPageNo == -1) return;
  // The walk is bounded by the pages of the store: a looping chain is damage, not a hang.
  int32_t limit = StorePageLimit(*PageManager);
  TKMRChainVisits seen;
  int32_t step = 0;
  for (int32_t pageNo = StartPageNo; pageNo != -1; ++step) {
    if (!seen.Visit(pageNo)) RaiseChainDamage(step);
    // The link must be read before the page is freed, since it is the only way to the rest of the
    // chain.
    int32_t next = NextChecked(sessionID, pageNo, step, limit);
    PageManager->FreePage(sessionID, pageNo);
    pageNo = next;
  }
  // Reached only after the whole chain was walked; when damage raises, StartPageNo keeps its
  // value.
  StartPageNo = -1;
}

// Every reader gets its sizes here, so buffers can be allocated from them without further limits.
// The page count is worked out only after the sign checks, as PagesFor expects a size that is not
// negative.
void TKMRInternalDBTransactedAccessFile::ReadHeader(const TKMRPage& page, int32_t& storedSize, uint8_t& algorithm,
                                                    int32_t& originalSize) const {
  const uint8_t* d = page.GetData();
  storedSize = kmr_le::Get<int32_t>(d + 1);
  originalSize = kmr_le::Get<int32_t>(d + 5);
  algorithm = d[9];
  // A header the file cannot back is damage: nothing is sized after it.
  bool bad = algorithm > caPPM || storedSize < 0 || originalSize < 0 ||
             (algorithm == caNone && storedSize != originalSize) ||
             (algorithm != caNone && originalSize > LargestExpansion(algorithm, storedSize));
  // The start page was just read from the store: a stream of one page needs no count of its pages.
  if (!bad) {
    const int32_t pages = PagesFor(storedSize);
    // Testing pages > 1 first spares small streams the question to the store, which for a database
    // file means asking the file's length.
    if (pages > 1 && pages > StorePageLimit(*PageManager)) bad = true;
  }
  if (bad) RaiseChainDamage(0);
}

void TKMRInternalDBTransactedAccessFile::GetSize(int32_t sessionID, bool checkCurrent, int32_t& storedSize,
                                                 bool& reloaded, uint8_t& algorithm, int32_t& originalSize) {
  CheckOpen("GetSize");
  TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, StartPageNo, checkCurrent, PageType));
  reloaded = page->IsReloaded;
  ReadHeader(*page.Get(), storedSize, algorithm, originalSize);
}

int32_t TKMRInternalDBTransactedAccessFile::GetOriginalSize(int32_t sessionID) {
  int32_t stored = 0, original = 0;
  bool reloaded = false;
  uint8_t algorithm = 0;
  GetSize(sessionID, true, stored, reloaded, algorithm, original);
  return original;
}

// Index 0 returns the start page without reading anything. The loop takes exactly index steps, so
// a looping chain cannot hang it, and a chain that ends early raises.
int32_t TKMRInternalDBTransactedAccessFile::GetChainPageNo(int32_t sessionID, int32_t index) {
  int32_t limit = StorePageLimit(*PageManager);
  if (index >= limit) RaiseChainDamage(0);
  int32_t pageNo = StartPageNo;
  for (int32_t step = 0; step < index; ++step) {
    pageNo = NextChecked(sessionID, pageNo, step, limit);
    if (pageNo == -1) RaiseChainDamage(step + 1);
  }
  return pageNo;
}

// Changes only links, page count and header; the content is left for WriteFile to fill. The old
// page count comes from the stored size in the header, not from walking the chain, so the two must
// agree.
void TKMRInternalDBTransactedAccessFile::SetSize(int32_t sessionID, int32_t storedSize, uint8_t algorithm,
                                                 int32_t originalSize) {
  CheckOpen("SetSize");
  TKMRPinnedPage start(PageManager, PageManager->GetPage(sessionID, StartPageNo, true, PageType));
  int32_t oldSize = kmr_le::Get<int32_t>(start->GetData() + 1);
  // A negative old size says nothing about the chain, so it is taken as the new size: neither
  // branch below runs and only the header is rewritten.
  if (oldSize < 0) oldSize = storedSize;
  const int32_t oldPages = PagesFor(oldSize), newPages = PagesFor(storedSize);
  if (newPages > oldPages) {
    int32_t lastNo = GetChainPageNo(sessionID, oldPages - 1);
    // The start page is already pinned by start. Leaving last null when the chain has one page
    // avoids pinning and handing it back twice.
    TKMRPage* last = lastNo == StartPageNo ? nullptr : PageManager->GetPage(sessionID, lastNo, true, PageType);
    TKMRPinnedPage lastPin(PageManager, last);
    TKMRPage* prev = last ? last : start.Get();
    std::unique_ptr<TKMRPinnedPage> prevPin;
    for (int32_t i = oldPages; i < newPages; ++i) {
      TKMRPage* fresh = PageManager->AddPage(sessionID, PageType);
      fresh->SetNextPageNo(-1);
      prev->SetNextPageNo(fresh->PageNo);
      prev->IsDirty = true;
      // Pins the new page until its successor is linked, because the next turn writes through
      // prev. Going from 1 to 3 pages links start to the first new page, then that one to the
      // second.
      prevPin = std::make_unique<TKMRPinnedPage>(PageManager, fresh);
      prev = fresh;
    }
  } else if (newPages < oldPages) {
    // newPages is at least 1, so the start page is never cut off.
    int32_t lastNo = GetChainPageNo(sessionID, newPages - 1);
    int32_t cut = -1;
    {
      TKMRPage* last = lastNo == StartPageNo ? start.Get() : PageManager->GetPage(sessionID, lastNo, true, PageType);
      TKMRPinnedPage lastPin(PageManager, last == start.Get() ? nullptr : last);
      // The first cut page must be remembered before the link is overwritten with -1.
      cut = last->GetNextPageNo();
      last->SetNextPageNo(-1);
      last->IsDirty = true;
    }
    // The pages cut off go back to the store when the session commits.
    int32_t limit = StorePageLimit(*PageManager);
    // The count oldPages - newPages bounds the walk even if the cut part loops; a chain that ends
    // early just stops it.
    for (int32_t i = newPages; i < oldPages && cut != -1; ++i) {
      if (cut < 0 || cut >= limit) RaiseChainDamage(i);
      int32_t next = NextChecked(sessionID, cut, i, limit);
      PageManager->FreePage(sessionID, cut);
      cut = next;
    }
  }
  uint8_t* d = start->GetData();
  d[0] = kStreamHeaderSize;
  kmr_le::Put<int32_t>(d + 1, storedSize);
  kmr_le::Put<int32_t>(d + 5, originalSize);
  d[9] = algorithm;
  start->IsDirty = true;
}

void TKMRInternalDBTransactedAccessFile::ReadFile(int32_t sessionID, void* buffer, bool checkCurrent,
                                                  int32_t count) {
  CheckOpen("ReadFile");
  int32_t stored = 0, original = 0;
  bool reloaded = false;
  uint8_t algorithm = 0;
  GetSize(sessionID, checkCurrent, stored, reloaded, algorithm, original);
  if (count > original) RaiseKMR(30387, "Cannot Read internal file. FileSize=%d. ReadSize=%d", {original, count});
  if (count <= 0) return;
  // A plain stream needs only the pages that hold the first count bytes. A compressed one is read
  // and expanded whole, even for a small count.
  if (algorithm == caNone) {
    ReadChain(sessionID, checkCurrent, static_cast<uint8_t*>(buffer), count);
    return;
  }
  TKMRMemoryBlock packed(std::max(stored, 1));
  ReadChain(sessionID, checkCurrent, packed.Bytes(), stored);
  Expand(algorithm, packed.Bytes(), stored, original, buffer, count);
}

void TKMRInternalDBTransactedAccessFile::ReadStored(int32_t sessionID, bool checkCurrent, std::vector<uint8_t>& bytes,
                                                    uint8_t& algorithm, int32_t& originalSize) {
  CheckOpen("ReadFile");
  int32_t stored = 0;
  bool reloaded = false;
  GetSize(sessionID, checkCurrent, stored, reloaded, algorithm, originalSize);
  const int32_t toRead = algorithm != caNone ? stored : originalSize;
  bytes.resize(static_cast<size_t>(std::max(toRead, 0)));
  if (originalSize > 0 && toRead > 0) ReadChain(sessionID, checkCurrent, bytes.data(), toRead);
}

void TKMRInternalDBTransactedAccessFile::Expand(uint8_t algorithm, const uint8_t* stored, int32_t storedSize,
                                                int32_t originalSize, void* buffer, int32_t count) {
  TKMRCompressionBuffer out;
  int32_t outSize = originalSize;
  if (!DecompressBuffer(static_cast<TKMRCompressionAlgorithm>(algorithm), stored, storedSize, out, outSize,
                        originalSize) ||
      outSize < count) {
    // Also raised when decompression succeeds but yields fewer than count bytes, which the copy
    // below would otherwise read past.
    RaiseKMR(20189, "Table file decompression error. Possible table corruption (%s)", {GetLastCompressionError()});
  }
  std::memcpy(buffer, out.Bytes(), static_cast<size_t>(count));
}

// Copies page by page, skipping the stream header on the first page only. With 100 data bytes a
// page, 250 bytes arrive as 90, 100 and 60.
void TKMRInternalDBTransactedAccessFile::ReadChain(int32_t sessionID, bool checkCurrent, uint8_t* target,
                                                   int32_t toRead, TKMRPage* start) {
  // The walk follows at most the pages the size needs; a page met twice is a loop. The store's
  // page count bounds the next page numbers (asked once, when a chain goes on at all).
  int32_t limit = -1;
  const int32_t maxPages = PagesFor(toRead);
  TKMRChainVisits seen;
  int32_t copied = 0, offset = kStreamHeaderSize, pageNo = StartPageNo;
  for (int32_t step = 0; pageNo != -1 && copied < toRead; ++step) {
    if (step >= maxPages || !seen.Visit(pageNo)) RaiseChainDamage(step);
    // A given start page stays pinned by its holder, so the pin here is empty and does not hand it
    // back.
    const bool given = step == 0 && start;
    TKMRPinnedPage page(PageManager, given ? nullptr : PageManager->GetPage(sessionID, pageNo, checkCurrent, PageType));
    TKMRPage* p = given ? start : page.Get();
    int32_t n = std::min<int32_t>(PageManager->PageDataSize - offset, toRead - copied);
    std::memcpy(target + copied, p->GetData() + offset, static_cast<size_t>(n));
    copied += n;
    offset = 0;
    pageNo = p->GetNextPageNo();
    // Ends the loop; if bytes are still wanted, the check below raises 30388 rather than 20300.
    if (pageNo == -1) continue;
    if (limit < 0) limit = StorePageLimit(*PageManager);
    // Runs even when the last wanted byte has been copied, so a bad link on the final page read is
    // refused too.
    if (pageNo < 0 || pageNo >= limit) RaiseChainDamage(step + 1);
  }
  if (copied < toRead) {
    throw EKMRException::CreateFmt(30388, "Cannot Read % bytes from internal file. FileSize=%d. ReadSize=%d, Count=%d",
                                   {toRead, copied, toRead});
  }
}

// The comma expression runs CheckOpen before GetPage is asked for page -1. If ReadHeader raises,
// start_ is already built and its destructor hands the page back.
TKMRInternalDBTransactedAccessFile::TWholeRead::TWholeRead(TKMRInternalDBTransactedAccessFile& file,
                                                           int32_t sessionID)
    : file_(file),
      sessionID_(sessionID),
      start_(file.PageManager, (file.CheckOpen("GetSize"),
                                file.PageManager->GetPage(sessionID, file.StartPageNo, true, file.PageType))) {
  file_.ReadHeader(*start_.Get(), storedSize_, algorithm_, originalSize_);
}

void TKMRInternalDBTransactedAccessFile::TWholeRead::ReadStored(bool checkRest, std::vector<uint8_t>& bytes) {
  const int32_t toRead = algorithm_ != caNone ? storedSize_ : originalSize_;
  bytes.resize(static_cast<size_t>(std::max(toRead, 0)));
  if (originalSize_ > 0 && toRead > 0) file_.ReadChain(sessionID_, checkRest, bytes.data(), toRead, start_.Get());
}

void TKMRInternalDBTransactedAccessFile::TWholeRead::ReadOriginal(bool checkRest, std::vector<uint8_t>& bytes) {
  if (algorithm_ == caNone) {
    ReadStored(checkRest, bytes);
    return;
  }
  // The size was bounded by ReadHeader in the constructor, so a damaged header cannot ask for an
  // arbitrary allocation.
  bytes.resize(static_cast<size_t>(originalSize_));
  if (originalSize_ <= 0) return;
  TKMRMemoryBlock packed(std::max(storedSize_, 1));
  file_.ReadChain(sessionID_, checkRest, packed.Bytes(), storedSize_, start_.Get());
  Expand(algorithm_, packed.Bytes(), storedSize_, originalSize_, bytes.data(), originalSize_);
}

void TKMRInternalDBTransactedAccessFile::WriteFile(int32_t sessionID, const void* buffer, int32_t size,
                                                   uint8_t algorithm, uint8_t mode) {
  CheckOpen("WriteFile");
  const uint8_t* stored = static_cast<const uint8_t*>(buffer);
  int32_t storedSize = size;
  TKMRCompressionBuffer packed;
  if (algorithm != caNone) {
    // Compression comes before SetSize, so a failure here leaves chain and header untouched.
    if (!CompressBuffer(static_cast<TKMRCompressionAlgorithm>(algorithm), mode, buffer, size, packed, storedSize)) {
      RaiseKMR(20187, "Table file compression error");
    }
    stored = packed.Bytes();
  }
  SetSize(sessionID, storedSize, algorithm, size);
  int32_t copied = 0, offset = kStreamHeaderSize, pageNo = StartPageNo;
  const int32_t pages = PagesFor(storedSize);
  for (int32_t step = 0; step < pages && pageNo != -1; ++step) {
    TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, pageNo, true, PageType));
    int32_t n = std::min<int32_t>(PageManager->PageDataSize - offset, storedSize - copied);
    // An empty stream gives n = 0 on the start page; skipping the copy keeps a null buffer away
    // from memcpy.
    if (n > 0) std::memcpy(page->GetData() + offset, stored + copied, static_cast<size_t>(n));
    copied += std::max(n, 0);
    offset = 0;
    page->IsDirty = true;
    pageNo = page->GetNextPageNo();
  }
  // The chain ended before the pages its size needs, so the links and the header disagree.
  if (copied < storedSize) RaiseChainDamage(pages);
}

void TKMRInternalDBTransactedAccessFile::ResetFirstPage(int32_t sessionID) {
  if (StartPageNo == -1) RaiseKMR(20301, "Invalid page number");
  // The switch belongs to the page manager and so affects its other page reads too. It is put back
  // on both the normal and the exception path, in each case after the page has been handed back.
  bool saved = PageManager->SkipPageChecks;
  PageManager->SkipPageChecks = true;
  try {
    TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, StartPageNo, true, PageType));
    page->InitHeader();
    page->SetPageType(PageType);
    uint8_t* d = page->GetData();
    d[0] = kStreamHeaderSize;
    kmr_le::Put<int32_t>(d + 1, 0);
    kmr_le::Put<int32_t>(d + 5, 0);
    d[9] = 0;
  } catch (...) {
    PageManager->SkipPageChecks = saved;
    throw;
  }
  PageManager->SkipPageChecks = saved;
}
