#include "engine/sql/algebra/KMRColumnNames.h"

#include "engine/values/variant/KMRUniqueName.h"
#include "platform/rtl/CaseMapping.h"

namespace {

void MakeUnique(std::vector<std::string>& names, size_t index) {
  auto clashes = [&](const std::string& candidate) {
    for (size_t i = 0; i < index; ++i)
      if (rtl::AnsiSameText(names[i], candidate)) return true;
    return false;
  };
  std::string candidate = names[index];
  for (int tries = 1; clashes(candidate); ++tries) candidate += (tries == 1 ? "_" : "") + std::to_string(tries);
  names[index] = candidate;
}

}  // namespace

void MakeUniqueColumnNames(std::vector<std::string>& names, const std::vector<bool>& hidden) {
  for (std::string& name : names)
    if (name.empty()) name = MakeUniqueName("Expr");
  for (size_t i = 0; i < names.size(); ++i)
    if (i < hidden.size() && hidden[i]) MakeUnique(names, i);
  for (size_t i = 1; i < names.size(); ++i) MakeUnique(names, i);
}
