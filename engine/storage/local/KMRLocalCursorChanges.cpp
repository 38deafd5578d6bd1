// The record changes of the local cursor: Edit, Post, Delete, Cancel, the record-lock query and
// the constraint check, with their result codes and, in a multi-user session on a disk table,
// the file-level table and record locks and their waits.
//
// Lock tracking: an edit's table lock (tlEdit, or tlPendingWrite inside a transaction) and its
// record lock are remembered in the cursor and released exactly once, when the edit ends (a
// successful Post, or Cancel); a Post that fails keeps them, since the dataset stays in edit and
// may post again. Post and Delete release only the change lock and record lock they took
// themselves, and a refused lock (-12, -13) releases nothing it did not take. A tlPendingWrite
// lock stays until the transaction ends.
//
// A commit releases the session's change locks itself and covers every record lock left with an
// edit lock; so the change lock is released only when still held, and the edit lock a commit
// added for a delete's own record lock goes with that record lock.
#include <cstring>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/catalog/KMRTableLockTypes.h"
#include "engine/storage/local/KMRCursorWaits.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/storage/local/KMRTableBackEnd.h"
#include "engine/storage/local/KMRTableDataLock.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/storage/temp/KMRTemporaryTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "platform/rtl/Exception.h"

namespace {

constexpr uint8_t kInsertedFlag = 3;

TKMRRecordID BufferRecordID(const TKMRCursor& cursor) {
  TKMRRecordID id{};
  std::memcpy(&id, static_cast<const uint8_t*>(cursor.RecordBuffer) + cursor.RecordIDOffset, sizeof id);
  return id;
}

}  // namespace

const uint8_t* TKMRLocalCursor::ReadCurrentAgain() {
  readBack_.assign(static_cast<size_t>(RecordBufferSize), 0);
  TKMRGetRecordInfo info;
  info.RecordID = CurrentRecordID;
  info.RecordBuffer = readBack_.data();
  TableData->RecordManager->GetRecord(SessionIDOf(), info);
  return info.Result == grOK ? readBack_.data() : nullptr;
}

void TKMRLocalCursor::ReleaseHeldLocks() {
  if (!TableData) return;
  TKMRTableBackEnd& backEnd = BackEnd();
  if (recordLocked_) {
    recordLocked_ = false;
    backEnd.UnlockRecord(*TableData, SessionIDOf(), lockedRecordID_);
  }
  const uint8_t type = editLockType_;
  editLockType_ = 0;
  // A pending-write lock belongs to the transaction now.
  if (type == tlEdit) backEnd.UnlockTable(*TableData, SessionIDOf(), tlEdit, false);
}

bool TKMRLocalCursor::TakeChangeLock(int32_t tries, int32_t sleepMs, uint8_t lockType) {
  TKMRTableBackEnd& backEnd = BackEnd();
  return RetryLeavingLock(
      tries, sleepMs, [this] { UnlockTableData(); }, [this] { LockTableData(); },
      [&] { return backEnd.LockTable(*TableData, SessionIDOf(), lockType, 1, 0, true); });
}

void TKMRLocalCursor::Edit() {
  LastResult = 0;
  TKMRTableDataLock lock(*this);
  TKMRTableBackEnd& backEnd = BackEnd();
  if (backEnd.IsTemporary()) {
    LastResult = -9;
    return;
  }
  if (!backEnd.IsDisk() || !SessionMultiUser()) return;
  if (!RecordBuffer) RaiseKMR(10016, "Nil pointer occured");
  // The record being edited is the one in the buffer.
  CurrentRecordID = BufferRecordID(*this);
  // An edit that is still open holds its locks already.
  if (editLockType_ != 0 && recordLocked_ && lockedRecordID_ == CurrentRecordID) return;
  ReleaseHeldLocks();
  const TKMRCursorWaits& waits = CursorWaits();
  const uint8_t type = SessionInTransaction() ? tlPendingWrite : tlEdit;
  if (!backEnd.LockTable(*TableData, SessionIDOf(), type, waits.EditTries, waits.EditSleepBase, true)) {
    LastResult = -13;
    return;
  }
  if (!backEnd.LockRecord(*TableData, SessionIDOf(), CurrentRecordID, waits.RecordTries, waits.RecordSleepMs)) {
    backEnd.UnlockTable(*TableData, SessionIDOf(), type, false);
    LastResult = -12;
    return;
  }
  editLockType_ = type;
  recordLocked_ = true;
  lockedRecordID_ = CurrentRecordID;
  try {
    const uint8_t* stored = ReadCurrentAgain();
    if (!stored) LastResult = -6;
    else if (!TableData->FieldManager->RecordsEqual(static_cast<uint8_t*>(RecordBuffer), stored)) LastResult = -4;
  } catch (...) {
    ReleaseHeldLocks();
    throw;
  }
  if (LastResult != 0) ReleaseHeldLocks();
}

int32_t TKMRLocalCursor::PostBody(bool inserting) {
  TKMRTableBackEnd& backEnd = BackEnd();
  auto* buffer = static_cast<uint8_t*>(RecordBuffer);
  if (!inserting) CurrentRecordID = BufferRecordID(*this);
  try {
    if (inserting) {
      // Only another process can have moved the stored AUTOINC counters past the table object's:
      // a single-user file has none, and the sessions of this process share the object.
      if (SessionMultiUser()) backEnd.LoadMostUpdated(*TableData, SessionIDOf());
      // Most tables have no counter to apply and no constraint to check: the field list and the
      // constraint list answer that without a call.
      TKMRBaseFieldManager& fields = *TableData->FieldManager;
      if (fields.FieldDefs->HasAutoincFields()) fields.ApplyAutoinc(Session, buffer);
    }
    if (!backEnd.IsTemporary() && TableData->ConstraintManager->ConstraintDefs->GetCount() > 0)
      TableData->ConstraintManager->CheckConstraints(SessionIDOf(), buffer, static_cast<uint8_t*>(OldRecordBuffer),
                                                     inserting, CurrentRecordID, true, true);
  } catch (const rtl::Exception& e) {
    LastErrorText = e.Message();
    return -8;
  } catch (const std::exception& e) {
    LastErrorText = e.what();
    return -8;
  }
  if (inserting) return InsertBody(backEnd);
  FreeBlobs(true);
  const uint8_t* stored = ReadCurrentAgain();
  if (!stored) return -6;
  if (OldRecordBuffer && !TableData->FieldManager->RecordsEqual(stored, static_cast<uint8_t*>(OldRecordBuffer)))
    return -4;
  return backEnd.UpdateRecord(*TableData, *this) ? 0 : -2;
}

int32_t TKMRLocalCursor::InsertBody(TKMRTableBackEnd& backEnd) {
  FreeBlobs(true);
  if (!backEnd.InsertRecord(*TableData, *this)) return -1;
  auto* buffer = static_cast<uint8_t*>(RecordBuffer);
  std::memcpy(buffer + RecordIDOffset, &CurrentRecordID, sizeof CurrentRecordID);
  buffer[RecordIDOffset + kRecordIDSize] = kInsertedFlag;
  return 0;
}

void TKMRLocalCursor::Post(bool inserting) {
  TKMRTableDataLock lock(*this);
  if (!RecordBuffer) RaiseKMR(10016, "Nil pointer occured");
  TKMRTableBackEnd& backEnd = BackEnd();
  const bool multiUser = backEnd.IsDisk() && SessionMultiUser();
  const bool inTransaction = SessionInTransaction();
  const uint8_t type = inTransaction ? tlPendingWrite : tlWrite;
  if (multiUser && !TakeChangeLock(CursorWaits().PostTries, CursorWaits().PostSleepMs, type)) {
    LastResult = -13;
    return;
  }
  // The change lock of this call goes whatever the body did (a tlPendingWrite lock stays with
  // the transaction); an error releasing it never hides the body's own error.
  auto releaseChange = [&] {
    if (multiUser && type == tlWrite) backEnd.UnlockTable(*TableData, SessionIDOf(), tlWrite, true);
  };
  try {
    LastResult = PostBody(inserting);
  } catch (...) {
    try {
      releaseChange();
    } catch (...) {
      // The body's error is the one to report.
    }
    throw;
  }
  releaseChange();
  // A posted update ends the edit; a refused one stays in edit with its locks.
  if (!inserting && LastResult == 0) ReleaseHeldLocks();
}

void TKMRLocalCursor::PostToPrivateTable() {
  if (!TableData || !backEnd_->IsTemporary()) {
    Post(true);
    return;
  }
  if (!RecordBuffer) RaiseKMR(10016, "Nil pointer occured");
  // A table without AUTOINC fields has nothing to fill in and no constraints are checked on a
  // temporary table: the record is stored as it is.
  LastResult = static_cast<TKMRTemporaryTableData*>(TableData)->HasAutoincFields() ? PostBody(true)
                                                                                   : InsertBody(*backEnd_);
}

int32_t TKMRLocalCursor::DeleteBody() {
  const uint8_t* stored = ReadCurrentAgain();
  if (!stored) return -7;
  // The fields decide, not the buffer's bytes (a BLOB field's cache handle differs in every copy).
  if (!TableData->FieldManager->RecordsEqual(stored, static_cast<uint8_t*>(RecordBuffer))) return -5;
  return BackEnd().DeleteRecord(*TableData, *this) ? 0 : -3;
}

void TKMRLocalCursor::Delete() {
  TKMRTableDataLock lock(*this);
  if (!RecordBuffer) RaiseKMR(10016, "Nil pointer occured");
  TKMRTableBackEnd& backEnd = BackEnd();
  if (backEnd.IsTemporary()) {
    LastResult = -10;
    return;
  }
  CurrentRecordID = BufferRecordID(*this);
  const bool multiUser = backEnd.IsDisk() && SessionMultiUser();
  const bool inTransaction = SessionInTransaction();
  const uint8_t type = inTransaction ? tlPendingWrite : tlWrite;
  // The record lock of this call, unless the cursor's own edit holds it already.
  bool ownRecordLock = false;
  if (multiUser) {
    const TKMRCursorWaits& waits = CursorWaits();
    if (!TakeChangeLock(waits.DeleteTries, waits.DeleteSleepMs, type)) {
      LastResult = -13;
      return;
    }
    if (!(recordLocked_ && lockedRecordID_ == CurrentRecordID)) {
      if (!backEnd.LockRecord(*TableData, SessionIDOf(), CurrentRecordID, waits.RecordTries, waits.RecordSleepMs)) {
        backEnd.UnlockTable(*TableData, SessionIDOf(), type, false);
        LastResult = -12;
        return;
      }
      ownRecordLock = true;
    }
  }
  const TKMRRecordID id = CurrentRecordID;
  const bool heldEditLock = multiUser && backEnd.HoldsTableLock(*TableData, SessionIDOf(), tlEdit);
  auto releaseLocks = [&] {
    if (!multiUser) return;
    if (ownRecordLock) {
      backEnd.UnlockRecord(*TableData, SessionIDOf(), id);
      if (!heldEditLock) backEnd.UnlockTable(*TableData, SessionIDOf(), tlEdit, true);
    }
    if (type == tlWrite) backEnd.UnlockTable(*TableData, SessionIDOf(), tlWrite, true);
  };
  try {
    LastResult = DeleteBody();
  } catch (...) {
    try {
      releaseLocks();
    } catch (...) {
      // The body's error is the one to report.
    }
    throw;
  }
  releaseLocks();
}

void TKMRLocalCursor::Cancel(bool inserting) {
  LastResult = 0;
  TKMRTableDataLock lock(*this);
  FreeBlobs(true);
  if (RecordBuffer) BackEnd().DiscardRecordBlobs(*TableData, static_cast<uint8_t*>(RecordBuffer));
  if (!inserting) ReleaseHeldLocks();
}

int64_t TKMRLocalCursor::DeleteAllRecords() {
  TKMRTableDataLock lock(*this);
  if (SessionMultiUser()) return -1;
  const int64_t deleted = BackEnd().DeleteAllRecords(*TableData, *this);
  if (deleted >= 0) ResetRecordBitmap();
  return deleted;
}

bool TKMRLocalCursor::IsRecordLocked() {
  TKMRTableDataLock lock(*this);
  if (!RecordBuffer) RaiseKMR(10016, "Nil pointer occured");
  CurrentRecordID = BufferRecordID(*this);
  TKMRTableBackEnd& backEnd = BackEnd();
  if (!backEnd.IsDisk()) return false;
  if (!SessionMultiUser()) return true;
  return backEnd.IsRecordLocked(*TableData, SessionIDOf(), CurrentRecordID);
}

bool TKMRLocalCursor::CheckConstraints(bool inserting) {
  TKMRTableDataLock lock(*this);
  return TableData->ConstraintManager->CheckConstraints(SessionIDOf(), static_cast<uint8_t*>(RecordBuffer),
                                                        static_cast<uint8_t*>(OldRecordBuffer), inserting,
                                                        CurrentRecordID, false, true);
}
