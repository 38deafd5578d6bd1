// TRecordBufferList: the list of a dataset's record buffers (its ring and the spare one past it),
// in order. Most datasets hold one or two buffers: up to kInline of them stay inside the list
// itself, so that opening such a dataset allocates no list; a longer ring moves to the heap. The
// list owns only its slots, never the buffers (the dataset frees those through its descendant).
#pragma once

#include <cstddef>
#include <cstring>

#include "platform/data/DataSetTypes.h"

namespace db {

class TRecordBufferList {
 public:
  static constexpr size_t kInline = 4;

  TRecordBufferList() = default;
  ~TRecordBufferList() {
    if (data_ != inline_) delete[] data_;
  }
  // The slots may point into the list itself: it is neither copied nor moved.
  TRecordBufferList(const TRecordBufferList&) = delete;
  TRecordBufferList& operator=(const TRecordBufferList&) = delete;

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  size_t capacity() const { return capacity_; }
  TRecordBuffer& operator[](size_t index) { return data_[index]; }
  TRecordBuffer operator[](size_t index) const { return data_[index]; }
  TRecordBuffer back() const { return data_[size_ - 1]; }
  TRecordBuffer* begin() { return data_; }
  TRecordBuffer* end() { return data_ + size_; }

  void push_back(TRecordBuffer buffer) {
    if (size_ == capacity_) Grow(size_ + 1);
    data_[size_++] = buffer;
  }
  void pop_back() { --size_; }
  // Room for count buffers without a further move of the slots.
  void reserve(size_t count) {
    if (count > capacity_) Grow(count);
  }

 private:
  void Grow(size_t count) {
    const size_t capacity = count > 2 * capacity_ ? count : 2 * capacity_;
    auto* room = new TRecordBuffer[capacity];
    if (size_ > 0) std::memcpy(room, data_, size_ * sizeof(TRecordBuffer));
    if (data_ != inline_) delete[] data_;
    data_ = room;
    capacity_ = capacity;
  }

  TRecordBuffer inline_[kInline];
  TRecordBuffer* data_ = inline_;
  size_t size_ = 0;
  size_t capacity_ = kInline;
};

}  // namespace db
