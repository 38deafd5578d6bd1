// TKMROperandTable: what the relational operators need of a table they read or fill: a base
// table a leaf operator reads, a temporary result table an operator's rows are written into and
// read back from, or the INTO table of a statement. It is a dataset over one engine cursor: the
// operators move it, read its active record in place, write rows through its cursor and name its
// shown columns; the maintenance they need (create, index, delete) is here too, nothing else of
// the component that implements it.
//
// NewOperandTable makes a new, closed table component; the operators set it up as a base table,
// a temporary result table or an INTO table before they open or create it. Most temporary
// results are a TKMRResultStore instead, which has no component under it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/variant/KMRFieldTypes.h"
#include "platform/data/DataSetTypes.h"

class TKMRVariant;

class TKMROperandTable {
 public:
  virtual ~TKMROperandTable() = default;

  // --- navigation, as the dataset moves (its scrolling and events included)
  virtual void First() = 0;
  virtual void Last() = 0;
  virtual void Next() = 0;
  virtual void Prior() = 0;
  virtual bool Bof() const = 0;
  virtual bool Eof() const = 0;
  virtual bool IsEmpty() const = 0;
  virtual int32_t RecordCount() = 0;
  virtual void Resync(db::TResyncMode mode) = 0;
  virtual db::TBookmark GetBookmark() = 0;

  // --- opening and writing
  virtual bool Active() const = 0;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void Append() = 0;
  virtual void Post() = 0;

  // --- the current row
  // The engine cursor of the open table; nil while closed.
  virtual TKMRCursor* Cursor() const = 0;
  // The buffer of the row shown (nil when there is none).
  virtual db::TRecordBuffer ActiveRecordBuffer() = 0;
  // ActiveRecordBuffer, nil also while the table shows no row (Bof and Eof both): what an
  // operator reads a row's fields from in place, once per row.
  virtual const uint8_t* ShownRecord() = 0;
  // fieldNo physical (every stored field) or a visible field's number.
  virtual void ReadFieldValue(TKMRVariant& value, int32_t fieldNo, bool physical) = 0;
  virtual void WriteFieldValue(const TKMRVariant& value, int32_t fieldIndex, bool physical) = 0;
  // In-place reading: the dataset's one record buffer while it browses with one and has no
  // calculated field (nil otherwise), and ShowReadRecord makes a dataset that showed no row show
  // the one put there.
  virtual int32_t BufferCount() const = 0;
  virtual int32_t CalcFieldsSize() const = 0;
  virtual db::TRecordBuffer SingleRecordBuffer() const = 0;
  virtual void ShowReadRecord() = 0;
  // The next row read straight into the one record buffer (InPlaceRecordBuffer), as the
  // dataset's own step would leave it; false when the table cannot be read so (it is then
  // stepped the usual way by the caller). A failed read raises 10026.
  virtual bool StepInPlace() = 0;
  // Writes buffer (a record of the cursor) as a new row of the table through its cursor,
  // reporting the engine's failure.
  virtual void PostToPrivateTable(void* buffer) = 0;

  // --- what the table shows
  // The shown fields: the stored fields named, under the aliases.
  virtual void SetProjection(const std::vector<std::string>& fieldNames, const std::vector<std::string>& aliases) = 0;
  virtual void SetDistinct(const std::vector<std::string>& fields, const std::vector<std::string>& descFields,
                           const std::vector<std::string>& caseInsFields) = 0;
  virtual void SetIndexName(const std::string& value) = 0;
  virtual void AddIndex(const std::string& name, const std::string& fields, uint8_t options,
                        const std::string& descFields, const std::string& caseInsFields) = 0;

  // --- which table, and how it is opened
  virtual const std::string& SessionName() const = 0;
  virtual void SetSessionName(const std::string& value) = 0;
  virtual void SetDatabaseName(const std::string& value) = 0;
  virtual bool InMemory() const = 0;
  virtual void SetInMemory(bool value) = 0;
  virtual const std::string& TableName() const = 0;
  virtual void SetTableName(const std::string& value) = 0;
  // A table of the temporary database "TEMP".
  virtual bool Temporary() const = 0;
  virtual void SetTemporary(bool value) = 0;
  // Opened read-only.
  virtual void SetReadOnly(bool value) = 0;
  // Shown as a statement's result (its open copies no engine definitions), read only by an
  // operator through its cursor (no field objects unless asked).
  virtual void SetShowsResult(bool value) = 0;
  virtual void SetReadByOperator(bool value) = 0;
  // The open does not create a missing table.
  virtual void SetSuppressCreateIfMissing(bool value) = 0;

  // --- maintenance
  // False for an empty database name and on any error.
  virtual bool Exists() = 0;
  // A field of the table CreateTable makes.
  virtual void AddFieldDefinition(const std::string& name, TKMRAdvancedFieldType type, int32_t size,
                                  uint8_t blobAlgorithm, uint8_t blobMode, int32_t blobBlockSize) = 0;
  virtual void CreateTable() = 0;
  // A result table made from the engine's field definitions alone and opened on the cursor that
  // made it; the table takes the list over.
  virtual void CreateAndOpen(std::shared_ptr<TKMRFieldDefs> fields) = 0;
  // An open temporary table is deleted through its own cursor.
  virtual void DeleteTable() = 0;
};

// A new, closed table component.
std::unique_ptr<TKMROperandTable> NewOperandTable();
// Raises the error a dataset raises for a failed record operation of its cursor (the cursor's
// LastResult and LastErrorText) unless result is 0.
void CheckOperandResult(int32_t result, const std::string& text);
