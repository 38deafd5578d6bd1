/*
 * Holds what in-process tables share: the list of open cursors, the building of field, index and
 * constraint managers, and index changes that settle their pages at once. The MakeManagers
 * variants differ in where the field definitions come from and meet in MakeManagersOverFields.
 * Operations that touch index pages end in CommitPages, or in RollbackPages before the exception
 * passes on. PageManager must be set before managers are made, because the index manager receives
 * it on construction.
 */
#include "engine/storage/memory/KMRProcessTableData.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/storage/memory/KMRProcessDatabaseData.h"
#include "engine/storage/table/KMRRecordBitmap.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRConstraintDefs.h"

namespace {

constexpr int32_t kSystemSession = -2;

int32_t SessionOf(const TKMRCursor& cursor) { return cursor.Session ? cursor.Session->SessionID : kSystemSession; }

}  // namespace

TKMRProcessTableData::TKMRProcessTableData(TKMRProcessDatabaseData* database)
    : TKMRTableData(database), processDatabase_(database) {}

void TKMRProcessTableData::OpenTable(TKMRCursor& cursor) {
  TableName = cursor.TableName;
  // The list holds plain pointers and owns nothing, so a cursor has to be closed here before it is
  // destroyed.
  Cursors.push_back(&cursor);
}

void TKMRProcessTableData::CloseTable(TKMRCursor& cursor) {
  auto it = std::find(Cursors.begin(), Cursors.end(), &cursor);
  // Closing a cursor that is not listed does nothing. One opened twice has two entries, and each
  // close removes one.
  if (it != Cursors.end()) Cursors.erase(it);
}

// With force set the table counts as deletable even while cursors are open on it.
void TKMRProcessTableData::CheckDeletable(bool force) const {
  if (!force && !Cursors.empty())
    RaiseKMR(20017, "Cannot delete table '%s'. Table is open by another dataset", {TableName});
}

// Brings the cursor's bitmap up to date for one changed record, sparing a rebuild. If the bitmap
// was at generation 7 and so was the table before the change, adding or removing this id makes it
// current again. A bitmap already behind keeps its old number, so it still shows as out of date.
void TKMRProcessTableData::KeepCursorBitmap(TKMRCursor& cursor, uint64_t generationBefore, const TKMRRecordID& id,
                                            bool present) {
  auto* bitmap = dynamic_cast<TKMRRecordBitmap*>(cursor.RecordBitmap.get());
  if (!bitmap || !bitmap->Active || bitmap->IndexOrder || cursor.IsDistinct()) return;
  if (bitmap->Generation != static_cast<int64_t>(generationBefore)) return;
  // An updated record that no longer passes the filter is excluded just like a deleted one.
  if (present && MatchesFilter(cursor)) bitmap->Include(id);
  else bitmap->Exclude(id);
  bitmap->Generation = static_cast<int64_t>(Generation);
}

void TKMRProcessTableData::RollbackTable(int32_t) {
  // Every change settled its pages already: nothing to drop.
}

void TKMRProcessTableData::CommitPages(int32_t sessionID) {
  // Pages are settled for the system session as well as the caller's. A cursor without a session
  // already has the system id, and the test avoids settling that one twice.
  PageManager->Commit(kSystemSession);
  if (sessionID != kSystemSession) PageManager->Commit(sessionID);
}

void TKMRProcessTableData::RollbackPages(int32_t sessionID) {
  PageManager->Rollback(kSystemSession);
  if (sessionID != kSystemSession) PageManager->Rollback(sessionID);
}

void TKMRProcessTableData::MakeManagers(const TKMRFieldDefs& fieldDefs, const TKMRIndexDefs& indexDefs,
                                        const TKMRConstraintDefs& constraintDefs, bool checkConstraintKinds) {
  FieldManager = std::make_unique<TKMRBaseFieldManager>(this);
  // The definitions are copied, so the ids and offsets set below stay out of the caller's object.
  FieldManager->FieldDefs->Assign(fieldDefs);
  MakeManagersOverFields(indexDefs, constraintDefs, checkConstraintKinds);
}

void TKMRProcessTableData::MakeManagers(std::shared_ptr<TKMRFieldDefs> fieldDefs, const TKMRIndexDefs& indexDefs,
                                        const TKMRConstraintDefs& constraintDefs, bool checkConstraintKinds) {
  // A field manager kept from an earlier table of this object serves: it holds nothing but the
  // definitions, which are replaced, and the counters made from them below.
  if (!FieldManager) FieldManager = std::make_unique<TKMRBaseFieldManager>(this);
  // The definitions are shared here rather than copied: the ObjectIDs assigned below are written
  // into the object the caller passed.
  FieldManager->FieldDefs = std::move(fieldDefs);
  MakeManagersOverFields(indexDefs, constraintDefs, checkConstraintKinds);
}

void TKMRProcessTableData::MakeManagersOverKeptFields(const TKMRIndexDefs& indexDefs,
                                                      const TKMRConstraintDefs& constraintDefs) {
  if (!FieldManager || !FieldManager->FieldDefs) RaiseKMR(20151, "Pointer is nil");
  // The final true keeps the fields' existing ids and offsets. Autoinc counters, indexes and
  // constraints are still set up anew, with new ids for the last two.
  MakeManagersOverFields(indexDefs, constraintDefs, false, true);
}

// The order matters: NextObjectID is set before definitions are loaded, and constraints are bound
// once fields and indexes exist for them to refer to.
void TKMRProcessTableData::MakeManagersOverFields(const TKMRIndexDefs& indexDefs,
                                                  const TKMRConstraintDefs& constraintDefs,
                                                  bool checkConstraintKinds, bool fieldsReady) {
  // The managers keep this function and it captures the table, so they must not be used after the
  // table is gone.
  auto nextID = [this] { return DatabaseData->GetNextObjectID(); };
  if (!fieldsReady) {
    // The fields' ids in one step, as many single ones would give them.
    const int32_t fieldCount = FieldManager->FieldDefs->GetCount();
    // With the database counter at 10, three fields get 11, 12 and 13. A table without fields
    // takes no ids.
    int32_t fieldID = fieldCount > 0 ? processDatabase_->TakeObjectIDs(fieldCount) : 0;
    for (int32_t i = 0; i < fieldCount; ++i) FieldManager->FieldDefs->EditItem(i)->ObjectID = fieldID++;
    FieldManager->CalculateOffsets();
  }
  FieldManager->InitAutoincCounters();
  IndexManager = std::make_unique<TKMRBaseIndexManager>(this, PageManager, PageManager);
  IndexManager->NextObjectID = nextID;
  IndexManager->LoadIndexDefs(indexDefs);
  for (int32_t i = 0; i < IndexManager->IndexDefs->GetCount(); ++i) IndexManager->IndexDefs->EditItem(i)->ObjectID = nextID();
  // A constraint manager kept from an earlier table of this object serves as well: its
  // definitions are replaced.
  if (!ConstraintManager) ConstraintManager = std::make_unique<TKMRBaseConstraintManager>(this);
  ConstraintManager->NextObjectID = nextID;
  ConstraintManager->ConstraintDefs->Assign(constraintDefs);
  for (int32_t i = 0; i < ConstraintManager->ConstraintDefs->GetCount(); ++i) {
    TKMRConstraintDef& c = *ConstraintManager->ConstraintDefs->EditItem(i);
    // When the check is on, only primary, unique, not null and check constraints are accepted; any
    // other kind stops the setup with an error.
    if (checkConstraintKinds && c.ConstraintType != ctPrimary && c.ConstraintType != ctUnique &&
        c.ConstraintType != ctNotNull && c.ConstraintType != ctCheck)
      RaiseKMR(30040, "Not implemented yet");
    c.TableName = TableName;
    c.ObjectID = nextID();
  }
  ConstraintManager->BindConstraints();
  ConstraintManager->NameConstraints();
}

// Commits the pages as part of the build, so the new trees do not wait for the session's own
// commit.
void TKMRProcessTableData::BuildIndexes(int32_t sessionID) {
  try {
    IndexManager->BuildAllIndexes(sessionID, false);
    CommitPages(sessionID);
  } catch (...) {
    RollbackPages(sessionID);
    throw;
  }
}

void TKMRProcessTableData::EmptyIndexes(int32_t sessionID) {
  try {
    IndexManager->EmptyAllIndexes(sessionID);
    CommitPages(sessionID);
  } catch (...) {
    RollbackPages(sessionID);
    throw;
  }
}

int32_t TKMRProcessTableData::AddIndex(TKMRCursor& cursor, TKMRIndexDef& indexDef) {
  const int32_t sessionID = SessionOf(cursor);
  try {
    // The index is created before its constraint is added; both must succeed before the pages are
    // committed and the new index id is returned.
    const int32_t id = IndexManager->CreateIndex(sessionID, true, indexDef);
    ConstraintManager->AddIndexConstraint(indexDef);
    CommitPages(sessionID);
    return id;
  } catch (...) {
    RollbackPages(sessionID);
    throw;
  }
}

void TKMRProcessTableData::DeleteIndex(TKMRCursor& cursor, int32_t indexID) {
  const int32_t sessionID = SessionOf(cursor);
  try {
    // The reverse of AddIndex: the constraint goes while its index still exists, then the index is
    // dropped.
    ConstraintManager->RemoveIndexConstraint(indexID);
    IndexManager->DropIndex(sessionID, indexID);
    CommitPages(sessionID);
  } catch (...) {
    RollbackPages(sessionID);
    throw;
  }
}

int64_t TKMRProcessTableData::GetRecordPositionLimit(int32_t) const { return RecordManager->RecordCount; }
