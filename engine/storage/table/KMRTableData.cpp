#include "engine/storage/table/KMRTableData.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/storage/catalog/KMRDatabaseData.h"
#include "engine/values/cursor/KMRKeyPath.h"

TKMRTableData::~TKMRTableData() {
  if (DatabaseData) DatabaseData->RemoveTableData(this);
}

int64_t TKMRTableData::RecordIDToPosition(const TKMRRecordID& recordID) const {
  return int64_t{recordID.PageNo} * PositionsPerPage + recordID.SlotNo;
}

TKMRRecordID TKMRTableData::PositionToRecordID(int64_t position) const {
  return {static_cast<int32_t>(position / PositionsPerPage), static_cast<uint16_t>(position % PositionsPerPage)};
}

int64_t TKMRTableData::KeyPathToPosition(int32_t indexID, const TKMRKeyPath& path) const {
  return path.ToNumber(IndexManager->GetIndex(indexID)->GetKeysPerPage());
}

void TKMRTableData::PositionToKeyPath(int32_t indexID, int64_t position, TKMRKeyPath& path) const {
  path.FromNumber(position, IndexManager->GetIndex(indexID)->GetKeysPerPage());
}

bool TKMRTableData::IsDuplicateKey(int32_t sessionID, int32_t indexID, const uint8_t* recordBuffer,
                                   const uint8_t* oldRecordBuffer, bool isInsert, const TKMRRecordID& /*recordID*/) {
  if (RecordManager->RecordCount < 1) return false;
  TKMRIndex* index = IndexManager->GetIndex(indexID);
  if (isInsert || !oldRecordBuffer) return !index->CheckUniqueKey(sessionID, recordBuffer);
  return !index->CheckUniqueKeyOnUpdate(sessionID, oldRecordBuffer, recordBuffer);
}
