/*
 * Moves BLOB values between record buffers, a cache in memory and database pages. A record carries
 * a reference to the stored value and a handle to its cache entry; reads fill the cache on demand,
 * and writes only leave a modified entry there. StoreRecordBlobs later puts modified entries on
 * pages and returns the old references, with which the caller either finishes through
 * ReleasePostedBlobs or goes back through RestoreReferences. Small values share pages found
 * through the page index, while large ones take pages of their own, tied together by a page list.
 */
#include "engine/storage/table/KMRDiskBlobManager.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/catalog/KMRPinnedPage.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/storage/table/KMRFieldManager.h"
#include "engine/storage/table/KMRPageIndexRoot.h"
#include "engine/storage/table/KMRLocalBLOBStream.h"
#include "engine/storage/table/KMRRecordManager.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

constexpr int32_t kSystemSession = -2;
// The id given to every value written by WriteLargeBlob.
constexpr int16_t kLargeID = -1;
// This id alone does not tell a small entry from a large value; IsLargeBlob has to look at the
// page.
constexpr int16_t kAmbiguousID = 255;
// The locator in a large value's first page fills bytes 22 to 31: list page number (4 bytes),
// offset of the list in that page (2) and number of data pages (4). The value's bytes therefore
// start at 32.
constexpr int32_t kLocatorOffset = 22;
constexpr int32_t kFirstDataOffset = 32;

[[noreturn]] void RaiseDamaged(const char* what) { RaiseKMR(kBlobDamagedCode, "BLOB value is damaged: %s", {what}); }

}  // namespace

TKMRDiskBlobManager::TKMRDiskBlobManager(TKMRPageManager* pageManager, TKMRBaseFieldManager* fieldManager,
                                         TKMRBaseRecordManager* recordManager)
    : PageManager(pageManager),
      FieldManager(fieldManager),
      RecordManager(recordManager),
      BlobPageIndex(std::make_unique<TKMRBTreeBlobPageIndex>(pageManager)) {}

TKMRDiskBlobManager::~TKMRDiskBlobManager() = default;

// Entries leave the cache only through FreeCacheEntry, so each buffer that had a value loaded or
// set must have released it before this is called.
void TKMRDiskBlobManager::CheckCacheReleased() const {
  if (!cache_.empty()) RaiseKMR(20150, "Blob cache not released");
}

int32_t TKMRDiskBlobManager::DataSize() const { return PageManager->PageDataSize; }

void TKMRDiskBlobManager::LoadBlobPageIndexRoot(rtl::TStream& stream) { LoadPageIndexRoot(*BlobPageIndex, stream); }

void TKMRDiskBlobManager::SaveBlobPageIndexRoot(rtl::TStream& stream) const { SavePageIndexRoot(*BlobPageIndex, stream); }

void TKMRDiskBlobManager::CreateBlobPageIndex() { BlobPageIndex->CreateTree(kSystemSession); }

bool TKMRDiskBlobManager::IsBlobField(int32_t fieldNo) const {
  return IsBlobBaseType(FieldManager->FieldDefs->GetItem(fieldNo)->BaseType);
}

// ---- the field's reference and cache entry ----

TKMRBlobRef TKMRDiskBlobManager::FieldRef(const uint8_t* buffer, int32_t fieldNo) const {
  // Within a BLOB field of the record buffer, bytes 0 to 3 hold the page number, 4 and 5 the id,
  // and 6 to 9 the cache handle.
  const uint8_t* at = buffer + FieldManager->FieldDefs->GetItem(fieldNo)->MemoryOffset;
  return {kmr_le::Get<int32_t>(at), kmr_le::Get<int16_t>(at + 4)};
}

// Leaves the cache handle alone, so a cached value stays attached while its stored reference
// changes.
void TKMRDiskBlobManager::SetFieldRef(uint8_t* buffer, int32_t fieldNo, const TKMRBlobRef& ref) const {
  uint8_t* at = buffer + FieldManager->FieldDefs->GetItem(fieldNo)->MemoryOffset;
  kmr_le::Put<int32_t>(at, ref.PageNo);
  kmr_le::Put<int16_t>(at + 4, ref.BlobID);
}

void TKMRDiskBlobManager::SetHandle(uint8_t* buffer, int32_t fieldNo, uint32_t handle) const {
  kmr_le::Put<uint32_t>(buffer + FieldManager->FieldDefs->GetItem(fieldNo)->MemoryOffset + 6, handle);
}

TKMRBlobCacheEntry* TKMRDiskBlobManager::GetFieldBlob(const uint8_t* buffer, int32_t fieldNo) const {
  const uint32_t handle = kmr_le::Get<uint32_t>(buffer + FieldManager->FieldDefs->GetItem(fieldNo)->MemoryOffset + 6);
  // Handle 0 means that nothing is cached for the field.
  if (handle == 0) return nullptr;
  auto it = cache_.find(handle);
  // A handle counts only for the field it was made for. One whose entry is gone gives nil as well,
  // so a copy of the buffer with an old handle does no harm here.
  if (it == cache_.end() || it->second->FieldNo != fieldNo) return nullptr;
  return it->second.get();
}

TKMRBlobCacheEntry& TKMRDiskBlobManager::NewCacheEntry(uint8_t* buffer, int32_t fieldNo) {
  // Handles count upwards and a freed one is not handed out again at once, so an outdated handle
  // in another buffer does not find the next value.
  const uint32_t handle = nextHandle_++;
  auto entry = std::make_unique<TKMRBlobCacheEntry>();
  entry->FieldNo = fieldNo;
  // The entry lives on the heap, so this reference stays good after the pointer moves into the map
  // and while other entries come and go.
  TKMRBlobCacheEntry& result = *entry;
  cache_.emplace(handle, std::move(entry));
  SetHandle(buffer, fieldNo, handle);
  return result;
}

void TKMRDiskBlobManager::FreeCacheEntry(uint8_t* buffer, int32_t fieldNo, bool force) {
  TKMRBlobCacheEntry* entry = GetFieldBlob(buffer, fieldNo);
  // Without force a modified entry stays, because it holds a value that may not be on any page
  // yet.
  if (entry && (force || !entry->Modified)) {
    // The handle is read from the buffer here, so it must not be cleared before the entry is
    // erased.
    cache_.erase(kmr_le::Get<uint32_t>(buffer + FieldManager->FieldDefs->GetItem(fieldNo)->MemoryOffset + 6));
    SetHandle(buffer, fieldNo, 0);
  }
}

void TKMRDiskBlobManager::ReleaseFieldBlob(uint8_t* buffer, int32_t fieldNo, bool force) {
  if (buffer) FreeCacheEntry(buffer, fieldNo, force);
}

void TKMRDiskBlobManager::LoadFieldBlob(int32_t sessionID, uint8_t* buffer, int32_t fieldNo) {
  // A cached entry wins over the stored value, so a read after an unsaved write sees the new
  // value.
  if (GetFieldBlob(buffer, fieldNo)) return;
  const TKMRBlobRef ref = FieldRef(buffer, fieldNo);
  if (!ref.HasValue()) return;
  // Read into a local entry first: when reading fails or raises, the cache and the buffer's handle
  // are unchanged.
  TKMRBlobCacheEntry loaded;
  loaded.FieldNo = fieldNo;
  // An id missing from its page gives no entry: the caller reports the value unreadable.
  if (ReadBlob(sessionID, loaded, ref)) NewCacheEntry(buffer, fieldNo) = std::move(loaded);
}

// ---- values exchanged with streams and cursors ----

void TKMRDiskBlobManager::ReadBlobToStream(int32_t sessionID, uint8_t* buffer, int32_t fieldNo, int64_t& blockCount,
                                           int64_t& uncompressedSize, rtl::TStream& stream) {
  // Set before the NULL test, so a NULL field reports zero for both and writes nothing to the
  // stream.
  blockCount = 0;
  uncompressedSize = 0;
  if (IsNullBit(fieldNo, buffer)) return;
  LoadFieldBlob(sessionID, buffer, fieldNo);
  const TKMRBlobCacheEntry* entry = GetFieldBlob(buffer, fieldNo);
  // Reached when a field that is not NULL has no stored reference, or when its id is missing from
  // the page.
  if (!entry) RaiseKMR(20162, "Cannot read BLOB field value");
  // The stored bytes go out as they are; uncompressedSize tells the length of the value they stand
  // for.
  if (!entry->Data.empty()) stream.WriteBuffer(entry->Data.data(), static_cast<int64_t>(entry->Data.size()));
  blockCount = entry->BlockCount;
  uncompressedSize = entry->UncompressedSize;
}

std::unique_ptr<TKMRLocalBLOBStream> TKMRDiskBlobManager::CreateBlobStream(int32_t sessionID, TKMRCursor* cursor,
                                                                          uint8_t* buffer, int32_t fieldNo,
                                                                          uint8_t openMode, bool memoryOnly) {
  const bool startEmpty = !buffer || IsNullBit(fieldNo, buffer);
  // Captures this call's parameters by reference, so it may run only while Open does.
  auto fill = [&](rtl::TStream& underlying, int64_t& blockCount, int64_t& size) {
    ReadBlobToStream(sessionID, buffer, fieldNo, blockCount, size, underlying);
  };
  return TKMRLocalBLOBStream::Open(*FieldManager->FieldDefs->GetItem(fieldNo), cursor, fieldNo, openMode, memoryOnly,
                                   startEmpty, fill, 20149);
}

void TKMRDiskBlobManager::WriteBlobStream(uint8_t* buffer, int32_t fieldNo, TKMRLocalBLOBStream& stream) {
  // A stream that was not written to leaves the field, its cache entry and its NULL bit as they
  // are.
  if (!stream.Modified()) return;
  TKMRCompressedBLOBStream& blob = stream.BlobStream();
  const int64_t size = blob.GetSize();
  TKMRTemporaryStream& underlying = stream.Underlying();
  // The stored bytes are taken out in full before the old entry is dropped, so a failed read
  // leaves the previous value in place.
  std::vector<uint8_t> data(static_cast<size_t>(underlying.GetSize()));
  if (!data.empty()) {
    underlying.SetPosition(0);
    underlying.ReadBuffer(data.data(), static_cast<int64_t>(data.size()));
  }
  // Forced, because the new value replaces even an unsaved one. The stored reference stays in the
  // buffer: StoreRecordBlobs needs it to free the old pages.
  FreeCacheEntry(buffer, fieldNo, true);
  TKMRBlobCacheEntry& entry = NewCacheEntry(buffer, fieldNo);
  entry.BlockCount = blob.BlockCount();
  entry.UncompressedSize = size;
  entry.Modified = true;
  entry.Data = std::move(data);
  // An empty value becomes NULL.
  SetNullBit(size == 0, fieldNo, buffer);
}

const uint8_t* TKMRDiskBlobManager::GetBlobData(int32_t sessionID, uint8_t* buffer, int32_t fieldNo,
                                                TKMRBlobValueHeader& header) {
  header = {};
  if (IsNullBit(fieldNo, buffer)) return nullptr;
  LoadFieldBlob(sessionID, buffer, fieldNo);
  const TKMRBlobCacheEntry* entry = GetFieldBlob(buffer, fieldNo);
  if (!entry) RaiseKMR(20291, "Cannot read BLOB field value");
  // The header is filled even when the value has no stored bytes and nil is returned. The pointer
  // belongs to the cache entry and is good only until that entry is freed or replaced.
  header = {entry->BlockCount, entry->UncompressedSize, static_cast<int64_t>(entry->Data.size())};
  return entry->Data.empty() ? nullptr : entry->Data.data();
}

void TKMRDiskBlobManager::SetBlobData(uint8_t* buffer, int32_t fieldNo, const TKMRBlobValueHeader& header,
                                      const uint8_t* data) {
  // Nil data is accepted with a stored size of 0, which makes the field NULL.
  if (header.StoredSize < 0 || (header.StoredSize > 0 && !data)) RaiseKMR(20161, "Pointer is nil");
  // The old entry goes before the new bytes are copied, so data must not point into this field's
  // own cached value, such as a pointer from GetBlobData.
  FreeCacheEntry(buffer, fieldNo, true);
  TKMRBlobCacheEntry& entry = NewCacheEntry(buffer, fieldNo);
  entry.BlockCount = header.BlockCount;
  entry.UncompressedSize = header.UncompressedSize;
  entry.Modified = true;
  if (header.StoredSize > 0) entry.Data.assign(data, data + header.StoredSize);
  SetNullBit(header.StoredSize == 0, fieldNo, buffer);
}

// ---- posting and deleting a record's values ----

std::vector<TKMRPostedBlob> TKMRDiskBlobManager::StoreRecordBlobs(int32_t sessionID, uint8_t* buffer) {
  std::vector<TKMRPostedBlob> posted;
  // Asked by every insert and update: most tables have no BLOB field.
  if (!FieldManager->FieldDefs->HasBlobFields()) return posted;
  for (int32_t n = 0; n < FieldManager->FieldDefs->GetCount(); ++n) {
    if (!IsBlobField(n)) continue;
    const TKMRBlobCacheEntry* entry = GetFieldBlob(buffer, n);
    // A value that was only read, or never loaded, keeps its pages and its reference.
    if (!entry || !entry->Modified) continue;
    TKMRBlobRef ref = FieldRef(buffer, n);
    // The old reference is noted before FreeBlob resets ref.
    posted.push_back({n, ref});
    // The old value is freed before the new one is written, so the space it gives back can serve
    // the new one.
    if (ref.HasValue()) FreeBlob(sessionID, ref);
    // An emptied value writes nothing, and the field gets the reset reference.
    if (entry->UncompressedSize > 0 || !entry->Data.empty()) ref = WriteBlob(sessionID, *entry);
    SetFieldRef(buffer, n, ref);
  }
  return posted;
}

void TKMRDiskBlobManager::RestoreReferences(uint8_t* buffer, const std::vector<TKMRPostedBlob>& posted) {
  // Only the buffer is put back; undoing the page changes is up to the caller. The cache entries
  // are still marked modified, so a later StoreRecordBlobs posts the values again.
  for (const TKMRPostedBlob& p : posted) SetFieldRef(buffer, p.FieldNo, p.OldRef);
}

void TKMRDiskBlobManager::ReleasePostedBlobs(uint8_t* buffer, const std::vector<TKMRPostedBlob>& posted) {
  for (const TKMRPostedBlob& p : posted) {
    // Cleared first, since FreeCacheEntry without force would keep a modified entry. The next read
    // then loads the value from its page.
    if (TKMRBlobCacheEntry* entry = GetFieldBlob(buffer, p.FieldNo)) entry->Modified = false;
    FreeCacheEntry(buffer, p.FieldNo, false);
  }
}

void TKMRDiskBlobManager::FreeRecordBlobs(int32_t sessionID, uint8_t* buffer) {
  for (int32_t n = 0; n < FieldManager->FieldDefs->GetCount(); ++n) {
    if (!IsBlobField(n) || IsNullBit(n, buffer)) continue;
    // A local copy, so the buffer still shows the old reference after the pages are freed and must
    // not be used to read the value again.
    TKMRBlobRef ref = FieldRef(buffer, n);
    if (ref.HasValue()) FreeBlob(sessionID, ref);
    // The mark is dropped so that an unforced release can remove the entry.
    if (TKMRBlobCacheEntry* entry = GetFieldBlob(buffer, n)) entry->Modified = false;
  }
}

void TKMRDiskBlobManager::FreeAllBlobs(int32_t sessionID) {
  if (!FieldManager->HasBlobFields()) return;
  // The zeroed buffer holds no cache handles, so the walk looks only at stored references.
  std::vector<uint8_t> buffer(static_cast<size_t>(FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
  TKMRGetRecordInfo info;
  info.GetRecordMode = grmNext;
  info.BeforeFirst = true;
  info.RecordBuffer = buffer.data();
  for (;;) {
    RecordManager->GetRecord(sessionID, info);
    // Any result but grOK ends the walk, the end of the table as well as a failed read.
    if (info.Result != grOK) break;
    FreeRecordBlobs(sessionID, buffer.data());
  }
  // Emptied last, because freeing a small value still gives its space back through this index.
  BlobPageIndex->EmptyTree(sessionID);
}

void TKMRDiskBlobManager::DropBlobs(int32_t sessionID) {
  if (!FieldManager->HasBlobFields()) return;
  FreeAllBlobs(sessionID);
  BlobPageIndex->DropTree(sessionID);
}

// ---- stored values on pages ----

bool TKMRDiskBlobManager::IsSmallEntry(int32_t sessionID, const TKMRBlobRef& ref) {
  // An engine error while reading the page counts as no. IsLargeBlob then takes the value for a
  // large one, and ReadLargeLayout's checks decide whether it is readable.
  try {
    TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, ref.PageNo, true, ptTableBlob));
    TKMRSmallBlobPage view(page.Get());
    return view.IsWellFormed() && view.FindEntry(ref.BlobID) >= 0;
  } catch (const EKMRException&) {
    return false;
  }
}

bool TKMRDiskBlobManager::IsLargeBlob(int32_t sessionID, const TKMRBlobRef& ref) {
  // Only the ambiguous id costs a page read; the others are settled by the number itself.
  if (ref.BlobID == kLargeID) return true;
  if (ref.BlobID != kAmbiguousID) return false;
  // Small exactly when the page holds a well-formed entry of that id: value bytes of a large
  // BLOB's first page cannot decide it.
  return !IsSmallEntry(sessionID, ref);
}

// Gathers a large value's data and list pages and raises on the first contradiction. Reading and
// freeing both rely on it, so neither copies from nor frees a page that has not passed these
// checks.
TKMRDiskBlobManager::LargeLayout TKMRDiskBlobManager::ReadLargeLayout(int32_t sessionID, int32_t firstPageNo) {
  const int32_t d = DataSize();
  const int32_t total = PageManager->GetTotalPageCount();
  // Page 0 is refused along with numbers beyond the end of the file.
  auto validPage = [&](int32_t p) { return p > 0 && p < total; };
  LargeLayout layout;
  if (!validPage(firstPageNo)) RaiseDamaged("first page");
  int32_t listPageNo = 0;
  int32_t listOffset = 0;
  int32_t pageCount = 0;
  {
    TKMRPinnedPage first(PageManager, PageManager->GetPage(sessionID, firstPageNo, true, ptTableBlob));
    layout.Header = TKMRBlobHeader::Read(first->GetData());
    listPageNo = kmr_le::Get<int32_t>(first->GetData() + kLocatorOffset);
    listOffset = kmr_le::Get<uint16_t>(first->GetData() + kLocatorOffset + 4);
    pageCount = kmr_le::Get<int32_t>(first->GetData() + kLocatorOffset + 6);
  }
  const int64_t stored = layout.Header.StoredSize;
  // The pages the stored size needs must be the pages the locator lists.
  if (stored < 0 || pageCount < 1 || pageCount > total) RaiseDamaged("page count");
  const int64_t firstPart = d - kFirstDataOffset;
  // The first page holds 32 bytes less than the others. With 4000 data bytes a page, 3968 stored
  // bytes need one page, 3969 need two, and 7969 need three.
  const int64_t needed = stored <= firstPart ? 1 : 1 + (stored - firstPart + d - 1) / d;
  if (needed != pageCount) RaiseDamaged("stored size");
  if (!validPage(listPageNo) || listOffset < 0 || listOffset > d) RaiseDamaged("page list");
  int32_t pageNo = listPageNo;
  int32_t offset = listOffset;
  while (static_cast<int32_t>(layout.DataPages.size()) < pageCount) {
    // One list page more than there are data pages is allowed, since the first may have no room
    // for a number. Beyond that the chain must be looping, and the walk would not end.
    if (!validPage(pageNo) || layout.ListPages.size() > static_cast<size_t>(pageCount))
      RaiseDamaged("page list");
    layout.ListPages.push_back(pageNo);
    TKMRPinnedPage list(PageManager, PageManager->GetPage(sessionID, pageNo, true, ptTableBlob));
    // Numbers are not split across pages: when fewer than four bytes are left, the list goes on at
    // the start of the next page. The first list page may thus give no number at all.
    for (; offset + 4 <= d && static_cast<int32_t>(layout.DataPages.size()) < pageCount; offset += 4) {
      const int32_t p = kmr_le::Get<int32_t>(list->GetData() + offset);
      if (!validPage(p)) RaiseDamaged("page list");
      layout.DataPages.push_back(p);
    }
    pageNo = list->GetNextPageNo();
    offset = 0;
  }
  // The writer lists the first page first, and reading depends on it because only that page is
  // read from byte 32.
  if (layout.DataPages.front() != firstPageNo) RaiseDamaged("page list");
  // No page twice; only the first list page may be a data page, and then the last one.
  std::vector<int32_t> sorted = layout.DataPages;
  // A copy is sorted, as DataPages has to keep the order of the value's bytes.
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) RaiseDamaged("page list");
  // The list begins where the value ends, which is why the last data page is the one page both can
  // share.
  for (size_t i = 0; i < layout.ListPages.size(); ++i) {
    const int32_t p = layout.ListPages[i];
    if (std::binary_search(sorted.begin(), sorted.end(), p) && (i != 0 || p != layout.DataPages.back()))
      RaiseDamaged("page list");
    // A list page met twice would also be freed twice by FreeLargeBlob.
    if (std::count(layout.ListPages.begin(), layout.ListPages.end(), p) != 1) RaiseDamaged("page list");
  }
  return layout;
}

bool TKMRDiskBlobManager::ReadSmallBlob(int32_t sessionID, TKMRBlobCacheEntry& entry, const TKMRBlobRef& ref) {
  TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, ref.PageNo, true, ptTableBlob));
  TKMRSmallBlobPage view(page.Get());
  const int32_t offset = view.FindEntry(ref.BlobID);
  // A missing id is reported as false and not raised; LoadFieldBlob then makes no cache entry.
  if (offset < 0) return false;
  const uint8_t* at = page->GetData() + offset;
  const TKMRBlobHeader h = TKMRBlobHeader::Read(at);
  entry.BlockCount = h.BlockCount;
  entry.UncompressedSize = h.UncompressedSize;
  entry.Modified = false;
  entry.Data.assign(at + TKMRBlobHeader::kSize, at + TKMRBlobHeader::kSize + h.StoredSize);
  return true;
}

void TKMRDiskBlobManager::ReadLargeBlob(int32_t sessionID, TKMRBlobCacheEntry& entry, const TKMRBlobRef& ref) {
  const LargeLayout layout = ReadLargeLayout(sessionID, ref.PageNo);
  const int32_t d = DataSize();
  // ReadLargeLayout has matched this size against the page count, so a damaged header cannot ask
  // for more memory than the listed pages hold.
  std::vector<uint8_t> data(static_cast<size_t>(layout.Header.StoredSize));
  int64_t copied = 0;
  for (size_t i = 0; i < layout.DataPages.size() && copied < layout.Header.StoredSize; ++i) {
    TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, layout.DataPages[i], true, ptTableBlob));
    const int32_t from = i == 0 ? kFirstDataOffset : 0;
    // Stops at the stored size, because the page list may follow the value in the last page.
    const int64_t n = std::min<int64_t>(layout.Header.StoredSize - copied, d - from);
    std::memcpy(data.data() + copied, page->GetData() + from, static_cast<size_t>(n));
    copied += n;
  }
  entry.BlockCount = layout.Header.BlockCount;
  entry.UncompressedSize = layout.Header.UncompressedSize;
  entry.Modified = false;
  entry.Data = std::move(data);
}

bool TKMRDiskBlobManager::ReadBlob(int32_t sessionID, TKMRBlobCacheEntry& entry, const TKMRBlobRef& ref) {
  if (!IsLargeBlob(sessionID, ref)) return ReadSmallBlob(sessionID, entry, ref);
  ReadLargeBlob(sessionID, entry, ref);
  return true;
}

TKMRBlobRef TKMRDiskBlobManager::WriteBlob(int32_t sessionID, const TKMRBlobCacheEntry& entry) {
  // With 4000 data bytes a page, 3975 stored bytes still go into a shared page (3975 + 24 = 3999),
  // while 3976 are written as a large value.
  if (static_cast<int64_t>(entry.Data.size()) + 24 < DataSize()) return WriteSmallBlob(sessionID, entry);
  return WriteLargeBlob(sessionID, entry);
}

TKMRBlobRef TKMRDiskBlobManager::WriteSmallBlob(int32_t sessionID, const TKMRBlobCacheEntry& entry) {
  // The space counted for an entry includes its header. FreeSmallBlob gives back the same sum,
  // which keeps the index's figures in step with the page.
  const int32_t e = static_cast<int32_t>(entry.Data.size()) + TKMRBlobHeader::kSize;
  int32_t pageNo = -1;
  const bool existing = BlobPageIndex->FindPageWithRoom(sessionID, e, pageNo);
  TKMRPinnedPage page(PageManager, existing ? PageManager->GetPage(sessionID, pageNo, true, ptTableBlob)
                                            : PageManager->AddPage(sessionID, ptTableBlob));
  TKMRSmallBlobPage view(page.Get());
  // The count of a new page must be set before it is read below to find where the entry goes.
  if (!existing) view.SetBlobCount(0);
  const int32_t count = view.GetBlobCount();
  const int32_t end = view.GetEntryOffset(count);
  // The page index only proposes a page; the page's own entries have the last word on whether the
  // value fits.
  if (static_cast<int64_t>(end) + e > DataSize())
    RaiseKMR(20290,
             "Cannot add blob. Page is full: BlobCount=%d, BlobOffset=%d, BlobSize=%d, PageDataSize=%d, "
             "SizeInBlobPageIndex=%d",
             {count, end, e, DataSize(), BlobPageIndex->GetUsedSpace(sessionID, page->PageNo)});
  // The index first: when it fails the page is left as it was.
  BlobPageIndex->AddUsedSpace(sessionID, e, page->PageNo);
  const int16_t id = view.AddBlob(entry.BlockCount, entry.UncompressedSize, entry.Data);
  return {page->PageNo, id};
}

TKMRBlobRef TKMRDiskBlobManager::WriteLargeBlob(int32_t sessionID, const TKMRBlobCacheEntry& entry) {
  const int32_t d = DataSize();
  const int64_t stored = static_cast<int64_t>(entry.Data.size());
  std::vector<int32_t> dataPages;
  // Holds the pin on the page being filled; assigning a new one lets the previous page go.
  auto current = std::make_unique<TKMRPinnedPage>(PageManager, PageManager->AddPage(sessionID, ptTableBlob));
  const int32_t firstPageNo = (*current)->PageNo;
  dataPages.push_back(firstPageNo);
  TKMRBlobHeader h;
  h.BlobID = kLargeID;
  h.BlockCount = entry.BlockCount;
  h.StoredSize = stored;
  h.UncompressedSize = entry.UncompressedSize;
  // The locator is left for the end, since the place of the page list is known only when the whole
  // value is written.
  h.Write((*current)->GetData());
  (*current)->IsDirty = true;
  int32_t offset = kFirstDataOffset;
  int64_t written = 0;
  while (written < stored) {
    // A page is added only while bytes remain, so the number of data pages is exactly what
    // ReadLargeLayout works out from the stored size.
    if (offset == d) {
      current = std::make_unique<TKMRPinnedPage>(PageManager, PageManager->AddPage(sessionID, ptTableBlob));
      dataPages.push_back((*current)->PageNo);
      offset = 0;
    }
    const int64_t n = std::min<int64_t>(stored - written, d - offset);
    std::memcpy((*current)->GetData() + offset, entry.Data.data() + written, static_cast<size_t>(n));
    (*current)->IsDirty = true;
    written += n;
    offset += static_cast<int32_t>(n);
  }
  // The page list: behind the value, or on a new page when the value ends at a page end.
  if (offset == d) {
    current = std::make_unique<TKMRPinnedPage>(PageManager, PageManager->AddPage(sessionID, ptTableBlob));
    offset = 0;
  }
  // Kept before the loop moves on to further pages. With fewer than four bytes left in this page
  // the offset still points here, and the reader steps to the next page just as the loop does.
  const int32_t listPageNo = (*current)->PageNo;
  const int32_t listOffset = offset;
  for (int32_t p : dataPages) {
    if (offset + 4 > d) {
      // The link to the next page is set while the current one is still pinned.
      TKMRPage* next = PageManager->AddPage(sessionID, ptTableBlob);
      (*current)->SetNextPageNo(next->PageNo);
      current = std::make_unique<TKMRPinnedPage>(PageManager, next);
      offset = 0;
    }
    kmr_le::Put<int32_t>((*current)->GetData() + offset, p);
    (*current)->IsDirty = true;
    offset += 4;
  }
  current.reset();
  // Fetched again because its pin was given up when the second page was begun.
  TKMRPinnedPage first(PageManager, PageManager->GetPage(sessionID, firstPageNo, true, ptTableBlob));
  uint8_t* locator = first->GetData() + kLocatorOffset;
  kmr_le::Put<int32_t>(locator, listPageNo);
  kmr_le::Put<uint16_t>(locator + 4, static_cast<uint16_t>(listOffset));
  kmr_le::Put<int32_t>(locator + 6, static_cast<int32_t>(dataPages.size()));
  first->IsDirty = true;
  return {firstPageNo, kLargeID};
}

void TKMRDiskBlobManager::FreeSmallBlob(int32_t sessionID, const TKMRBlobRef& ref) {
  int32_t size = 0;
  bool empty = false;
  {
    TKMRPinnedPage page(PageManager, PageManager->GetPage(sessionID, ref.PageNo, true, ptTableBlob));
    TKMRSmallBlobPage view(page.Get());
    if (view.FindEntry(ref.BlobID) < 0) RaiseKMR(20171, "Cannot find blob field");
    const int32_t offset = view.FindEntry(ref.BlobID);
    // Read before DeleteBlob removes the entry and its header.
    size = TKMRBlobHeader::kSize + static_cast<int32_t>(TKMRBlobHeader::Read(page->GetData() + offset).StoredSize);
    // The index first: when it fails the page is left as it was.
    BlobPageIndex->ReleaseSpace(sessionID, size, ref.PageNo);
    view.DeleteBlob(ref.BlobID);
    empty = view.GetBlobCount() == 0;
  }
  // Done outside the block above, so that the page is no longer pinned when it is freed.
  if (empty) PageManager->FreePage(sessionID, ref.PageNo);
}

void TKMRDiskBlobManager::FreeLargeBlob(int32_t sessionID, const TKMRBlobRef& ref) {
  // Every page is known and checked before the first one is freed.
  const LargeLayout layout = ReadLargeLayout(sessionID, ref.PageNo);
  // The last data page may also be the first list page; it is freed here, and the loop below
  // passes over it.
  for (int32_t p : layout.DataPages) PageManager->FreePage(sessionID, p);
  for (int32_t p : layout.ListPages)
    if (std::find(layout.DataPages.begin(), layout.DataPages.end(), p) == layout.DataPages.end())
      PageManager->FreePage(sessionID, p);
}

void TKMRDiskBlobManager::FreeBlob(int32_t sessionID, TKMRBlobRef& ref) {
  if (IsLargeBlob(sessionID, ref)) FreeLargeBlob(sessionID, ref);
  else FreeSmallBlob(sessionID, ref);
  // The caller's reference is reset so that it no longer names freed pages; StoreRecordBlobs
  // writes it to the record when no new value follows.
  ref = {-1, -1};
}
