// Steps of a cursor whose one condition is a range on its index. The records a range lets
// through are one run of the index's entries, from the first entry at or after the start key to
// the last entry at or before the end key, so a step is a move along the index from the cursor's
// record, bounded by the far end of that run: the index's condition scan over the range's two
// bounds gives exactly the records (and order) a record bitmap of the range would, without
// visiting the whole range first. The scan stays in the cursor's bitmap between steps and goes on
// from where it stood while the table is unchanged and the cursor is on the record it gave;
// otherwise it starts again from the cursor's record (or the edge).
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/table/KMRRecordBitmap.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/cursor/KMRIndexPositionCache.h"
#include "engine/values/cursor/KMRKeyPath.h"
#include "engine/values/cursor/KMRScanCondition.h"
#include "engine/values/expressions/KMRExpression.h"

namespace {

// A bound of the cursor's range as an index condition over its key buffer (not owned).
void SetRangeBound(const TKMRCursor& cursor, bool start, TKMRScanSearchCondition& c) {
  c.IndexID = cursor.IndexID;
  c.KeyBufferSize = cursor.KeyBufferSize;
  if (start) {
    c.KeyBuffer = cursor.RangeStartKey;
    c.KeyColumnCount = cursor.RangeStartFieldCount;
    c.Operator = cursor.RangeStartExclusive ? scanGreater : scanGreaterOrEqual;
  } else {
    c.KeyBuffer = cursor.RangeEndKey;
    c.KeyColumnCount = cursor.RangeEndFieldCount;
    c.Operator = cursor.RangeEndExclusive ? scanLess : scanLessOrEqual;
  }
}

}  // namespace

bool TKMRTableData::StepsAlongRange(const TKMRCursor& cursor) {
  return cursor.IsRangeSet() && cursor.IndexID != -1 && !cursor.FilterExpression && !cursor.FilterCondition &&
         !cursor.FilterCallback && !cursor.IsDistinct();
}

bool TKMRTableData::StepInRange(TKMRCursor& cursor, bool forward, TKMRRecordID& recordID) {
  std::unique_lock<std::recursive_mutex> lock;
  if (DatabaseData) lock = std::unique_lock<std::recursive_mutex>(DatabaseData->LockObject());
  if (RecordManager->RecordCount <= 0) return false;
  TKMRIndex* index = IndexManager->GetIndex(cursor.IndexID);
  if (!index) RaiseKMR(20058, "Pointer is nil");
  TKMRRecordBitmap* bitmap = &TKMRRecordBitmap::OfCursor(cursor, this);
  TKMRRecordBitmap::TRangeSteps& steps = bitmap->Range;
  const int32_t sessionID = cursor.Session ? cursor.Session->SessionID : -2;
  const auto stamp = static_cast<int64_t>(Generation);
  const bool fromEdge = cursor.Bof || cursor.Eof;
  const bool goesOn = !fromEdge && steps.Scan && steps.Scan->Started && steps.Generation == stamp &&
                      steps.IndexID == cursor.IndexID && steps.Forward == forward &&
                      steps.At == cursor.CurrentRecordID;
  // A scan that starts from the cursor's record places it by its stored key.
  std::vector<uint8_t> current;
  if (!goesOn) {
    // A new scan reuses the state of the last one (its leaf buffer too).
    if (steps.Scan) steps.Scan->Restart();
    else steps.Scan = std::make_unique<TKMRIndexScanState>();
    steps.Generation = stamp;
    steps.IndexID = cursor.IndexID;
    steps.Forward = forward;
    if (!fromEdge) {
      current.assign(static_cast<size_t>(RecordManager->MemoryRecordSize) + 7, 0);
      TKMRGetRecordInfo info;
      info.RecordID = cursor.CurrentRecordID;
      info.RecordBuffer = current.data();
      NavigateRecord(sessionID, info, nullptr, 0);
      if (info.Result != grOK) {
        steps.Scan.reset();
        return false;
      }
    }
  }
  // The bound the walk starts from drives the scan; the other one ends it.
  TKMRScanSearchCondition lower(true), upper(true);
  SetRangeBound(cursor, true, lower);
  SetRangeBound(cursor, false, upper);
  const TKMRScanSearchCondition* first = forward ? &lower : &upper;
  const TKMRScanSearchCondition* second = forward ? &upper : &lower;
  if (!first->KeyBuffer) std::swap(first, second);
  if (!second->KeyBuffer) second = nullptr;
  TKMRRecordID id = cursor.CurrentRecordID;
  if (!index->FindRecordByCondition(sessionID, !goesOn && fromEdge, forward, first, second,
                                    current.empty() ? nullptr : current.data(), id, steps.Scan.get())) {
    steps.Scan.reset();
    return false;
  }
  steps.At = id;
  recordID = id;
  cursor.PositionCache.Store(index->IndexDef->ObjectID, stamp, id, steps.Scan->Path);
  return true;
}
