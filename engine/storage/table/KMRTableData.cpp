/*
 * Turns a cursor's position into a record number and back, and counts the records the cursor sees.
 * For numbers, an unfiltered cursor asks its index or walks the records in table order, while a
 * filtered one goes through its record bitmap. GetRecordCount refreshes that bitmap, so SetRecNo
 * and GetRecNo call it before they use BitmapOf, which raises rather than builds.
 */
#include "engine/storage/table/KMRTableData.h"

#include <algorithm>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/table/KMRRecordBitmap.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRKeyPath.h"

// The managers are still alive here but the derived back end is already destroyed, so
// RemoveTableData must not rely on its overrides.
TKMRTableData::~TKMRTableData() {
  if (DatabaseData) DatabaseData->RemoveTableData(this);
}

// With 50 positions per page, page 3 slot 7 gives 3 * 50 + 7 = 157, and PositionToRecordID takes
// 157 back to 3 and 7. SlotNo must stay below PositionsPerPage: slot 50 of page 3 would share 200
// with slot 0 of page 4.
int64_t TKMRTableData::RecordIDToPosition(const TKMRRecordID& recordID) const {
  return int64_t{recordID.PageNo} * PositionsPerPage + recordID.SlotNo;
}

TKMRRecordID TKMRTableData::PositionToRecordID(int64_t position) const {
  return {static_cast<int32_t>(position / PositionsPerPage), static_cast<uint16_t>(position % PositionsPerPage)};
}

int32_t TKMRTableData::KeyPathBase(int32_t indexID) const { return IndexManager->GetIndex(indexID)->GetKeysPerPage(); }

int64_t TKMRTableData::KeyPathToPosition(int32_t indexID, const TKMRKeyPath& path) const {
  return path.ToNumber(KeyPathBase(indexID));
}

void TKMRTableData::PositionToKeyPath(int32_t indexID, int64_t position, TKMRKeyPath& path) const {
  path.FromNumber(position, KeyPathBase(indexID));
}

// An update is judged by its old and new buffers; without the old one it is tested as an insert.
// The record id takes no part.
bool TKMRTableData::IsDuplicateKey(int32_t sessionID, int32_t indexID, const uint8_t* recordBuffer,
                                   const uint8_t* oldRecordBuffer, bool isInsert, const TKMRRecordID& /*recordID*/) {
  if (RecordManager->RecordCount < 1) return false;
  TKMRIndex* index = IndexManager->GetIndex(indexID);
  if (isInsert || !oldRecordBuffer) return !index->CheckUniqueKey(sessionID, recordBuffer);
  return !index->CheckUniqueKeyOnUpdate(sessionID, oldRecordBuffer, recordBuffer);
}

namespace {

int32_t SessionOf(const TKMRCursor& cursor) { return cursor.Session ? cursor.Session->SessionID : -2; }

// The built bitmap of a filtered cursor.
TKMRRecordBitmap& BitmapOf(TKMRCursor& cursor) {
  // The cast gives null for a missing bitmap as well as for one of another type, so one test
  // covers both.
  auto* bitmap = dynamic_cast<TKMRRecordBitmap*>(cursor.RecordBitmap.get());
  if (!bitmap || !bitmap->Active || bitmap->IsStale())
    RaiseKMR(kBitmapNotBuiltCode, "The record bitmap of a filtered cursor is not built");
  return *bitmap;
}

}  // namespace

void TKMRTableData::NavigateRecord(int32_t sessionID, TKMRGetRecordInfo& info, TKMRIndexPositionCache* cache,
                                   int64_t stamp) {
  if (!RecordManager) RaiseKMR(10015, "Nil pointer occured");
  if (!IndexManager) RaiseKMR(10380, "Nil pointer occured");
  if (!info.RecordBuffer) RaiseKMR(10016, "Nil pointer occured");
  // Reading the current record needs no order, so grmCurrent goes to the record manager even when
  // an index is set; cache and stamp serve the index route alone.
  if (info.IndexID != -1 && info.GetRecordMode != grmCurrent) IndexManager->GetRecordInIndexOrder(sessionID, info, cache, stamp);
  else RecordManager->GetRecord(sessionID, info);
}

int64_t TKMRTableData::GetTableRecordCount(TKMRCursor&) { return RecordManager->RecordCount; }

void TKMRTableData::SetRecNoInTableOrder(TKMRCursor& cursor, int64_t recNo) {
  // A walk in table order: back ends with record numbers of their own override it.
  TKMRGetRecordInfo info;
  std::vector<uint8_t> buffer(static_cast<size_t>(FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
  info.GetRecordMode = grmNext;
  info.BeforeFirst = true;
  info.RecordBuffer = buffer.data();
  // info carries the position from call to call, so recNo 3 takes three reads. recNo has to be at
  // least 1, as SetRecNo ensures; if the table ends sooner, the cursor keeps its record.
  for (int64_t n = 0; n < recNo; ++n) {
    RecordManager->GetRecord(SessionOf(cursor), info);
    if (info.Result != grOK) return;
  }
  cursor.CurrentRecordID = info.RecordID;
}

int64_t TKMRTableData::GetRecNoInTableOrder(TKMRCursor& cursor) {
  TKMRGetRecordInfo info;
  std::vector<uint8_t> buffer(static_cast<size_t>(FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
  info.GetRecordMode = grmNext;
  info.BeforeFirst = true;
  info.RecordBuffer = buffer.data();
  // Counts reads until the ids match, so the cost grows with the record's number; reaching the end
  // without a match gives -1.
  for (int64_t n = 1;; ++n) {
    RecordManager->GetRecord(SessionOf(cursor), info);
    if (info.Result != grOK) return -1;
    if (info.RecordID == cursor.CurrentRecordID) return n;
  }
}

int64_t TKMRTableData::GetRecordCount(TKMRCursor& cursor) {
  if (cursor.IsFiltered()) {
    RefreshRecordBitmap(cursor);
    return BitmapOf(cursor).GetCount();
  }
  return GetTableRecordCount(cursor);
}

void TKMRTableData::SetRecNo(TKMRCursor& cursor, int64_t recNo) {
  const int64_t count = GetRecordCount(cursor);
  // Returns before Bof and Eof are cleared, so a cursor without records keeps them; past this
  // point clamp has the upper bound of at least 1 it needs.
  if (count == 0) return;
  // Numbers count from 1: below it the first record, beyond the count the last.
  recNo = std::clamp<int64_t>(recNo, 1, count);
  cursor.Bof = false;
  cursor.Eof = false;
  const int32_t sessionID = SessionOf(cursor);
  if (cursor.HasIndex() && cursor.IsFiltered()) {
    TKMRKeyPath path;
    // The bitmap is in key-path order here, so it yields a path, which the index then turns into a
    // record id.
    BitmapOf(cursor).GetKeyPathByRecNo(cursor.IndexID, path, recNo);
    IndexManager->GetIndex(cursor.IndexID)->GetRecordIDAtPath(sessionID, path, cursor.CurrentRecordID);
  } else if (cursor.HasIndex()) {
    IndexManager->GetIndex(cursor.IndexID)->GetRecordByRecNo(sessionID, cursor.CurrentRecordID, recNo);
  } else if (cursor.IsFiltered()) {
    BitmapOf(cursor).GetRecordIDByRecNo(cursor.CurrentRecordID, recNo);
  } else {
    SetRecNoInTableOrder(cursor, recNo);
  }
}

int64_t TKMRTableData::GetRecNo(TKMRCursor& cursor) {
  if (cursor.Bof || cursor.Eof || GetRecordCount(cursor) == 0) return -1;
  const int32_t sessionID = SessionOf(cursor);
  if (cursor.HasIndex()) {
    // The index lookups below take the record's bytes besides its id, so the record is read first;
    // when that fails the answer is -1.
    std::vector<uint8_t> buffer(static_cast<size_t>(FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
    TKMRGetRecordInfo info;
    info.RecordID = cursor.CurrentRecordID;
    info.RecordBuffer = buffer.data();
    NavigateRecord(sessionID, info, nullptr, 0);
    if (info.Result != grOK) return -1;
    TKMRIndex* index = IndexManager->GetIndex(cursor.IndexID);
    if (!cursor.IsFiltered()) return index->GetRecNo(sessionID, cursor.CurrentRecordID, buffer.data());
    TKMRKeyPath path;
    if (!index->FindRecordPath(sessionID, cursor.CurrentRecordID, buffer.data(), path)) return -1;
    return BitmapOf(cursor).GetRecNoAtPath(cursor.IndexID, path);
  }
  if (cursor.IsFiltered()) return BitmapOf(cursor).GetRecNo(cursor.CurrentRecordID);
  return GetRecNoInTableOrder(cursor);
}
