// TKMROrderLists: an operator's ordering as three parallel lists: the field names (trimmed and
// upper-cased), "ASC" or "DESC", and "CASE" or "NO_CASE". From SQL the ordering always compares
// case-sensitively. IndexFields gives the three ";"-joined lists an index definition takes.
#pragma once

#include <string>
#include <vector>

class TKMROrderLists {
 public:
  // fields, descFields and noCaseFields are ";"-separated name lists.
  void Set(const std::string& fields, const std::string& descFields, const std::string& noCaseFields);
  // Appends one name, read as Set reads one item of its lists, compared case-sensitively. As with
  // Set, a name listed more than once is descending at every place once it is descending at one.
  // A name Set would not read as one item (empty, or holding ";") must go through Set.
  void Add(const std::string& name, bool descending);
  void Clear();
  bool Empty() const { return Fields.empty(); }

  struct IndexFieldLists {
    std::string Fields, DescFields, NoCaseFields;
  };
  IndexFieldLists IndexFields() const;

  std::vector<std::string> Fields;
  std::vector<std::string> Directions;  // "ASC" or "DESC"
  std::vector<std::string> Cases;       // "CASE" or "NO_CASE"
};
