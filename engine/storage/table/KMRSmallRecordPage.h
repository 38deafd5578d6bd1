// TKMRSmallRecordPage: a short-lived view over one record page of a disk table, created for one
// operation while the page is pinned. The page data holds a slot bitmap of ceil(RecordsPerPage/8)
// bytes (bit i set: slot i holds a record; least significant bit first), then RecordsPerPage slots
// of StoredRecordSize bytes each. A free slot keeps its old bytes; an insert takes the lowest free
// slot. The view allocates nothing: it reads and changes the page buffer in place and marks the
// page dirty when it changes it.
//
// A record id whose slot lies outside the page's slots (a damaged or foreign id) is treated as a
// free slot: it is never read or written.
//
// Errors: 20140 "Invalid number of records on page" (bitmap and slots beyond the page data), 20141
// "Cannot add record to page. Page is full", 20143 "Record not found. PageNo=%d,
// PageRecordCount=%d" (no first record), 20144 "Record not found" (no last record), 20146 "Record
// not found" (no record at a position).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/storage/file/KMRPage.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/definitions/KMRRecordLayout.h"

class TKMRSmallRecordPage {
 public:
  // Inline: one view is made for every record inserted or read.
  TKMRSmallRecordPage(TKMRPage* page, int32_t storedRecordSize, int32_t recordsPerPage)
      : Page(page), StoredRecordSize(storedRecordSize), RecordsPerPage(recordsPerPage),
        BitmapSize((recordsPerPage + 7) / 8), data_(page->GetData()) {
    const int64_t needed = static_cast<int64_t>(BitmapSize) + static_cast<int64_t>(RecordsPerPage) * StoredRecordSize;
    if (recordsPerPage < 0 || storedRecordSize < 0 || needed > page->GetDataSize()) RaiseTooManyRecords();
  }

  // Slots of storedRecordSize bytes that fit with their bitmap in dataSize bytes of page data:
  // floor(8 (dataSize - 1) / (8 storedRecordSize + 1)), 0 when none fits.
  static int32_t RecordsPerPageFor(int32_t dataSize, int32_t storedRecordSize);

  TKMRPage* Page;  // not owned
  int32_t StoredRecordSize;
  int32_t RecordsPerPage;
  int32_t BitmapSize;

  bool IsSlotUsed(int32_t slot) const { return slot >= 0 && slot < RecordsPerPage && IsNullBit(slot, Bitmap()); }
  bool FindFreeSlot(int32_t& slot) const;
  int64_t GetPageRecordCount() const;
  void AddRecord(const uint8_t* storedRecord, TKMRRecordID& recordID);
  // AddRecord into the free slot FindFreeSlot gave (20141 when it is not free).
  void AddRecordAt(int32_t slot, const uint8_t* storedRecord, TKMRRecordID& recordID);
  // As AddRecordAt, but the caller writes the record's stored bytes: the slot, taken, is returned
  // for them (StoredRecordSize bytes), to be written before anything else reads the page.
  uint8_t* TakeSlot(int32_t slot, TKMRRecordID& recordID) {
    if (slot < 0 || slot >= RecordsPerPage || IsSlotUsed(slot)) RaisePageFull();
    SetSlotUsed(slot, true);
    recordID.PageNo = Page->PageNo;
    recordID.SlotNo = static_cast<uint16_t>(slot);
    return Slot(slot);
  }
  bool UpdateRecord(const uint8_t* storedRecord, const TKMRRecordID& recordID);
  bool DeleteRecord(const TKMRRecordID& recordID);
  bool ReadRecord(const TKMRRecordID& recordID, uint8_t* buffer) const;
  // The record's stored bytes in the page (valid while the page stays pinned), nil for a free slot.
  const uint8_t* RecordData(const TKMRRecordID& recordID) const;
  void GetFirstRecord(TKMRRecordID& recordID) const;
  void GetLastRecord(TKMRRecordID& recordID) const;
  bool GetNextRecord(TKMRRecordID& recordID) const;
  // ids: the ids of the first records, at most limit, in the slots after slot, in slot order.
  void ListRecordsAfter(int32_t slot, size_t limit, std::vector<TKMRRecordID>& ids) const;
  bool GetPriorRecord(TKMRRecordID& recordID) const;
  void GetRecordByIndex(int32_t n, TKMRRecordID& recordID) const;
  int32_t CountRecordsBefore(const TKMRRecordID& recordID) const;

 private:
  uint8_t* Bitmap() const { return data_; }
  uint8_t* Slot(int32_t slot) const { return data_ + BitmapSize + static_cast<int64_t>(slot) * StoredRecordSize; }
  void SetSlotUsed(int32_t slot, bool used) {
    SetNullBit(used, slot, Bitmap());
    Page->IsDirty = true;
  }
  [[noreturn, gnu::cold]] static void RaiseTooManyRecords();
  [[noreturn, gnu::cold]] static void RaisePageFull();

  // The page's data, taken once: the page stays pinned, its buffer in place, while the view lives.
  uint8_t* data_;
};
