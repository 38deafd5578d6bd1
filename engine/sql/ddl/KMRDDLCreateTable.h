// TKMRDDLCreateTable: CREATE TABLE [IF NOT EXISTS] [MEMORY] table (columns and index elements).
// An existing table is left alone with IF NOT EXISTS and refused (30247) without; every error of
// the creation is raised as 30248 "Error creating table: '...'" with its message.
#pragma once

#include "engine/sql/ddl/KMRDDLTableManipulation.h"

class TKMRDDLCreateTable : public TKMRDDLTableManipulation {
 public:
  using TKMRDDLTableManipulation::TKMRDDLTableManipulation;
  void Parse() override;
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;
  uint8_t IfNotExists = 0;
};
