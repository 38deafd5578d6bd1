// TKMRDDLDropTable: DROP TABLE [IF EXISTS] table. A missing table is passed over; errors of the
// deletion are raised as 30250 "Error dropping table: '...'".
#pragma once

#include "engine/sql/ddl/KMRDDLTableManipulation.h"

class TKMRDDLDropTable : public TKMRDDLTableManipulation {
 public:
  using TKMRDDLTableManipulation::TKMRDDLTableManipulation;
  void Parse() override;
  void Execute(TKMRSQLQueryContext& query, bool open, bool requestLive, uint8_t& readOnly, TKMRExprAO* outerOperator,
               TKMRCursor* outerCursor) override;
};
