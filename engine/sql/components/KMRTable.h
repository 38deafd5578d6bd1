// TKMRTable: the dataset component of one table, named by TableName and shown in the order of
// the index IndexName names or IndexFieldNames chooses. It opens its own storage-engine cursor,
// keeps the table's definitions in the framework's, the extended and the engine's forms, limits
// its rows to key ranges (SetRangeStart / SetRangeEnd / ApplyRange) and follows a master dataset
// (MasterSource, MasterFields): a detail shows only the rows whose index fields equal the
// master's fields, and a new detail row takes the master's values.
//
// The maintenance operations (KMRTableMaintenance.cpp) create, delete, empty and rename the
// table, rename a field, add and delete an index, open it in repair mode, import it from another
// dataset, copy it into another database and restructure it from StoredAdvFieldDefs /
// StoredAdvIndexDefs. Each refuses to change definitions inside a transaction (EmptyTable
// excepted), releases its cursors, flags and windows on every path, and reports the non-fatal
// failures of the long copies by appending lines to a log and answering false.
//
// A restructure renames the table to "OLD_<name>_{GUID}", creates the new table under the name
// and copies the rows; deleting the old copy is its commit point. A table left with such a name
// by a crash is an unfinished restructure: RecoverRestructures (run when a database opens for
// writing) deletes the half-made table and gives the old copy its name back.
//
// The table is the operators' table (TKMROperandTable): a base table a statement reads, or its
// result or INTO table.
//
// Errors of the component's own checks are the framework's database error with its name; the
// engine's errors are EKMRException.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/components/KMRAdvFieldDefs.h"
#include "engine/sql/components/KMRAdvIndexDefs.h"
#include "engine/sql/components/KMRDataSet.h"
#include "engine/sql/components/KMRExportToSqlOptions.h"
#include "engine/sql/components/KMRRecordCopier.h"

namespace db {
class TDataSource;
class TMasterDataLink;
class TWaitProgress;
}  // namespace db

class TKMRNewFileTable;

class TKMRTable : public TKMRDataSet, public TKMROperandTable {
 public:
  using TKMRDataSetNotifyEvent = std::function<void(db::TDataSet& sender)>;

  // The database-use flags of the table's operations.
  static constexpr int32_t kFlagTableOperation = 3;
  static constexpr int32_t kFlagFieldList = 4;
  static constexpr int32_t kFlagIndexList = 5;
  static constexpr int32_t kFlagRepair = 11;

  explicit TKMRTable(db::TComponent* owner = nullptr);
  ~TKMRTable() override;
  // Every statement makes and frees tables (its base and result tables), each larger than the
  // allocator's small blocks: the memory of freed ones is kept for the thread's next
  // (TKMRKeptBlocks).
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size) noexcept;

  // --- properties
  const std::string& TableName() const override { return tableName_; }
  // Refused on an open table (the framework's "Cannot perform this operation on an open dataset").
  void SetTableName(const std::string& value) override;
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  bool Temporary() const override { return temporary_; }
  // True also sets DatabaseName to "TEMP"; the table must be closed.
  void SetTemporary(bool value) override;
  std::string IndexName() const { return indexByFieldNames_ ? std::string() : indexText_; }
  void SetIndexName(const std::string& value) override;
  std::string IndexFieldNames() const { return indexByFieldNames_ ? indexText_ : std::string(); }
  void SetIndexFieldNames(const std::string& value);
  db::TDataSource* MasterSource() const;
  // "Circular datalinks are not allowed" for a source linked to this table.
  void SetMasterSource(db::TDataSource* source);
  const std::string& MasterFields() const;
  void SetMasterFields(const std::string& value);
  bool StoreDefs = false;
  // Used instead of the database's DisableTempFiles when the database is a temporary one.
  bool DisableTempFiles = false;
  // The cursor does not create a missing table (a restructure's new table passes it on).
  bool SuppressCreateIfMissing = false;
  TKMRExportToSqlOptions ExportToSqlOptions;
  // False for an empty DatabaseName and on any error.
  bool Exists() override;

  // --- definitions as read from the table, and the stored ones a copy or restructure applies
  TKMRAdvFieldDefs AdvFieldDefs;
  TKMRAdvIndexDefs AdvIndexDefs;
  TKMRAdvFieldDefs StoredAdvFieldDefs;
  TKMRAdvIndexDefs StoredAdvIndexDefs;

  // --- ranges
  void SetRangeStart();
  void SetRangeEnd();
  void ApplyRange();
  void CancelRange();
  void Post() override;
  void Cancel() override;

  // --- values and executor services
  // The last autoincrement value this session gave the field; the table must be open.
  int64_t LastAutoInc(const std::string& fieldName);
  // The i-th field of the current index.
  db::TField& GetIndexField(int32_t i);
  void AddTemporaryIndex(const std::vector<std::string>& fields, const std::vector<std::string>& descFields,
                         const std::vector<std::string>& caseInsFields);
  bool FindTemporaryIndex(const std::vector<std::string>& fields, const std::vector<std::string>& descFields,
                          const std::vector<std::string>& caseInsFields);
  void SetDistinct(const std::vector<std::string>& fields, const std::vector<std::string>& descFields,
                   const std::vector<std::string>& caseInsFields) override;
  void CopyDistinctFrom(TKMRTable& other);
  // Also reads the definition lists (AdvFieldDefs, StoredAdvFieldDefs) a result table's open
  // left unread.
  void MakeFields() override;

  // --- maintenance (KMRTableMaintenance.cpp)
  void CreateTable() override;
  // A statement's result table: creates the table from the engine's field definitions alone (a
  // new component's: no fields, indexes or constraints; see AddPlainFieldDef for definitions
  // checked as CreateTable checks them) and opens it, as ShowsResult and ReadByOperator, on the
  // cursor that created it. Its field objects and definition lists are made only when MakeFields
  // asks for them. The table takes the list over (its names must differ): the caller lets it go.
  void CreateAndOpen(std::shared_ptr<TKMRFieldDefs> fields) override;
  // An open temporary table is deleted through its own cursor.
  void DeleteTable() override;
  void EmptyTable();
  void RenameTable(const std::string& newName);
  void RenameField(const std::string& oldName, const std::string& newName);
  void AddIndex(const std::string& name, const std::string& fields, uint8_t options,
                const std::string& descFields = {}, const std::string& caseInsFields = {}) override;
  void DeleteIndex(const std::string& name);
  void OpenForRepair();
  bool ImportTable(db::TDataSet& source, std::string& log, const db::TIndexDefs* indexDefs = nullptr);
  bool CopyTable(const std::string& newTableName, std::string& log, bool& cont, const std::string& targetFileName,
                 const std::string& targetPassword, bool ignoreErrors, bool overwrite, bool copyIndexes,
                 int32_t progressStart, int32_t progressEnd);
  // CopyTable of this table, under its own name and with its indexes, into newFile, the open
  // database component of a new file that nobody sees until it takes its name (a compaction's).
  // The table is made in the file's system session without a commit of its own when its records
  // can move as stored bytes; the caller writes it with every other such table (TKMRNewFileTables)
  // before the file is closed.
  bool CopyTableIntoNewFile(TKMRDatabase& newFile, std::string& log, bool& cont, int32_t progressStart,
                            int32_t progressEnd);
  bool RestructureTable(std::string& log);
  // Puts back every table of the database that an interrupted restructure left renamed; answers
  // how many. The database must be open for writing.
  static int32_t RecoverRestructures(TKMRDatabase& database);

  // --- the operators' table (TKMROperandTable): the dataset's own operations
  void First() override { TKMRDataSet::First(); }
  void Last() override { TKMRDataSet::Last(); }
  void Next() override { TKMRDataSet::Next(); }
  void Prior() override { TKMRDataSet::Prior(); }
  bool Bof() const override { return TKMRDataSet::Bof(); }
  bool Eof() const override { return TKMRDataSet::Eof(); }
  bool IsEmpty() const override { return TKMRDataSet::IsEmpty(); }
  int32_t RecordCount() override { return TKMRDataSet::RecordCount(); }
  void Resync(db::TResyncMode mode) override { TKMRDataSet::Resync(mode); }
  db::TBookmark GetBookmark() override { return TKMRDataSet::GetBookmark(); }
  bool Active() const override { return TKMRDataSet::Active(); }
  void Open() override { TKMRDataSet::Open(); }
  void Close() override { TKMRDataSet::Close(); }
  void Append() override { TKMRDataSet::Append(); }
  TKMRCursor* Cursor() const override { return TKMRDataSet::Cursor(); }
  db::TRecordBuffer ActiveRecordBuffer() override { return TKMRDataSet::ActiveRecordBuffer(); }
  const uint8_t* ShownRecord() override {
    return TKMRDataSet::Bof() && TKMRDataSet::Eof() ? nullptr : TKMRDataSet::ActiveRecordBuffer();
  }
  void ReadFieldValue(TKMRVariant& value, int32_t fieldNo, bool physical) override {
    TKMRDataSet::ReadFieldValue(value, fieldNo, physical);
  }
  void WriteFieldValue(const TKMRVariant& value, int32_t fieldIndex, bool physical) override {
    TKMRDataSet::WriteFieldValue(value, fieldIndex, physical);
  }
  int32_t BufferCount() const override { return TKMRDataSet::BufferCount(); }
  int32_t CalcFieldsSize() const override { return TKMRDataSet::CalcFieldsSize(); }
  db::TRecordBuffer SingleRecordBuffer() const override { return TKMRDataSet::SingleRecordBuffer(); }
  void ShowReadRecord() override { TKMRDataSet::ShowReadRecord(); }
  bool StepInPlace() override;
  void PostToPrivateTable(void* buffer) override;
  void SetProjection(const std::vector<std::string>& fieldNames, const std::vector<std::string>& aliases) override {
    TKMRDataSet::SetProjection(fieldNames, aliases);
  }
  const std::string& SessionName() const override { return TKMRDataSet::SessionName(); }
  void SetSessionName(const std::string& value) override { TKMRDataSet::SetSessionName(value); }
  void SetDatabaseName(const std::string& value) override { TKMRDataSet::SetDatabaseName(value); }
  bool InMemory() const override { return TKMRDataSet::InMemory(); }
  void SetInMemory(bool value) override { TKMRDataSet::SetInMemory(value); }
  void SetReadOnly(bool value) override { TKMRDataSet::SetReadOnly(value); }
  void SetShowsResult(bool value) override { TKMRDataSet::SetShowsResult(value); }
  void SetReadByOperator(bool value) override { TKMRDataSet::SetReadByOperator(value); }
  void SetSuppressCreateIfMissing(bool value) override { SuppressCreateIfMissing = value; }
  // A plain extended definition (no default, limits or NOT NULL); a block size of 0 or less
  // keeps the default one.
  void AddFieldDefinition(const std::string& name, TKMRAdvancedFieldType type, int32_t size, uint8_t blobAlgorithm,
                          uint8_t blobMode, int32_t blobBlockSize) override;

  // --- events (without a handler, a wait window shows the progress unless the database is
  // silent or the table temporary)
  TKMRDataSetNotifyEvent BeforeCopy, AfterCopy, BeforeImport, AfterImport, BeforeRestructure, AfterRestructure;
  TKMRDataSetNotifyEvent BeforeExport, AfterExport, BeforeBatchMove, AfterBatchMove;
  TKMRCopyProgressEvent OnCopyProgress, OnImportProgress, OnRestructureProgress, OnExportProgress,
      OnBatchMoveProgress;

 protected:
  TKMRCursor* CreateCursor() override;
  void AfterOpenCursor() override;
  void InternalInitFieldDefs() override;
  void UpdateIndexDefs() override;
  void DoOnNewRecord() override;
  db::TDataSource* GetDataSource() override;
  void DataEvent(db::TDataEvent event, intptr_t info) override;
  void DefChanged() override { StoreDefs = true; }
  // A base table read by a statement's operator (ReadByOperator, not a result table) reads its
  // first row when the operator moves to it or reads one in place: its open reads none. Nor does
  // the open of a table CreateAndOpen has just made: it holds no row yet.
  bool ReadsAtOpen() override { return !openingMadeTable_ && (!ReadByOperator() || resultOpen_); }

 private:
  // A new cursor on the table, opened with the definitions (CreateLocalCursor).
  std::unique_ptr<TKMRCursor> CreateLocalCursor();
  // A new cursor for a maintenance operation: read-write, exclusive, not opened.
  std::unique_ptr<TKMRCursor> CreateOperationCursor();
  // Sets a cursor up for a maintenance operation, as CreateOperationCursor makes it.
  void PrepareOperationCursor(TKMRCursor& cursor);
  // Opens a cursor made by CreateOperationCursor for this component's open.
  void OpenLocalCursor(TKMRCursor& cursor);
  // The open dataset's own cursor, taken out of it (the dataset forgets it when it closes); nil
  // when the dataset is closed or its cursor is an external one.
  std::unique_ptr<TKMRCursor> TakeOwnCursor();
  void CheckTableName() const;
  // Adds one index from its extended definition (AddIndex's work once the definition is made).
  void AddAdvIndex(TKMRCursor* cursor, const TKMRAdvIndexDef& adv);
  // CreateTable's checks and definitions (the engine's lists filled), up to the creation itself.
  void PrepareCreate(TKMRCursor& cursor);
  // CreateTable in the system session of a new file (see CopyTableIntoNewFile).
  std::unique_ptr<TKMRNewFileTable> CreateNewFileTable();
  // CopyTable; with newFile, CopyTableIntoNewFile's target in place of a database component of
  // targetFileName.
  bool CopyTableTo(TKMRDatabase* newFile, const std::string& newTableName, std::string& log, bool& cont,
                   const std::string& targetFileName, const std::string& targetPassword, bool ignoreErrors,
                   bool overwrite, bool copyIndexes, int32_t progressStart, int32_t progressEnd);
  std::string ResolveIndexName();
  bool SetCursorRange();
  void SetKeyState(TKMRKeyIndex index);
  void SetLinkRanges();
  void CheckMasterRange();
  void MasterChanged();
  void MasterDisabled();
  // The link to the master dataset, made when a master source or fields are first set: most
  // tables never have one.
  db::TMasterDataLink& MasterLink();
  // A master is linked, open and names its fields.
  bool MasterLinked() const;
  void SetIndex(const std::string& text, bool byFieldNames);
  // Runs `move` under a read lock of the table when one can be had.
  void WithRangeLock(const std::function<void()>& move);
  void ReadDefinitions(TKMRCursor& cursor);
  void WriteBlobDefaults();
  // The progress events' window.
  void WindowBefore(const TKMRDataSetNotifyEvent& event, const char* caption);
  void WindowProgress(const TKMRCopyProgressEvent& event, int32_t percent, bool& cont);
  void WindowAfter(const TKMRDataSetNotifyEvent& event);

  std::string tableName_;
  bool exclusive_ = false;
  bool temporary_ = false;
  std::string indexText_;
  bool indexByFieldNames_ = false;
  bool repairing_ = false;
  bool indexDefsCurrent_ = false;
  // CreateAndOpen: the cursor that created the table, for the open that follows.
  std::unique_ptr<TKMRCursor> madeCursor_;
  // A result table (CreateAndOpen): its opens leave AdvFieldDefs and StoredAdvFieldDefs unread
  // until MakeFields, as do the opens of a table read by an operator without field definitions;
  // definitionsPending_ while they are.
  bool resultOpen_ = false;
  // CreateAndOpen's open of the table it has just made (empty) is under way.
  bool openingMadeTable_ = false;
  bool definitionsPending_ = false;
  int32_t rangeFieldCount_[2] = {0, 0};
  int32_t appliedFieldCount_[2] = {-1, -1};
  // Nil until MasterLink makes it.
  std::unique_ptr<db::TMasterDataLink> masterLink_;
  std::unique_ptr<db::TWaitProgress> waitWindow_;
};
