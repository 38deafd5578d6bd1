#include "engine/sql/processor/KMRSQLCursorCommand.h"

namespace {

constexpr int16_t kOrder = ReservedWordId("ORDER");
constexpr int16_t kBy = ReservedWordId("BY");
constexpr int16_t kAsc = ReservedWordId("ASC");
constexpr int16_t kDesc = ReservedWordId("DESC");

}  // namespace

void TKMRSQLCursorCommand::ParseOrderBy() {
  if (!IsWord(kOrder)) return;
  ExpectNextToken({}, 0, "");
  if (!IsWord(kBy)) RaiseTokenExpected(30188, "BY");
  ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktInt, tktReservedWord, tktParameter}, 30187,
                  "Field name expected, but '%s' found at line %d, column %d");
  for (;;) {
    TKMRSortSpecification spec;
    spec.FieldName = TokenName();
    NextToken();
    if (Token.TokenType == tktDot) {
      spec.TableName = spec.FieldName;
      ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktReservedWord, tktParameter}, 30186,
                      "Unexpected token '%s' found at line %d, column %d");
      spec.FieldName = TokenName();
      NextToken();
    }
    if (IsWord(kAsc)) {
      NextToken();
    } else if (IsWord(kDesc)) {
      spec.Descending = 1;
      NextToken();
    }
    SortSpecs.push_back(std::move(spec));
    if (Token.TokenType != tktComma) return;
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktInt, tktReservedWord}, 30189,
                    "Unexpected token '%s' found at line %d, column %d");
  }
}
