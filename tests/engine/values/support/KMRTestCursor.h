// Test double of the storage engine's cursor: TKMRTestCursor implements the cursor slots the
// tests need over tables held in memory by a TKMRTestDatabase, each a vector of record buffers of
// the engine memory manager in the layout of the cursor (NULL bitmap, fields, record id, flag).
// Records are read in table order (indexes are kept as definitions only); the dataset filter
// callback is honoured by navigation and counts. Record ids are {PageNo: position, SlotNo: 0} and
// are renumbered when a record is deleted. Slots a test does not need keep the base's
// abstract-call error.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/KMRMemoryBlock.h"
#include "engine/values/cursor/KMRCursor.h"

struct TKMRTestTable {
  TKMRFieldDefs FieldDefs;
  TKMRIndexDefs IndexDefs;
  TKMRConstraintDefs ConstraintDefs;
  std::vector<TKMRMemoryBlock> Records;
  int32_t RecordSize = 0;
};

class TKMRTestDatabase {
 public:
  TKMRTestTable* Find(const std::string& name);
  TKMRTestTable& Create(const std::string& name);
  void Remove(const std::string& name);
  void Rename(const std::string& oldName, const std::string& newName);

 private:
  std::map<std::string, std::unique_ptr<TKMRTestTable>> tables_;  // by upper-cased name
};

class TKMRTestCursor : public TKMRCursor {
 public:
  explicit TKMRTestCursor(TKMRTestDatabase& database, const std::string& tableName = "");
  ~TKMRTestCursor() override;

  void CreateTable(TKMRFieldDefs& fieldDefs, TKMRIndexDefs& indexDefs, TKMRConstraintDefs& constraintDefs) override;
  void DeleteTable() override;
  void EmptyTable() override;
  void RenameTable(const std::string& newName) override;
  void InitFieldDefs() override;
  void OpenTable(TKMRFieldDefs* fieldDefs, TKMRIndexDefs* indexDefs, TKMRConstraintDefs* constraintDefs) override;
  void CloseTable() override;
  void LockTableData() override {}
  void UnlockTableData() override {}
  void InitRecord(void* buffer, bool applyDefaults) override;
  int64_t GetRecordCount() override;
  TKMRGetRecordResult GetRecord(TKMRGetRecordMode mode) override;
  void SetRecNo(int64_t recNo) override;
  int64_t GetRecNo() override;
  int32_t CompareBookmarks(const TKMRRecordID& a, const TKMRRecordID& b) override;
  void First() override;
  void Last() override;
  void PrepareInsert() override {}
  void Edit() override { LastResult = 0; }
  void Cancel(bool) override { LastResult = 0; }
  void Post(bool inserting) override;
  void Delete() override;

  // Test conveniences: a new record from texts (nullopt: NULL), converted to each field's type
  // through the engine value; the number of records of the table.
  void AppendRecord(const std::vector<std::optional<std::string>>& texts);
  int64_t StoredRecordCount();

 private:
  TKMRTestTable& Table();
  bool Passes(int64_t position);
  void Load(int64_t position);

  TKMRTestDatabase& database_;
  int64_t position_ = -1;  // -1 before the first record, the record count after the last
};

// Field definitions in one line: {name, declared type, size}.
struct TKMRTestField {
  std::string Name;
  TKMRAdvancedFieldType Type;
  int32_t Size = 0;
};
void BuildTestFieldDefs(TKMRFieldDefs& defs, const std::vector<TKMRTestField>& fields);
