/*
 * Shows its user a window of at most bufferCount_ records on the dataset's record buffer, starting
 * at firstRecord_. Attaching a source or receiving deUpdateState runs UpdateState, which derives
 * active_ and editing_ from the source's state. While active, DataEvent moves the window to keep
 * the active record inside and passes events on to the virtual hooks.
 */
#include "platform/data/DataLink.h"

#include <algorithm>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"

namespace db {

// Virtual hooks reached from here run in this class's version, as the derived part is already
// destroyed.
TDataLink::~TDataLink() { SetDataSource(nullptr); }

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (source != nullptr) {
    // The loop check precedes any change, so a refused source leaves the old link intact.
    TDataSet* detail = GetDetailDataSet();
    if (detail != nullptr && detail->IsLinkedTo(source)) DatabaseError(kSCircularDataLink, detail);
  }
  if (dataSource_ != nullptr) dataSource_->RemoveDataLink(this);
  dataSource_ = source;
  if (dataSource_ != nullptr) dataSource_->AddDataLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ != nullptr ? dataSource_->DataSet() : nullptr; }

void TDataLink::SetBufferCount(int32_t value) {
  if (value < 1) value = 1;
  if (value == bufferCount_) return;
  bufferCount_ = value;
  if (active_) {
    DataSet()->UpdateBufferCount();
    UpdateRange();
  }
}

void TDataLink::UpdateRange() {
  TDataSet* ds = DataSet();
  const int32_t active = ds->ActiveRecord();
  const int32_t maxFirst = std::max(0, ds->BufferedRecordCount() - bufferCount_);
  int32_t first = std::min(firstRecord_, maxFirst);
  if (active < first) first = active;
  // With bufferCount_ 5, firstRecord_ 0 and active record 7 of 10 buffered, first becomes 3 and
  // the window covers 3 to 7. ActiveRecord() then gives 4.
  if (active > first + bufferCount_ - 1) first = active - bufferCount_ + 1;
  firstRecord_ = std::max(0, first);
}

int32_t TDataLink::ActiveRecord() const {
  if (!active_) return 0;
  return DataSet()->ActiveRecord() - firstRecord_;
}

void TDataLink::SetActiveRecord(int32_t value) {
  if (active_) DataSet()->SetActiveRecordIndex(value + firstRecord_);
}

int32_t TDataLink::RecordCount() const {
  if (!active_) return 0;
  return std::max(0, std::min(DataSet()->BufferedRecordCount() - firstRecord_, bufferCount_));
}

bool TDataLink::Edit() {
  if (!ReadOnly && dataSource_ != nullptr) dataSource_->Edit();
  // The answer is editing_ as UpdateState last set it, not a result of the Edit call.
  return editing_;
}

void TDataLink::UpdateRecord() {
  updating_ = true;
  struct Reset {
    bool& flag;
    // The destructor clears the flag even when UpdateData throws; otherwise later record changes
    // would stay ignored.
    ~Reset() { flag = false; }
  } reset{updating_};
  UpdateData();
}

void TDataLink::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  if (value)
    UpdateRange();
  else
    firstRecord_ = 0;
  // Called last, so the hook sees the new flag and a window that fits it.
  ActiveChanged();
}

void TDataLink::UpdateState() {
  // Must come first: active_ guards the dataSource_ accesses below against null.
  SetActive(dataSource_ != nullptr && dataSource_->State() != TDataSetState::dsInactive);
  const bool editing = active_ && (dataSource_->State() == TDataSetState::dsEdit ||
                                   dataSource_->State() == TDataSetState::dsInsert ||
                                   dataSource_->State() == TDataSetState::dsSetKey) && !ReadOnly;
  if (editing != editing_) {
    editing_ = editing;
    EditingChanged();
  }
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  // Handled before the active_ test, since this event is what can activate an inactive link.
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange: {
      int32_t count = 0;
      if (dataSource_->State() != TDataSetState::dsSetKey) {
        const int32_t active = DataSet()->ActiveRecord();
        // Here info is a shift of the buffered records, while for field events it carries a TField
        // pointer. With firstRecord_ 3, bufferCount_ 5, info -1 and active record 7, first is 2
        // and last 6, so count is 1 and firstRecord_ ends at 3. In dsSetKey the window stays put
        // and count is 0.
        const int32_t first = std::max(0, firstRecord_ + static_cast<int32_t>(info));
        const int32_t last = first + bufferCount_ - 1;
        if (active > last)
          count = active - last;
        else if (active < first)
          count = active - first;
        firstRecord_ = std::max(0, first + count);
      }
      if (event == TDataEvent::deDataSetChange)
        DataSetChanged();
      else if (event == TDataEvent::deDataSetScroll)
        DataSetScrolled(count);
      else
        LayoutChanged();
      break;
    }
    case TDataEvent::deUpdateRecord:
      UpdateRecord();
      break;
    case TDataEvent::deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case TDataEvent::deFocusControl:
      FocusControl(reinterpret_cast<TField*>(info));
      break;
    default:
      break;
  }
}

}  // namespace db
