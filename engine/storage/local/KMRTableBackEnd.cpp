/*
 * Gives cursors one set of calls over three kinds of table storage: disk, MEMORY and TEMP. OfTable
 * picks the back end from the table's dynamic type, and the chosen object, which holds no state of
 * its own, receives the table again with each call. ForwardingBackEnd passes on the calls whose
 * names agree, DiskBackEnd adds locking, commits and object lifetime, and ProcessBackEnd holds
 * what MEMORY and TEMP share. The methods of TKMRTableBackEnd at the end are the defaults for
 * kinds that lack a feature. Closing, deleting or renaming can free the table object, so callers
 * must know when their reference has ended.
 */
#include "engine/storage/local/KMRTableBackEnd.h"

#include <cstring>
#include <typeinfo>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/catalog/KMRTableLocksFile.h"
#include "engine/storage/memory/KMRMemoryTableData.h"
#include "engine/storage/table/KMRDiskTableData.h"
#include "engine/storage/table/KMRLocalBLOBStream.h"
#include "engine/storage/temp/KMRTemporaryTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRNullBits.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

// Stands in where no session is at hand: for a cursor without a Session, and in RenameField, which
// receives no cursor. It differs from -1, which a local session carries after it detaches.
constexpr int32_t kSystemSession = -2;

int32_t SessionOf(const TKMRCursor& cursor) { return cursor.Session ? cursor.Session->SessionID : kSystemSession; }

bool IsBlobField(const TKMRTableData& table, int32_t fieldNo) {
  return IsBlobBaseType(table.FieldManager->FieldDefs->GetItem(fieldNo)->BaseType);
}

void RefuseRenameWhileOpen(const std::string& name, bool open) {
  if (open) RaiseKMR(10150, "Cannot rename table '%s'. Table is open by another dataset", {name});
}

// The slots every back end class has under the same name.
template <typename Table>
class ForwardingBackEnd : public TKMRTableBackEnd {
 public:
  // An unchecked cast, so a back end may only be given tables of its own class or one derived from
  // it; OfTable provides that pairing.
  static Table& Of(TKMRTableData& table) { return static_cast<Table&>(table); }

  void CreateTable(TKMRTableData& table, TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs,
                   const TKMRIndexDefs& indexDefs, const TKMRConstraintDefs& constraintDefs) override {
    Of(table).CreateTable(cursor, fieldDefs, indexDefs, constraintDefs);
  }
  void OpenTable(TKMRTableData& table, TKMRCursor& cursor) override { Of(table).OpenTable(cursor); }
  int32_t AddIndex(TKMRTableData& table, TKMRCursor& cursor, TKMRIndexDef& indexDef) override {
    return Of(table).AddIndex(cursor, indexDef);
  }
  void DeleteIndex(TKMRTableData& table, TKMRCursor& cursor, int32_t indexID) override {
    Of(table).DeleteIndex(cursor, indexID);
  }
  bool InsertRecord(TKMRTableData& table, TKMRCursor& cursor) override { return Of(table).InsertRecord(cursor); }
  bool UpdateRecord(TKMRTableData& table, TKMRCursor& cursor) override { return Of(table).UpdateRecord(cursor); }
  bool DeleteRecord(TKMRTableData& table, TKMRCursor& cursor) override { return Of(table).DeleteRecord(cursor); }
};

// ---- disk tables

class DiskBackEnd final : public ForwardingBackEnd<TKMRDiskTableData> {
 public:
  static TKMRDiskTableData& Disk(TKMRTableData& table) { return Of(table); }
  // The lock manager when the table's locks apply (a multi-user file with the table open).
  static TKMRDatabaseTableLockManager* Locks(TKMRDiskTableData& disk) {
    // Callers read null as nothing to contend with: LockRecord and UnlockRecord then succeed,
    // while HoldsTableLock and IsRecordLocked answer false.
    return disk.LocksFile ? disk.DiskDatabase->TableLockManager.get() : nullptr;
  }
  static TKMRRecordLockID LockID(const TKMRRecordID& id) { return TKMRRecordLockID{id.PageNo, id.SlotNo}; }

  bool IsDisk() const override { return true; }
  int64_t DeleteAllRecords(TKMRTableData& table, TKMRCursor& cursor) override {
    return Disk(table).DeleteAllRecords(cursor);
  }
  // Stricter than the default: a disk object can outlive its last cursor (see CloseTable), so a
  // field manager alone does not count as open definitions.
  bool HoldsOpenDefinitions(TKMRTableData& table) const override {
    return !Disk(table).Cursors.empty() && table.FieldManager != nullptr;
  }
  // Returns true when the table object has been deleted, and the caller must then drop its
  // reference. With two cursors open, the first close returns false; the second empties the list
  // and frees the object, unless KeepsManagers() holds it back.
  bool CloseTable(TKMRTableData& table, TKMRCursor& cursor) override {
    TKMRDiskTableData& disk = Disk(table);
    try {
      disk.CloseTable(cursor);
    } catch (...) {
      // The cursor has left (a check of what it left behind failed): the object goes all the same.
      if (disk.Cursors.empty()) delete &disk;
      // The exception takes the place of the result, so the caller cannot learn whether the object
      // was freed and must not use the table afterwards.
      throw;
    }
    if (!disk.Cursors.empty() || disk.KeepsManagers()) return false;
    delete &disk;
    return true;
  }
  void DeleteTable(TKMRTableData& table, TKMRCursor& cursor) override {
    TKMRDiskTableData& disk = Disk(table);
    // Tested before the open below, which is made with the caller's own cursor and would otherwise
    // count as a user of the table.
    if (!disk.Cursors.empty())
      RaiseKMR(20017, "Cannot delete table '%s'. Table is open by another dataset", {disk.TableName});
    try {
      disk.OpenTable(cursor);
      disk.DeleteTable(cursor);
    } catch (...) {
      // Also runs when OpenTable itself threw, to take back whatever part of the open was done.
      disk.CloseTable(cursor);
      if (disk.Cursors.empty()) delete &disk;
      throw;
    }
    // This is the table object's own CloseTable, not the slot above: that one might free the
    // object itself or keep it for its managers, while here it must go exactly once.
    disk.CloseTable(cursor);
    delete &disk;
  }
  void EmptyTable(TKMRTableData& table, TKMRCursor& cursor) override {
    TKMRDiskTableData& disk = Disk(table);
    // Remembered before anything is opened, so that a table opened only for this call is closed
    // again on both paths, and one already in use stays open.
    const bool wasOpen = !disk.Cursors.empty();
    if (!wasOpen) disk.OpenTable(cursor);
    try {
      disk.EmptyTable(cursor);
    } catch (...) {
      if (!wasOpen) CloseTable(table, cursor);
      throw;
    }
    // May delete the object, so disk must not be touched after this call.
    if (!wasOpen) CloseTable(table, cursor);
  }
  void RenameTable(TKMRTableData& table, TKMRCursor& cursor, const std::string& newName) override {
    TKMRDiskTableData& disk = Disk(table);
    RefuseRenameWhileOpen(disk.TableName, !disk.Cursors.empty());
    // Renamed under an exclusive open, so a table another process has open is refused (20208).
    disk.RenameTable(newName, cursor);
    // Changed only once the rename has succeeded; if it throws, the object keeps the old name.
    disk.TableName = newName;
    // After a successful rename the caller's reference is normally dead, and the table has to be
    // looked up under its new name. MEMORY and TEMP tables keep their object instead.
    if (disk.Cursors.empty()) delete &disk;
  }
  // Replaces the default entirely. The changed definitions must be saved before the commit, and
  // both steps use the same session number, so that the commit covers the pages the save wrote.
  void RenameField(TKMRTableData& table, const std::string& oldName, const std::string& newName) override {
    Disk(table).RenameField(oldName, newName);
    Disk(table).SaveMetadata(kSystemSession);
    table.PageManager->Commit(kSystemSession);
  }

  // The unnamed flag is the inserting state, which only the TEMP back end passes on.
  std::unique_ptr<TKMRLocalBLOBStream> CreateBlobStream(TKMRTableData& table, TKMRCursor& cursor, bool,
                                                        int32_t fieldNo, uint8_t mode) override {
    TKMRDiskTableData& disk = Disk(table);
    return disk.BlobManager->CreateBlobStream(SessionOf(cursor), &cursor, static_cast<uint8_t*>(cursor.RecordBuffer),
                                              fieldNo, mode, disk.MemoryOnly);
  }
  void WriteBlobStream(TKMRTableData& table, TKMRCursor& cursor, int32_t fieldNo,
                       TKMRLocalBLOBStream& stream) override {
    Disk(table).BlobManager->WriteBlobStream(static_cast<uint8_t*>(cursor.RecordBuffer), fieldNo, stream);
  }
  void FreeRecordBlob(TKMRTableData& table, uint8_t* buffer, int32_t fieldNo) override {
    // A cached copy of a stored value; a changed value stays until posted or discarded.
    Disk(table).BlobManager->FreeCacheEntry(buffer, fieldNo, false);
  }
  // Passes true where FreeRecordBlob passes false: here changed values that were never posted are
  // dropped along with the cached copies.
  void DiscardRecordBlobs(TKMRTableData& table, uint8_t* buffer) override {
    TKMRDiskBlobManager& blobs = *Disk(table).BlobManager;
    // Nothing cached, nothing to let go (the common case of every step through the records).
    if (blobs.CachedCount() == 0) return;
    for (int32_t n = 0; n < table.FieldManager->FieldDefs->GetCount(); ++n)
      if (IsBlobField(table, n)) blobs.FreeCacheEntry(buffer, n, true);
  }
  std::vector<uint8_t> GetBlobData(TKMRTableData& table, TKMRCursor& cursor, uint8_t* buffer, int32_t fieldNo,
                                   TKMRBlobValueHeader& header) override {
    TKMRDiskBlobManager& blobs = *Disk(table).BlobManager;
    // Asked before the read, because the read itself puts the value into the cache and the answer
    // would then always be yes.
    const bool cached = blobs.GetFieldBlob(buffer, fieldNo) != nullptr;
    const uint8_t* data = blobs.GetBlobData(SessionOf(cursor), buffer, fieldNo, header);
    std::vector<uint8_t> bytes;
    // Copied before the cache entry is released below, since data points to memory the back end
    // does not own. A null result leaves the vector empty.
    if (data) bytes.assign(data, data + header.StoredSize);
    // A value read for this copy only is not kept in the buffer's cache.
    if (!cached) blobs.FreeCacheEntry(buffer, fieldNo, false);
    return bytes;
  }
  void SetBlobData(TKMRTableData& table, uint8_t* buffer, int32_t fieldNo, const TKMRBlobValueHeader& header,
                   const uint8_t* data) override {
    Disk(table).BlobManager->SetBlobData(buffer, fieldNo, header, data);
  }
  void CommitIfNotInTransaction(TKMRTableData& table, int32_t sessionID, bool inTransaction) override {
    Disk(table).CommitIfNotInTransaction(sessionID, inTransaction);
  }
  void RollbackIfNotInTransaction(TKMRTableData& table, int32_t sessionID, bool inTransaction) override {
    Disk(table).RollbackIfNotInTransaction(sessionID, inTransaction);
  }
  void LoadMostUpdated(TKMRTableData& table, int32_t sessionID) override { Disk(table).LoadMostUpdated(sessionID); }
  // Inside a transaction neither branch settles anything; the pages wait for the transaction's own
  // commit or rollback. Outside one, the outcome of the index work decides.
  void SettleIndexPages(TKMRTableData& table, int32_t sessionID, bool inTransaction, bool succeeded) override {
    if (succeeded) Disk(table).CommitIfNotInTransaction(sessionID, inTransaction);
    else Disk(table).RollbackIfNotInTransaction(sessionID, inTransaction);
  }

  // A table takes and leaves its locks through the table object, so that the page cache knows the
  // lock periods in which the table's change counter, read once, holds; a single-user table is
  // granted every lock at once, without touching the file's lock bytes (no other process writes).
  bool LockTable(TKMRTableData& table, int32_t sessionID, uint8_t lockType, int32_t tries, int32_t sleepBase,
                 bool tolerateEditLocks) override {
    // The cast does not check lockType, so the caller must pass the number of an existing
    // TKMRTableLockType value.
    return Disk(table).LockTable(sessionID, static_cast<TKMRTableLockType>(lockType), tries, sleepBase,
                                 tolerateEditLocks);
  }
  bool UnlockTable(TKMRTableData& table, int32_t sessionID, uint8_t lockType, bool ignoreMissing) override {
    return Disk(table).UnlockTable(sessionID, static_cast<TKMRTableLockType>(lockType), ignoreMissing);
  }
  bool LockRecord(TKMRTableData& table, int32_t sessionID, const TKMRRecordID& recordID, int32_t tries,
                  int32_t sleepMs) override {
    TKMRDiskTableData& disk = Disk(table);
    TKMRDatabaseTableLockManager* locks = Locks(disk);
    // LocksFile is dereferenced only behind the test of locks, which is null whenever LocksFile
    // is. Keep that order.
    return !locks || locks->LockRecord(sessionID, *disk.LocksFile, LockID(recordID), tries, sleepMs);
  }
  bool UnlockRecord(TKMRTableData& table, int32_t sessionID, const TKMRRecordID& recordID) override {
    TKMRDiskTableData& disk = Disk(table);
    TKMRDatabaseTableLockManager* locks = Locks(disk);
    return !locks || locks->UnlockRecord(sessionID, *disk.LocksFile, LockID(recordID));
  }
  bool HoldsTableLock(TKMRTableData& table, int32_t sessionID, uint8_t lockType) override {
    TKMRDiskTableData& disk = Disk(table);
    TKMRDatabaseTableLockManager* locks = Locks(disk);
    // A session may have no list at all, which counts as holding nothing. A lock granted without a
    // manager is not reported here either, so true from LockTable does not imply true from this
    // method.
    TKMRTableLockList* list = locks ? locks->ListOf(sessionID) : nullptr;
    return list && list->HasLock(static_cast<TKMRTableLockType>(lockType), disk.LocksFile->GetTableLockID());
  }
  bool IsRecordLocked(TKMRTableData& table, int32_t sessionID, const TKMRRecordID& recordID) override {
    TKMRDiskTableData& disk = Disk(table);
    TKMRDatabaseTableLockManager* locks = Locks(disk);
    return locks && locks->IsRecordLocked(sessionID, *disk.LocksFile, LockID(recordID));
  }
};

// ---- what MEMORY and TEMP tables share

template <typename Table>
class ProcessBackEnd : public ForwardingBackEnd<Table> {
 public:
  using ForwardingBackEnd<Table>::Of;
  // The result is false even after the last cursor leaves: the object holds the table's contents
  // and stays until DeleteTable removes it.
  bool CloseTable(TKMRTableData& table, TKMRCursor& cursor) override {
    Of(table).CloseTable(cursor);
    return false;
  }
  void DeleteTable(TKMRTableData& table, TKMRCursor&) override {
    // The result is not looked at, so only an exception from this check can stop the deletion that
    // follows.
    Of(table).CheckDeletable(false);
    delete &Of(table);
  }
  void EmptyTable(TKMRTableData& table, TKMRCursor& cursor) override { Of(table).EmptyTable(cursor); }
  void RenameTable(TKMRTableData& table, TKMRCursor&, const std::string& newName) override {
    RefuseRenameWhileOpen(table.TableName, !Of(table).Cursors.empty());
    // The name is all that changes; the object and references to it stay valid, unlike with a disk
    // table.
    table.TableName = newName;
  }
  // The transaction flag is ignored: pages are committed or rolled back at once by the outcome
  // alone, where a disk table would wait for the end of the transaction.
  void SettleIndexPages(TKMRTableData& table, int32_t sessionID, bool, bool succeeded) override {
    if (succeeded) Of(table).CommitPages(sessionID);
    else Of(table).RollbackPages(sessionID);
  }
};

class MemoryBackEnd final : public ProcessBackEnd<TKMRMemoryTableData> {
 public:
  std::unique_ptr<TKMRLocalBLOBStream> CreateBlobStream(TKMRTableData& table, TKMRCursor& cursor, bool,
                                                        int32_t fieldNo, uint8_t mode) override {
    return Of(table).BlobFields->CreateBlobStream(&cursor, static_cast<const uint8_t*>(cursor.RecordBuffer), fieldNo,
                                                  mode);
  }
  void WriteBlobStream(TKMRTableData& table, TKMRCursor& cursor, int32_t fieldNo,
                       TKMRLocalBLOBStream& stream) override {
    Of(table).BlobFields->WriteBlobStream(static_cast<uint8_t*>(cursor.RecordBuffer), fieldNo, stream);
  }
  void FreeRecordBlob(TKMRTableData& table, uint8_t* buffer, int32_t fieldNo) override {
    // Only a draft is the buffer's own; a stored value stays with its record.
    TKMRMemoryBlobFields& fields = *Of(table).BlobFields;
    // The null bit is tested first, so the handle of a null field is never read.
    if (!IsNullBit(fieldNo, buffer)) fields.Store.ReleaseDraft(fields.Handle(buffer, fieldNo));
  }
  void DiscardRecordBlobs(TKMRTableData& table, uint8_t* buffer) override {
    Of(table).BlobFields->CancelRecordBlobs(buffer);
  }
  std::vector<uint8_t> GetBlobData(TKMRTableData& table, TKMRCursor&, uint8_t* buffer, int32_t fieldNo,
                                   TKMRBlobValueHeader& header) override {
    // The call fills header; a null value gives an empty vector. Otherwise returning by value
    // copies Stored, so the caller's bytes do not change with the table.
    const TKMRMemoryBlobValue* value = Of(table).BlobFields->GetBlobData(buffer, fieldNo, header);
    if (!value) return {};
    return value->Stored;
  }
  void SetBlobData(TKMRTableData& table, uint8_t* buffer, int32_t fieldNo, const TKMRBlobValueHeader& header,
                   const uint8_t* data) override {
    Of(table).BlobFields->SetBlobData(buffer, fieldNo, header, data);
  }
};

// Overrides neither FreeRecordBlob nor DiscardRecordBlobs, so for TEMP tables both do nothing, and
// FreeRecordBlobs walks the fields without effect.
class TemporaryBackEnd final : public ProcessBackEnd<TKMRTemporaryTableData> {
 public:
  bool IsTemporary() const override { return true; }

  std::unique_ptr<TKMRLocalBLOBStream> CreateBlobStream(TKMRTableData& table, TKMRCursor& cursor, bool inserting,
                                                        int32_t fieldNo, uint8_t mode) override {
    return Of(table).BlobFields->CreateBlobStream(&cursor, static_cast<const uint8_t*>(cursor.RecordBuffer),
                                                  inserting, fieldNo, mode);
  }
  void WriteBlobStream(TKMRTableData& table, TKMRCursor& cursor, int32_t fieldNo,
                       TKMRLocalBLOBStream& stream) override {
    Of(table).BlobFields->WriteBlobStream(static_cast<uint8_t*>(cursor.RecordBuffer), fieldNo, stream);
  }
  std::vector<uint8_t> GetBlobData(TKMRTableData& table, TKMRCursor&, uint8_t* buffer, int32_t fieldNo,
                                   TKMRBlobValueHeader& header) override {
    return Of(table).BlobFields->GetBlobData(buffer, fieldNo, header);
  }
  void SetBlobData(TKMRTableData& table, uint8_t* buffer, int32_t fieldNo, const TKMRBlobValueHeader& header,
                   const uint8_t* data) override {
    Of(table).BlobFields->SetBlobData(buffer, fieldNo, header, data);
  }
};

}  // namespace

TKMRTableBackEnd& TKMRTableBackEnd::OfTable(TKMRTableData& table) {
  // One object of each kind serves all tables and threads, so no back end may gain a member that
  // belongs to a single table.
  static DiskBackEnd disk;
  static MemoryBackEnd memory;
  static TemporaryBackEnd temporary;
  // The classes themselves first: an exact type compare is far cheaper than a cast search, and a
  // cursor asks at every call. The same class's type information is one object within the
  // program, whose name is one string: those are compared before the names' text.
  const std::type_info& type = typeid(table);
  const char* const name = type.name();
  // Compares pointers, not text. Equal pointers settle the matter, but unequal ones prove nothing
  // if the type information exists twice in the process, which is why the full comparisons follow.
  if (name == typeid(TKMRDiskTableData).name()) return disk;
  if (name == typeid(TKMRTemporaryTableData).name()) return temporary;
  if (name == typeid(TKMRMemoryTableData).name()) return memory;
  if (type == typeid(TKMRDiskTableData)) return disk;
  if (type == typeid(TKMRMemoryTableData)) return memory;
  if (type == typeid(TKMRTemporaryTableData)) return temporary;
  // Reached by classes derived from the three: a subclass of TKMRDiskTableData fails all six exact
  // tests and is taken as disk here.
  if (dynamic_cast<TKMRDiskTableData*>(&table)) return disk;
  if (dynamic_cast<TKMRMemoryTableData*>(&table)) return memory;
  if (dynamic_cast<TKMRTemporaryTableData*>(&table)) return temporary;
  // Must throw, as there is no back end to return after it.
  RaiseKMR(kUnknownTableKindCode, "Table '%s' has no storage the cursor knows", {table.TableName});
}

// Serves MEMORY and TEMP tables. Both name checks come before the first rename, so a refused call
// leaves field and index names as they were.
void TKMRTableBackEnd::RenameField(TKMRTableData& table, const std::string& oldName, const std::string& newName) {
  table.FieldManager->OwnFieldDefs();
  // Taken after OwnFieldDefs, so that it refers to the definitions the manager holds once that
  // call is done.
  TKMRFieldDefs& defs = *table.FieldManager->FieldDefs;
  const int32_t at = defs.IndexOfName(oldName);
  if (at < 0) RaiseKMR(30343, "Field '%s' not found", {oldName});
  const int32_t other = defs.IndexOfName(newName);
  // Finding the field itself is allowed: with at = 2, other = 2 passes, while other = 5 means a
  // second field has the name and raises 30344.
  if (other >= 0 && other != at) RaiseKMR(30344, "Cannot rename field '%s'. Field '%s' already exists", {oldName, newName});
  defs.EditItem(at)->Name = newName;
  // Index columns refer to fields by name, so they have to follow, or the indexes would name a
  // field that is gone.
  table.IndexManager->RenameIndexColumns(oldName, newName);
}

bool TKMRTableBackEnd::HoldsOpenDefinitions(TKMRTableData& table) const { return table.FieldManager != nullptr; }

// No record count can be -1, so it tells the caller that this kind has no bulk delete and that
// nothing was removed.
int64_t TKMRTableBackEnd::DeleteAllRecords(TKMRTableData&, TKMRCursor&) { return -1; }

void TKMRTableBackEnd::FreeRecordBlob(TKMRTableData&, uint8_t*, int32_t) {}

// Shared by all kinds: it picks out the BLOB fields and leaves the release to the kind's own
// FreeRecordBlob. A null buffer or a table without a field manager has nothing to release.
void TKMRTableBackEnd::FreeRecordBlobs(TKMRTableData& table, uint8_t* buffer) {
  if (!buffer || !table.FieldManager) return;
  for (int32_t n = 0; n < table.FieldManager->FieldDefs->GetCount(); ++n)
    if (IsBlobField(table, n)) FreeRecordBlob(table, buffer, n);
}

void TKMRTableBackEnd::DiscardRecordBlobs(TKMRTableData&, uint8_t*) {}

// MEMORY and TEMP tables keep this empty default and the next two; their index pages are settled
// through SettleIndexPages.
void TKMRTableBackEnd::CommitIfNotInTransaction(TKMRTableData&, int32_t, bool) {}

void TKMRTableBackEnd::RollbackIfNotInTransaction(TKMRTableData&, int32_t, bool) {}

void TKMRTableBackEnd::LoadMostUpdated(TKMRTableData&, int32_t) {}

void TKMRTableBackEnd::SettleIndexPages(TKMRTableData&, int32_t, bool, bool) {}

int64_t TKMRTableBackEnd::GetLastAutoinc(TKMRTableData& table, TKMRBaseSession* session, int32_t fieldNo) {
  if (!table.FieldManager) return 0;
  return table.FieldManager->GetLastAutoincValue(session, fieldNo);
}

// MEMORY and TEMP tables grant each lock at once, so cursors can ask for locks without knowing the
// kind of table.
bool TKMRTableBackEnd::LockTable(TKMRTableData&, int32_t, uint8_t, int32_t, int32_t, bool) { return true; }

bool TKMRTableBackEnd::UnlockTable(TKMRTableData&, int32_t, uint8_t, bool) { return true; }

bool TKMRTableBackEnd::LockRecord(TKMRTableData&, int32_t, const TKMRRecordID&, int32_t, int32_t) { return true; }

bool TKMRTableBackEnd::UnlockRecord(TKMRTableData&, int32_t, const TKMRRecordID&) { return true; }

// Nothing is recorded by the defaults above, so this stays false even after a successful
// LockTable; it cannot serve to confirm a lock on such tables.
bool TKMRTableBackEnd::HoldsTableLock(TKMRTableData&, int32_t, uint8_t) { return false; }

bool TKMRTableBackEnd::IsRecordLocked(TKMRTableData&, int32_t, const TKMRRecordID&) { return false; }
