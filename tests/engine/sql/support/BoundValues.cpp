/*
 * Sets query parameters from a list of tagged values and builds zero-padded keys.
 */
#include "tests/engine/sql/support/BoundValues.h"

#include "engine/sql/components/KMRQuery.h"
#include "platform/data/Params.h"

namespace sqltest {

void Bind(TKMRQuery& query, const std::vector<Bound>& values) {
  for (const Bound& b : values) {
    db::TParam& param = query.ParamByName(b.name);
    switch (b.value.kind) {
      case Value::Text: param.SetAsString(b.value.text); break;
      case Value::Integer: param.SetAsInteger(b.value.integer); break;
      case Value::Null: param.Clear(); break;
    }
  }
}

std::string Number(int n) {
  std::string text = std::to_string(n);
  // n must take at most six characters, as the padding count is unsigned; 42 gets four zeros.
  return std::string(6 - text.size(), '0') + text;
}

}  // namespace sqltest
