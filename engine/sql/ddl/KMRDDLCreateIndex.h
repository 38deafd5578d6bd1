// TKMRDDLCreateIndex: CREATE [UNIQUE] INDEX name ON table (column [ASC|DESC] [CASE|NOCASE], ...)
// adds the index through the table component, whose errors pass on unchanged.
#pragma once

#include <string>
#include <vector>

#include "engine/sql/ddl/KMRDDLTableManipulation.h"

class TKMRDDLCreateIndex : public TKMRDDLTableManipulation {
 public:
  using TKMRDDLTableManipulation::TKMRDDLTableManipulation;
  void Parse() override;
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;
  TKMRSQLIndexRecord Index;
};
