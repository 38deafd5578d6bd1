// What a band's hook sees of the report being prepared (Template.h, Hook).
#pragma once

#include <string>
#include <string_view>

#include "platform/report/Template.h"

namespace report {

class Context {
 public:
  virtual ~Context() = default;

  // The current row's value of a data set's field; an error when either does not exist.
  virtual std::string Field(std::string_view dataSet, std::string_view field) const = 0;
  // Report variables: [name] in a text reads the variable before the value handler is asked.
  virtual void SetVariable(std::string_view name, std::string value) = 0;
  // Empty when never set.
  virtual std::string Variable(std::string_view name) const = 0;
  // Any object of the report being prepared, by name (the first found on the pages and bands in
  // order); an error when there is none.
  virtual Object& FindObject(std::string_view name) = 0;
  // Any band of the report being prepared, by name; an error when there is none.
  virtual Band& FindBand(std::string_view name) = 0;

  template <class T>
  T& Get(std::string_view name) {
    return As<T>(FindObject(name));
  }
};

}  // namespace report
