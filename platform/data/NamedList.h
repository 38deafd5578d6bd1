// TNamedList: an owning, ordered list of items with a Name, found without regard to ASCII case;
// the common part of the field definitions, index definitions and parameter lists. An index
// outside 0 .. Count - 1 raises "Field index out of range".
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/data/DatabaseError.h"
#include "platform/data/NameText.h"

namespace db {

template <class T>
class TNamedList {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  T& operator[](int32_t index) const {
    if (index < 0 || index >= Count()) DatabaseError(kSFieldIndexError);
    return *items_[static_cast<size_t>(index)];
  }
  int32_t IndexOf(std::string_view name) const {
    for (size_t i = 0; i < items_.size(); ++i)
      if (SameName(items_[i]->Name, name)) return static_cast<int32_t>(i);
    return -1;
  }
  T* Find(std::string_view name) const {
    const int32_t i = IndexOf(name);
    return i < 0 ? nullptr : items_[static_cast<size_t>(i)].get();
  }
  void Delete(int32_t index) {
    (void)(*this)[index];
    items_.erase(items_.begin() + index);
  }
  void Clear() { items_.clear(); }
  void Assign(const TNamedList& other) {
    if (&other == this) return;
    items_.clear();
    for (const auto& item : other.items_) items_.push_back(std::make_unique<T>(*item));
  }

 protected:
  T& Append(std::unique_ptr<T> item) {
    items_.push_back(std::move(item));
    return *items_.back();
  }
  std::vector<std::unique_ptr<T>> items_;
};

}  // namespace db
