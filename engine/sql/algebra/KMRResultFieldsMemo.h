// TKMRResultFieldsMemo: the field definitions of the last temporary result table made on a thread,
// with the columns they were made from. The result table of a statement run again has the same
// columns: it takes the remembered definitions (a list sharing their items) instead of making and
// checking them anew, and "TEMP" then keeps the definitions its spare table object holds from the
// last such table as they are (TKMRTemporaryTableData::CreateTable).
//
// A table stores its columns under their names, or under the names they are shown under (byShown):
// the definitions remembered serve only columns stored the same way under the same names.
//
// The names of all its columns, hidden ones included, are remembered too: they were made unique
// for it, so columns of the very same names have unique names already (KnowsNames).
//
// Promises: Fields gives a list only for columns whose stored ones (Hidden == 0, in order) have
// the name, type, size and BLOB settings of those remembered, field for field; the items it shares
// are never changed in place (a list changes a shared item only through its own copy).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/algebra/KMRFieldLink.h"

class TKMRFieldDefs;

class TKMRResultFieldsMemo {
 public:
  // This thread's memo.
  static TKMRResultFieldsMemo& OfThread();

  // A list sharing the remembered definitions when columns are those they were made from; else
  // nil. The list lent last time serves again once nobody else holds it and it still has exactly
  // the remembered items; else the list is a new one.
  std::shared_ptr<TKMRFieldDefs> Fields(const std::vector<TKMRFieldLink>& columns, bool byShown);
  // Whether columns have, in order, the names of all the columns remembered (so none repeats).
  bool KnowsNames(const std::vector<TKMRFieldLink>& columns) const;
  // Remembers made, the definitions of a result table made from columns (shared, not copied), and
  // the columns' names, all different (namesKnown: KnowsNames(columns) told so already).
  void Remember(const std::vector<TKMRFieldLink>& columns, const TKMRFieldDefs& made, bool namesKnown, bool byShown);

 private:
  // What a stored column's definition is made from.
  struct Column {
    std::string Name;  // the name stored
    TKMRAdvancedFieldType FieldType;
    int32_t Size;
    uint8_t BlobCompressionAlgorithm;
    uint8_t BlobCompressionMode;
    int32_t BlobBlockSize;
  };
  bool Matches(const std::vector<TKMRFieldLink>& columns, bool byShown) const;

  std::vector<Column> columns_;
  std::vector<std::string> names_;  // of every column, hidden ones included
  std::shared_ptr<const TKMRFieldDefs> fields_;
  std::shared_ptr<TKMRFieldDefs> lent_;  // the list Fields gave last
};
