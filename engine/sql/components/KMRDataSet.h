// TKMRDataSet: the common base of the engine's dataset components (the table and the query). It
// implements the framework's dataset (db::TDataSet) on one engine cursor (TKMRCursor): a
// descendant makes the cursor (CreateCursor), this class drives it.
//
// Record buffers are the cursor's own: the record data (NULL bitmap, fields), the 6-byte record
// id, one bookmark-flag byte (0 current, 1 beginning, 2 end, 3 inserted), then the framework's
// calculated-field area. A bookmark is the record id; the framework is told a bookmark size of 7.
//
// The dataset binds to its database component while any of its 16 flags (SetDBFlag) is set:
// flag 0 while the cursor is open; a flag outside 0..15 is refused. Binding opens the database
// through the session named SessionName and counts a reference; clearing the last flag drops it.
//
// Record operations report the cursor's result code as EKMREngineError; a missing cursor or
// buffer is EKMRException "Nil pointer occured" with the site's code. Field access, filters,
// search, BLOB fields and the provider interface are in KMRDataSetFields.cpp.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/components/KMRDataSetReadSlots.h"
#include "engine/values/definitions/KMRConstraintDefs.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRIndexDefs.h"
#include "platform/data/DataSet.h"

class TKMRCursor;
class TKMRDatabase;
class TKMRExpression;
class TKMRStream;
class TKMRVariant;

class TKMRDataSet : public db::TDataSet {
 public:
  // Which of the six key buffers.
  enum TKMRKeyIndex : uint8_t { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };
  static constexpr int kKeyBufferCount = 6;
  static constexpr int32_t kBookmarkSize = 7;
  static constexpr int32_t kMaxDBFlag = 15;

  explicit TKMRDataSet(db::TComponent* owner = nullptr);
  ~TKMRDataSet() override;

  // --- virtual operations of the engine's datasets
  // Closes the dataset (a query also unprepares).
  virtual void Disconnect();
  // Flags 0..15; others raise. See the header comment.
  virtual void SetDBFlag(int32_t flag, bool value);
  // The descendant's cursor; nil here.
  virtual TKMRCursor* CreateCursor();
  // Frees a cursor the dataset made; forgets an external one.
  virtual void DestroyCursor();
  // Called at the end of every open.
  virtual void AfterOpenCursor() {}

  // --- properties
  const std::string& CurrentVersion() const;
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& value);
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& value);
  bool InMemory() const { return inMemory_; }
  void SetInMemory(bool value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool DBFlag(int32_t flag) const { return flag >= 0 && flag <= kMaxDBFlag && (dbFlags_ >> flag) & 1u; }
  uint16_t DBFlags() const { return dbFlags_; }
  TKMRDatabase* Database() const { return database_; }
  TKMRCursor* Cursor() const { return cursor_; }
  // Hands in a cursor made elsewhere (a query's result cursor); the dataset never frees it.
  void SetExternalCursor(TKMRCursor* cursor) { externalCursor_ = cursor; }
  bool IsDistinct() const;
  // A dataset over a statement's result (a query, a SELECT's temporary result table), or a base
  // table a statement's operator only reads, reads its definitions from its cursor and seldom
  // takes a keyed operation: its open copies no definitions into EngineFieldDefs and
  // EngineIndexDefs and makes no key buffers (KeyBuffer makes them when first asked).
  bool ShowsResult() const { return showsResult_; }
  void SetShowsResult(bool value) { showsResult_ = value; }
  // A base table read only by a statement's operator, which reads the values in place through the
  // cursor, never through field objects: unless the table holds a BLOB or memo field (whose values
  // are read through their fields), its open builds neither the framework's field definitions nor
  // field objects. Set before the open, together with ShowsResult. A table component's open
  // for such an operator reads no row either (see TKMRTable::ReadsAtOpen).
  bool ReadByOperator() const { return readByOperator_; }
  void SetReadByOperator(bool value) { readByOperator_ = value; }
  // For a caller that reads the dataset through its fields: a dataset open without field
  // definitions and objects (ReadByOperator) makes them now, in place, keeping its position, and
  // is no longer read only by an operator (a later open makes them too).
  virtual void MakeFields();

  // --- definitions
  TKMRFieldDefs EngineFieldDefs;
  TKMRIndexDefs EngineIndexDefs;
  TKMRConstraintDefs ConstraintDefs;
  int32_t IndexFieldCount() const { return static_cast<int32_t>(indexFieldNumbers_.size()); }
  const std::vector<uint16_t>& IndexFieldNumbers() const { return indexFieldNumbers_; }
  int32_t IndexKeySize() const { return indexKeySize_; }

  // --- helpers for the table component and the engine
  // The record buffer field operations use in the current state (nil when there is none).
  db::TRecordBuffer ActiveRecordBuffer();
  // Over a result the key buffers are made at the first keyed operation.
  void* KeyBuffer(TKMRKeyIndex index) {
    if (keyBuffers_[index] == nullptr && showsResult_ && cursor_ != nullptr) AllocKeyBuffers();
    return keyBuffers_[index];
  }
  void InitKeyBuffer(void* buffer);
  void AllocKeyBuffers();
  void FreeKeyBuffers();
  void ResetRange();
  void LoadIndexFields();
  void SwitchIndex(const std::string& indexName);
  // The database component of the session named SessionName, opened, with a reference counted.
  TKMRDatabase& OpenDatabase();
  // Drops a reference taken with OpenDatabase.
  void CloseDatabase(TKMRDatabase& database);
  void* SetKeyBuffer = nullptr;
  // The database closed while this dataset stayed registered after closing: every flag is
  // cleared and the database forgotten, without touching it again.
  void DetachDatabase();
  // A database closes these datasets (queries) before the others.
  virtual bool ClosesFirst() const { return false; }
  // Set on a dataset kept open between the runs of a statement inside a transaction: the end of
  // the transaction through its database (commit or rollback) closes it, so that it holds its
  // table no longer than the transaction.
  bool ClosesWithTransaction = false;

  // --- engine-side field values (KMRDataSetFields.cpp)
  void ReadFieldValue(TKMRVariant& value, int32_t fieldNo, bool physical);
  void WriteFieldValue(const TKMRVariant& value, int32_t fieldIndex, bool physical);
  void CopyFieldToCursor(int32_t fieldNo, bool physical, int32_t targetFieldNo, TKMRDataSet* target);
  TKMRStream* OpenBlob(db::TField& field, db::TBlobStreamMode mode);
  void SetFilterCondition(TKMRExpression* condition, bool flag1, bool flag2);
  void SetProjection(const std::vector<std::string>& fieldNames, const std::vector<std::string>& aliases);

  // --- framework operations (KMRDataSetFields.cpp)
  bool GetFieldData(db::TField& field, void* buffer) override;
  void SetFieldData(db::TField& field, const void* buffer) override;
  void DataConvert(db::TField& field, const void* source, void* dest, bool toNative) override;
  std::unique_ptr<rtl::TStream> CreateBlobStream(db::TField& field, db::TBlobStreamMode mode) override;
  void CloseBlob(db::TField& field) override;
  bool GetIsIndexField(db::TField& field) override;
  bool Locate(const std::string& keyFields, const rtl::OleVariant& keyValues, db::TLocateOptions options) override;
  rtl::OleVariant Lookup(const std::string& keyFields, const rtl::OleVariant& keyValues,
                         const std::string& resultFields) override;
  void SetFiltered(bool value) override;
  void SetFilterText(const std::string& value) override;
  void SetFilterOptions(db::TFilterOptions value) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;
  bool BookmarkValid(const uint8_t* bookmark) override;
  int32_t CompareBookmarks(const uint8_t* a, const uint8_t* b) override;
  void SetActive(bool value) override;

  // --- provider support
  bool PSIsSQLSupported() override { return true; }
  bool PSIsSQLBased() override { return true; }
  std::string PSGetQuoteChar() override { return "`"; }
  bool PSInTransaction() override;
  void PSStartTransaction() override;
  void PSEndTransaction(bool commit) override;
  bool PSUpdateRecord(db::TUpdateKind kind, db::TDataSet* delta) override;
  // Runs sql with a copy of params through a new query on this dataset's database; its rows affected.
  int32_t PSExecuteStatement(const std::string& sql, const db::TParams& params) override;
  void PSReset() override;
  // The answer of an update handler.
  enum TKMRUpdateAction : uint8_t { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
  std::function<void(db::TDataSet* delta, db::TUpdateKind kind, TKMRUpdateAction& action)> OnUpdateRecord;

 protected:
  void OpenCursor(bool infoQuery) override;
  void CloseCursor() override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  bool IsCursorOpen() override { return cursor_ != nullptr; }
  db::TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(db::TRecordBuffer& buffer) override;
  int32_t GetRecordSize() override;
  void InternalInitRecord(db::TRecordBuffer buffer) override;
  void InitRecord(db::TRecordBuffer buffer) override;
  void ClearCalcFields(db::TRecordBuffer buffer) override;
  db::TGetResult GetRecord(db::TRecordBuffer buffer, db::TGetMode mode, bool doCheck) override;
  bool GetCurrentRecord(db::TRecordBuffer buffer) override;
  void InternalFirst() override;
  void InternalLast() override;
  int32_t GetRecordCount() override;
  int32_t GetRecNo() override;
  void SetRecNoImpl(int32_t value) override;
  db::TBookmarkFlag GetBookmarkFlag(db::TRecordBuffer buffer) override;
  void SetBookmarkFlag(db::TRecordBuffer buffer, db::TBookmarkFlag value) override;
  void GetBookmarkData(db::TRecordBuffer buffer, uint8_t* data) override;
  void SetBookmarkData(db::TRecordBuffer buffer, const uint8_t* data) override;
  void InternalGotoBookmark(const uint8_t* bookmark) override;
  void InternalSetToRecord(db::TRecordBuffer buffer) override;
  void InternalInsert() override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(db::TRecordBuffer buffer, bool append) override;
  void InternalRefresh() override;
  void InternalHandleException() override;
  bool GetCanModify() override;
  bool FindRecord(bool restart, bool goForward) override;
  int32_t CalcFieldsOffset() override;

  // Builds the framework's FieldDefs from the cursor's visible fields, and the read slots.
  virtual void BuildFieldDefs();
  // The open made no field definitions or field objects (see ReadByOperator).
  bool WithoutFields() const { return withoutFields_; }
  // The filter of the cursor from Filter, FilterOptions and OnFilterRecord.
  void InstallFilter();
  void RemoveFilter();
  // The common path of SetFilterText and SetFilterOptions.
  void SetFilterTextAndOptions(const std::string& text, db::TFilterOptions options);

  TKMRCursor* cursor_ = nullptr;
  TKMRCursor* externalCursor_ = nullptr;
  // The cursor was made and opened by this open, which read its definitions from the table: the
  // first reading of the field definitions takes them as they are instead of reading them again.
  bool cursorDefinitionsFresh_ = false;

 private:
  static bool RecordFilterCallback(void* recordBuffer, void* data);
  // The cursor's locate into buffer, in the filter state.
  bool SearchWithCursor(const std::string& keyFields, const rtl::OleVariant& keyValues, db::TLocateOptions options,
                        db::TRecordBuffer buffer);
  // The cursor; EKMRException code (nil pointer) when there is none. Inline: every record and
  // field operation asks it.
  TKMRCursor& CheckedCursor(int32_t code) const {
    if (cursor_ == nullptr) NoCursor(code);
    return *cursor_;
  }
  [[noreturn, gnu::cold]] static void NoCursor(int32_t code);
  // The framework's field of a BLOB, MEMO or WIDEMEMO field of the cursor; nil for other types.
  db::TField* BlobFieldOf(int32_t fieldNo, bool physical);
  void FreeOldRecordBuffer();
  void ClearIndexFields();

  std::string sessionName_;
  std::string databaseName_;
  bool inMemory_ = false;
  bool readOnly_ = false;
  bool blobRefreshing_ = false;
  bool showsResult_ = false;
  bool readByOperator_ = false;
  // This open made no field definitions or field objects (ReadByOperator, no BLOB or memo).
  bool withoutFields_ = false;
  uint16_t dbFlags_ = 0;
  TKMRDatabase* database_ = nullptr;
  void* oldRecordBuffer_ = nullptr;
  std::array<void*, kKeyBufferCount> keyBuffers_{};
  std::vector<uint16_t> indexFieldNumbers_;
  int32_t indexKeySize_ = 0;
  // The fields' places in the cursor's records, made with the field definitions (BuildFieldDefs)
  // and dropped with the cursor's definitions or the cursor.
  TKMRDataSetReadSlots readSlots_;
};
