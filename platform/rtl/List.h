// TList: the run-time's plain list of untyped object references (the list owns nothing), and the
// list index error. An index outside 0 .. Count - 1 raises EListError
// "List index out of bounds (%d)" with the index.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/Exception.h"

namespace rtl {

class EListError : public Exception {
 public:
  explicit EListError(int64_t index);
};

class TList {
 public:
  TList() = default;
  virtual ~TList() = default;

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  void* Get(int32_t index) const;
  void Put(int32_t index, void* item);
  void* operator[](int32_t index) const { return Get(index); }

  int32_t Add(void* item);  // the new item's index
  void Insert(int32_t index, void* item);  // 0 .. Count
  void Delete(int32_t index);
  int32_t IndexOf(const void* item) const;  // -1 when absent
  int32_t Remove(const void* item);         // the removed item's former index, or -1
  void Clear() { items_.clear(); }
  void Exchange(int32_t a, int32_t b);

  std::vector<void*>::const_iterator begin() const { return items_.begin(); }
  std::vector<void*>::const_iterator end() const { return items_.end(); }

 private:
  void Check(int64_t index, int64_t limit) const;
  std::vector<void*> items_;
};

}  // namespace rtl
