/*
 * Keeps a table's records in memory as byte copies in an ordered map, and builds the record
 * buffers that go into it. The field manager decides the layout; each added field recalculates it
 * and hands the new record size to the record manager, whose inserts, updates and reads copy
 * exactly that many bytes. So fields come first, then a buffer from NewRecord filled by the
 * setters, then the insert. Stepping through the records relies only on the order of their ids.
 */
#include "tests/engine/storage/support/TestTable.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/KMRLittleEndian.h"
#include "engine/values/definitions/KMRNullBits.h"

namespace storagetest {

void MapRecordManager::DeleteAllRecords(int32_t) {
  Records.clear();
  RecordCount = 0;
  AdvanceGeneration();
}

// NextID moves on even when the insert fails, and deletions do not turn it back. NextID 9 gives
// page 1, slot 2; if InsertWithID already took that id, the call returns false and the next one
// tries slot 3.
bool MapRecordManager::InsertRecord(int32_t, const uint8_t* recordBuffer, TKMRRecordID& recordID) {
  recordID = {static_cast<int32_t>(NextID / 7), static_cast<uint16_t>(NextID % 7)};
  ++NextID;
  return InsertWithID(recordID, recordBuffer);
}

bool MapRecordManager::InsertWithID(const TKMRRecordID& recordID, const uint8_t* recordBuffer) {
  if (Records.count(recordID)) return false;
  Records[recordID].assign(recordBuffer, recordBuffer + MemoryRecordSize);
  ++RecordCount;
  CountChange();
  return true;
}

bool MapRecordManager::UpdateRecord(int32_t, const uint8_t* recordBuffer, const TKMRRecordID& recordID) {
  auto it = Records.find(recordID);
  if (it == Records.end()) return false;
  it->second.assign(recordBuffer, recordBuffer + MemoryRecordSize);
  CountChange();
  return true;
}

bool MapRecordManager::DeleteRecord(int32_t, const TKMRRecordID& recordID) {
  if (Records.erase(recordID) == 0) return false;
  --RecordCount;
  CountChange();
  return true;
}

// The position is info.RecordID unless BeforeFirst or AfterLast is set. Reads goes up before the
// lookup, so calls that find nothing count too; those leave RecordID and the buffer as they were.
void MapRecordManager::GetRecord(int32_t, TKMRGetRecordInfo& info) {
  ++Reads;
  auto found = Records.end();
  switch (info.GetRecordMode) {
    case grmCurrent:
      found = Records.find(info.RecordID);
      if (found == Records.end()) {
        info.Result = grError;
        return;
      }
      break;
    case grmNext:
      if (info.AfterLast) {
        found = Records.end();
      } else if (info.BeforeFirst) {
        found = Records.begin();
      } else {
        // The id itself need not be stored: with {0,1} and {0,4} in the map, {0,2} steps on to
        // {0,4}.
        found = Records.upper_bound(info.RecordID);
      }
      if (found == Records.end()) {
        info.Result = grEOF;
        info.AfterLast = true;
        info.BeforeFirst = false;
        return;
      }
      break;
    case grmPrior: {
      // lower_bound gives the first id not below the current one, so std::prev lands strictly
      // before it, and from end() on the last record.
      auto it = info.BeforeFirst ? Records.begin() : (info.AfterLast ? Records.end() : Records.lower_bound(info.RecordID));
      if (it == Records.begin()) {
        info.Result = Records.empty() ? grEOF : grBOF;
        info.BeforeFirst = true;
        info.AfterLast = false;
        return;
      }
      found = std::prev(it);
      break;
    }
  }
  info.RecordID = found->first;
  info.BeforeFirst = false;
  info.AfterLast = false;
  if (info.RecordBuffer) std::memcpy(info.RecordBuffer, found->second.data(), static_cast<size_t>(MemoryRecordSize));
  info.Result = grOK;
}

int32_t MapRecordManager::CompareRecordIDs(const TKMRRecordID& id1, const TKMRRecordID& id2) {
  RecordIDLess less;
  return less(id1, id2) ? -1 : (less(id2, id1) ? 1 : 0);
}

int64_t MapRecordManager::EstimateRecNo(int32_t, const TKMRRecordID& recordID) {
  auto it = Records.find(recordID);
  if (it == Records.end()) return -1;
  return std::distance(Records.begin(), it) + 1;
}

TestTable::TestTable() : TKMRTableData(nullptr) {
  FieldManager = std::make_unique<TKMRBaseFieldManager>(this);
  RecordManager = std::make_unique<MapRecordManager>(this);
}

// The record size is taken after the offsets are recalculated, so the store copies by the new
// layout. The first field gets number 0 and ObjectID 101.
int32_t TestTable::AddField(const std::string& name, TKMRAdvancedFieldType type, int32_t size) {
  TKMRFieldDef* f = FieldManager->FieldDefs->AddFieldDef();
  f->Name = name;
  f->ObjectID = 100 + FieldManager->FieldDefs->GetCount();
  f->SetDataType(type, size);
  FieldManager->CalculateOffsets();
  FieldManager->InitAutoincCounters();
  RecordManager->MemoryRecordSize = RecordSize();
  return FieldManager->FieldDefs->GetCount() - 1;
}

std::vector<uint8_t> TestTable::NewRecord() const {
  std::vector<uint8_t> record(static_cast<size_t>(RecordSize()) + 7, 0);
  for (int32_t n = 0; n < FieldManager->FieldDefs->GetCount(); ++n) SetNullBit(true, n, record.data());
  return record;
}

void TestTable::SetInteger(std::vector<uint8_t>& record, int32_t field, int32_t value) const {
  kmr_le::Put<int32_t>(record.data() + Field(field).MemoryOffset, value);
  SetNullBit(false, field, record.data());
}

void TestTable::SetLargeInt(std::vector<uint8_t>& record, int32_t field, int64_t value) const {
  kmr_le::Put<int64_t>(record.data() + Field(field).MemoryOffset, value);
  SetNullBit(false, field, record.data());
}

// Clearing the field first leaves no tail of a longer old text. With MemorySize 5, "abcdef" is
// stored as "abcd" and a zero byte.
void TestTable::SetText(std::vector<uint8_t>& record, int32_t field, const std::string& text) const {
  const TKMRFieldDef& f = Field(field);
  uint8_t* p = record.data() + f.MemoryOffset;
  std::memset(p, 0, static_cast<size_t>(f.MemorySize));
  std::memcpy(p, text.data(), std::min<size_t>(text.size(), static_cast<size_t>(f.MemorySize - 1)));
  SetNullBit(false, field, record.data());
}

void TestTable::SetNull(std::vector<uint8_t>& record, int32_t field) const {
  const TKMRFieldDef& f = Field(field);
  std::memset(record.data() + f.MemoryOffset, 0, static_cast<size_t>(f.MemorySize));
  SetNullBit(true, field, record.data());
}

}  // namespace storagetest
