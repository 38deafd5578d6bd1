/*
 * Keeps a byte stream of fixed size in a chain of linked pages and reads, writes and locks parts
 * of it by stream position. Creating or opening fills PageList; after that a position is turned
 * into a page and offset by arithmetic, without following links. Data, region and byte calls all
 * go through Locate, alone or inside ForEachPageRun, so its range checks cover them all.
 * StartPageNo doubles as the open flag: -1 means closed, and CheckOpen then raises 20156. The
 * first page's data begins with a stream header that holds the size, which shifts every position.
 */
#include "engine/storage/catalog/KMRInternalDirectFile.h"

#include <algorithm>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/catalog/KMRChainVisits.h"
#include "engine/storage/catalog/KMRInternalTransactedFile.h"
#include "engine/storage/catalog/KMRPinnedPage.h"

namespace {

constexpr uint16_t kPageHeader = kmr_page::kHeaderSize;

}  // namespace

void TKMRInternalDBDirectAccessFile::CheckOpen(const char* operation) const {
  if (StartPageNo == -1) {
    RaiseKMR(20156, "Cannot perform this operation (%s) on closed internal file", {std::string(operation)});
  }
}

int32_t TKMRInternalDBDirectAccessFile::ChainCapacity() const {
  // The stream header is paid for once, on the first page; an empty list therefore gives a
  // negative capacity.
  return PageList.Count() * static_cast<int32_t>(PageManager->PageDataSize) - kStreamHeaderSize;
}

// Allocates the whole chain at once, as the system session -2; no write extends it later. The file
// must be closed, or 20157 is raised.
void TKMRInternalDBDirectAccessFile::CreateFile(int32_t size) {
  if (StartPageNo != -1) {
    RaiseKMR(20157, "Cannot create Internal file. File already exists. StartPageNo=%d", {StartPageNo});
  }
  const int64_t d = PageManager->PageDataSize;
  // Rounds up with the stream header counted in: a size that with its header fills exactly two
  // pages takes two, one byte more takes three, and size 0 still takes one. The sum is made in 64
  // bits so a size near the int32 limit cannot overflow.
  const int32_t pages = static_cast<int32_t>((static_cast<int64_t>(size) + kStreamHeaderSize + d - 1) / d);
  std::unique_ptr<TKMRPinnedPage> prev;
  PageList.SetCount(0);
  for (int32_t i = 0; i < pages; ++i) {
    TKMRPage* page = PageManager->AddPage(-2, PageType);
    page->Encrypt = false;
    page->SetNextPageNo(-1);
    if (i == 0) {
      StartPageNo = page->PageNo;
      uint8_t* h = page->GetData();
      h[0] = kStreamHeaderSize;
      kmr_le::Put<int32_t>(h + 1, size);
    } else {
      (*prev)->SetNextPageNo(page->PageNo);
      (*prev)->IsDirty = true;
    }
    PageList.Append(page->PageNo);
    // The page is held for one more round because its next link can be set only once the following
    // AddPage has given a number. The last page keeps -1, the end of the chain.
    prev = std::make_unique<TKMRPinnedPage>(PageManager, page);
  }
  FileSize = size;
}

// Passing -1 opens at the StartPageNo already set; if that is -1 too, the file just stays closed
// without an error.
void TKMRInternalDBDirectAccessFile::OpenFile(int32_t startPageNo) {
  if (startPageNo != -1) StartPageNo = startPageNo;
  if (StartPageNo == -1) return;
  try {
    LoadPageList();
  } catch (...) {
    // Back to closed, so that later calls raise 20156 instead of working on a half-filled page
    // list.
    StartPageNo = -1;
    PageList.SetCount(0);
    throw;
  }
}

// Takes over an earlier open's result without reading a page. The layout must still match the
// chain; page types are checked later, on each data read or write.
void TKMRInternalDBDirectAccessFile::OpenWithLayout(const TKMRDirectFileLayout& layout) {
  StartPageNo = layout.StartPageNo;
  FileSize = layout.FileSize;
  sizeAtOpen_ = layout.SizeAtOpen;
  PageList.SetCount(0);
  for (const int32_t pageNo : layout.Pages) PageList.Append(pageNo);
}

TKMRDirectFileLayout TKMRInternalDBDirectAccessFile::Layout() const {
  TKMRDirectFileLayout layout;
  layout.StartPageNo = StartPageNo;
  layout.FileSize = FileSize;
  layout.SizeAtOpen = sizeAtOpen_;
  layout.Pages.reserve(static_cast<size_t>(PageList.Count()));
  for (int32_t i = 0; i < PageList.Count(); ++i) layout.Pages.push_back(PageList[i]);
  return layout;
}

void TKMRInternalDBDirectAccessFile::LoadPageList() {
  // sizeAtOpen_ keeps the number as stored, while FileSize may be replaced below for a single-page
  // chain.
  FileSize = sizeAtOpen_ = GetSize();
  const int64_t d = PageManager->PageDataSize;
  const int32_t limit = StorePageLimit(*PageManager);
  if (FileSize < 0) RaiseChainDamage(0);
  const int64_t expected = (static_cast<int64_t>(FileSize) + kStreamHeaderSize + d - 1) / d;
  if (expected > limit) RaiseChainDamage(0);
  PageList.SetCount(0);
  TKMRChainVisits seen;
  int32_t pageNo = StartPageNo;
  // Stops after the pages the size calls for, even if the chain goes on. A chain that ends sooner
  // is accepted here and raises damage only when a position beyond its pages is used.
  for (int32_t step = 0; pageNo != -1 && step < expected; ++step) {
    if (pageNo < 0 || pageNo >= limit || !seen.Visit(pageNo)) RaiseChainDamage(step);
    // Byte 0 is the whole-file lock byte: the header is read from byte 1.
    uint8_t h[kPageHeader];
    PageManager->ReadPagePart(h + 1, pageNo, kPageHeader - 1, 1);
    CheckPageType(kmr_le::Get<uint16_t>(h + kmr_page::kPageType));
    PageList.Append(pageNo);
    int32_t next = kmr_le::Get<int32_t>(h + kmr_page::kNextPageNo);
    if (step == 0 && next == -1) {
      // A lone page counts as wholly usable whatever size is stored: with 1000 data bytes a page,
      // FileSize becomes 1000 less the stream header. Writes are still held to the stored size,
      // which DirectWriteBuffer reads again.
      FileSize = static_cast<int32_t>(d) - kStreamHeaderSize;
      break;
    }
    pageNo = next;
  }
}

// Follows the links on disk to their end instead of PageList, so the file need not be opened first
// and pages beyond the stored size are freed too.
void TKMRInternalDBDirectAccessFile::DeleteFile(int32_t startPageNo) {
  if (startPageNo != -1) StartPageNo = startPageNo;
  if (StartPageNo == -1) return;
  const int32_t limit = StorePageLimit(*PageManager);
  TKMRChainVisits seen;
  int32_t pageNo = StartPageNo;
  for (int32_t step = 0; pageNo != -1; ++step) {
    if (pageNo < 0 || pageNo >= limit || !seen.Visit(pageNo)) RaiseChainDamage(step);
    uint8_t h[kPageHeader];
    // The link is read before FreePage, while the page still belongs to this chain. Byte 0, the
    // lock byte, is left out of the read.
    PageManager->ReadPagePart(h + 1, pageNo, kPageHeader - 1, 1);
    PageManager->FreePage(-2, pageNo);
    pageNo = kmr_le::Get<int32_t>(h + kmr_page::kNextPageNo);
  }
  StartPageNo = -1;
  PageList.SetCount(0);
}

int32_t TKMRInternalDBDirectAccessFile::SizeAtOpen() const {
  CheckOpen("GetSize");
  return sizeAtOpen_;
}

// Reads the stored size from the page on every call; SizeAtOpen answers the remembered one without
// a read.
int32_t TKMRInternalDBDirectAccessFile::GetSize() {
  CheckOpen("GetSize");
  uint8_t h[kStreamHeaderSize];
  PageManager->ReadPagePart(h, StartPageNo, kStreamHeaderSize, kPageHeader);
  return kmr_le::Get<int32_t>(h + 1);
}

void TKMRInternalDBDirectAccessFile::Locate(int32_t position, int32_t& pageNo, int32_t& pageIndex,
                                            uint16_t& offset) const {
  if (position > FileSize) {
    RaiseKMR(20159, "Seek position bigger then file size. FileSize=%d. Position=%d", {FileSize, position});
  }
  const int64_t d = PageManager->PageDataSize;
  int64_t p = static_cast<int64_t>(position) + kStreamHeaderSize;
  pageIndex = static_cast<int32_t>(p / d);
  // A chain shorter than its stored size (damage) never lets a position run past its pages.
  if (position < 0 || pageIndex >= PageList.Count()) RaiseChainDamage(pageIndex);
  pageNo = PageList[pageIndex];
  offset = static_cast<uint16_t>(kPageHeader + p % d);
}

// Splits a range into one run per page and stops early when f answers false. Only the start is
// checked against FileSize; the rest is bounded by PageList. A zero count still checks the
// position but never calls f.
template <typename F>
void TKMRInternalDBDirectAccessFile::ForEachPageRun(int32_t position, int32_t count, F&& f) const {
  int32_t pageNo = 0, index = 0;
  uint16_t offset = 0;
  Locate(position, pageNo, index, offset);
  while (count > 0) {
    if (index >= PageList.Count()) RaiseChainDamage(index);
    // With 4096-byte pages, 200 bytes from offset 4000 become 96 bytes here and 104 on the next
    // page, starting after its header.
    int32_t n = std::min<int32_t>(PageManager->PageSize - offset, count);
    if (!f(PageList[index], offset, n)) return;
    count -= n;
    ++index;
    offset = kPageHeader;
  }
}

void TKMRInternalDBDirectAccessFile::CheckPageType(TKMRPageType found) const {
  if (found != PageType) RaiseKMR(20155, "Invalid PageType found: %d but expecting: %d", {found, PageType});
}

void TKMRInternalDBDirectAccessFile::CheckPageTypeOf(int32_t pageNo) const {
  uint8_t t[2];
  PageManager->ReadPagePart(t, pageNo, 2, kmr_page::kPageType);
  CheckPageType(kmr_le::Get<uint16_t>(t));
}

void TKMRInternalDBDirectAccessFile::DirectReadBuffer(void* buffer, int32_t count, int32_t position) {
  CheckOpen("DirectReadBuffer");
  uint8_t* out = static_cast<uint8_t*>(buffer);
  ForEachPageRun(position, count, [&](int32_t pageNo, uint16_t offset, int32_t n) {
    CheckPageTypeOf(pageNo);
    PageManager->ReadPagePart(out, pageNo, static_cast<uint16_t>(n), offset);
    out += n;
    return true;
  });
}

void TKMRInternalDBDirectAccessFile::DirectWriteBuffer(const void* buffer, int32_t count, int32_t position) {
  CheckOpen("DirectWriteBuffer");
  int32_t size = GetSize();
  // Checked before any byte is written, and in 64 bits so that a large position plus count cannot
  // wrap. A write ending exactly at the size passes.
  if (static_cast<int64_t>(position) + count > size) {
    RaiseKMR(20158, "Cannot write after end of file. FileSize=%d. Position=%d, Count=%d", {size, position, count});
  }
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  ForEachPageRun(position, count, [&](int32_t pageNo, uint16_t offset, int32_t n) {
    CheckPageTypeOf(pageNo);
    PageManager->WritePagePart(in, pageNo, static_cast<uint16_t>(n), offset);
    in += n;
    return true;
  });
}

bool TKMRInternalDBDirectAccessFile::LockFile() {
  CheckOpen("LockFile");
  // Byte 0 lies in the page header, and Locate's offsets start after that header, so this lock
  // never meets a LockByte or LockRegion of the same file.
  return PageManager->LockPageByte(StartPageNo, 0);
}

bool TKMRInternalDBDirectAccessFile::UnlockFile() {
  CheckOpen("UnlockFile");
  return PageManager->UnlockPageByte(StartPageNo, 0);
}

template <typename F>
bool TKMRInternalDBDirectAccessFile::AtByte(const char* operation, int32_t position, F&& f) {
  CheckOpen(operation);
  int32_t pageNo = 0, index = 0;
  uint16_t offset = 0;
  Locate(position, pageNo, index, offset);
  return f(pageNo, offset);
}

bool TKMRInternalDBDirectAccessFile::LockByte(int32_t position) {
  return AtByte("LockByte", position, [this](int32_t p, uint16_t o) { return PageManager->LockPageByte(p, o); });
}

bool TKMRInternalDBDirectAccessFile::UnlockByte(int32_t position) {
  return AtByte("UnlockByte", position, [this](int32_t p, uint16_t o) { return PageManager->UnlockPageByte(p, o); });
}

bool TKMRInternalDBDirectAccessFile::IsByteLocked(int32_t position) {
  return AtByte("IsByteLocked", position,
                [this](int32_t p, uint16_t o) { return PageManager->IsPageByteLocked(p, o); });
}

bool TKMRInternalDBDirectAccessFile::IsRegionLocked(int32_t position, int32_t count) {
  CheckOpen("IsRegionLocked");
  if (count <= 0) return false;
  bool locked = false;
  ForEachPageRun(position, count, [&](int32_t pageNo, uint16_t offset, int32_t n) {
    locked = PageManager->IsPageRegionLocked(pageNo, offset, static_cast<uint16_t>(n));
    // The first locked run settles the answer, so the remaining pages are not asked.
    return !locked;
  });
  return locked;
}

// All or nothing: true means every run is locked. Each page's part is locked separately, which
// leaves the page headers between them, and whatever lies between scattered pages, unlocked.
bool TKMRInternalDBDirectAccessFile::LockRegion(int32_t position, int32_t count) {
  CheckOpen("LockByte");
  if (count <= 0) return true;
  struct Run {
    int32_t pageNo;
    uint16_t offset;
    int32_t n;
  };
  std::vector<Run> taken;
  bool ok = true;
  ForEachPageRun(position, count, [&](int32_t pageNo, uint16_t offset, int32_t n) {
    ok = PageManager->File->LockByte(n, PageManager->GetPageOffset(pageNo) + offset);
    if (ok) taken.push_back({pageNo, offset, n});
    return ok;
  });
  if (!ok) {
    // Gives back the runs already taken, so a refused caller holds nothing and can simply try
    // again.
    for (const Run& r : taken) PageManager->File->UnlockByte(r.n, PageManager->GetPageOffset(r.pageNo) + r.offset);
  }
  return ok;
}

bool TKMRInternalDBDirectAccessFile::UnlockRegion(int32_t position, int32_t count) {
  CheckOpen("UnlockByte");
  bool ok = true;
  if (count <= 0) return ok;
  ForEachPageRun(position, count, [&](int32_t pageNo, uint16_t offset, int32_t n) {
    // The unlock stands before "&& ok" so that it is still tried for each later run after one has
    // failed.
    ok = PageManager->File->UnlockByte(n, PageManager->GetPageOffset(pageNo) + offset) && ok;
    return true;
  });
  return ok;
}
