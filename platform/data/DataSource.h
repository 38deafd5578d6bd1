// TDataSource: connects data links (grids, memos, detail datasets) to one dataset. It follows the
// dataset's state (inactive while disabled or without a dataset) and passes every data event to
// its links, detail links first, then raises its own OnStateChange / OnDataChange / OnUpdateData.
#pragma once

#include <functional>
#include <vector>

#include "platform/data/Component.h"
#include "platform/data/DataSetTypes.h"

namespace db {

class TDataLink;
class TDataSet;
class TField;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  // Refused with "Circular datalinks are not allowed" when the dataset is linked to a dataset
  // this source serves as master.
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  TDataSetState State() const { return state_; }
  // Puts the dataset into edit mode when AutoEdit allows and it is browsing.
  void Edit();
  bool AutoEdit = true;

  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnUpdateData;

  const std::vector<TDataLink*>& DataLinks() const { return links_; }

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, intptr_t info, bool detailsOnly);
  void UpdateState();
  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  TDataSetState state_ = TDataSetState::dsInactive;
  std::vector<TDataLink*> links_;
};

}  // namespace db
