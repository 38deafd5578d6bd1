// TKMRSharedDef: a counted reference to a definition item (TKMRMetaObjectDef), so that several
// definition lists hold one item: a cursor's lists share its table's items instead of copying
// them at every open. The item is freed with its last reference.
//
// Promise kept by the lists (TKMRMetaObjectDefs): an item held by more than one reference is never
// changed; a list about to change such an item puts its own copy in its place first. The count is
// atomic, as cursors of several threads hold items of one table.
#pragma once

#include <memory>
#include <utility>

#include "engine/values/definitions/KMRTableDefMetaObject.h"

class TKMRSharedDef {
 public:
  TKMRSharedDef() = default;
  explicit TKMRSharedDef(std::unique_ptr<TKMRMetaObjectDef> item) noexcept : item_(item.release()) {
    if (item_) item_->AddReference();
  }
  TKMRSharedDef(const TKMRSharedDef& other) noexcept : item_(other.item_) {
    if (item_) item_->AddReference();
  }
  TKMRSharedDef(TKMRSharedDef&& other) noexcept : item_(std::exchange(other.item_, nullptr)) {}
  TKMRSharedDef& operator=(TKMRSharedDef other) noexcept {
    std::swap(item_, other.item_);
    return *this;
  }
  ~TKMRSharedDef() {
    if (item_ && item_->ReleaseReference()) delete item_;
  }

  TKMRMetaObjectDef* get() const { return item_; }
  TKMRMetaObjectDef* operator->() const { return item_; }
  TKMRMetaObjectDef& operator*() const { return *item_; }
  // Another reference holds the item too: it must not be changed through this one.
  bool IsShared() const { return item_ && item_->IsShared(); }

 private:
  TKMRMetaObjectDef* item_ = nullptr;
};
