// Steps of a filtered cursor in table order through the records an index scan of its search
// gathered. A search driven by an index (an equality or a range on an indexed column, with or
// without other conditions tested on each record) finds its records in the index's order; in
// table order they are the same records sorted by position, which is all a record bitmap of the
// filter would give a step. Gathered into a list, they cost no bits for the whole table: a point
// search of a large table reads one index path and sorts one id. The list stays in the cursor's
// bitmap while the table's generation is the one it was gathered at; the next step goes on from
// the entry the last one gave, or finds its place by the cursor's record position. A list that
// would take more memory than the bits is turned into the bits at once.
#include <algorithm>
#include <mutex>

#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/storage/table/KMRRecordBitmap.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"

namespace {

constexpr size_t kShortList = 64;

// Record positions (RecordIDToPosition) rise with the page and, within it, with the slot.
bool Before(const TKMRRecordID& a, const TKMRRecordID& b) {
  return a.PageNo != b.PageNo ? a.PageNo < b.PageNo : a.SlotNo < b.SlotNo;
}

}  // namespace

bool TKMRTableData::ListsRecords(const TKMRCursor& cursor) {
  return cursor.IndexID == -1 && !cursor.IsRangeSet() && !cursor.IsDistinct();
}

std::optional<bool> TKMRTableData::StepInList(TKMRCursor& cursor, bool forward, TKMRRecordID& recordID) {
  std::unique_lock<std::recursive_mutex> lock;
  if (DatabaseData) lock = std::unique_lock<std::recursive_mutex>(DatabaseData->LockObject());
  auto* bitmap = TKMRRecordBitmap::Of(cursor.RecordBitmap.get());
  const auto stamp = static_cast<int64_t>(Generation);
  if (!bitmap || !bitmap->Listed.Active || bitmap->Listed.Generation != stamp) {
    std::vector<TKMRRecordID> ids;
    if (!GatherRecordIDs(cursor, ids)) return std::nullopt;
    bitmap = TKMRRecordBitmap::Of(cursor.RecordBitmap.get());
    // A list larger than bits for every record position would be is kept as those bits (a short
    // one is kept whatever the table, without asking its size).
    const int64_t positions =
        ids.size() > kShortList ? GetRecordPositionLimit(cursor.Session ? cursor.Session->SessionID : -2) : 0;
    if (positions > 0 && static_cast<int64_t>(ids.size() * sizeof(TKMRRecordID) * 8) > positions) {
      StartRecordBitmap(*bitmap, -1);
      bitmap->SetSize(positions);
      for (const TKMRRecordID& id : ids) bitmap->Include(id);
      bitmap->Active = true;
      return std::nullopt;
    }
    std::sort(ids.begin(), ids.end(), Before);
    TKMRRecordBitmap::TListSteps& list = bitmap->Listed;
    list.IDs = std::move(ids);
    list.Generation = stamp;
    list.At = 0;
    list.Active = true;
  }
  TKMRRecordBitmap::TListSteps& list = bitmap->Listed;
  const std::vector<TKMRRecordID>& ids = list.IDs;
  if (ids.empty()) return false;
  size_t next;
  if (cursor.Bof || cursor.Eof) {
    next = forward ? 0 : ids.size() - 1;
  } else if (list.At < ids.size() && ids[list.At] == cursor.CurrentRecordID) {
    if (forward ? list.At + 1 >= ids.size() : list.At == 0) return false;
    next = forward ? list.At + 1 : list.At - 1;
  } else {
    // The first entry past the cursor's record (the last before it, backward).
    const TKMRRecordID& at = cursor.CurrentRecordID;
    if (forward) {
      const auto it = std::upper_bound(ids.begin(), ids.end(), at, Before);
      if (it == ids.end()) return false;
      next = static_cast<size_t>(it - ids.begin());
    } else {
      const auto it = std::lower_bound(ids.begin(), ids.end(), at, Before);
      if (it == ids.begin()) return false;
      next = static_cast<size_t>(it - ids.begin()) - 1;
    }
  }
  list.At = next;
  recordID = ids[next];
  return true;
}
