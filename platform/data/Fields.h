// TFields: the ordered list of a dataset's field objects. The list owns nothing: default fields
// are owned by the dataset, persistent fields by whoever created them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace db {

class TField;

class TFields {
 public:
  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // EDatabaseError "Field index out of range"; inline, as every read of a row's fields asks it.
  TField& operator[](int32_t index) const {
    if (static_cast<uint32_t>(index) >= items_.size()) IndexError();
    return *items_[static_cast<size_t>(index)];
  }
  TField* FindField(const std::string& name) const;  // case-insensitive; nullptr when absent
  int32_t IndexOf(const TField* field) const;
  void Add(TField* field);  // no-op when the field is in the list already
  void Remove(TField* field);
  void Clear() { items_.clear(); }
  // Room for count fields in all without growing.
  void Reserve(int32_t count) { items_.reserve(static_cast<size_t>(count > 0 ? count : 0)); }
  std::vector<TField*>::const_iterator begin() const { return items_.begin(); }
  std::vector<TField*>::const_iterator end() const { return items_.end(); }

 private:
  [[noreturn, gnu::cold]] static void IndexError();
  std::vector<TField*> items_;
};

}  // namespace db
