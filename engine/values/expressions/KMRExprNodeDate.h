// TKMRExprNodeDateFunction: the current date and time (SYSDATE / NOW / CURRENT_TIMESTAMP,
// CURRENT_DATE, CURRENT_TIME), TODATE and TOSTRING through a date format (KMRDateFormat.h, made
// once from the format text), and EXTRACT of a year, month, day, hour, minute or second. TODATE
// gives a TIME when the text has no day part, a DATE when it has no time part, else a DATETIME.
// A NULL argument gives NULL.
//
// Errors: 30130 (value) and 30287 (result type) "Unknown operator: '%s'" for another code; the
// date format's reading errors pass through.
#pragma once

#include <memory>
#include <string>

#include "engine/values/expressions/KMRExprNode.h"

class TDateFormater;

class TKMRExprNodeDateFunction : public TKMRExprNode {
 public:
  std::unique_ptr<TDateFormater> Formatter;  // TODATE and TOSTRING
  std::string FormatText;
  uint8_t Part = 0;  // EXTRACT: 0 YEAR, 1 MONTH, 2 DAY, 3 HOUR, 4 MINUTE, 5 SECOND

  // The current date and time.
  explicit TKMRExprNodeDateFunction(TKMRExprOperator op);
  // TODATE and TOSTRING.
  TKMRExprNodeDateFunction(TKMRExprOperator op, const std::string& format, TKMRExprNodePtr operand);
  // EXTRACT.
  TKMRExprNodeDateFunction(uint8_t part, TKMRExprNodePtr source);
  ~TKMRExprNodeDateFunction() override;

  TKMRExprNodePtr Clone() const override;
  TKMRVariant& GetValue() override;
  TKMRAdvancedFieldType GetResultType() override;
  int32_t GetResultSize() override;
};
