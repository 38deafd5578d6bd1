// TDataSet: the framework's dataset. It keeps a ring of record buffers around the current record
// (as many as the largest BufferCount among the data links of its data sources, at least one,
// plus one spare for reading ahead and inserting, made when first needed), drives a
// descendant's cursor through the virtual operations below, and tells its data sources of every
// state change, scroll and field change.
//
// A descendant implements the pure virtual operations (record buffers, fetching, bookmarks,
// opening, field data). Everything else has a base behaviour a descendant may extend. The state
// machine: inactive → opening → browse; browse ↔ edit / insert; temporary states (calculated
// fields, filter, new value, old value, internal calculation) are entered around one callback and
// left again on every path.
//
// Record buffer layout is the descendant's; the base only requires that the calculated-field area
// (CalcFieldsSize bytes: per calculated field one has-value byte and its native value) starts at
// CalcFieldsOffset(). Bookmarks are BookmarkSize bytes, zero-filled before the descendant writes.
//
// Errors are EDatabaseError with the dataset's name as prefix. A failed Post, Edit or Delete
// keeps the state and buffers; the OnPostError / OnEditError / OnDeleteError handlers may answer
// fail (the error goes on), abort (EAbort) or retry.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/Component.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/FieldDefs.h"
#include "platform/data/Fields.h"
#include "platform/data/IndexDefs.h"
#include "platform/data/NameText.h"
#include "platform/data/RecordBufferList.h"
#include "platform/rtl/OleVariant.h"
#include "platform/rtl/Stream.h"

namespace db {

class EDatabaseError;
class TDataLink;
class TDataSource;
class TField;
class TParams;

class TDataSet : public TComponent {
 public:
  using TNotifyEvent = std::function<void(TDataSet&)>;
  using TErrorEvent = std::function<void(TDataSet&, EDatabaseError&, TDataAction&)>;
  using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;

  explicit TDataSet(TComponent* owner = nullptr);
  ~TDataSet() override;

  // --- opening and closing
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Active() const { return state_ != TDataSetState::dsInactive && state_ != TDataSetState::dsOpening; }
  virtual void SetActive(bool value);
  TDataSetState State() const { return state_; }

  // --- navigation
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int32_t MoveBy(int32_t distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return Active() && recordCount_ == 0 && state_ != TDataSetState::dsInsert; }
  int32_t RecordCount() { return GetRecordCount(); }
  int32_t RecNo() { return GetRecNo(); }
  void SetRecNo(int32_t value) { SetRecNoImpl(value); }
  void Refresh();
  void Resync(TResyncMode mode);

  // --- editing
  void Insert();
  void Append();
  void Edit();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void InsertRecord(const std::vector<rtl::OleVariant>& values) { AddRecordValues(values, false); }
  void AppendRecord(const std::vector<rtl::OleVariant>& values) { AddRecordValues(values, true); }
  bool Modified() const { return modified_; }
  void UpdateRecord();
  // Tells the links to finish their edits; posts a modified edit or insert, cancels an unchanged
  // one. Raises when inactive.
  void CheckBrowseMode();
  bool CanModify() { return GetCanModify(); }

  // --- bookmarks
  int32_t BookmarkSize() const { return bookmarkSize_; }
  TBookmark GetBookmark();  // empty when there is no current record
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const uint8_t* bookmark);
  // nil sorts after every bookmark: (nil, nil) 0, (b, nil) -1, (nil, b) 1.
  virtual int32_t CompareBookmarks(const uint8_t* a, const uint8_t* b);

  // --- fields and definitions
  TFields& Fields() { return fields_; }
  int32_t FieldCount() const { return fields_.Count(); }
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  TIndexDefs& IndexDefs() { return indexDefs_; }
  TField* FindField(const std::string& name) const { return fields_.FindField(name); }
  // "Field '%s' not found" when absent (also on a closed dataset without persistent fields).
  TField& FieldByName(const std::string& name) const;
  bool DefaultFields() const { return defaultFields_; }
  int32_t CalcFieldsSize() const { return calcFieldsSize_; }
  bool AutoCalcFields = true;

  // --- search
  virtual bool Locate(const std::string& keyFields, const rtl::OleVariant& keyValues, TLocateOptions options);
  virtual rtl::OleVariant Lookup(const std::string& keyFields, const rtl::OleVariant& keyValues,
                                 const std::string& resultFields);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }
  bool Found() const { return found_; }

  // --- filters
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value);
  const std::string& Filter() const { return filterText_; }
  virtual void SetFilterText(const std::string& value);
  TFilterOptions FilterOptions() const { return filterOptions_; }
  virtual void SetFilterOptions(TFilterOptions value);
  const TFilterRecordEvent& OnFilterRecord() const { return onFilterRecord_; }
  virtual void SetOnFilterRecord(TFilterRecordEvent handler);

  // --- data sources, links and controls
  void DisableControls();
  void EnableControls();  // never counts below zero
  bool ControlsDisabled() const { return disableCount_ != 0; }
  // Whether this dataset is reached by following dataSource's dataset and its masters.
  bool IsLinkedTo(TDataSource* dataSource);
  virtual TDataSource* GetDataSource() { return nullptr; }
  // The master fields and the matching detail fields of a master/detail link.
  virtual void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields);
  int32_t BufferCount() const { return bufferCount_; }
  int32_t ActiveRecord() const { return activeRecord_; }
  int32_t BufferedRecordCount() const { return recordCount_; }
  // Makes buffer `index` (0 .. BufferedRecordCount - 1) the active one without moving the
  // cursor; the links use it to read their rows. Returns the previous active index.
  int32_t SetActiveRecordIndex(int32_t index);
  // Recomputes the buffer count from the links (called when a link's BufferCount changes).
  void UpdateBufferCount();
  // For a reader that reads records into a ring of one buffer itself (a statement's operator
  // reading a table row by row): the one buffer (the active one), nil unless the dataset is
  // browsing with one record buffer; it exists also while the dataset shows no record. Once the
  // record the cursor stands on is in it, ShowReadRecord makes a dataset that showed none show it,
  // as its own read of it would (at neither end).
  TRecordBuffer SingleRecordBuffer() const {
    return state_ == TDataSetState::dsBrowse && bufferCount_ == 1 && !buffers_.empty() ? buffers_[0] : nullptr;
  }
  void ShowReadRecord();

  // --- field data, called by the fields
  virtual bool GetFieldData(TField& field, void* buffer) = 0;
  virtual void SetFieldData(TField& field, const void* buffer);
  // Converts between a field's native form and the framework's value form (identity in the base).
  virtual void DataConvert(TField& field, const void* source, void* dest, bool toNative);
  virtual std::unique_ptr<rtl::TStream> CreateBlobStream(TField& field, TBlobStreamMode mode);
  virtual void CloseBlob(TField& field);
  virtual bool GetIsIndexField(TField& field);

  // --- provider support: the base answers as a dataset no provider serves (no SQL, no
  // transactions, no key fields); the engine's datasets answer for their tables and queries.
  virtual bool PSIsSQLSupported() { return false; }
  virtual bool PSIsSQLBased() { return false; }
  virtual std::string PSGetQuoteChar() { return "\""; }
  virtual bool PSInTransaction() { return false; }
  virtual void PSStartTransaction() {}
  virtual void PSEndTransaction(bool /*commit*/) {}
  // Runs a statement; the base has nothing to run it with and raises EAbstractError.
  virtual int32_t PSExecuteStatement(const std::string& sql, const TParams& params);
  virtual bool PSUpdateRecord(TUpdateKind /*kind*/, TDataSet* /*delta*/) { return false; }
  virtual void PSReset() {}
  virtual std::string PSGetTableName() { return {}; }
  virtual std::string PSGetKeyFields() { return {}; }
  virtual TIndexDefs* PSGetIndexDefs() { return &indexDefs_; }
  virtual TIndexDef* PSGetDefaultOrder() { return nullptr; }
  virtual void PSSetParams(const TParams& /*params*/) {}
  virtual void PSSetCommandText(const std::string& /*text*/) {}

  // --- events
  TNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert;
  TNotifyEvent BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh;
  TNotifyEvent OnNewRecord, OnCalcFields;
  TErrorEvent OnPostError, OnEditError, OnDeleteError;

 protected:
  // --- the descendant's cursor (no base behaviour)
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual int32_t GetRecordSize() = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalGotoBookmark(const uint8_t* bookmark) = 0;
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalDelete() = 0;
  virtual void InternalHandleException() = 0;
  virtual bool IsCursorOpen() = 0;

  // --- with a base behaviour
  virtual void OpenCursor(bool infoQuery);
  virtual void CloseCursor();
  virtual void InitRecord(TRecordBuffer buffer);
  virtual void ClearCalcFields(TRecordBuffer buffer);
  virtual bool GetCurrentRecord(TRecordBuffer buffer);
  virtual int32_t GetRecordCount();
  virtual int32_t GetRecNo();
  virtual void SetRecNoImpl(int32_t value);
  virtual void InternalInsert() {}
  virtual void InternalEdit() {}
  virtual void InternalCancel() {}
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append);
  virtual void InternalRefresh() {}
  virtual void InternalPost();  // checks required fields
  virtual bool FindRecord(bool restart, bool goForward);
  virtual bool GetCanModify() { return true; }
  virtual void DataEvent(TDataEvent event, intptr_t info);
  virtual void DefChanged() {}
  virtual void DoOnNewRecord();
  virtual void InitFieldDefs();
  virtual void UpdateIndexDefs() {}
  // Where the calculated-field area starts in a record buffer (default: after GetRecordSize bytes).
  virtual int32_t CalcFieldsOffset() { return GetRecordSize(); }

  // --- services for descendants
  void CheckActive() const {
    if (!Active()) DataSetClosed();
  }
  void CheckInactive() const;
  void DoBeforeScroll();
  void DoAfterScroll();
  void SetFound(bool value) { found_ = value; }
  // For descendants that keep the filter in their cursor: store a filter setting without the
  // navigation the public setters do.
  void StoreFiltered(bool value) { filtered_ = value; }
  void StoreFilterText(std::string value) { filterText_ = std::move(value); }
  void StoreFilterOptions(TFilterOptions value) { filterOptions_ = value; }
  void StoreOnFilterRecord(TFilterRecordEvent handler) { onFilterRecord_ = std::move(handler); }
  // Enters a temporary state (filter, calculated fields) without telling the data sources;
  // returns the state to put back.
  TDataSetState SwapTemporaryState(TDataSetState value) {
    const TDataSetState old = state_;
    state_ = value;
    return old;
  }
  void SetBookmarkSize(int32_t size) { bookmarkSize_ = size; }
  void SetState(TDataSetState value);
  void SetModified(bool value) { modified_ = value; }
  // Default fields from FieldDefs; persistent ones are checked against FieldDefs when bound.
  void CreateFields();
  // CreateFields, then BindFields(true). Fields made into an empty list are bound to the
  // definitions they were made from, in order, without a look-up of their names.
  void CreateAndBindFields();
  void DestroyFields();
  void BindFields(bool binding);
  // Runs OnCalcFields for the buffer in the calculated-fields state (nothing to do without
  // calculated fields or a handler, the test inline: every record read asks it).
  void GetCalcFields(TRecordBuffer buffer) {
    if (buffer != nullptr && (calcFieldsSize_ != 0 || OnCalcFields)) RunCalcFields(buffer);
  }
  // Calculated-field values in a buffer (has-value byte, then the value).
  bool GetCalcFieldData(TField& field, TRecordBuffer buffer, void* data);
  void SetCalcFieldData(TField& field, TRecordBuffer buffer, const void* data);
  // The buffer field reads and writes use in the current state (nullptr when there is none).
  TRecordBuffer GetActiveRecordBuffer();
  TRecordBuffer ActiveBuffer() const { return buffers_.empty() ? nullptr : buffers_[static_cast<size_t>(activeRecord_)]; }
  TRecordBuffer TempBuffer();
  // buffers_[recordCount_], the buffer a record is read into before it joins the ring; made when
  // the ring has no room past its records.
  TRecordBuffer SpareBuffer();
  // Buffers up to index made (the spare one past the ring).
  void MakeBuffersUpTo(int32_t index);
  // The record filter: OnFilterRecord in the filter state when Filtered (or when `always`); an
  // exception from the handler goes to the installed exception display and the answer is the
  // Accept the handler left (true before it runs).
  bool RecordFilterAccepts(TRecordBuffer buffer, bool always = false);
  // "Dataset not in edit or insert mode" unless the state lets fields be written.
  void CheckFieldWriteState();
  // Tells the links and the field that the field's value changed (not in the temporary states).
  void FieldChanged(TField& field);
  void CursorPosChanged() {
    currentRecord_ = -1;
    ringAsOpened_ = false;
  }
  // For a descendant that changes which records its cursor reads (a filter, a range, another
  // index) without moving through the operations above: the records read at open are no longer
  // the first ones, and First reads them again.
  void CursorRecordsChanged() { ringAsOpened_ = false; }
  // Whether the records the cursor reads are changed by nobody but this dataset (a result no one
  // else writes). Then the records read into the ring at open are still the first ones as long
  // as nothing has moved the dataset or changed what its cursor reads, and a First in that time
  // keeps them instead of reading them again. The base answers false.
  virtual bool RecordsStayAsRead() { return false; }
  // Whether the open reads the first records into the ring. The base answers true. A dataset
  // that answers false, with no data source linked to it, opens with a ring of one buffer and no
  // record read: it shows none (IsEmpty, at both ends) until it is moved (First reads them) or a
  // reader puts one in its buffer (ShowReadRecord).
  virtual bool ReadsAtOpen() { return true; }
  void UpdateCursorPos();
  // Whether the key fields of the buffer's record equal the values (Locate's comparison).
  bool RecordMatches(TRecordBuffer buffer, const std::vector<TField*>& fields,
                     const std::vector<rtl::OleVariant>& values, TLocateOptions options);
  std::vector<TField*> FieldList(const std::string& names) const;
  // Lookup's answer for the record in buffer: the result fields' values (calculated fields
  // computed first), one value or an array.
  rtl::OleVariant LookupValues(TRecordBuffer buffer, const std::string& resultFields);
  // The buffer field reads use while judging or computing (filter, calc, old value states).
  TRecordBuffer filterBuffer_ = nullptr;
  TRecordBuffer calcBuffer_ = nullptr;

  void Notification(TComponent* component, TOperation operation) override;
  // Opens the dataset when Active was set while it was loading.
  void Loaded() override;

 private:
  friend class TDataSource;
  friend class TField;

  void SetBufListSize(int32_t value);
  void SetBufferCount(int32_t value);
  void ClearBuffers();
  void ActivateBuffers();
  void MoveBuffer(int32_t curIndex, int32_t newIndex);
  void SetCurrentRecord(int32_t index);
  bool GetNextRecord();
  bool GetPriorRecord();
  int32_t GetNextRecords();
  int32_t GetPriorRecords();
  void DoInternalOpen();
  void OpenCursorComplete();
  void BeginInsertAppend();
  void EndInsertAppend();
  void CheckOperation(void (TDataSet::*operation)(), const TErrorEvent& onError);
  void AddRecordValues(const std::vector<rtl::OleVariant>& values, bool append);
  void Fire(const TNotifyEvent& event) {
    if (event) event(*this);
  }
  // Most datasets have no source: the test is made where the event is raised.
  void NotifySources(TDataEvent event, intptr_t info, bool detailsOnly) {
    if (!dataSources_.empty()) NotifyEachSource(event, info, detailsOnly);
  }
  void NotifyEachSource(TDataEvent event, intptr_t info, bool detailsOnly);
  void RunCalcFields(TRecordBuffer buffer);
  [[noreturn, gnu::cold]] void DataSetClosed() const;
  void AdjustLinksFirstRecord(int32_t delta);
  bool SearchRecord(const std::string& keyFields, const rtl::OleVariant& keyValues, TLocateOptions options,
                    TRecordBuffer buffer);
  void AddDataSource(TDataSource* source);
  void RemoveDataSource(TDataSource* source);
  void AddField(TField* field);
  void RemoveField(TField* field);

  TDataSetState state_ = TDataSetState::dsInactive;
  TDataSetState disableState_ = TDataSetState::dsInactive;
  TDataEvent enableEvent_ = TDataEvent::deDataSetChange;
  // bufferCount_ while open, and the spare past them (buffers_[recordCount_] when the ring is
  // full) once a read or a move needed it.
  TRecordBufferList buffers_;
  TRecordBuffer tempBuffer_ = nullptr;
  int32_t bufferCount_ = 0;
  int32_t recordCount_ = 0;    // buffers holding records
  int32_t activeRecord_ = 0;
  int32_t currentRecord_ = -1; // the buffer the cursor stands on; -1 unknown
  int32_t bookmarkSize_ = 0;
  int32_t calcFieldsSize_ = 0;
  int32_t disableCount_ = 0;
  bool bof_ = true;
  bool eof_ = true;
  bool modified_ = false;
  bool found_ = false;
  bool defaultFields_ = false;
  bool internalOpenComplete_ = false;
  // The ring holds what the open read from the cursor's start, and the cursor stands where that
  // read left it (see RecordsStayAsRead); anything that moves, reads, edits or changes what the
  // cursor reads clears it.
  bool ringAsOpened_ = false;
  bool streamedActive_ = false;  // Active as set while loading
  // DestroyFields is freeing the dataset's own fields: each has left the list before its owner
  // hears of its removal.
  bool destroyingFields_ = false;
  bool filtered_ = false;
  std::string filterText_;
  TFilterOptions filterOptions_ = 0;
  TFilterRecordEvent onFilterRecord_;
  TFields fields_;
  // While CreateFields adds its fields: the names of fields_, so that each add checks its name
  // without a scan of the list (nullptr otherwise).
  TNameIndex* fieldNames_ = nullptr;
  TFieldDefs fieldDefs_;
  TIndexDefs indexDefs_;
  std::vector<TDataSource*> dataSources_;
};

}  // namespace db
