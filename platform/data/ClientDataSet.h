// TClientDataSet: the framework's in-memory table. CreateDataSet makes an empty table from the
// stored FieldDefs (or from the persistent fields when there are none) and opens it; Close drops
// every row, and opening a table that was not created raises "Missing data provider or data
// packet". Rows keep the order they were inserted in (Insert places a row before the current
// one, Append at the end) unless an index orders them: IndexName names one of IndexDefs,
// IndexFieldNames lists fields (ascending). Ordering is stable on equal keys (rows keep their
// insertion order among themselves); texts compare by the program's collation.
//
// Bookmarks name a row of this table and survive reordering and filtering changes; a bookmark
// of a deleted row or of another dataset is refused. OnFilterRecord filters while Filtered is
// set; a Filter text is refused (this table evaluates no expressions). With MasterSource and
// MasterFields set the table shows only the rows whose index fields (or same-named fields when
// no index is current) equal the master's fields, and a new row takes the master's values.
// Every field type of the framework is stored, BLOB kinds through CreateBlobStream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/data/DataSet.h"

namespace db {

class TMasterDataLink;

class TClientDataSet : public TDataSet {
 public:
  explicit TClientDataSet(TComponent* owner = nullptr);
  ~TClientDataSet() override;

  void CreateDataSet();
  void EmptyDataSet();

  const std::string& IndexName() const { return indexName_; }
  void SetIndexName(const std::string& name);
  const std::string& IndexFieldNames() const { return indexFieldNames_; }
  void SetIndexFieldNames(const std::string& names);

  TDataSource* MasterSource() const;
  void SetMasterSource(TDataSource* source);  // "Circular datalinks are not allowed" on a loop
  const std::string& MasterFields() const;
  void SetMasterFields(const std::string& names);

  bool ReadOnly = false;

  void SetFilterText(const std::string& value) override;
  void SetFiltered(bool value) override;
  void SetOnFilterRecord(TFilterRecordEvent handler) override;
  TDataSource* GetDataSource() override { return MasterSource(); }
  void GetDetailLinkFields(std::vector<TField*>& masterFields, std::vector<TField*>& detailFields) override;
  // Exact, case-sensitive searches compare the stored bytes directly; the others go the
  // framework's way, record by record.
  bool Locate(const std::string& keyFields, const rtl::OleVariant& keyValues, TLocateOptions options) override;
  bool BookmarkValid(const uint8_t* bookmark) override;
  int32_t CompareBookmarks(const uint8_t* a, const uint8_t* b) override;
  bool GetFieldData(TField& field, void* buffer) override;
  void SetFieldData(TField& field, const void* buffer) override;
  std::unique_ptr<rtl::TStream> CreateBlobStream(TField& field, TBlobStreamMode mode) override;
  bool GetIsIndexField(TField& field) override;

 protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  int32_t GetRecordSize() override { return dataSize_; }
  void GetBookmarkData(TRecordBuffer buffer, uint8_t* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const uint8_t* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
  void InternalFirst() override;
  void InternalLast() override;
  void InternalGotoBookmark(const uint8_t* bookmark) override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override {}
  void InternalDelete() override;
  void InternalHandleException() override;
  bool IsCursorOpen() override { return open_; }

  bool GetCurrentRecord(TRecordBuffer buffer) override;
  int32_t GetRecordCount() override;
  int32_t GetRecNo() override;
  void SetRecNoImpl(int32_t value) override;
  void InternalPost() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalRefresh() override;
  bool GetCanModify() override { return !ReadOnly; }
  void DoOnNewRecord() override;
  int32_t CalcFieldsOffset() override;

 private:
  struct Row;
  struct Header;
  struct Slot {
    TFieldType type;
    int32_t offset;  // of the has-value byte in the data area
    int32_t size;    // native size (BLOBs: 4, the index of the value in the buffer's list)
    int32_t blob;    // index among the BLOB values, -1 for others
  };
  struct Key {
    int32_t slot;
    bool descending;
    bool caseInsensitive;
  };
  class BlobStream;

  Header& HeaderOf(TRecordBuffer buffer) const;
  uint8_t* DataOf(TRecordBuffer buffer) const;
  const Slot* SlotOf(const TField& field) const;
  void CopyRowToBuffer(const Row& row, TRecordBuffer buffer);
  void CopyBufferToRow(TRecordBuffer buffer, Row& row);
  Row* RowOf(int64_t id) const;
  const std::vector<Row*>& Ordered() const;
  int CompareKeys(const Row& a, const Row& b) const;
  bool Less(const Row* a, const Row* b) const;
  void ResolveIndex();
  void SortOrder();
  bool Visible(const Row& row);
  void EnsureView();
  void InvalidateView() { viewDirty_ = true; }
  void Renumber(std::vector<Row*>& list, size_t from, bool physical);
  void PlaceRow(Row* row, TRecordBuffer buffer);
  void UnplaceRow(Row* row);
  void IndexChanged();
  void MasterChanged();
  void MasterDisabled();
  std::vector<TField*> DetailFields();
  bool DecodeBookmark(const uint8_t* bookmark, int64_t& id) const;

  std::unique_ptr<TMasterDataLink> masterLink_;
  std::string indexName_;
  std::string indexFieldNames_;
  std::vector<Key> keys_;
  std::vector<Slot> slots_;                      // per field definition, in definition order
  std::unordered_map<int32_t, size_t> slotByNo_; // FieldNo → slots_ index
  int32_t dataSize_ = 0;
  int32_t blobCount_ = 0;
  bool created_ = false;
  bool open_ = false;
  uint32_t tag_ = 0;                             // tells this table's bookmarks from others'
  int64_t nextId_ = 1;
  std::unordered_map<int64_t, std::unique_ptr<Row>> rows_;
  std::vector<Row*> physical_;                   // insertion order
  std::vector<Row*> order_;                      // index order (when an index is current)
  std::vector<Row*> view_;                       // the rows shown
  bool viewDirty_ = true;
  std::vector<rtl::OleVariant> masterValues_;    // the range while a master is linked
  std::vector<TField*> rangeFields_;
  bool rangeActive_ = false;
  int64_t pos_ = -1;                             // in view_: -1 before the first, size after the last
  TRecordBuffer scratch_ = nullptr;              // the buffer the record filter judges
};

}  // namespace db
