// Parameter values for the tests of statements run again with new values: a text, an integer or
// NULL, bound by name to a query's parameters; and the six-digit pupil numbers the tables key on.
#pragma once

#include <string>
#include <vector>

class TKMRQuery;

namespace sqltest {

// One parameter value: a text, an integer or NULL.
struct Value {
  enum Kind { Text, Integer, Null } kind = Text;
  std::string text;
  int integer = 0;
};
inline Value T(const std::string& text) { return {Value::Text, text, 0}; }
inline Value I(int integer) { return {Value::Integer, {}, integer}; }
inline Value N() { return {Value::Null, {}, 0}; }

struct Bound {
  const char* name;
  Value value;
};

// Each value into the query's parameter of its name (NULL: the parameter cleared).
void Bind(TKMRQuery& query, const std::vector<Bound>& values);

// n as six digits with leading zeros ("000042").
std::string Number(int n);

}  // namespace sqltest
