// TDataLink: what a data-aware control or a detail dataset holds to follow a data source. It
// sees BufferCount records of the dataset's buffers (the dataset keeps at least as many), its
// ActiveRecord among them, and hears the record, scroll, state and layout events through the
// virtual hooks. Before a post the dataset asks every link to UpdateData (a control writes its
// pending text into the field).
//
// TDetailDataLink: a link through which a detail dataset follows its master; the dataset tells
// such links of scrolls and browse-mode checks even while its controls are disabled.
#pragma once

#include <cstdint>

#include "platform/data/DataSetTypes.h"

namespace db {

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
 public:
  TDataLink() = default;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  virtual ~TDataLink();

  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }

  int32_t BufferCount() const { return bufferCount_; }
  void SetBufferCount(int32_t value);
  // The link's current row, 0 .. RecordCount - 1.
  int32_t ActiveRecord() const;
  // Makes row `value` the dataset's active buffer (for reading that row's fields).
  void SetActiveRecord(int32_t value);
  // Rows of the link that hold records.
  int32_t RecordCount() const;
  int32_t FirstRecord() const { return firstRecord_; }

  // Puts the dataset into edit mode through the data source; true when it is editing afterwards.
  bool Edit();
  void UpdateRecord();
  bool ReadOnly = false;

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int32_t /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}
  virtual void FocusControl(TField* /*field*/) {}
  // Detail links answer their detail dataset.
  virtual TDataSet* GetDetailDataSet() { return nullptr; }

 private:
  friend class TDataSource;
  friend class TDataSet;
  void DataEvent(TDataEvent event, intptr_t info);
  void SetActive(bool value);
  void UpdateState();
  void UpdateRange();
  bool IsDetailLink() { return GetDetailDataSet() != nullptr; }

  TDataSource* dataSource_ = nullptr;
  int32_t bufferCount_ = 1;
  int32_t firstRecord_ = 0;
  bool active_ = false;
  bool editing_ = false;
  bool updating_ = false;
};

class TDetailDataLink : public TDataLink {
 public:
  TDataSet* DetailDataSet() { return GetDetailDataSet(); }
};

}  // namespace db
