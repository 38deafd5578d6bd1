// The rows a report reads: the program's datasets seen through this interface under the name the
// template gives them. A data band walks its data set from First to Eof; every other data set is
// read at the row where it stands (First when preparation starts).
#pragma once

#include <string>
#include <string_view>

namespace report {

class DataSet {
 public:
  virtual ~DataSet() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() const = 0;
  // The current row's value of the field, found without regard to case, as Windows-1252 text
  // (empty for Null; a picture field gives the picture's bytes). A missing field is an error.
  virtual std::string Value(std::string_view field) const = 0;
};

}  // namespace report
