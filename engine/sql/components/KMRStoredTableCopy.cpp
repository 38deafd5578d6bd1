#include "engine/sql/components/KMRStoredTableCopy.h"

#include "engine/sql/components/KMRTable.h"
#include "engine/storage/local/KMRLocalCursor.h"
#include "engine/storage/local/KMRTableDataLock.h"
#include "engine/storage/table/KMRDiskTableData.h"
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

}  // namespace

bool CopyStoredRecords(db::TDataSet& source, db::TDataSet& dest, const std::function<bool(int64_t)>& progress,
                       int64_t& copied) {
  copied = 0;
  if (!Enabled()) return false;
  TKMRLocalCursor* from = DiskCursor(source);
  TKMRLocalCursor* to = DiskCursor(dest);
  if (from == nullptr || to == nullptr || source.Filtered() || !ShowsTableOrder(*from)) return false;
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
