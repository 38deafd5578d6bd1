// TKMRResultStore: an operator's temporary result table (TKMROperandTable) held by the storage
// engine alone, with no table component: the table is made on the temporary database "TEMP" from
// the engine's field definitions (CreateAndOpen, the list shared with the table, not converted)
// by a local cursor of the store's own session, which then stays open on it; its rows lie in the
// temporary database's pages, which spill to an unlinked file beyond their memory bound.
//
// The store moves as the dataset would (First stands on the first row with Bof set, Next past the
// last row sets Eof and keeps the last row shown, an empty table shows no row with Bof and Eof
// both), reads its rows into one record buffer of its own, and writes rows through its cursor.
// Its ordering, DISTINCT and projection are its cursor's own. The table is deleted by DeleteTable
// (and by the destructor, when it was not). Only a temporary result made by CreateAndOpen is a
// store, and one without BLOB or memo fields (those are read and written through a component's
// BLOB streams): what it cannot be (a table opened by name, made from extended definitions, with
// a BLOB field, with a bookmark) raises 20926.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/algebra/KMROperandTable.h"

class TKMRLocalCursor;
class TKMRLocalSession;

class TKMRResultStore final : public TKMROperandTable {
 public:
  TKMRResultStore();
  ~TKMRResultStore() override;
  TKMRResultStore(const TKMRResultStore&) = delete;
  TKMRResultStore& operator=(const TKMRResultStore&) = delete;

  // --- navigation
  void First() override;
  void Last() override;
  void Next() override;
  void Prior() override;
  bool Bof() const override { return bof_; }
  bool Eof() const override { return eof_; }
  // No row shown: the table has none, or it was not positioned yet.
  bool IsEmpty() const override { return !shown_; }
  int32_t RecordCount() override;
  // The row shown read again (or the first, when the table shows none).
  void Resync(db::TResyncMode mode) override;
  db::TBookmark GetBookmark() override;

  // --- opening and writing
  bool Active() const override;
  void Open() override;
  // Closing a store deletes its table: its rows are the store's alone.
  void Close() override;
  // A new row in the store's write buffer, all fields NULL; Post stores it.
  void Append() override;
  void Post() override;

  // --- the current row
  TKMRCursor* Cursor() const override;
  db::TRecordBuffer ActiveRecordBuffer() override;
  const uint8_t* ShownRecord() override;
  void ReadFieldValue(TKMRVariant& value, int32_t fieldNo, bool physical) override;
  // Into the row begun by Append.
  void WriteFieldValue(const TKMRVariant& value, int32_t fieldIndex, bool physical) override;
  int32_t BufferCount() const override { return 1; }
  int32_t CalcFieldsSize() const override { return 0; }
  db::TRecordBuffer SingleRecordBuffer() const override { return record_; }
  void ShowReadRecord() override;
  bool StepInPlace() override;
  void PostToPrivateTable(void* buffer) override;

  // --- what the table shows
  void SetProjection(const std::vector<std::string>& fieldNames, const std::vector<std::string>& aliases) override;
  void SetDistinct(const std::vector<std::string>& fields, const std::vector<std::string>& descFields,
                   const std::vector<std::string>& caseInsFields) override;
  // An index AddIndex made, by the name given there; empty: the table's own order.
  void SetIndexName(const std::string& value) override;
  // fields, descFields and caseInsFields are ";"-separated name lists.
  void AddIndex(const std::string& name, const std::string& fields, uint8_t options, const std::string& descFields,
                const std::string& caseInsFields) override;

  // --- which table
  const std::string& SessionName() const override { return sessionName_; }
  void SetSessionName(const std::string& value) override { sessionName_ = value; }
  void SetDatabaseName(const std::string& value) override;
  bool InMemory() const override { return false; }
  void SetInMemory(bool value) override;
  const std::string& TableName() const override { return tableName_; }
  void SetTableName(const std::string& value) override;
  bool Temporary() const override { return true; }
  void SetTemporary(bool value) override;
  void SetReadOnly(bool) override {}
  void SetShowsResult(bool) override {}
  void SetReadByOperator(bool) override {}
  void SetSuppressCreateIfMissing(bool) override {}

  // --- maintenance
  bool Exists() override { return Active(); }
  void AddFieldDefinition(const std::string& name, TKMRAdvancedFieldType type, int32_t size, uint8_t blobAlgorithm,
                          uint8_t blobMode, int32_t blobBlockSize) override;
  void CreateTable() override;
  void CreateAndOpen(std::shared_ptr<TKMRFieldDefs> fields) override;
  void DeleteTable() override;

 private:
  // Reads the cursor's record in mode into the record buffer: true when one was read; a failed
  // read raises 10026.
  bool Read(TKMRGetRecordMode mode);
  void CheckOpen(int32_t code) const;
  // Raises 20926 for what a result store does not do.
  [[noreturn]] void Refuse(const char* what) const;

  std::string sessionName_, tableName_;
  std::unique_ptr<TKMRLocalSession> session_;
  std::unique_ptr<TKMRLocalCursor> cursor_;
  uint8_t* record_ = nullptr;  // the row shown
  uint8_t* write_ = nullptr;   // the row begun by Append (made at the first one)
  bool bof_ = true, eof_ = true;
  bool shown_ = false;  // record_ holds the row shown
  // The indexes AddIndex made: the name asked for and the cursor's name of the index.
  std::vector<std::pair<std::string, std::string>> indexes_;
};
