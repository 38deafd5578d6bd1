/*
 * Walks the source's record-page index and moves the bytes of each used slot through one reusable
 * buffer. CopyBlobs and ApplyAutoinc patch that buffer in place, then Append puts it on the
 * destination page being filled. Between calls, pageNo_ and pending_ remember that page and the
 * records on it that the record-page index has not yet been told of. The layouts are not compared
 * again while copying, so CanCopy has to come first.
 */
#include "engine/storage/table/KMRStoredRecordCopier.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/catalog/KMRPinnedPage.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/storage/table/KMRDiskTableData.h"
#include "engine/storage/table/KMRSmallRecordPage.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

// CopyBlobs reads and writes this many bytes at a BLOB field's offset; CanCopy refuses a field
// stored in another size, so a neighbouring field is not overwritten.
constexpr int32_t kBlobRefSize = static_cast<int32_t>(sizeof(TKMRBlobRef));
// The most source pages read ahead at once.
constexpr int32_t kReadAheadPages = 64;

const TKMRFieldDefs& DefsOf(const TKMRDiskTableData& table) { return *table.FieldManager->FieldDefs; }

// Fields that store and read their bytes alike in both tables.
bool SameField(const TKMRFieldDef& a, const TKMRFieldDef& b) {
  // Names are not compared, so a renamed field still matches. The BLOB settings count because a
  // value's stored bytes move without being compressed again.
  return a.BaseType == b.BaseType && a.AdvancedType == b.AdvancedType && a.Size == b.Size &&
         a.StoredSize == b.StoredSize && a.StoredOffset == b.StoredOffset && a.MemorySize == b.MemorySize &&
         a.BlobCompressionAlgorithm == b.BlobCompressionAlgorithm && a.BlobCompressionMode == b.BlobCompressionMode &&
         a.BlobBlockSize == b.BlobBlockSize;
}

}  // namespace

bool TKMRStoredRecordCopier::CanCopy(const TKMRDiskTableData& source, const TKMRDiskTableData& dest) {
  if (!source.FieldManager || !dest.FieldManager || !source.RecordManager || !dest.RecordManager) return false;
  if (source.IsMultiUser() || dest.IsMultiUser() || dest.RecordManager->RecordCount != 0) return false;
  if (!dest.IndexManager || dest.IndexManager->IndexDefs->GetCount() != 0) return false;
  if (source.PageManager->PageDataSize != dest.PageManager->PageDataSize) return false;
  const TKMRFieldDefs& a = DefsOf(source);
  const TKMRFieldDefs& b = DefsOf(dest);
  if (a.GetCount() != b.GetCount() || a.GetStoredRecordSize() != b.GetStoredRecordSize() ||
      a.GetNullBitmapSize() != b.GetNullBitmapSize())
    return false;
  for (int32_t i = 0; i < a.GetCount(); ++i) {
    const TKMRFieldDef& f = *a.GetItem(i);
    if (!SameField(f, *b.GetItem(i))) return false;
    if (IsBlobBaseType(f.BaseType) && f.StoredSize != kBlobRefSize) return false;
  }
  // Run sizes its buffer by the destination's StoredRecordSize but fills it by the source's, so a
  // larger source size would write past its end.
  return source.DiskRecords().StoredRecordSize == dest.DiskRecords().StoredRecordSize &&
         source.DiskRecords().RecordsPerPage == dest.DiskRecords().RecordsPerPage;
}

void TKMRStoredRecordCopier::CopyBlobs(uint8_t* stored) {
  const TKMRFieldDefs& defs = DefsOf(dest_);
  for (int32_t n = 0; n < defs.GetCount(); ++n) {
    const TKMRFieldDef& f = *defs.GetItem(n);
    if (!IsBlobBaseType(f.BaseType)) continue;
    uint8_t* at = stored + f.StoredOffset;
    TKMRBlobRef ref;
    // Taken out before the bytes are cleared, and by memcpy because StoredOffset promises no
    // alignment.
    std::memcpy(&ref, at, sizeof ref);
    // A new record's reference; a value gets its own below.
    std::memset(at, 0, sizeof ref);
    // Tested after the clearing, so that a NULL field does not carry a reference into the source's
    // pages over to the destination.
    if (IsNullBit(n, stored)) continue;
    TKMRBlobCacheEntry entry;
    entry.FieldNo = n;
    if (!ref.HasValue() || !source_.BlobManager->ReadBlob(sourceSession_, entry, ref))
      RaiseKMR(20291, "Cannot read BLOB field value");
    if (entry.UncompressedSize <= 0 && entry.Data.empty()) continue;
    const TKMRBlobRef copied = dest_.BlobManager->WriteBlob(destSession_, entry);
    std::memcpy(at, &copied, sizeof copied);
  }
}

// The field manager's ApplyAutoinc works on a record buffer, so the stored bytes are converted to
// one and back; Append must follow, or the values filled in would not reach the page.
void TKMRStoredRecordCopier::ApplyAutoinc(uint8_t* stored) {
  TKMRBaseFieldManager& fields = *dest_.FieldManager;
  std::vector<uint8_t> buffer(static_cast<size_t>(fields.FieldDefs->GetMemoryRecordSize()) + 7, 0);
  fields.StoredRecordToBuffer(stored, buffer.data());
  fields.ApplyAutoinc(nullptr, buffer.data());
  fields.BufferToStoredRecord(buffer.data(), stored);
}

// Turns many records into one index update. If a page takes 10 records, Append counts the first
// when it adds the page and the other 9 wait in pending_ to be added here together. With no page
// yet or nothing pending the index is left alone, so a repeated call counts nothing twice.
void TKMRStoredRecordCopier::FlushPageCount() {
  if (pageNo_ >= 0 && pending_ > 0) dest_.DiskRecords().RecordPageIndex->AddRecords(destSession_, pageNo_, pending_);
  pending_ = 0;
}

void TKMRStoredRecordCopier::Append(const uint8_t* stored) {
  TKMRDiskRecordManager& records = dest_.DiskRecords();
  TKMRPageManager& pages = *dest_.PageManager;
  if (pageNo_ >= 0) {
    TKMRPinnedPage page(&pages, pages.GetPage(destSession_, pageNo_, true, ptTableRecord));
    TKMRSmallRecordPage view(page.Get(), records.StoredRecordSize, records.RecordsPerPage);
    int32_t slot = 0;
    if (view.FindFreeSlot(slot)) {
      TKMRRecordID id;
      view.AddRecord(stored, id);
      ++pending_;
      return;
    }
  }
  // Must run while pageNo_ still names the full page, or its pending records would be credited to
  // the new one.
  FlushPageCount();
  // A new page enters the record-page index when its first record does, as with an insert.
  TKMRPinnedPage page(&pages, pages.AddPage(destSession_, ptTableRecord));
  page->SetOwnerID(records.ObjectID);
  page->IsDirty = true;
  pageNo_ = page->PageNo;
  // This record is counted here and not in pending_; counting it in both would put one too many in
  // the index.
  records.RecordPageIndex->AddRecords(destSession_, pageNo_, 1);
  TKMRSmallRecordPage view(page.Get(), records.StoredRecordSize, records.RecordsPerPage);
  TKMRRecordID id;
  view.AddRecord(stored, id);
}

int64_t TKMRStoredRecordCopier::Run(const std::function<bool(int64_t copied)>& progress) {
  TKMRDiskRecordManager& from = source_.DiskRecords();
  TKMRDiskRecordManager& to = dest_.DiskRecords();
  TKMRPageManager& sourcePages = *source_.PageManager;
  const bool hasBlobs = dest_.FieldManager->HasBlobFields();
  bool hasAutoinc = false;
  for (int32_t n = 0; n < DefsOf(dest_).GetCount(); ++n)
    hasAutoinc = hasAutoinc || IsAutoincAdvancedType(DefsOf(dest_).GetItem(n)->AdvancedType);
  std::vector<uint8_t> stored(static_cast<size_t>(to.StoredRecordSize));
  int64_t copied = 0;
  bool goOn = true;
  auto finish = [&] {
    FlushPageCount();
    to.RecordCount += copied;
    // Added as unsigned so that passing the largest int32_t wraps instead of being undefined
    // signed overflow: 2147483647 plus 1 becomes -2147483648.
    to.ChangeCounter = static_cast<int32_t>(static_cast<uint32_t>(to.ChangeCounter) + static_cast<uint32_t>(copied));
    dest_.AdvanceGeneration();
    dest_.IndexManager->MarkIndexesCurrent();
    dest_.SaveMostUpdated(destSession_);
  };
  // No record: nothing changes, as when none is inserted.
  int32_t pageNo = -1;
  if (from.RecordCount == 0 || !from.RecordPageIndex->GetFirstPage(sourceSession_, pageNo)) return 0;
  // The source's pages in table order, read ahead a window at a time (adjacent pages with one
  // read); within each, its used slots in order. A page that is not one of the table's record
  // pages ends the table, as moving to the next record does.
  const size_t window = static_cast<size_t>(std::clamp(sourcePages.CacheCapacity / 2, 1, kReadAheadPages));
  std::vector<int32_t> ahead;
  ahead.reserve(window);
  bool more = true;  // pageNo is a page not yet taken into a window
  while (more && goOn) {
    ahead.clear();
    while (more && ahead.size() < window) {
      ahead.push_back(pageNo);
      // pageNo becomes the following page, which waits there for the next window; 150 pages with a
      // window of 64 go as 64, 64 and 22.
      more = from.RecordPageIndex->GetNextPage(sourceSession_, pageNo, pageNo);
    }
    sourcePages.ReadAhead(sourceSession_, ahead);
    for (size_t k = 0; k < ahead.size() && goOn; ++k) {
      const int32_t recordPage = ahead[k];
      TKMRPinnedPage page(&sourcePages, sourcePages.GetPage(sourceSession_, recordPage, true, ptAnyPage));
      if (!from.IsOwnRecordPage(*page.Get())) {
        // The break drops the rest of this window; clearing more keeps the outer loop from
        // starting another.
        more = false;
        break;
      }
      TKMRSmallRecordPage view(page.Get(), from.StoredRecordSize, from.RecordsPerPage);
      for (int32_t slot = 0; slot < from.RecordsPerPage && goOn; ++slot) {
        if (!view.IsSlotUsed(slot)) continue;
        const TKMRRecordID id{recordPage, static_cast<uint16_t>(slot)};
        if (!view.ReadRecord(id, stored.data())) RaiseKMR(20145, "Record not found");
        if (hasBlobs) CopyBlobs(stored.data());
        if (hasAutoinc) ApplyAutoinc(stored.data());
        Append(stored.data());
        if (CopiedIDs) CopiedIDs->push_back(id);
        // The most-updated data is written with the first record, as an insert writes it.
        if (++copied == 1) dest_.SaveMostUpdated(destSession_);
        // A false answer after the third record ends the loops with copied at 3, and finish still
        // books those three.
        goOn = !progress || progress(copied);
      }
    }
  }
  if (copied > 0) finish();
  return copied;
}
