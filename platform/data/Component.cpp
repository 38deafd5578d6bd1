/*
 * Links components into ownership trees and tells interested ones when another is destroyed. The
 * constructor enters a component in its owner's list. The destructor first notifies the
 * free-notification partners, then deletes what it owns, and last leaves its owner. Sibling
 * notifications cost a loop only while hearingCount_ is above 0.
 */
#include "platform/data/Component.h"

#include <algorithm>

#include "platform/data/DatabaseError.h"

namespace db {

namespace {

bool SameNameAscii(const std::string& a, const std::string& b) {
  // The size test comes first because std::equal reads as many characters from b as a has. Bytes
  // outside a to z must match exactly.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto up = [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; };
           return up(x) == up(y);
         });
}

// A component is in each list once. Owned components go last created first, a dataset's fields
// first created first: both ends are looked at before the rest.
void Erase(std::vector<TComponent*>& v, TComponent* c) {
  if (v.empty()) return;
  if (v.back() == c) {
    v.pop_back();
    return;
  }
  auto it = std::find(v.begin(), v.end(), c);
  if (it != v.end()) v.erase(it);
}

}  // namespace

TComponent::TComponent(TComponent* owner) {
  if (owner != nullptr) owner->InsertComponent(this);
}

TComponent::~TComponent() {
  BeginDestroy();
  // Tell everyone who holds a pointer to this one.
  std::vector<TComponent*> notifies;
  // The swap leaves the member list empty, so a partner that calls RemoveFreeNotification from its
  // Notification cannot disturb the loop below.
  notifies.swap(freeNotifies_);
  for (TComponent* c : notifies) {
    Erase(c->freeNotifies_, this);
    c->Notification(this, TOperation::opRemove);
  }
  // Owned components go first, last created first.
  while (!components_.empty()) {
    TComponent* c = components_.back();
    delete c;  // removes itself from components_
  }
  if (owner_ != nullptr) owner_->RemoveComponent(this);
}

void TComponent::BeginDestroy() { destroying_ = true; }

void TComponent::InsertComponent(TComponent* c) {
  if (!c->name_.empty() && FindComponent(c->name_) != nullptr)
    DatabaseErrorFmt(kSDuplicateComponentName, {c->name_});
  components_.push_back(c);
  c->owner_ = this;
  if (hearingCount_ > 0)
    for (TComponent* other : components_)
      if (other != c && other->hearsSiblings_) other->Notification(c, TOperation::opInsert);
  // Counted after the loop, so a first component causes no pass over the list. A kind that opts
  // out lowers the count again through IgnoreSiblingNotifications.
  if (c->hearsSiblings_) ++hearingCount_;
}

void TComponent::RemoveComponent(TComponent* c) {
  Erase(components_, c);
  c->owner_ = nullptr;
  if (c->hearsSiblings_) --hearingCount_;
  // By now the derived part of a component being destroyed is gone, so receivers should use c only
  // as a pointer to compare and drop.
  Notification(c, TOperation::opRemove);
  if (hearingCount_ > 0)
    for (TComponent* other : components_)
      if (other->hearsSiblings_) other->Notification(c, TOperation::opRemove);
}

void TComponent::IgnoreSiblingNotifications() {
  if (!hearsSiblings_) return;
  hearsSiblings_ = false;
  if (owner_ != nullptr) --owner_->hearingCount_;
}

void TComponent::ReserveComponents(int32_t count) {
  // A negative count cast to size_t would ask for an enormous reservation.
  if (count > 0) components_.reserve(components_.size() + static_cast<size_t>(count));
}

void TComponent::SetName(std::string name) {
  if (name == name_) return;
  if (owner_ != nullptr && !name.empty()) {
    TComponent* other = owner_->FindComponent(name);
    // The lookup ignores case and can find this component itself, so renaming "edit1" to "Edit1"
    // passes.
    if (other != nullptr && other != this) DatabaseErrorFmt(kSDuplicateComponentName, {name});
  }
  name_ = std::move(name);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (SameNameAscii(c->name_, name)) return c;
  return nullptr;
}

void TComponent::FreeNotification(TComponent* other) {
  if (other == nullptr || other == this) return;
  // Both sides record the link, each at most once, which lets the destructor find its partners
  // from its own list.
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), other) == freeNotifies_.end())
    freeNotifies_.push_back(other);
  if (std::find(other->freeNotifies_.begin(), other->freeNotifies_.end(), this) == other->freeNotifies_.end())
    other->freeNotifies_.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
  if (other == nullptr) return;
  Erase(freeNotifies_, other);
  Erase(other->freeNotifies_, this);
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::BeginLoading() {
  loading_ = true;
  for (TComponent* c : components_) c->BeginLoading();
}

void TComponent::EndLoading() {
  for (TComponent* c : components_) c->EndLoading();
  // Owned components finish first, so Loaded() can rely on them. One without the loading mark gets
  // no call.
  if (loading_) Loaded();
}

}  // namespace db
