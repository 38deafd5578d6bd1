#include "engine/storage/temp/KMRTemporaryTableData.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/table/KMRConstraintManager.h"
#include "engine/storage/table/KMRIndexManager.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRIndexDefs.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

constexpr int32_t kSystemSession = -2;

int32_t SessionOf(const TKMRCursor& cursor) { return cursor.Session ? cursor.Session->SessionID : kSystemSession; }

}  // namespace

TKMRTemporaryTableData::TKMRTemporaryTableData(TKMRProcessDatabaseData* database, bool memoryOnly)
    : TKMRProcessTableData(database), MemoryOnly(memoryOnly), Pages(std::make_unique<TKMRTemporaryPageManager>(memoryOnly)) {
  PageManager = Pages.get();
}

TKMRTemporaryTableData::~TKMRTemporaryTableData() {
  // The managers that use the pages go before the pages.
  IndexManager.reset();
  RecordManager.reset();
  BlobFields.reset();
}

void TKMRTemporaryTableData::CreateRecordManager(int32_t recordSize) {
  RecordManager.reset();
  std::unique_ptr<TKMRTemporaryRecordManager> spare = std::move(spareRecords_);
  if (spare && spare->MemoryRecordSize == recordSize && spare->MemoryOnly() == MemoryOnly) {
    spare->Renew();
    RecordManager = std::move(spare);
    return;
  }
  spare.reset();
  RecordManager = std::make_unique<TKMRTemporaryRecordManager>(recordSize, kWriteBufferRecords, kGrowthStep, MemoryOnly, this);
}

void TKMRTemporaryTableData::Recycle() {
  // The managers that use the pages go before the pages. The field and constraint managers stay
  // for the next table made on this object, the constraints' definitions cleared. The field
  // definitions stay too: a next table of the very same definitions keeps them as they are (see
  // KeepsFieldsFor), any other replaces them. A table of no index and no BLOB field leaves its
  // index manager and BLOB fields to such a next table as well (see RenewKeptTable): they hold
  // nothing of it.
  const bool pagesUnused = Pages && Pages->PageNumberCount() == 0 && Pages->TotalPageCount == 0;
  const bool keepManagers = pagesUnused && IndexManager && IndexManager->IndexDefs->GetCount() == 0 &&
                            IndexManager->OpenIndexes.empty() && BlobFields && FieldManager &&
                            FieldManager->FieldDefs && !FieldManager->HasBlobFields();
  if (!keepManagers) {
    IndexManager.reset();
    BlobFields.reset();
  }
  if (ConstraintManager) ConstraintManager->ConstraintDefs->Clear();
  if (FieldManager) FieldManager->AutoincCounters.clear();
  Blobs.reset();
  spareRecords_.reset();
  // The records go now; the store is kept for the next table of its record size.
  if (TKMRTemporaryRecordManager* records = TemporaryRecords()) {
    records->DeleteAllRecords(kSystemSession);
    spareRecords_.reset(static_cast<TKMRTemporaryRecordManager*>(RecordManager.release()));
  }
  if (!pagesUnused) Pages = std::make_unique<TKMRTemporaryPageManager>(MemoryOnly);
  PageManager = Pages.get();
  hasAutoincFields_ = false;
  TableName.clear();
  AdvanceGeneration();
}

TKMRTemporaryBlobFile& TKMRTemporaryTableData::BlobFile() {
  if (!Blobs) Blobs = std::make_unique<TKMRTemporaryBlobFile>(MemoryOnly);
  return *Blobs;
}

void TKMRTemporaryTableData::CreateTable(TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs,
                                         const TKMRIndexDefs& indexDefs, const TKMRConstraintDefs& constraintDefs) {
  BeginCreate(cursor, fieldDefs.GetCount());
  MakeManagers(fieldDefs, indexDefs, constraintDefs, false);
  FinishCreate(cursor);
}

void TKMRTemporaryTableData::CreateTable(TKMRCursor& cursor, std::shared_ptr<TKMRFieldDefs> fieldDefs,
                                         const TKMRIndexDefs& indexDefs, const TKMRConstraintDefs& constraintDefs) {
  const bool kept = KeepsFieldsFor(*fieldDefs);
  if (kept && RenewKeptTable(cursor, indexDefs, constraintDefs)) return;
  BeginCreate(cursor, fieldDefs->GetCount());
  if (kept) {
    fieldDefs.reset();
    MakeManagersOverKeptFields(indexDefs, constraintDefs);
  } else {
    MakeManagers(std::move(fieldDefs), indexDefs, constraintDefs, false);
  }
  FinishCreate(cursor);
}

bool TKMRTemporaryTableData::RenewKeptTable(TKMRCursor& cursor, const TKMRIndexDefs& indexDefs,
                                            const TKMRConstraintDefs& constraintDefs) {
  const bool memoryOnly = cursor.MemoryOnly != 0;
  // Only what Recycle kept of a table of no index and no BLOB field, for a table of none either,
  // on pages never used and of the same kind.
  if (indexDefs.GetCount() != 0 || constraintDefs.GetCount() != 0 || !IndexManager || !BlobFields ||
      !ConstraintManager || IndexManager->IndexDefs->GetCount() != 0 || !IndexManager->OpenIndexes.empty() ||
      ConstraintManager->ConstraintDefs->GetCount() != 0 || BlobFields->MemoryOnly != memoryOnly || !Pages ||
      Pages->MemoryOnly() != memoryOnly || Pages->PageNumberCount() != 0 || Pages->TotalPageCount != 0 ||
      FieldManager->HasBlobFields())
    return false;
  TableName = cursor.TableName;
  MemoryOnly = memoryOnly;
  PageManager = Pages.get();
  FieldManager->InitAutoincCounters();
  ConstraintManager->BindConstraints();
  ConstraintManager->NameConstraints();
  const TKMRFieldDefs& fields = *FieldManager->FieldDefs;
  hasAutoincFields_ = false;
  for (int32_t n = 0; n < fields.GetCount(); ++n)
    if (IsAutoincAdvancedType(fields.GetItem(n)->AdvancedType)) hasAutoincFields_ = true;
  CreateRecordManager(fields.GetMemoryRecordSize());
  Blobs.reset();
  AdvanceGeneration();
  return true;
}

bool TKMRTemporaryTableData::KeepsFieldsFor(const TKMRFieldDefs& fieldDefs) const {
  if (!FieldManager || !FieldManager->FieldDefs) return false;
  const TKMRFieldDefs& kept = *FieldManager->FieldDefs;
  const int32_t count = kept.GetCount();
  if (count == 0 || fieldDefs.GetCount() != count) return false;
  // An item is changed only through a list's own copy once shared: the same items are the same
  // definitions, ids and offsets included.
  for (int32_t i = 0; i < count; ++i)
    if (kept.GetItem(i) != fieldDefs.GetItem(i)) return false;
  return true;
}

void TKMRTemporaryTableData::BeginCreate(TKMRCursor& cursor, int32_t fieldCount) {
  if (fieldCount == 0) RaiseKMR(10132, "Error creating table - no fields were specified");
  TableName = cursor.TableName;
  MemoryOnly = cursor.MemoryOnly != 0;
  IndexManager.reset();
  // BLOB fields kept by Recycle are made again with the definitions (FinishCreate).
  BlobFields.reset();
  // The pages made with the table data serve while nothing has used them yet.
  if (!Pages || Pages->PageNumberCount() != 0 || Pages->TotalPageCount != 0 || Pages->MemoryOnly() != MemoryOnly)
    Pages = std::make_unique<TKMRTemporaryPageManager>(MemoryOnly);
  PageManager = Pages.get();
}

void TKMRTemporaryTableData::FinishCreate(TKMRCursor& cursor) {
  const TKMRFieldDefs& fields = *FieldManager->FieldDefs;
  hasAutoincFields_ = false;
  for (int32_t n = 0; n < fields.GetCount(); ++n)
    if (IsAutoincAdvancedType(fields.GetItem(n)->AdvancedType)) hasAutoincFields_ = true;
  CreateRecordManager(FieldManager->FieldDefs->GetMemoryRecordSize());
  Blobs.reset();
  BlobFields = std::make_unique<TKMRTemporaryBlobFields>(
      *FieldManager->FieldDefs, FieldManager->HasBlobFields() ? &BlobFile() : nullptr, MemoryOnly);
  BuildIndexes(SessionOf(cursor));
  AdvanceGeneration();
}

void TKMRTemporaryTableData::EmptyTable(TKMRCursor& cursor) {
  if (!RecordManager) RaiseKMR(10133, "Nil pointer occured");
  EmptyIndexes(SessionOf(cursor));
  // The BLOB file goes for good: a BLOB value written after this raises.
  Blobs.reset();
  BlobFields->BlobFile = nullptr;
  FieldManager->InitAutoincCounters();
  RecordManager->DeleteAllRecords(kSystemSession);
  IndexManager->MarkIndexesCurrent();
  AdvanceGeneration();
}

int64_t TKMRTemporaryTableData::GetTableRecordCount(TKMRCursor&) {
  if (!RecordManager) RaiseKMR(10133, "Nil pointer occured");
  return RecordManager->RecordCount;
}

void TKMRTemporaryTableData::SetRecNoInTableOrder(TKMRCursor& cursor, int64_t recNo) {
  if (!RecordManager) RaiseKMR(10136, "Nil pointer occured");
  cursor.CurrentRecordID = TKMRTemporaryRecordManager::RecordIDOf(recNo >= 2 ? recNo - 1 : 0);
}

int64_t TKMRTemporaryTableData::GetRecNoInTableOrder(TKMRCursor& cursor) {
  if (!RecordManager) RaiseKMR(10137, "Nil pointer occured");
  const int64_t n = TKMRTemporaryRecordManager::SequenceOf(cursor.CurrentRecordID);
  return n < RecordManager->RecordCount ? n + 1 : -1;
}

bool TKMRTemporaryTableData::InsertRecord(TKMRCursor& cursor) {
  if (!RecordManager) RaiseKMR(10134, "Nil pointer occured");
  if (!cursor.RecordBuffer) RaiseKMR(10135, "Nil pointer occured");
  const int32_t sessionID = SessionOf(cursor);
  auto* buffer = static_cast<uint8_t*>(cursor.RecordBuffer);
  TKMRRecordID id;
  const uint64_t before = Generation;
  if (!RecordManager->InsertRecord(sessionID, buffer, id)) return false;
  // The records are not on the table's pages: only its indexes change them.
  if (IndexManager->IndexDefs->GetCount() != 0) {
    try {
      IndexManager->InsertKeys(sessionID, buffer, id);
      CommitPages(sessionID);
    } catch (...) {
      RollbackPages(sessionID);
      TemporaryRecords()->DropLastRecord();
      throw;
    }
    IndexManager->MarkIndexesCurrent();
  }
  cursor.CurrentRecordID = id;
  cursor.Bof = false;
  cursor.Eof = false;
  // Only a filtered cursor's bitmap is built; an unfiltered cursor's is left as it is (a stale
  // one is built again when used).
  if (cursor.IsFiltered()) KeepCursorBitmap(cursor, before, id, true);
  return true;
}

bool TKMRTemporaryTableData::UpdateRecord(TKMRCursor&) { return false; }

bool TKMRTemporaryTableData::DeleteRecord(TKMRCursor&) { return false; }
