/*
 * Holds the parts of an index that need no tree: resetting a scan's state, replacing the private
 * definition copy, and a default scan that repeats the condition search until it fails.
 */
#include "engine/storage/table/KMRIndex.h"

#include "engine/values/cursor/KMRKeyPath.h"
#include "engine/values/cursor/KMRScanCondition.h"

void TKMRIndexScanState::Restart() {
  Forward = true;
  Started = false;
  HasEnd = false;
  EndPending = false;
  EndPath.Clear();
  Path.Clear();
  EnteredPageNo = -1;
  Leaf.IndexObjectID = -1;
  Leaf.PageNo = -1;
  Leaf.Generation = -1;
  Leaf.IDs.clear();
}

void TKMRIndex::CreateIndex(int32_t /*sessionID*/, bool /*indexRecords*/, TKMRIndexDef& indexDef) {
  // The caller may pass this index's own definition. Replacing IndexDef then would free the very
  // object indexDef refers to.
  if (IndexDef.get() == &indexDef) return;
  auto copy = std::make_unique<TKMRIndexDef>();
  copy->Assign(indexDef);
  IndexDef = std::move(copy);
}

void TKMRIndex::OpenIndex(const TKMRIndexDef& indexDef) {
  auto copy = std::make_unique<TKMRIndexDef>();
  copy->Assign(indexDef);
  IndexDef = std::move(copy);
}

int32_t TKMRIndex::GetConditionDirection(const TKMRScanSearchCondition& cond) const {
  switch (cond.Operator) {
    case scanGreater:
    case scanGreaterOrEqual: return -1;
    case scanLess:
    case scanLessOrEqual: return 1;
    default: return 0;
  }
}

void TKMRIndex::ScanRecordIDs(int32_t sessionID, const TKMRScanSearchCondition* cond1,
                              const TKMRScanSearchCondition* cond2,
                              const std::function<void(const TKMRRecordID&)>& visit) {
  TKMRIndexScanState state;
  TKMRRecordID id{};
  // The first search starts the scan and the later ones continue from state, so one state object
  // has to last the whole loop.
  for (bool fromStart = true; FindRecordByCondition(sessionID, fromStart, true, cond1, cond2, nullptr, id, &state);
       fromStart = false)
    visit(id);
}
