#include "engine/sql/algebra/KMROrderLists.h"

#include <algorithm>

#include "engine/values/expressions/KMRExpression.h"

void TKMROrderLists::Set(const std::string& fields, const std::string& descFields, const std::string& noCaseFields) {
  Clear();
  const std::vector<std::string> desc = SplitFieldNames(descFields);
  const std::vector<std::string> noCase = SplitFieldNames(noCaseFields);
  auto contains = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  for (const std::string& name : SplitFieldNames(fields)) {
    Fields.push_back(name);
    Directions.push_back(contains(desc, name) ? "DESC" : "ASC");
    Cases.push_back(contains(noCase, name) ? "NO_CASE" : "CASE");
  }
}

void TKMROrderLists::Clear() {
  Fields.clear();
  Directions.clear();
  Cases.clear();
}

TKMROrderLists::IndexFieldLists TKMROrderLists::IndexFields() const {
  IndexFieldLists lists;
  auto append = [](std::string& list, const std::string& name) { list += (list.empty() ? "" : ";") + name; };
  for (size_t i = 0; i < Fields.size(); ++i) {
    append(lists.Fields, Fields[i]);
    if (Directions[i] == "DESC") append(lists.DescFields, Fields[i]);
    if (Cases[i] == "NO_CASE") append(lists.NoCaseFields, Fields[i]);
  }
  return lists;
}
