// What every list form of the program asks of the data module: opening and closing its datasets,
// narrowing a pupil list to a course or group, and the groups of a course.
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
  // The course's groups ("3" or "6"), each once, empty ones left out, in order: the rows of
  // "select distinct grupo from alumnos where curso=... and grupo is not null and grupo<>"" order
  // by grupo".
  virtual std::vector<std::string> Groups(const std::string& curso) = 0;
};

}  // namespace shell
