// TKMRDDLTruncateTable: TRUNCATE [TABLE] table empties the table; allowed inside a transaction,
// whose ROLLBACK brings the rows back. Errors are raised as 30491 "Error truncating table: '...'".
#pragma once

#include "engine/sql/ddl/KMRDDLTableManipulation.h"

class TKMRDDLTruncateTable : public TKMRDDLTableManipulation {
 public:
  using TKMRDDLTableManipulation::TKMRDDLTableManipulation;
  void Parse() override;
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;
};
