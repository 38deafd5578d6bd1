/*
 * Holds what record stores share: counting changes, and fallbacks for back ends without record
 * pages. The page-wise fallbacks decline by answering false or leaving the run empty, so callers
 * can go on record by record through GetRecord.
 */
#include "engine/storage/table/KMRRecordManager.h"

#include "engine/storage/table/KMRTableData.h"

void TKMRBaseRecordManager::CountChange() {
  // Added unsigned because signed overflow is undefined: 2147483647 steps to -2147483648.
  ChangeCounter = static_cast<int32_t>(static_cast<uint32_t>(ChangeCounter) + 1u);
  AdvanceGeneration();
}

void TKMRBaseRecordManager::AdvanceGeneration() {
  if (TableData) TableData->AdvanceGeneration();
}

void TKMRBaseRecordManager::WalkRecords(int32_t sessionID, TKMRGetRecordInfo& info,
                                        const std::function<bool()>& visit) {
  for (;;) {
    GetRecord(sessionID, info);
    if (info.Result != grOK || !visit()) return;
  }
}

bool TKMRBaseRecordManager::WalkStoredRecords(int32_t, TKMRGetRecordInfo&, const std::function<bool(const uint8_t*)>&) {
  return false;
}

void TKMRBaseRecordManager::GetRecordFillingRun(int32_t sessionID, TKMRGetRecordInfo& info, TKMRRecordRun& run) {
  // Emptied first, so records of an earlier page are not taken for the ones that follow.
  run.Invalidate();
  GetRecord(sessionID, info);
}

bool TKMRBaseRecordManager::FillRunWhere(int32_t, TKMRGetRecordInfo&, const std::function<bool(const uint8_t*)>&,
                                         TKMRRecordRun&, TKMRWalkPages&) {
  return false;
}
