// A minimal dataset over one table for the component tests: TKMRDataSet with a storage-engine
// cursor on TableName, in the order of IndexName. Tables are made through a cursor of a
// connected database component (or of the process-wide "MEMORY").
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/components/KMRDataSet.h"
#include "engine/values/definitions/KMRFieldDefs.h"
#include "engine/values/definitions/KMRIndexDefs.h"
#include "engine/values/variant/KMRFieldTypes.h"

class TKMRDatabase;

namespace comptest {

class TestTableDataSet : public TKMRDataSet {
 public:
  using TKMRDataSet::TKMRDataSet;

  std::string TableName;
  // Takes effect at the next open, or at once through SetIndex.
  std::string IndexName;
  void SetIndex(const std::string& indexName);

 protected:
  TKMRCursor* CreateCursor() override;
};

// Field and index definitions, added by name.
struct TableShape {
  struct Field {
    std::string name;
    TKMRAdvancedFieldType type;
    int32_t size;
  };
  struct Index {
    std::string name;
    std::vector<std::string> fields;
    bool unique;
    bool caseInsensitive;
  };
  std::vector<Field> fields;
  std::vector<Index> indexes;
};

// The program's pupil table: text, SMALLINT, MEMO and GRAPHIC fields, a unique index on numero and
// an index on "ape1;ape2;nomb".
TableShape PupilShape();

// Creates the table in the database the component is connected to (it is opened when closed).
void CreateTable(TKMRDatabase& database, const std::string& name, const TableShape& shape);
// Creates the table in "MEMORY"; it lives until the engine ends.
void CreateMemoryTable(const std::string& name, const TableShape& shape);

}  // namespace comptest
