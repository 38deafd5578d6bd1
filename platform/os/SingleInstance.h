// The single-instance record: a named shared block of 8 bytes (the window handle of the
// instance that registered last, the number of registered instances) that every process of
// one executable path shares, and the check and release on it. The window handling itself is
// the caller's: the check hands back the handle of the window to bring forward.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace os {

class SharedMemory;

struct InstanceRecord {
  uint32_t WindowHandle;
  int32_t InstanceCount;
};
static_assert(sizeof(InstanceRecord) == 8);

// The block name of an executable path: the path with every slash and backslash removed
// ("/opt/school/app" gives "optschoolapp"); nothing else changes.
std::string InstanceBlockName(std::string_view executablePath);

// The record of the live block of that name, if there is one (for diagnostics and tests).
bool ReadInstanceRecord(std::string_view blockName, InstanceRecord& record);

// One process's registration. Counted from the start; cleared only when it yields.
class SingleInstance {
 public:
  SingleInstance();
  ~SingleInstance();  // releases
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Registers this instance under `blockName` with `windowHandle`, unless `maxInstances`
  // instances are registered already. False: registered, this instance may go on. True: it
  // must end; `windowToRaise` is the window of the running instance to restore and bring
  // forward, or 0 when the running instance's block could not be opened. Raises rtl::EOSError
  // when the block cannot be created.
  bool Check(std::string_view blockName, uint32_t windowHandle, int maxInstances, uint32_t& windowToRaise);

  // Takes this instance's registration back (when counted) and lets go of the block.
  // Runs once; later calls do nothing.
  void Release();

  bool Counted() const { return counted_; }

 private:
  std::string name_;
  std::unique_ptr<SharedMemory> block_;
  bool counted_ = true;
};

}  // namespace os
