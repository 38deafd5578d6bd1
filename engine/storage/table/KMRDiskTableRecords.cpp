// The record side of TKMRDiskTableData: record positions, inserts, updates and deletes with their
// BLOB values and index keys (undone as a whole when they fail part way), and the BLOB values
// cached for a record buffer.
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/table/KMRCursorPositionScope.h"
#include "engine/storage/table/KMRDiskTableData.h"
#include "engine/storage/table/KMRLocalBLOBStream.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

int32_t SessionOf(const TKMRCursor& cursor) { return cursor.Session ? cursor.Session->SessionID : -2; }

// True when the change belongs to a larger unit, an open transaction or a running statement. Such
// a change cannot be rolled back alone, so Guarded handles its failure differently.
bool Grouped(const TKMRCursor& cursor) {
  return (cursor.Session && cursor.Session->InTransaction) || cursor.InStatement;
}

}  // namespace

// With 20 records per page, page 3 slot 5 gives 3 * 20 + 5 = 65. The page number is widened first,
// since page 200000000 would give 4000000000, beyond 32 bits.
int64_t TKMRDiskTableData::RecordIDToPosition(const TKMRRecordID& recordID) const {
  return int64_t{recordID.PageNo} * DiskRecords().RecordsPerPage + recordID.SlotNo;
}

// Inverse of RecordIDToPosition: with 20 records per page, 65 / 20 gives page 3 and 65 % 20 gives
// slot 5. The round trip holds while slots are smaller than RecordsPerPage and the position is not
// negative.
TKMRRecordID TKMRDiskTableData::PositionToRecordID(int64_t position) const {
  const int32_t perPage = DiskRecords().RecordsPerPage;
  return {static_cast<int32_t>(position / perPage), static_cast<uint16_t>(position % perPage)};
}

// The record number is resolved by the record store's page index order, not through the cursor's
// index, and the id found is written directly into the cursor.
void TKMRDiskTableData::SetRecNoInTableOrder(TKMRCursor& cursor, int64_t recNo) {
  MultiUserRead(
      cursor, true, [&] { DiskRecords().GetRecordIDByRecNo(SessionOf(cursor), cursor.CurrentRecordID, recNo); },
      [] { RaiseKMR(20219, "Table is locked"); });
}

int64_t TKMRDiskTableData::GetRecNoInTableOrder(TKMRCursor& cursor) {
  return MultiUserRead(
      cursor, true,
      [&] {
        std::vector<uint8_t> buffer(static_cast<size_t>(FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
        // The record is read just to prove that it still exists, and its contents are dropped. A
        // cursor on a missing record gets -1 instead of a number.
        if (!ReadStored(SessionOf(cursor), cursor.CurrentRecordID, buffer.data())) return int64_t{-1};
        int64_t recNo = -1;
        DiskRecords().GetRecNoByRecordID(SessionOf(cursor), cursor.CurrentRecordID, recNo);
        return recNo;
      },
      []() -> int64_t { RaiseKMR(20220, "Table is locked"); });
}

// An exclusive upper bound for positions, not a count of records: with last page 4 and 20 records
// per page it is (4 + 1) * 20 = 100, so positions run from 0 to 99. Without a last page the answer
// is 1.
int64_t TKMRDiskTableData::GetRecordPositionLimit(int32_t sessionID) {
  int32_t last = -1;
  if (!DiskRecords().RecordPageIndex->GetLastPage(sessionID, last)) return 1;
  return (int64_t{last} + 1) * DiskRecords().RecordsPerPage;
}

// Fetches by record id without moving a cursor. Any result other than grOK becomes false, so
// callers cannot tell a deleted record from another failure.
bool TKMRDiskTableData::ReadStored(int32_t sessionID, const TKMRRecordID& recordID, uint8_t* buffer) {
  TKMRGetRecordInfo info;
  info.GetRecordMode = grmCurrent;
  info.RecordID = recordID;
  info.RecordBuffer = buffer;
  RecordManager->GetRecord(sessionID, info);
  return info.Result == grOK;
}

// Runs a change so that failure by exception and failure by a false answer get the same treatment.
// Outside a group the session's work is rolled back at once. Inside one, earlier changes of the
// group are at stake too, so the session is entered in FailedSessions and nothing is undone here.
// An exception is passed on after that.
template <typename Op>
bool TKMRDiskTableData::Guarded(TKMRCursor& cursor, Op op) {
  const int32_t sessionID = SessionOf(cursor);
  bool done = false;
  try {
    done = op();
  } catch (...) {
    if (Grouped(cursor)) {
      FailedSessions.insert(sessionID);
    } else {
      RollbackIfNotInTransaction(sessionID, false);
    }
    throw;
  }
  if (!done) {
    // A store that answered false changed nothing the caller may keep either.
    if (Grouped(cursor)) FailedSessions.insert(sessionID);
    else RollbackIfNotInTransaction(sessionID, false);
  }
  return done;
}

// The list of posted values lives outside the operation, so it can still be read when the
// operation throws after storing its BLOB values. Guarded undoes the stored data first, then the
// references in the caller's buffer are put back.
template <typename Op>
bool TKMRDiskTableData::PostWithBlobs(TKMRCursor& cursor, uint8_t* buffer, Op op) {
  std::vector<TKMRPostedBlob> posted;
  bool stored = false;
  try {
    stored = Guarded(cursor, [&] { return op(posted); });
  } catch (...) {
    BlobManager->RestoreReferences(buffer, posted);
    throw;
  }
  // Released only after success: a failed post keeps the changed values for a retry.
  if (stored) BlobManager->ReleasePostedBlobs(buffer, posted);
  else BlobManager->RestoreReferences(buffer, posted);
  return stored;
}

// Last step of each change, called inside Guarded so that a failing save or commit is handled like
// any other failure. The most-updated data must be saved before the commit that carries it. Within
// a statement no commit is made here, since one after each row would split the statement.
void TKMRDiskTableData::Finish(TKMRCursor& cursor) {
  IndexManager->MarkIndexesCurrent();
  SaveMostUpdatedAtCommit(SessionOf(cursor));
  if (!cursor.InStatement) CommitIfNotInTransaction(SessionOf(cursor), cursor.Session && cursor.Session->InTransaction);
}

bool TKMRDiskTableData::InsertRecord(TKMRCursor& cursor) {
  if (!RecordManager) RaiseKMR(20135, "Nil pointer occured");
  if (!cursor.RecordBuffer) RaiseKMR(20136, "Nil pointer occured");
  const int32_t sessionID = SessionOf(cursor);
  auto* buffer = static_cast<uint8_t*>(cursor.RecordBuffer);
  // posted is nil for a table without BLOB fields: its records have no value to post.
  auto insert = [&](std::vector<TKMRPostedBlob>* posted) {
    // PrepareChange opens each of the four changes, ahead of the first read or write of stored
    // data.
    PrepareChange(sessionID);
    // BLOB values go first because the record is written from the same buffer, which has to refer
    // to the stored values by then.
    if (posted) *posted = BlobManager->StoreRecordBlobs(sessionID, buffer);
    TKMRRecordID id;
    if (!RecordManager->InsertRecord(sessionID, buffer, id)) return false;
    cursor.CurrentRecordID = id;
    // Keys come after the record because they point to its id, which is unknown until the insert
    // has succeeded.
    if (IndexManager->IndexDefs->GetCount() > 0) IndexManager->InsertKeys(sessionID, buffer, id);
    cursor.Bof = false;
    cursor.Eof = false;
    Finish(cursor);
    return true;
  };
  if (!FieldManager->FieldDefs->HasBlobFields()) return Guarded(cursor, [&] { return insert(nullptr); });
  return PostWithBlobs(cursor, buffer, [&](std::vector<TKMRPostedBlob>& posted) { return insert(&posted); });
}

bool TKMRDiskTableData::UpdateRecord(TKMRCursor& cursor) {
  if (!RecordManager) RaiseKMR(20138, "Nil pointer occured");
  if (!cursor.RecordBuffer) RaiseKMR(20139, "Nil pointer occured");
  const int32_t sessionID = SessionOf(cursor);
  auto* buffer = static_cast<uint8_t*>(cursor.RecordBuffer);
  // Copied, so that the whole update works on one record whatever happens to the cursor's
  // position.
  const TKMRRecordID id = cursor.CurrentRecordID;
  std::vector<uint8_t> old(static_cast<size_t>(FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
  return PostWithBlobs(cursor, buffer, [&](std::vector<TKMRPostedBlob>& posted) {
    PrepareChange(sessionID);
    // The old image is needed to find the keys being replaced. A record that has vanished ends the
    // update here, before any key or BLOB value is touched.
    if (!ReadStored(sessionID, id, old.data())) return false;
    // The keys are handled in two passes around the record write, told apart by the last argument.
    // Both get the same old image and id, so old must not change in between.
    IndexManager->UpdateKeys(sessionID, old.data(), buffer, id, true);
    posted = BlobManager->StoreRecordBlobs(sessionID, buffer);
    if (!RecordManager->UpdateRecord(sessionID, buffer, id)) return false;
    IndexManager->UpdateKeys(sessionID, old.data(), buffer, id, false);
    Finish(cursor);
    return true;
  });
}

bool TKMRDiskTableData::DeleteRecord(TKMRCursor& cursor) {
  if (!RecordManager) RaiseKMR(20137, "Nil pointer occured");
  const int32_t sessionID = SessionOf(cursor);
  const TKMRRecordID id = cursor.CurrentRecordID;
  std::vector<uint8_t> old(static_cast<size_t>(FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
  return Guarded(cursor, [&] {
    PrepareChange(sessionID);
    if (!ReadStored(sessionID, id, old.data())) return false;
    TKMRRecordID neighbour{};
    // Looked up before anything is removed, because the search starts from the record that is
    // about to go and needs its place in the order.
    const bool hasNeighbour = FindNeighbour(cursor, neighbour);
    // BLOB values and keys are found through the old image, so it has to be read while the record
    // exists. The record itself goes last, as in DeleteAllRecords.
    BlobManager->FreeRecordBlobs(sessionID, old.data());
    IndexManager->DeleteKeys(sessionID, id, old.data());
    if (!RecordManager->DeleteRecord(sessionID, id)) return false;
    Finish(cursor);
    // The cursor stands on the record after the deleted one in its order, else on the one before,
    // else before the first record.
    cursor.Eof = false;
    // Without a neighbour, Bof is set and CurrentRecordID keeps the id of the deleted record, so
    // the flag has to be consulted before the id is used.
    cursor.Bof = !hasNeighbour;
    if (hasNeighbour) cursor.CurrentRecordID = neighbour;
    return true;
  });
}

int64_t TKMRDiskTableData::DeleteAllRecords(TKMRCursor& cursor) {
  if (!RecordManager) RaiseKMR(20137, "Nil pointer occured");
  const int32_t sessionID = SessionOf(cursor);
  int64_t deleted = 0;
  Guarded(cursor, [&] {
    PrepareChange(sessionID);
    // Taken before the emptying, which resets the count. An empty table returns 0 but still goes
    // through Finish.
    deleted = RecordManager->RecordCount;
    // The BLOB values are found through the records, which go last.
    BlobManager->FreeAllBlobs(sessionID);
    IndexManager->EmptyAllIndexes(sessionID);
    RecordManager->DeleteAllRecords(sessionID);
    Finish(cursor);
    cursor.Bof = true;
    cursor.Eof = false;
    return true;
  });
  return deleted;
}

// Deleting 20 from the order 10, 20, 30 finds 30, deleting 30 finds 20, and deleting the sole
// record finds nothing. Reads go into a scratch buffer, so the caller's record buffer is not
// overwritten.
bool TKMRDiskTableData::FindNeighbour(TKMRCursor& cursor, TKMRRecordID& neighbour) {
  TKMRCursorPositionScope scope(cursor);
  std::vector<uint8_t> scratch(static_cast<size_t>(FieldManager->FieldDefs->GetMemoryRecordSize()) + 7, 0);
  cursor.RecordBuffer = scratch.data();
  for (const uint8_t mode : {grmNext, grmPrior}) {
    // Needed before the second try as well: the failed search forward may have moved the cursor,
    // and the search backward must start from the original record.
    scope.Restore();
    // A successful read that ends on the starting record is no neighbour, so the ids are compared
    // as well. The qualified name keeps an override from running in the middle of the delete.
    if (TKMRTableData::ReadRecord(cursor, mode, false) == grOK && !(cursor.CurrentRecordID == scope.SavedRecordID())) {
      neighbour = cursor.CurrentRecordID;
      return true;
    }
  }
  return false;
}

// ---- The record buffer's BLOB values.

void TKMRDiskTableData::FreeRecordBlobs(void* recordBuffer) { ReleaseRecordBlobs(recordBuffer, false); }

// Differs from FreeRecordBlobs solely in the force flag handed on to the BLOB manager for each
// field.
void TKMRDiskTableData::DiscardRecordBlobs(void* recordBuffer) { ReleaseRecordBlobs(recordBuffer, true); }

void TKMRDiskTableData::ReleaseRecordBlobs(void* recordBuffer, bool force) {
  // Missing managers or buffers are accepted, so this can be called for a cursor that was never
  // filled. HasBlobFields also checks block sizes and can raise 10421 from here.
  if (!BlobManager || !recordBuffer || !FieldManager->HasBlobFields()) return;
  for (int32_t i = 0; i < FieldManager->FieldDefs->GetCount(); ++i)
    if (IsBlobBaseType(FieldManager->FieldDefs->GetItem(i)->BaseType))
      BlobManager->ReleaseFieldBlob(static_cast<uint8_t*>(recordBuffer), i, force);
}

// The caller owns the returned stream. It is created on the cursor's current record buffer, so
// that buffer should outlive the stream's use.
std::unique_ptr<TKMRLocalBLOBStream> TKMRDiskTableData::CreateBlobStream(TKMRCursor& cursor, int32_t fieldNo,
                                                                         uint8_t openMode) {
  return BlobManager->CreateBlobStream(SessionIDOf(cursor), &cursor, static_cast<uint8_t*>(cursor.RecordBuffer),
                                       fieldNo, openMode, MemoryOnly);
}

// In a multi-user session this raises 30012 when the session has not yet drawn or raised a value
// for the field.
int64_t TKMRDiskTableData::GetLastAutoinc(TKMRBaseSession* session, int32_t fieldNo) {
  return FieldManager->GetLastAutoincValue(session, fieldNo);
}
