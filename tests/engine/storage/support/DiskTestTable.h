// A table object over disk records for the storage tests: two fields (N INTEGER, S STRING(8)),
// a disk record manager over pages in memory, an index manager whose temporary indexes have a
// page store of their own, and helpers that keep the indexes in step with each record change.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/storage/table/KMRDiskRecordManager.h"
#include "engine/storage/table/KMRTableData.h"
#include "tests/engine/storage/support/StorageTestSupport.h"

namespace storagetest {

class DiskTestTable : public TKMRTableData {
 public:
  static constexpr int32_t kSession = 0;

  DiskTestTable();
  void RollbackTable(int32_t) override {}

  std::vector<uint8_t> Buffer() const;
  // N NULL when nNull, S NULL when empty.
  std::vector<uint8_t> Row(int32_t n, const std::string& s, bool nNull = false) const;
  int32_t N(const std::vector<uint8_t>& buffer) const;
  // An index on the fields (directions "ASC"/"DESC", cases "CASE"/"NO_CASE"), built; its id.
  int32_t AddIndex(const std::vector<std::string>& fields, const std::vector<std::string>& dirs,
                   const std::vector<std::string>& cases, bool unique, bool primary = false);
  TKMRRecordID Insert(const std::vector<uint8_t>& row);
  void Delete(const TKMRRecordID& id);
  // Record ids in the index's order.
  std::vector<TKMRRecordID> Order(int32_t indexID, bool forward = true);

  MemoryPageManager pm, temp;
  TKMRDiskRecordManager* Records;
  int32_t NextID = 100;
};

}  // namespace storagetest
