/*
 * Links one dataset to any number of data links, passing dataset events on to them and then to the
 * source's own handlers. Events arrive through DataEvent, which hands state changes to
 * UpdateState. The cached state_ is dsInactive while the source is disabled or has no open
 * dataset, and other events are then dropped. Both methods walk a copy of links_ and look each
 * link up in the live list before calling it, because a handler may remove links on the way.
 */
#include "platform/data/DataSource.h"

#include <algorithm>

#include "platform/data/DataLink.h"
#include "platform/data/DataSet.h"
#include "platform/data/DatabaseError.h"

namespace db {

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource() {
  // Marks the source as being destroyed, so that RemoveDataLink does not ask the dataset to
  // recount its buffers for each link. The loop ends because a link leaves links_ when its source
  // is set to nullptr.
  BeginDestroy();
  while (!links_.empty()) links_.back()->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

// The loop check comes before the old dataset is let go, so a refused dataset leaves the existing
// connection as it was.
void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  if (dataSet != nullptr) {
    // A detail link of this source whose dataset is (or leads to) the new dataset would loop.
    for (TDataLink* l : links_) {
      TDataSet* detail = l->GetDetailDataSet();
      if (detail != nullptr && (detail == dataSet || dataSet->IsLinkedTo(this)))
        DatabaseError(kSCircularDataLink, this);
    }
  }
  if (dataSet_ != nullptr) {
    RemoveFreeNotification(dataSet_);
    dataSet_->RemoveDataSource(this);
  }
  dataSet_ = dataSet;
  if (dataSet_ != nullptr) {
    FreeNotification(dataSet_);
    dataSet_->AddDataSource(this);
  }
  UpdateState();
}

void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  UpdateState();
}

void TDataSource::Edit() {
  // state_ is dsBrowse only while dataSet_ is set, so no null test is needed.
  if (AutoEdit && state_ == TDataSetState::dsBrowse) dataSet_->Edit();
}

void TDataSource::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component == dataSet_) {
    // The dataset is being destroyed: it has unlinked already or does now.
    dataSet_ = nullptr;
    UpdateState();
  }
}

void TDataSource::UpdateState() {
  const TDataSetState next =
      (enabled_ && dataSet_ != nullptr && dataSet_->Active()) ? dataSet_->State() : TDataSetState::dsInactive;
  if (next == state_) return;
  const TDataSetState prior = state_;
  // Stored before anyone is told, so a nested UpdateState from a handler finds no difference and
  // returns.
  state_ = next;
  const auto links = links_;
  for (TDataLink* l : links)
    if (std::find(links_.begin(), links_.end(), l) != links_.end()) l->DataEvent(TDataEvent::deUpdateState, 0);
  if (OnStateChange) OnStateChange(*this);
  if (prior == TDataSetState::dsInactive && OnDataChange) OnDataChange(*this, nullptr);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info, bool detailsOnly) {
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (state_ == TDataSetState::dsInactive) return;
  const auto links = links_;
  // Detail datasets first, so that a master's browse check posts its details before itself.
  for (int pass = 0; pass < 2; ++pass) {
    for (TDataLink* l : links) {
      if (std::find(links_.begin(), links_.end(), l) == links_.end()) continue;
      const bool detail = l->IsDetailLink();
      if ((pass == 0) != detail) continue;
      if (detailsOnly && !detail) continue;
      l->DataEvent(event, info);
    }
  }
  // Detail links have had the event by now; the source's own handlers are left out of a
  // detailsOnly call.
  if (detailsOnly) return;
  switch (event) {
    case TDataEvent::deFieldChange:
      if (OnDataChange) OnDataChange(*this, reinterpret_cast<TField*>(info));
      break;
    case TDataEvent::deRecordChange:
    case TDataEvent::deDataSetChange:
    case TDataEvent::deDataSetScroll:
    case TDataEvent::deLayoutChange:
      if (OnDataChange) OnDataChange(*this, nullptr);
      break;
    case TDataEvent::deUpdateRecord:
      if (OnUpdateData) OnUpdateData(*this);
      break;
    default:
      break;
  }
}

void TDataSource::AddDataLink(TDataLink* link) {
  links_.push_back(link);
  if (dataSet_ != nullptr) dataSet_->UpdateBufferCount();
}

void TDataSource::RemoveDataLink(TDataLink* link) {
  links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
  if (dataSet_ != nullptr && !Destroying()) dataSet_->UpdateBufferCount();
}

}  // namespace db
