// What every list form of the program asks of the data module: opening and closing its datasets,
// narrowing a pupil list to a course or group, and reading one column through the scratch query.
// The form stores (the pupil register's, the class list's) build on it.
#pragma once

#include <string>
#include <vector>

namespace db {
class TDataSet;
}  // namespace db

namespace shell {

class DataSetFilter;

class FormDataAccess {
 public:
  virtual ~FormDataAccess() = default;

  // Opens the dataset, closing it first when it is open; closes it.
  virtual void Open(db::TDataSet& dataSet) = 0;
  virtual void Close(db::TDataSet& dataSet) = 0;
  // How a pupil list is narrowed to a course or group.
  virtual DataSetFilter& Filter() = 0;
  // The scratch query: the texts of `field` in the rows of a select, in the order returned.
  virtual std::vector<std::string> SelectColumn(const std::string& statement, const std::string& field) = 0;
};

}  // namespace shell
