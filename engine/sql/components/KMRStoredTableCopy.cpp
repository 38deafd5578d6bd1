#include "engine/sql/components/KMRStoredTableCopy.h"

#include <algorithm>
#include <cstddef>
#include <unordered_map>
#include <utility>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/storage/btree/KMRBTreeRecordIndex.h"
#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "engine/storage/local/KMRTableDataLock.h"
#include "engine/storage/table/KMRDiskTableData.h"
#include "engine/storage/table/KMRIndexManager.h"
#include "engine/storage/table/KMRStoredRecordCopier.h"
#include "engine/values/cursor/KMRBaseSession.h"

namespace {

// The cursor of an open table component over a disk table, nil for anything else.
TKMRLocalCursor* DiskCursor(db::TDataSet& dataSet) {
  auto* engine = dynamic_cast<TKMRTable*>(&dataSet);
  if (engine == nullptr || !engine->Active()) return nullptr;
  auto* cursor = dynamic_cast<TKMRLocalCursor*>(engine->Cursor());
  if (cursor == nullptr || dynamic_cast<TKMRDiskTableData*>(cursor->TableData) == nullptr) return nullptr;
  return cursor;
}

// Whether the cursor shows every record of its table in table order.
bool ShowsTableOrder(const TKMRLocalCursor& cursor) {
  return cursor.IndexID < 0 && !cursor.ProjectionActive && !cursor.FilterExpression && !cursor.FilterCondition &&
         !cursor.FilterCallback && !cursor.RangeStartKey && !cursor.RangeEndKey && cursor.DistinctKeyCount == 0;
}

int32_t SessionIDOf(const TKMRCursor& cursor) { return cursor.Session ? cursor.Session->SessionID : -2; }

bool& Enabled() {
  static bool enabled = true;
  return enabled;
}

// The cursor of a source whose records may move as stored bytes (every record in table order);
// nil when they may not.
TKMRLocalCursor* StoredSource(db::TDataSet& source) {
  if (!Enabled()) return nullptr;
  TKMRLocalCursor* from = DiskCursor(source);
  if (from == nullptr || source.Filtered() || !ShowsTableOrder(*from)) return nullptr;
  return from;
}

constexpr int32_t kSystemSession = -2;

}  // namespace

bool CopyStoredRecords(db::TDataSet& source, db::TDataSet& dest, const std::function<bool(int64_t)>& progress,
                       int64_t& copied) {
  copied = 0;
  TKMRLocalCursor* from = StoredSource(source);
  TKMRLocalCursor* to = DiskCursor(dest);
  if (from == nullptr || to == nullptr) return false;
  auto& sourceTable = static_cast<TKMRDiskTableData&>(*from->TableData);
  auto& destTable = static_cast<TKMRDiskTableData&>(*to->TableData);
  TKMRTableDataLock sourceLock(*from);
  TKMRTableDataLock destLock(*to);
  if (&sourceTable == &destTable || !TKMRStoredRecordCopier::CanCopy(sourceTable, destTable)) return false;
  TKMRStoredRecordCopier copier(sourceTable, SessionIDOf(*from), destTable, SessionIDOf(*to));
  copied = copier.Run(progress);
  return true;
}

void SetStoredRecordCopyEnabledForTests(bool enabled) { Enabled() = enabled; }

TKMRDiskDatabaseData* DiskDatabaseOf(TKMRDatabase& database) {
  TKMRLocalSession* session = database.EngineSession();
  return session ? dynamic_cast<TKMRDiskDatabaseData*>(session->DatabaseData()) : nullptr;
}

namespace {

TKMRDiskDatabaseData& DiskDatabaseOf(TKMRCursor& cursor) {
  auto* session = dynamic_cast<TKMRLocalSession*>(cursor.Session);
  auto* disk = session ? dynamic_cast<TKMRDiskDatabaseData*>(session->DatabaseData()) : nullptr;
  if (disk == nullptr) throw EKMRException(10319, kKMRNilPointer);
  return *disk;
}

TKMRDiskDatabaseData& DiskDatabaseOfComponent(TKMRDatabase& database) {
  TKMRDiskDatabaseData* disk = DiskDatabaseOf(database);
  if (disk == nullptr) throw EKMRException(10319, kKMRNilPointer);
  return *disk;
}

}  // namespace

TKMRNewFileTable::TKMRNewFileTable(TKMRCursor& cursor, const TKMRFieldDefs& fieldDefs, const TKMRIndexDefs& indexDefs,
                                   const TKMRConstraintDefs& constraintDefs)
    : database_(DiskDatabaseOf(cursor)) {
  TKMRDatabaseLock guard(database_.LockObject());
  // Not listed by the database object: no cursor finds the table while it is made.
  table_ = std::make_unique<TKMRDiskTableData>(&database_);
  table_->CreateCopyTarget(cursor, fieldDefs, indexDefs, constraintDefs);
}

TKMRNewFileTable::~TKMRNewFileTable() {
  TKMRDatabaseLock guard(database_.LockObject());
  table_.reset();
}

bool TKMRNewFileTable::CanTakeStoredRecords(db::TDataSet& source) {
  TKMRLocalCursor* from = StoredSource(source);
  if (from == nullptr || !table_->FieldManager) return false;
  auto& sourceTable = static_cast<TKMRDiskTableData&>(*from->TableData);
  TKMRTableDataLock sourceLock(*from);
  TKMRDatabaseLock guard(database_.LockObject());
  return TKMRStoredRecordCopier::CanCopy(sourceTable, *table_);
}

int64_t TKMRNewFileTable::TakeStoredRecords(db::TDataSet& source, const std::function<bool(int64_t)>& progress) {
  TKMRLocalCursor* from = StoredSource(source);
  if (from == nullptr) throw EKMRException(10319, kKMRNilPointer);
  auto& sourceTable = static_cast<TKMRDiskTableData&>(*from->TableData);
  TKMRTableDataLock sourceLock(*from);
  TKMRDatabaseLock guard(database_.LockObject());
  TKMRStoredRecordCopier copier(sourceTable, SessionIDOf(*from), *table_, kSystemSession);
  source_ = from;
  taken_.clear();
  copier.CopiedIDs = &taken_;
  return copier.Run(progress);
}

std::vector<int32_t> TKMRNewFileTable::SourceOrder(const std::string& name) {
  std::vector<int32_t> order;
  if (source_ == nullptr || source_->TableData == nullptr) return order;
  // The records were taken in the order of their ids: a source id finds its position by a search.
  const auto before = [](const TKMRRecordID& a, const TKMRRecordID& b) {
    return a.PageNo != b.PageNo ? a.PageNo < b.PageNo : a.SlotNo < b.SlotNo;
  };
  if (!std::is_sorted(taken_.begin(), taken_.end(), before)) return order;
  TKMRTableDataLock sourceLock(*source_);
  TKMRTableData& source = *source_->TableData;
  const TKMRIndexDef* def = source.IndexManager ? source.IndexManager->IndexDefs->FindByName(name) : nullptr;
  if (def == nullptr || def->IsTemporary()) return order;
  auto* index = dynamic_cast<TKMRBTreeRecordIndex*>(source.IndexManager->GetIndex(def->ObjectID));
  if (index == nullptr) return order;
  std::vector<TKMRRecordID> ids;
  index->ReadRecordIDsInOrder(SessionIDOf(*source_), ids);
  // The records of one page lie side by side in taken_: a page finds its run by a hash look-up,
  // a slot its place in the run by a search (a search over all of taken_ misses the cache at
  // every step once the table is large).
  std::unordered_map<int32_t, std::pair<size_t, size_t>> pageRuns;
  // (Record ids are packed: their page numbers are copied out before a reference is taken.)
  for (size_t i = 0; i < taken_.size();) {
    const int32_t page = taken_[i].PageNo;
    size_t end = i + 1;
    while (end < taken_.size() && taken_[end].PageNo == page) ++end;
    pageRuns.emplace(page, std::make_pair(i, end));
    i = end;
  }
  order.reserve(ids.size());
  for (const TKMRRecordID& id : ids) {
    const int32_t page = id.PageNo;
    const auto run = pageRuns.find(page);
    if (run == pageRuns.end()) return {};
    const auto first = taken_.begin() + static_cast<std::ptrdiff_t>(run->second.first);
    const auto last = taken_.begin() + static_cast<std::ptrdiff_t>(run->second.second);
    const auto at = std::lower_bound(first, last, id, before);
    if (at == last || before(id, *at)) return {};
    order.push_back(static_cast<int32_t>(at - taken_.begin()));
  }
  return order;
}

void TKMRNewFileTable::AddIndex(TKMRIndexDef& indexDef) {
  std::vector<int32_t> order;
  try {
    order = SourceOrder(indexDef.Name);
  } catch (const EKMRException&) {
    // An index of the source that cannot be read gives no order: the keys are sorted.
    order.clear();
  }
  TKMRDatabaseLock guard(database_.LockObject());
  table_->AddCopyTargetIndex(indexDef, order.empty() ? nullptr : &order);
}

void TKMRNewFileTable::End() {
  TKMRDatabaseLock guard(database_.LockObject());
  table_->EndCopyTarget();
}

TKMRNewFileTables::TKMRNewFileTables(TKMRDatabase& database) : database_(DiskDatabaseOfComponent(database)) {}

TKMRNewFileTables::~TKMRNewFileTables() {
  TKMRDatabaseLock guard(database_.LockObject());
  try {
    if (database_.PageManager && database_.PageManager->HasChanges(kSystemSession))
      database_.PageManager->Rollback(kSystemSession);
  } catch (...) {
    // The file is dropped by its maker: what was not written is lost with it.
  }
}

void TKMRNewFileTables::Commit() {
  TKMRDatabaseLock guard(database_.LockObject());
  if (database_.PageManager) database_.PageManager->Commit(kSystemSession);
}

void TKMRNewFileTables::CommitBeyond(int64_t maxBytes) {
  TKMRDatabaseLock guard(database_.LockObject());
  TKMRPageManager* pages = database_.PageManager;
  const TKMRPageSession* session = pages ? pages->FindSession(kSystemSession) : nullptr;
  if (session && int64_t{session->Pages->Count()} * pages->PageSize > maxBytes) pages->Commit(kSystemSession);
}
