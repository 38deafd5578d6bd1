/*
 * Keeps fixed-size records in numbered slots of one page, with a bitmap telling which slots are
 * used. Reading, updating and deleting answer false for an unused slot, and stepping, counting and
 * listing follow the bits in slot order. No method here moves a record to another slot, so a
 * record id holds while its neighbours come and go. New records take the lowest free slot, so slot
 * order is not insertion order.
 */
#include "engine/storage/table/KMRSmallRecordPage.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRLittleEndian.h"
#include "engine/storage/file/KMRPage.h"
#include "engine/values/definitions/KMRNullBits.h"

void TKMRSmallRecordPage::RaiseTooManyRecords() { RaiseKMR(20140, "Invalid number of records on page"); }

void TKMRSmallRecordPage::RaisePageFull() { RaiseKMR(20141, "Cannot add record to page. Page is full"); }

int32_t TKMRSmallRecordPage::RecordsPerPageFor(int32_t dataSize, int32_t storedRecordSize) {
  if (dataSize < 1 || storedRecordSize < 0) return 0;
  // Each record costs its bytes plus one bit, and one byte is held back for rounding the bitmap
  // up. With 100 data bytes and 10-byte records, 792 / 81 gives 9 slots: 90 bytes of records and 2
  // of bitmap, where 10 would need 102. The 64-bit arithmetic keeps the products from overflowing.
  return static_cast<int32_t>((8 * (static_cast<int64_t>(dataSize) - 1)) / (8 * static_cast<int64_t>(storedRecordSize) + 1));
}

bool TKMRSmallRecordPage::FindFreeSlot(int32_t& slot) const {
  // Eight bytes at a time, read little-endian so that bit k of the word is slot first + k, then
  // the rest a byte at a time: a full word or byte of the bitmap holds no free slot. The lowest
  // clear bit of the first word or byte with one is the lowest free slot; a clear bit past the
  // last slot means the page is full.
  const uint8_t* bitmap = Bitmap();
  int32_t first = -1;
  int32_t byte = 0;
  for (; byte + 8 <= BitmapSize; byte += 8) {
    const auto word = kmr_le::Get<uint64_t>(bitmap + byte);
    if (word == ~uint64_t{0}) continue;
    // If the word at byte 8 has its five lowest bits set, the free slot is 64 + 5 = 69.
    first = byte * 8 + std::countr_one(word);
    break;
  }
  if (first < 0) {
    for (; byte < BitmapSize; ++byte) {
      if (bitmap[byte] == 0xFF) continue;
      first = byte * 8 + std::countr_one(bitmap[byte]);
      break;
    }
  }
  // With 9 slots in a two-byte bitmap, a full page still shows bit 9 clear; it is no slot, so the
  // page counts as full and slot stays untouched.
  if (first < 0 || first >= RecordsPerPage) return false;
  slot = first;
  return true;
}

int64_t TKMRSmallRecordPage::GetPageRecordCount() const {
  int64_t n = 0;
  // Stops at RecordsPerPage, so spare bits at the end of the bitmap are not counted.
  for (int32_t i = 0; i < RecordsPerPage; ++i) n += IsSlotUsed(i) ? 1 : 0;
  return n;
}

void TKMRSmallRecordPage::AddRecord(const uint8_t* storedRecord, TKMRRecordID& recordID) {
  int32_t slot = 0;
  if (!FindFreeSlot(slot)) RaiseKMR(20141, "Cannot add record to page. Page is full");
  AddRecordAt(slot, storedRecord, recordID);
}

void TKMRSmallRecordPage::AddRecordAt(int32_t slot, const uint8_t* storedRecord, TKMRRecordID& recordID) {
  std::memcpy(TakeSlot(slot, recordID), storedRecord, static_cast<size_t>(StoredRecordSize));
}

bool TKMRSmallRecordPage::UpdateRecord(const uint8_t* storedRecord, const TKMRRecordID& recordID) {
  // Only the slot number is looked at; the caller must have picked the page that recordID names.
  if (!IsSlotUsed(recordID.SlotNo)) return false;
  std::memcpy(Slot(recordID.SlotNo), storedRecord, static_cast<size_t>(StoredRecordSize));
  Page->IsDirty = true;
  return true;
}

bool TKMRSmallRecordPage::DeleteRecord(const TKMRRecordID& recordID) {
  if (!IsSlotUsed(recordID.SlotNo)) return false;
  SetSlotUsed(recordID.SlotNo, false);
  return true;
}

bool TKMRSmallRecordPage::ReadRecord(const TKMRRecordID& recordID, uint8_t* buffer) const {
  if (!IsSlotUsed(recordID.SlotNo)) return false;
  std::memcpy(buffer, Slot(recordID.SlotNo), static_cast<size_t>(StoredRecordSize));
  return true;
}

// Points at the slot itself, not a copy, so it is good only while the page's data stays in place
// and the record is unchanged.
const uint8_t* TKMRSmallRecordPage::RecordData(const TKMRRecordID& recordID) const {
  return IsSlotUsed(recordID.SlotNo) ? Slot(recordID.SlotNo) : nullptr;
}

// An empty page raises here and in GetLastRecord, while GetNextRecord and GetPriorRecord answer
// false and leave recordID alone.
void TKMRSmallRecordPage::GetFirstRecord(TKMRRecordID& recordID) const {
  for (int32_t i = 0; i < RecordsPerPage; ++i)
    if (IsSlotUsed(i)) {
      recordID = {Page->PageNo, static_cast<uint16_t>(i)};
      return;
    }
  RaiseKMR(20143, "Record not found. PageNo=%d, PageRecordCount=%d", {Page->PageNo, GetPageRecordCount()});
}

void TKMRSmallRecordPage::GetLastRecord(TKMRRecordID& recordID) const {
  for (int32_t i = RecordsPerPage - 1; i >= 0; --i)
    if (IsSlotUsed(i)) {
      recordID = {Page->PageNo, static_cast<uint16_t>(i)};
      return;
    }
  RaiseKMR(20144, "Record not found");
}

bool TKMRSmallRecordPage::GetNextRecord(TKMRRecordID& recordID) const {
  // The starting slot need not be used any more, so stepping can go on from a record just deleted.
  for (int32_t i = static_cast<int32_t>(recordID.SlotNo) + 1; i < RecordsPerPage; ++i)
    if (IsSlotUsed(i)) {
      recordID = {Page->PageNo, static_cast<uint16_t>(i)};
      return true;
    }
  return false;
}

// With 12 slots, of which 1, 3, 4 and 9 are used, slot 2 and limit 10 give 3, 4 and 9. Slot -1
// lists from the first slot.
void TKMRSmallRecordPage::ListRecordsAfter(int32_t slot, size_t limit, std::vector<TKMRRecordID>& ids) const {
  // Each used slot costs one step of the bitmap's bits; the list is sized once.
  ids.clear();
  const int32_t from = slot + 1;
  if (from < 0 || from >= RecordsPerPage || limit == 0) return;
  // Sized for the most that can come; the last line cuts it to the number written.
  ids.resize(std::min(limit, static_cast<size_t>(RecordsPerPage - from)));
  TKMRRecordID* out = ids.data();
  TKMRRecordID* const end = out + ids.size();
  const uint8_t* bitmap = Bitmap();
  const int32_t lastByte = (RecordsPerPage - 1) / 8;
  // Clears the bits below from in its byte: for from 3 the mask keeps bits 3 to 7.
  unsigned bits = bitmap[from / 8] & (0xFFu << (from % 8));
  for (int32_t byte = from / 8; out != end;) {
    // bits &= bits - 1 removes the lowest set bit, so unused slots cost no step.
    for (; bits != 0 && out != end; bits &= bits - 1) {
      const int32_t i = byte * 8 + std::countr_zero(bits);
      if (i >= RecordsPerPage) break;
      *out++ = {Page->PageNo, static_cast<uint16_t>(i)};
    }
    if (++byte > lastByte) break;
    bits = bitmap[byte];
  }
  ids.resize(static_cast<size_t>(out - ids.data()));
}

bool TKMRSmallRecordPage::GetPriorRecord(TKMRRecordID& recordID) const {
  // A slot number past the end starts at the last slot, so such an id serves as a position after
  // all records.
  const int32_t from = recordID.SlotNo < RecordsPerPage ? recordID.SlotNo : RecordsPerPage;
  for (int32_t i = from - 1; i >= 0; --i)
    if (IsSlotUsed(i)) {
      recordID = {Page->PageNo, static_cast<uint16_t>(i)};
      return true;
    }
  return false;
}

// n counts used slots from 0: with 1, 4 and 6 used, n = 1 gives slot 4. A negative n, or one not
// below the record count, raises.
void TKMRSmallRecordPage::GetRecordByIndex(int32_t n, TKMRRecordID& recordID) const {
  int32_t seen = 0;
  for (int32_t i = 0; i < RecordsPerPage; ++i)
    if (IsSlotUsed(i)) {
      if (seen == n) {
        recordID = {Page->PageNo, static_cast<uint16_t>(i)};
        return;
      }
      ++seen;
    }
  RaiseKMR(20146, "Record not found");
}

// The reverse of GetRecordByIndex: with 1, 4 and 6 used, slot 4 gives 1. The record itself is not
// counted.
int32_t TKMRSmallRecordPage::CountRecordsBefore(const TKMRRecordID& recordID) const {
  int32_t n = 0;
  const int32_t to = recordID.SlotNo < RecordsPerPage ? recordID.SlotNo : RecordsPerPage;
  for (int32_t i = 0; i < to; ++i) n += IsSlotUsed(i) ? 1 : 0;
  return n;
}
