// What the dataset contract suite needs of a dataset class: an open, empty dataset with the
// contract table's fields, and a way to order it by fields. The framework's in-memory table
// supplies one here; the engine's table and query components supply theirs over MEMORY.
//
// Contract table: "id" Integer, "name" String(20), "amount" Float, "born" Date, "note" Memo.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/data/DataSet.h"

namespace dbtest {

struct DataSetFactory {
  std::string name;
  std::function<std::unique_ptr<db::TDataSet>()> make;
  // Orders the dataset by the ";"-separated fields ("" for the natural order).
  std::function<void(db::TDataSet&, const std::string&)> setOrder;
  // Contract tests that do not apply to this dataset class, by test name, with the reason
  // (reported as skipped).
  std::map<std::string, std::string> notApplicable = {};
};

inline void PrintTo(const DataSetFactory& f, std::ostream* os) { *os << f.name; }

inline std::string FactoryName(const testing::TestParamInfo<DataSetFactory>& info) { return info.param.name; }

}  // namespace dbtest
