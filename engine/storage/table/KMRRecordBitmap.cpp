/*
 * Turns records into bit positions and answers counting, numbering and stepping from the bits.
 * Record ids become positions through the table object, key paths through the number base of their
 * index, and both then share the same private bit routines. Start comes first: it empties the
 * bits, fixes the order and takes the generation that IsStale compares. SetAt grows the bits on
 * demand, while IncludeAll fills only the size set before it. The setters keep setLow_ and
 * setHigh_ around the set bits, and stepping relies on that span.
 */
#include "engine/storage/table/KMRRecordBitmap.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRKeyPath.h"

namespace {

// INT32_MAX itself is refused, so a passed value plus one still fits int32. SetSize and SetAt send
// bit counts through the same check: the largest count they make is 2147483646, the last position
// set 2147483645.
int32_t CheckedPosition(int64_t position) {
  if (position < 0 || position >= INT32_MAX)
    RaiseKMR(kBitmapPositionCode, "Record position %d is out of the bitmap's range", {position});
  return static_cast<int32_t>(position);
}

}  // namespace

TKMRRecordBitmap::TKMRRecordBitmap(TKMRTableData* tableData) : TableData(tableData) {
  if (!tableData) RaiseKMR(10425, "Nil pointer occured");
}

void TKMRRecordBitmap::Reset() {
  Active = false;
  Range.Scan.reset();
  Walk.Walks = false;
  Listed.Active = false;
  Listed.IDs.clear();
  Bits.SetBitCount(0);
  // An empty span: the first bit set pulls both ends to its position, with no special case in
  // SetAt.
  setLow_ = INT64_MAX;
  setHigh_ = -1;
  baseIndexID_ = -1;
}

void TKMRRecordBitmap::IncludeAll() {
  Bits.SetAll();
  setLow_ = 0;
  // With no bits the span becomes 0 to -1, which still reads as empty.
  setHigh_ = int64_t{Bits.BitCount()} - 1;
}

int32_t TKMRRecordBitmap::PathBase(int32_t indexID) const {
  if (indexID != baseIndexID_) {
    base_ = TableData->KeyPathBase(indexID);
    baseIndexID_ = indexID;
  }
  return base_;
}

void TKMRRecordBitmap::Start(bool indexOrder) {
  // Reset leaves IndexOrder and Generation as they were, so both are set after it.
  Reset();
  IndexOrder = indexOrder;
  Generation = static_cast<int64_t>(TableData->Generation);
}

void TKMRRecordBitmap::SetSize(int64_t count) { Bits.SetBitCount(CheckedPosition(count)); }

bool TKMRRecordBitmap::IsStale() const { return Generation != static_cast<int64_t>(TableData->Generation); }

void TKMRRecordBitmap::SetAt(int64_t position, bool value) {
  const int32_t p = CheckedPosition(position);
  if (p >= Bits.BitCount()) {
    // Grown by half again at least: records set one by one at rising positions would otherwise
    // copy the bits at every one.
    const int64_t ahead = std::min<int64_t>(int64_t{Bits.BitCount()} * 3 / 2, INT32_MAX - 1);
    // With 100 bits, position 100 needs 101 but gets 150, and position 400 gets 401. Clearing a
    // bit past the end grows the array too.
    Bits.SetBitCount(CheckedPosition(std::max<int64_t>(int64_t{p} + 1, ahead)));
  }
  Bits.SetBit(p, value);
  if (value) {
    setLow_ = std::min<int64_t>(setLow_, p);
    setHigh_ = std::max<int64_t>(setHigh_, p);
  }
}

void TKMRRecordBitmap::Include(const TKMRRecordID& recordID) {
  if (IndexOrder) return Reset();
  SetAt(TableData->RecordIDToPosition(recordID), true);
}

void TKMRRecordBitmap::Exclude(const TKMRRecordID& recordID) {
  if (IndexOrder) return Reset();
  SetAt(TableData->RecordIDToPosition(recordID), false);
}

// IndexOrder is not tested here: a key-path number only makes sense in a bitmap started in index
// order.
void TKMRRecordBitmap::IncludeAtPath(int32_t indexID, const TKMRKeyPath& path) {
  SetAt(path.ToNumber(PathBase(indexID)), true);
}

void TKMRRecordBitmap::ExcludeAtPath(int32_t indexID, const TKMRKeyPath& path) {
  SetAt(path.ToNumber(PathBase(indexID)), false);
}

bool TKMRRecordBitmap::IsSetAtPath(int32_t indexID, const TKMRKeyPath& path) const {
  const int64_t p = path.ToNumber(PathBase(indexID));
  // A position outside the bits counts as not set, where SetAt would raise or grow. The range is
  // tested in 64 bits before the cast.
  return p >= 0 && p < Bits.BitCount() && Bits.GetBit(static_cast<int32_t>(p));
}

// With bits 2, 5 and 9 set, position 5 has one set bit before it and gets record number 2. The
// position's own bit is not tested here.
int64_t TKMRRecordBitmap::RecNoAt(int64_t position) const {
  if (position < 0 || position >= Bits.BitCount()) return -1;
  return int64_t{Bits.CountSetBitsTo(static_cast<int32_t>(position))} + 1;
}

int64_t TKMRRecordBitmap::GetRecNo(const TKMRRecordID& recordID) const {
  return RecNoAt(TableData->RecordIDToPosition(recordID));
}

int64_t TKMRRecordBitmap::GetRecNoAtPath(int32_t indexID, const TKMRKeyPath& path) const {
  return RecNoAt(path.ToNumber(PathBase(indexID)));
}

void TKMRRecordBitmap::GetRecordIDByRecNo(TKMRRecordID& recordID, int64_t recNo) const {
  // Record numbers start at 1, set bits at 0. Record number 0 becomes -1 and raises.
  recordID = TableData->PositionToRecordID(Bits.FindNthSetBit(CheckedPosition(recNo - 1)));
}

void TKMRRecordBitmap::GetKeyPathByRecNo(int32_t indexID, TKMRKeyPath& path, int64_t recNo) const {
  path.FromNumber(Bits.FindNthSetBit(CheckedPosition(recNo - 1)), PathBase(indexID));
}

// With bits 40 and 70 set, a forward search from the edge or from 10 starts after 39, from 40 it
// finds 70, and from 70 it ends without reading bits. Backward from the edge starts before 71.
// Cleared bits can leave the span too wide, so the bit search still decides whether there is a
// result.
bool TKMRRecordBitmap::FindNextPosition(bool fromEdge, bool forward, int64_t from, int32_t& found) const {
  const int32_t at = CheckedPosition(from);
  if (setLow_ > setHigh_) return false;
  if (forward) {
    if (!fromEdge && from >= setHigh_) return false;
    // From the edge or from before the span: the span's first position is the first candidate.
    if (fromEdge || from < setLow_) {
      // Position 0 has no predecessor to start after, so the edge form of the search is used.
      return setLow_ == 0 ? Bits.FindNextSetBit(true, true, 0, found)
                          : Bits.FindNextSetBit(false, true, CheckedPosition(setLow_ - 1), found);
    }
    return Bits.FindNextSetBit(false, true, at, found);
  }
  if (!fromEdge && from <= setLow_) return false;
  if (fromEdge || from > setHigh_) return Bits.FindNextSetBit(false, false, CheckedPosition(setHigh_ + 1), found);
  return Bits.FindNextSetBit(false, false, at, found);
}

bool TKMRRecordBitmap::FindNext(bool fromEdge, bool forward, const TKMRRecordID& current,
                                TKMRRecordID& recordID) const {
  // From the edge current is not read; 0 merely passes the range check.
  const int64_t from = fromEdge ? 0 : TableData->RecordIDToPosition(current);
  int32_t found = 0;
  if (!FindNextPosition(fromEdge, forward, from, found)) return false;
  recordID = TableData->PositionToRecordID(found);
  return true;
}

bool TKMRRecordBitmap::FindNextAtPath(bool fromEdge, bool forward, const TKMRKeyPath& current, TKMRKeyPath& path,
                                      int32_t indexID) const {
  const int32_t base = PathBase(indexID);
  const int64_t from = fromEdge ? 0 : current.ToNumber(base);
  int32_t found = 0;
  if (!FindNextPosition(fromEdge, forward, from, found)) return false;
  path.FromNumber(found, base);
  return true;
}

// An existing bitmap of this kind is returned as it is, without comparing its table with
// tableData. A new one belongs to the cursor, and assigning it frees a bitmap of another kind.
TKMRRecordBitmap& TKMRRecordBitmap::OfCursor(TKMRCursor& cursor, TKMRTableData* tableData) {
  if (TKMRRecordBitmap* bitmap = Of(cursor.RecordBitmap.get())) return *bitmap;
  auto made = std::make_unique<TKMRRecordBitmap>(tableData);
  TKMRRecordBitmap& bitmap = *made;
  cursor.RecordBitmap = std::move(made);
  return bitmap;
}
