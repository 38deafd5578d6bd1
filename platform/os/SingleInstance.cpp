/*
 * Registers processes in one shared record and decides whether a new one may go on. Check creates
 * the record or joins the live one, adding one to its count when there is room, and Release takes
 * that one back. name_ and counted_ carry the outcome of Check to Release, which the destructor
 * runs as well.
 */
#include "platform/os/SingleInstance.h"

#include <cstring>

#include "platform/os/SharedMemory.h"

namespace os {

namespace {

InstanceRecord Read(const SharedMemory& block) {
  InstanceRecord record;
  std::memcpy(&record, block.Data(), sizeof record);
  return record;
}

void Write(SharedMemory& block, const InstanceRecord& record) { std::memcpy(block.Data(), &record, sizeof record); }

}  // namespace

std::string InstanceBlockName(std::string_view executablePath) {
  std::string name;
  for (char c : executablePath) {
    if (c != '/' && c != '\\') name += c;
  }
  return name;
}

bool ReadInstanceRecord(std::string_view blockName, InstanceRecord& record) {
  std::unique_ptr<SharedMemory> block = SharedMemory::Open(blockName, sizeof(InstanceRecord));
  if (!block) return false;
  record = Read(*block);
  return true;
}

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance() { Release(); }

bool SingleInstance::Check(std::string_view blockName, uint32_t windowHandle, int maxInstances,
                           uint32_t& windowToRaise) {
  windowToRaise = 0;
  name_ = std::string(blockName);
  bool existed = false;
  block_ = SharedMemory::Create(name_, sizeof(InstanceRecord), existed);
  if (!existed) {
    Write(*block_, InstanceRecord{windowHandle, 1});
    return false;
  }
  // The block belongs to a running instance: open it by name (this handle replaces the first).
  block_ = SharedMemory::Open(name_, sizeof(InstanceRecord));
  // Open ran before the assignment dropped the first handle, whose shared lock kept the block live
  // meanwhile.
  if (!block_) {
    // Nothing was added to the record, so Release must not subtract.
    counted_ = false;
    return true;
  }
  InstanceRecord record = Read(*block_);
  // With maxInstances 1 and a count of 1 this fails and the caller must end; with maxInstances 2
  // the count becomes 2 and this window replaces the recorded one.
  if (maxInstances > record.InstanceCount) {
    record.WindowHandle = windowHandle;
    record.InstanceCount = static_cast<int32_t>(static_cast<uint32_t>(record.InstanceCount) + 1u);
    Write(*block_, record);
    return false;
  }
  counted_ = false;
  windowToRaise = record.WindowHandle;
  return true;
}

void SingleInstance::Release() {
  if (counted_ && !name_.empty()) {
    try {
      if (std::unique_ptr<SharedMemory> block = SharedMemory::Open(name_, sizeof(InstanceRecord))) {
        InstanceRecord record = Read(*block);
        record.InstanceCount = static_cast<int32_t>(static_cast<uint32_t>(record.InstanceCount) - 1u);
        Write(*block, record);
      }
    } catch (...) {
      // The release runs as the process ends; the block goes with the last holder in any case.
    }
  }
  block_.reset();
  // The empty name makes later calls skip the count, since counted_ stays true.
  name_.clear();
}

}  // namespace os
