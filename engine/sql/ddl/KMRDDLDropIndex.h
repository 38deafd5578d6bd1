// TKMRDDLDropIndex: DROP INDEX [file.]table.index [PASSWORD p] removes the index through the
// table component, whose errors pass on unchanged. A lone index name, without its table, is
// refused (30498).
#pragma once

#include <string>

#include "engine/sql/ddl/KMRDDLTableManipulation.h"

class TKMRDDLDropIndex : public TKMRDDLTableManipulation {
 public:
  using TKMRDDLTableManipulation::TKMRDDLTableManipulation;
  void Parse() override;
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;
  std::string IndexName;
};
