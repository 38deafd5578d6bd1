// A temporary folder for one test, removed with everything in it when the object goes away,
// and a child process that runs a function and reports through a pipe.
#pragma once

#include <functional>
#include <string>

#include "tests/platform/rtl/support/ScratchDir.h"

namespace ostest {

class TempDir : public testsupport::ScratchDir {
 public:
  TempDir() : ScratchDir("quorvel-os-") {}
};

// Runs body in a forked child. The child writes the one byte the body answers to the parent,
// then waits until the parent calls Release() (or dies), then exits. Reply() blocks until the
// child answered.
class Child {
 public:
  explicit Child(const std::function<char()>& body);
  ~Child();
  char Reply();
  // Lets the child exit and waits for it.
  void Release();
  // Kills the child at once (as a crash would) and waits for it.
  void Kill();

 private:
  int pid_ = -1;
  int toParent_ = -1;
  int toChild_ = -1;
};

}  // namespace ostest
