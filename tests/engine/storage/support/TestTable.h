// A table object for the storage tests: its field manager over fields added by the test, and a
// record store over std::map (MapRecordManager) in record id order. Records are memory record
// buffers; helpers write INTEGER and text values and NULLs into them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/storage/table/KMRTableData.h"

namespace storagetest {

// Record ids in record id order: the page as a signed number, then the slot.
struct RecordIDLess {
  bool operator()(const TKMRRecordID& a, const TKMRRecordID& b) const {
    return a.PageNo != b.PageNo ? a.PageNo < b.PageNo : a.SlotNo < b.SlotNo;
  }
};

class MapRecordManager : public TKMRBaseRecordManager {
 public:
  using TKMRBaseRecordManager::TKMRBaseRecordManager;

  std::map<TKMRRecordID, std::vector<uint8_t>, RecordIDLess> Records;
  // Ids handed out by InsertRecord: slot NextID % 7, page NextID / 7.
  int64_t NextID = 0;
  // Records read by GetRecord.
  int32_t Reads = 0;

  void DeleteAllRecords(int32_t sessionID) override;
  bool InsertRecord(int32_t sessionID, const uint8_t* recordBuffer, TKMRRecordID& recordID) override;
  bool UpdateRecord(int32_t sessionID, const uint8_t* recordBuffer, const TKMRRecordID& recordID) override;
  bool DeleteRecord(int32_t sessionID, const TKMRRecordID& recordID) override;
  void GetRecord(int32_t sessionID, TKMRGetRecordInfo& info) override;
  int32_t CompareRecordIDs(const TKMRRecordID& id1, const TKMRRecordID& id2) override;
  int64_t EstimateRecNo(int32_t sessionID, const TKMRRecordID& recordID) override;
  // Stores a record under a chosen id (false when the id is taken).
  bool InsertWithID(const TKMRRecordID& recordID, const uint8_t* recordBuffer);
};

class TestTable : public TKMRTableData {
 public:
  TestTable();
  void RollbackTable(int32_t) override {}

  // Adds a field (declared type and size) and lays the record out again; the field's number.
  int32_t AddField(const std::string& name, TKMRAdvancedFieldType type, int32_t size = 0);
  TKMRFieldDef& Field(int32_t n) const { return *FieldManager->FieldDefs->EditItem(n); }
  MapRecordManager& Records() const { return static_cast<MapRecordManager&>(*RecordManager); }
  int32_t RecordSize() const { return FieldManager->FieldDefs->GetMemoryRecordSize(); }

  // A zero-filled record buffer with every field NULL.
  std::vector<uint8_t> NewRecord() const;
  void SetInteger(std::vector<uint8_t>& record, int32_t field, int32_t value) const;
  void SetLargeInt(std::vector<uint8_t>& record, int32_t field, int64_t value) const;
  // The text's Windows-1252 bytes, cut to the field with its terminator kept.
  void SetText(std::vector<uint8_t>& record, int32_t field, const std::string& text) const;
  void SetNull(std::vector<uint8_t>& record, int32_t field) const;
};

}  // namespace storagetest
