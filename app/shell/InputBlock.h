// Input to the program's windows held back for a scope: while the object lives, mouse, keyboard,
// wheel, touch and shortcut events addressed to any window that existed when it was made (and
// to the widgets in them) are dropped; repaints and every other event go on, and windows opened
// later (the message windows of the blocked task) take input as usual. Without an application
// object it does nothing. The block ends with the object, on every path.
#pragma once

#include <memory>

namespace shell {

class InputBlock {
 public:
  InputBlock();
  ~InputBlock();
  InputBlock(const InputBlock&) = delete;
  InputBlock& operator=(const InputBlock&) = delete;

 private:
  class Filter;
  std::unique_ptr<Filter> filter_;
};

}  // namespace shell
