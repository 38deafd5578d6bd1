// A named block of memory shared by the processes of one user, as the system's named file
// mappings backed by the paging file are: the first process creates it zero-filled, later ones
// open it, and it vanishes with the last process that holds it. Each holder keeps a shared lock
// on the block while it holds it, so a block whose holders were all killed counts as absent:
// the next Create starts it afresh and Open does not find it. Creating, opening and releasing
// are serialised between processes by one lock per user; reads and writes of the block's bytes
// are not (callers that need more build it on top).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace os {

class SharedMemory {
 public:
  // Creates the block of `size` bytes, zero-filled, or opens the live one of that name;
  // `existed` tells which. Raises rtl::EOSError when neither can be done.
  static std::unique_ptr<SharedMemory> Create(std::string_view name, size_t size, bool& existed);

  // Opens the live block of that name; nullptr when there is none. Raises rtl::EOSError when one
  // exists but cannot be opened or mapped.
  static std::unique_ptr<SharedMemory> Open(std::string_view name, size_t size);

  // Unmaps and closes this handle; the block goes with its last holder.
  ~SharedMemory();

  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  void* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  SharedMemory(std::string objectName, int fd, void* data, size_t size)
      : objectName_(std::move(objectName)), fd_(fd), data_(data), size_(size) {}

  std::string objectName_;
  int fd_;
  void* data_;
  size_t size_;
};

}  // namespace os
