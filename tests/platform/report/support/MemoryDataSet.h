// Rows held in memory for report tests: field names are found without regard to case and a
// missing field is an error, as with the program's datasets.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "platform/report/DataSet.h"

namespace report::test {

class MemoryDataSet : public DataSet {
 public:
  using Row = std::map<std::string, std::string>;

  MemoryDataSet() = default;
  MemoryDataSet(std::initializer_list<Row> rows) : rows_(rows) {}

  void First() override { current_ = 0; }
  void Next() override { ++current_; }
  bool Eof() const override { return current_ >= rows_.size(); }
  std::string Value(std::string_view field) const override;

  std::vector<Row>& Rows() { return rows_; }

 private:
  std::vector<Row> rows_;
  std::size_t current_ = 0;
};

}  // namespace report::test
