// TKMRDBFlagScope: one database-use flag of a dataset set for the life of the object, so that
// the dataset stays bound to its database while an operation runs; cleared on every path.
#pragma once

#include <cstdint>

#include "engine/sql/components/KMRDataSet.h"

class TKMRDBFlagScope {
 public:
  TKMRDBFlagScope(TKMRDataSet& dataSet, int32_t flag) : dataSet_(dataSet), flag_(flag) {
    dataSet_.SetDBFlag(flag_, true);
  }
  ~TKMRDBFlagScope() {
    try {
      dataSet_.SetDBFlag(flag_, false);
    } catch (...) {
      // Dropping the last reference closes the database; an error there cannot be raised from
      // here, and the operation's own result or error is the one to report.
    }
  }
  TKMRDBFlagScope(const TKMRDBFlagScope&) = delete;
  TKMRDBFlagScope& operator=(const TKMRDBFlagScope&) = delete;

 private:
  TKMRDataSet& dataSet_;
  int32_t flag_;
};
