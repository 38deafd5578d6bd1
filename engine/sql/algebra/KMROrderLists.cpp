/*
 * Keeps an ordering as three lists that share one index: entry i of each describes the same field.
 * Set replaces the whole ordering, Add extends it by one name, and both push to all three lists
 * together, which IndexFields relies on when it joins them into text.
 */
#include "engine/sql/algebra/KMROrderLists.h"

#include <algorithm>
#include <utility>

#include "engine/values/expressions/KMRExpression.h"

void TKMROrderLists::Set(const std::string& fields, const std::string& descFields, const std::string& noCaseFields) {
  Clear();
  const std::vector<std::string> desc = SplitFieldNames(descFields);
  const std::vector<std::string> noCase = SplitFieldNames(noCaseFields);
  auto contains = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  // Only names in fields make entries: one found just in descFields or noCaseFields is ignored.
  for (const std::string& name : SplitFieldNames(fields)) {
    Fields.push_back(name);
    Directions.push_back(contains(desc, name) ? "DESC" : "ASC");
    Cases.push_back(contains(noCase, name) ? "NO_CASE" : "CASE");
  }
}

void TKMROrderLists::Add(const std::string& name, bool descending) {
  std::string key = FieldNameKey(name);
  for (size_t i = 0; i < Fields.size(); ++i) {
    if (Fields[i] != key) continue;
    // Adding A, B, then A descending turns the first A to DESC; an ascending A added after that
    // becomes descending too.
    if (descending) Directions[i] = "DESC";
    else if (Directions[i] == "DESC") descending = true;
  }
  Fields.push_back(std::move(key));
  Directions.push_back(descending ? "DESC" : "ASC");
  Cases.push_back("CASE");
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
