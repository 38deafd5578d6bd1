/*
 * Evaluates clock reads, conversions between text and date, and the extraction of a date or time
 * part, chosen by Op on each call. The constructor decides what the node carries: the conversions
 * get a Formatter and its text, extraction gets a Part, the clock reads neither. GetValue clears
 * Value to the result type before filling it, so a NULL operand leaves a typed NULL.
 */
#include "engine/values/expressions/KMRExprNodeDate.h"

#include <cmath>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/lexer/KMRDateFormat.h"
#include "platform/rtl/DateTime.h"

TKMRExprNodeDateFunction::TKMRExprNodeDateFunction(TKMRExprOperator op) : TKMRExprNode(op, 1, 0) {}

TKMRExprNodeDateFunction::TKMRExprNodeDateFunction(TKMRExprOperator op, const std::string& format,
                                                   TKMRExprNodePtr operand)
    : TKMRExprNode(op, 1, 0), Formatter(std::make_unique<TDateFormater>(format)), FormatText(format) {
  AddChild(std::move(operand));
}

TKMRExprNodeDateFunction::TKMRExprNodeDateFunction(uint8_t part, TKMRExprNodePtr source)
    : TKMRExprNode(eoExtract, 1, 0), Part(part) {
  AddChild(std::move(source));
}

TKMRExprNodeDateFunction::~TKMRExprNodeDateFunction() = default;

TKMRExprNodePtr TKMRExprNodeDateFunction::Clone() const {
  std::unique_ptr<TKMRExprNodeDateFunction> copy;
  // The Formatter has a single owner, so a copy makes its own from FormatText.
  if (Op == eoToDate || Op == eoToString)
    copy = std::make_unique<TKMRExprNodeDateFunction>(Op, FormatText, nullptr);
  else
    copy = std::make_unique<TKMRExprNodeDateFunction>(Op);
  // The format constructor has passed a null operand to AddChild; clearing the list keeps an empty
  // entry from standing ahead of the cloned operand.
  copy->Children.clear();
  // The operator-only constructor leaves Part at 0, which would turn a cloned HOUR into YEAR.
  copy->Part = Part;
  CloneInto(*copy);
  return copy;
}

TKMRVariant& TKMRExprNodeDateFunction::GetValue() {
  switch (Op) {
    case eoCurrentTimestamp:
      Value.Clear(bftDateTime);
      Value.SetAsDateTime(rtl::Now());
      break;
    case eoCurrentDate:
      Value.Clear(bftDate);
      Value.SetAsDate(rtl::Date());
      break;
    case eoCurrentTime:
      Value.Clear(bftTime);
      Value.SetAsTime(rtl::Time());
      break;
    case eoToDate: {
      const TKMRVariant& text = Child(0)->GetValue();
      if (text.IsNull()) {
        Value.Clear(bftDateTime);
        break;
      }
      const rtl::TDateTime dt = Formatter->TextToDateTime(text.GetAsString());
      double days;
      // The whole part counts days, the fraction is the time of day: 0.25 gives the TIME 06:00,
      // 45000.0 a DATE, 45000.25 a DATETIME. Midnight alone is 0 and gives a TIME, as the days are
      // tested first.
      const double fraction = std::modf(dt, &days);
      if (days == 0) {
        Value.Clear(bftTime);
        Value.SetAsTime(dt);
      } else if (fraction == 0) {
        Value.Clear(bftDate);
        Value.SetAsDate(dt);
      } else {
        Value.Clear(bftDateTime);
        Value.SetAsDateTime(dt);
      }
      break;
    }
    case eoToString: {
      const TKMRVariant& source = Child(0)->GetValue();
      Value.Clear(bftString);
      if (!source.IsNull()) Value.SetAsString(Formatter->DateTimeToText(source.GetAsDateTime()));
      break;
    }
    case eoExtract: {
      const TKMRVariant& source = Child(0)->GetValue();
      Value.Clear(bftWord);
      if (source.IsNull()) break;
      int a = 0, b = 0, c = 0, ms = 0;
      // Either decoder fills a, b and c in order, so Part % 3 picks the slot: MINUTE is 4, and 4 %
      // 3 = 1 selects b.
      if (Part >= 3)
        rtl::DecodeTime(source.GetAsTime(), a, b, c, ms);
      else
        rtl::DecodeDate(source.GetAsDate(), a, b, c);
      const int parts[3] = {a, b, c};
      Value.SetAsWord(static_cast<uint16_t>(parts[Part % 3]));
      break;
    }
    default: RaiseKMR(30130, "Unknown operator: '%s'", {OperatorToString(Op)});
  }
  return Value;
}

TKMRAdvancedFieldType TKMRExprNodeDateFunction::GetResultType() {
  switch (Op) {
    case eoCurrentTimestamp: return aftDateTime;
    case eoCurrentDate: return aftDate;
    case eoCurrentTime: return aftTime;
    // The format alone decides here, as no text has been read yet.
    case eoToDate: return Formatter->GetResultType();
    case eoToString: return aftString;
    case eoExtract: return aftWord;
    default: RaiseKMR(30287, "Unknown operator: '%s'", {OperatorToString(Op)});
  }
}

int32_t TKMRExprNodeDateFunction::GetResultSize() {
  return Op == eoToString ? Formatter->GetTextLength() : 0;
}
