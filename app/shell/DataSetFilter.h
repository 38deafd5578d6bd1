// How a form narrows a dataset the program gives it to the rows whose fields equal given texts
// (a course, a group). The filter is switched off, set and switched on again, so that a pending
// change is posted (or an unchanged one cancelled) first and the dataset then stands on its first
// shown row; removing it switches it off, the current row staying current. Field comparison is exact (case counts) and a Null
// field equals nothing, not even an empty text.
//
// The engine's datasets take the condition as a filter text (TextFilter: curso='6' and
// grupo='A', a single quote inside a value doubled); datasets that evaluate no filter texts, such
// as the in-memory client datasets, take the same condition as a record test (RecordFilter).
#pragma once

#include <string>
#include <vector>

namespace db {
class TDataSet;
}

namespace shell {

struct FieldEquals {
  std::string field;
  std::string value;  // Windows-1252
};

// The filter text of the conditions joined with " and ": field='value' each.
std::string FilterText(const std::vector<FieldEquals>& conditions);

class DataSetFilter {
 public:
  virtual ~DataSetFilter() = default;
  virtual void Apply(db::TDataSet& dataSet, const std::vector<FieldEquals>& conditions) = 0;
  virtual void Remove(db::TDataSet& dataSet) = 0;
};

// Sets the dataset's Filter text and Filtered.
class TextFilter final : public DataSetFilter {
 public:
  void Apply(db::TDataSet& dataSet, const std::vector<FieldEquals>& conditions) override;
  void Remove(db::TDataSet& dataSet) override;
};

// Sets the dataset's OnFilterRecord and Filtered.
class RecordFilter final : public DataSetFilter {
 public:
  void Apply(db::TDataSet& dataSet, const std::vector<FieldEquals>& conditions) override;
  void Remove(db::TDataSet& dataSet) override;
};

}  // namespace shell
