// TKMRSQLCursorCommand: the base of the statements that yield rows, a SELECT (TKMRSQLSelect)
// and a query expression (TKMRSQLUnion). It holds what both share: the INTO target, the
// ORDER BY sort specifications and their parser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sql/processor/KMRSQLCommand.h"
#include "engine/sql/processor/KMRSortSpecification.h"

class TKMRSQLCursorCommand : public TKMRSQLCommand {
 public:
  using TKMRSQLCommand::TKMRSQLCommand;

  // True when every WHERE and HAVING condition went wholly into the operator tree last built.
  virtual bool ConditionsApplied() = 0;

  std::string IntoDatabaseName;  // before the dot of the INTO target
  std::string IntoTableName;     // empty without INTO
  uint8_t IntoImmediate = 0;     // INTO MEMORY IMMEDIATE; InMemory is the MEMORY flag
  std::vector<TKMRSortSpecification> SortSpecs;

 protected:
  // ORDER BY sort specifications, when the current token is ORDER.
  void ParseOrderBy();
};
