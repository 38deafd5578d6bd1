/*
 * Joins a record store, index trees and BLOB values into one table and keeps them in step. Insert,
 * update and delete run their key and record changes through Settled, which either commits the
 * index pages or undoes the record change and rolls the pages back. BLOB values and the cursor are
 * touched after Settled has succeeded, so a failed operation leaves them alone. CreateTable must
 * come first, since the other operations need the managers it makes.
 */
#include "engine/storage/memory/KMRMemoryTableData.h"

#include <cstring>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"

namespace {

constexpr int32_t kSystemSession = -2;

int32_t SessionOf(const TKMRCursor& cursor) { return cursor.Session ? cursor.Session->SessionID : kSystemSession; }

}  // namespace

TKMRMemoryTableData::TKMRMemoryTableData(TKMRProcessDatabaseData* database, int32_t growthStep)
    : TKMRProcessTableData(database), GrowthStep(growthStep), Pages(std::make_unique<TKMRMemoryPageManager>()) {
  PageManager = Pages.get();
}

// IndexManager and RecordManager are inherited members, which would otherwise outlive Pages, a
// member of this class.
TKMRMemoryTableData::~TKMRMemoryTableData() {
  // The managers that use the pages go before the pages.
  IndexManager.reset();
  RecordManager.reset();
  BlobFields.reset();
  Blobs.Clear();
}

void TKMRMemoryTableData::CreateRecordManager(int32_t recordSize) {
  // The old store is freed before the new one is made, so the two never hold memory together.
  RecordManager.reset();
  RecordManager = std::make_unique<TKMRMemoryRecordManager>(recordSize, GrowthStep, this);
}

size_t TKMRMemoryTableData::BufferSize() const {
  return static_cast<size_t>(FieldManager->FieldDefs->GetMemoryRecordSize()) + 7;
}

void TKMRMemoryTableData::CreateTable(TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs, const TKMRIndexDefs& indexDefs,
                                      const TKMRConstraintDefs& constraintDefs) {
  if (fieldDefs.GetCount() == 0) RaiseKMR(10025, "Error creating table - no fields were specified");
  // The name is set before MakeManagers, which copies it into the constraints. The record size is
  // asked for after it, once the field offsets have been calculated.
  TableName = cursor.TableName;
  MakeManagers(fieldDefs, indexDefs, constraintDefs, true);
  CreateRecordManager(FieldManager->FieldDefs->GetMemoryRecordSize());
  BlobFields = std::make_unique<TKMRMemoryBlobFields>(*FieldManager->FieldDefs, Blobs);
  BuildIndexes(SessionOf(cursor));
  AdvanceGeneration();
}

void TKMRMemoryTableData::EmptyTable(TKMRCursor& cursor) {
  if (!RecordManager) RaiseKMR(10009, "Nil pointer occured");
  EmptyIndexes(SessionOf(cursor));
  FieldManager->InitAutoincCounters();
  if (FieldManager->HasBlobFields()) {
    // BLOB handles live in the record bytes, so the values are released before DeleteAllRecords
    // frees the block.
    std::vector<uint8_t> buffer(BufferSize(), 0);
    auto& records = *MemoryRecords();
    for (int32_t i = records.MinIndex(); records.RecordCount > 0 && i <= records.MaxIndex(); ++i)
      if (ReadStored(i, buffer.data())) BlobFields->DeleteRecordBlobs(buffer.data());
  }
  RecordManager->DeleteAllRecords(kSystemSession);
  IndexManager->MarkIndexesCurrent();
  AdvanceGeneration();
}

int64_t TKMRMemoryTableData::GetTableRecordCount(TKMRCursor&) {
  if (!RecordManager) RaiseKMR(10009, "Nil pointer occured");
  return RecordManager->RecordCount;
}

void TKMRMemoryTableData::SetRecNoInTableOrder(TKMRCursor& cursor, int64_t recNo) {
  if (!RecordManager) RaiseKMR(10074, "Nil pointer occured");
  // Record numbers start at 1 while RecNoToIndex counts from 0. A number outside 1 to RecordCount
  // gives -1 and leaves the cursor where it was.
  const int32_t i = MemoryRecords()->RecNoToIndex(recNo - 1);
  if (i != -1) cursor.CurrentRecordID = TKMRRecordID{i, 0};
}

int64_t TKMRMemoryTableData::GetRecNoInTableOrder(TKMRCursor& cursor) {
  if (!RecordManager) RaiseKMR(10033, "Nil pointer occured");
  // A deleted record has no number.
  if (MemoryRecords()->MovePosition(grmCurrent, cursor.CurrentRecordID.PageNo) != 0) return -1;
  return MemoryRecords()->IndexToRecNo(cursor.CurrentRecordID.PageNo);
}

bool TKMRMemoryTableData::ReadStored(int32_t i, uint8_t* buffer) const {
  int32_t at = i;
  if (MemoryRecords()->MovePosition(grmCurrent, at) != 0) return false;
  std::memcpy(buffer, MemoryRecords()->RecordAt(i), static_cast<size_t>(RecordManager->MemoryRecordSize));
  return true;
}

// A false result from op and an exception get the same treatment, undo first and then the page
// rollback, except that the exception is passed on. Since op can stop at any step, undo must work
// out for itself whether the record was changed.
template <typename Op, typename Undo>
bool TKMRMemoryTableData::Settled(int32_t sessionID, Op op, Undo undo) {
  bool done = false;
  try {
    done = op();
  } catch (...) {
    undo();
    RollbackPages(sessionID);
    throw;
  }
  if (!done) {
    undo();
    RollbackPages(sessionID);
    return false;
  }
  CommitPages(sessionID);
  IndexManager->MarkIndexesCurrent();
  AdvanceGeneration();
  return true;
}

bool TKMRMemoryTableData::InsertRecord(TKMRCursor& cursor) {
  if (!RecordManager) RaiseKMR(10010, "Nil pointer occured");
  if (!cursor.RecordBuffer) RaiseKMR(10018, "Nil pointer occured");
  const int32_t sessionID = SessionOf(cursor);
  auto* buffer = static_cast<uint8_t*>(cursor.RecordBuffer);
  // PageNo -1 means nothing stored yet. If InsertKeys throws, the id is already 0 or higher and
  // the undo step removes the record again.
  TKMRRecordID id{-1, 0};
  // Taken before Settled advances Generation, so KeepCursorBitmap can tell whether the cursor's
  // bitmap was current up to this change.
  const uint64_t before = Generation;
  const bool stored = Settled(
      sessionID,
      [&] {
        if (!RecordManager->InsertRecord(sessionID, buffer, id)) return false;
        IndexManager->InsertKeys(sessionID, buffer, id);
        return true;
      },
      [&] {
        if (id.PageNo >= 0) RecordManager->DeleteRecord(sessionID, id);
      });
  if (!stored) return false;
  // The buffer's drafts are the record's values now.
  BlobFields->PostRecordBlobs(nullptr, buffer);
  cursor.CurrentRecordID = id;
  cursor.Bof = false;
  cursor.Eof = false;
  KeepCursorBitmap(cursor, before, id, true);
  return true;
}

bool TKMRMemoryTableData::UpdateRecord(TKMRCursor& cursor) {
  if (!RecordManager) RaiseKMR(10014, "Nil pointer occured");
  if (!cursor.RecordBuffer) RaiseKMR(10017, "Nil pointer occured");
  const int32_t sessionID = SessionOf(cursor);
  auto* buffer = static_cast<uint8_t*>(cursor.RecordBuffer);
  const TKMRRecordID id = cursor.CurrentRecordID;
  // This copy serves three purposes: the old keys for UpdateKeys, the bytes to put back on
  // failure, and the old BLOB handles for PostRecordBlobs.
  std::vector<uint8_t> old(BufferSize(), 0);
  // A deleted index is no record to update, whatever its place among the live ones.
  if (!ReadStored(id.PageNo, old.data())) return false;
  const uint64_t before = Generation;
  bool written = false;
  const bool stored = Settled(
      sessionID,
      [&] {
        // Key maintenance brackets the record write, with the flag true before it and false after.
        // A throw from this first call leaves written false, so undo has no bytes to restore; the
        // page rollback takes back the key changes.
        IndexManager->UpdateKeys(sessionID, old.data(), buffer, id, true);
        if (!RecordManager->UpdateRecord(sessionID, buffer, id)) return false;
        written = true;
        IndexManager->UpdateKeys(sessionID, old.data(), buffer, id, false);
        return true;
      },
      [&] {
        if (written) RecordManager->UpdateRecord(sessionID, old.data(), id);
      });
  if (!stored) return false;
  BlobFields->PostRecordBlobs(old.data(), buffer);
  KeepCursorBitmap(cursor, before, id, true);
  return true;
}

bool TKMRMemoryTableData::DeleteRecord(TKMRCursor& cursor) {
  if (!RecordManager) RaiseKMR(10013, "Nil pointer occured");
  const int32_t sessionID = SessionOf(cursor);
  const TKMRRecordID id = cursor.CurrentRecordID;
  std::vector<uint8_t> old(BufferSize(), 0);
  if (!ReadStored(id.PageNo, old.data())) return false;
  // The record that becomes current: the next one, else the prior one.
  int32_t neighbour = id.PageNo;
  // The neighbour is found while the record is still live. With 0, 2 and 5 live and 5 current, the
  // forward search fails and leaves 6, so the search restarts from 5 and finds 2.
  bool found = MemoryRecords()->MovePosition(grmNext, neighbour) == 0;
  if (!found) {
    neighbour = id.PageNo;
    found = MemoryRecords()->MovePosition(grmPrior, neighbour) == 0;
  }
  const uint64_t before = Generation;
  const bool deleted = Settled(
      sessionID,
      [&] {
        // The keys go first and the record last, so a failure in DeleteKeys leaves the record
        // untouched and the undo step can be empty.
        IndexManager->DeleteKeys(sessionID, id, old.data());
        return RecordManager->DeleteRecord(sessionID, id);
      },
      [] {});
  if (!deleted) return false;
  BlobFields->DeleteRecordBlobs(old.data());
  KeepCursorBitmap(cursor, before, id, false);
  if (found) {
    cursor.Bof = false;
    cursor.Eof = false;
    cursor.CurrentRecordID = TKMRRecordID{neighbour, 0};
  } else {
    // No live record remains. CurrentRecordID still holds the deleted index, so Bof alone marks
    // the cursor's place.
    cursor.Bof = true;
    cursor.Eof = false;
  }
  return true;
}
