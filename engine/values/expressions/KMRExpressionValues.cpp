// The grammar of values: arithmetic, literals, field references, aggregates, CAST, the numeric,
// string and date functions, CASE, COALESCE and MIMETOBIN.
#include <typeinfo>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/values/expressions/KMRExprNodeAggregate.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "engine/values/expressions/KMRExprNodeBlob.h"
#include "engine/values/expressions/KMRExprNodeCase.h"
#include "engine/values/expressions/KMRExprNodeCast.h"
#include "engine/values/expressions/KMRExprNodeCondition.h"
#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExprNodeDate.h"
#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExprNodeString.h"
#include "engine/values/expressions/KMRExprNodeSystem.h"
#include "engine/values/expressions/KMRExprOperatorSymbol.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/expressions/KMRExpressionParseScope.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRFieldTypesISODate.h"

namespace {

// Parses values into nodes by trying grammar rules in a fixed order, each from the same saved
// lexer position. A value is read as numeric arithmetic first, then as date arithmetic, a date
// function, a string expression and the remaining constants; arithmetic goes down through terms
// and signs to primaries and functions. Null from a rule means "not this form" and may leave
// tokens consumed, so the caller restores the position before the next attempt. Most function
// rules raise instead of returning null after their keyword is recognised. Token texts are used
// before NextToken, which replaces the current token.
consteval int16_t W(std::string_view word) { return ReservedWordId(word); }

// The exact class is compared, so a node of a derived class does not count as a literal.
bool IsExactConst(const TKMRExprNode* node) { return node != nullptr && typeid(*node) == typeid(TKMRExprNodeConst); }

std::unique_ptr<TKMRExprNodeConst> NewConst(TKMRBaseFieldType type) { return std::make_unique<TKMRExprNodeConst>(type); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Value expression and arithmetic

TKMRExprNodePtr TKMRExpression::ParseValueExpressionOnce() {
  // Counts one nesting level while this rule is active, so that deeply nested parentheses raise an
  // error instead of exhausting the stack.
  TKMRExprParseScope scope(*this);
  const int32_t start = SavePosition();
  using Rule = TKMRExprNodePtr (TKMRExpression::*)();
  // The order decides the meaning. For f + g arithmetic succeeds first and gives a sum, while in f
  // + 'x' the quoted term makes it fail, and the string rule reads a concatenation. Date
  // arithmetic must precede the plain date function, which would accept NOW in NOW - 1 and leave
  // the rest unread.
  static constexpr Rule kAlternatives[] = {
      &TKMRExpression::ParseAdditive,         &TKMRExpression::ParseDateTimeArithmetic,
      &TKMRExpression::ParseDateFunction,     &TKMRExpression::ParseStringExpression,
      &TKMRExpression::ParseLogicalConstant,  &TKMRExpression::ParseNullLiteral,
      &TKMRExpression::ParseMimeToBin,
  };
  for (Rule rule : kAlternatives) {
    RestorePosition(start);
    if (TKMRExprNodePtr node = (this->*rule)()) return node;
  }
  return nullptr;
}

// Collects the terms of a chain in one flat eoAdd node. Subtraction has no operator of its own
// here: 5 - 3 becomes Add(5, Negate(3)).
TKMRExprNodePtr TKMRExpression::ParseAdditive() {
  TKMRExprNodePtr result = ParseTerm();
  if (!result) return nullptr;
  if (IsSymbol("+") || IsSymbol("-")) {
    auto sum = std::make_unique<TKMRExprNodeArithmetic>(eoAdd);
    sum->AddChild(std::move(result));
    while (IsSymbol("+") || IsSymbol("-")) {
      // The sign is deliberately still the current token, because ParseTerm reads it through
      // ParseSigned as the sign of the next term. A NextToken before this call would turn every
      // minus into a plus.
      TKMRExprNodePtr term = ParseTerm();
      if (!term) return nullptr;
      sum->AddChild(std::move(term));
    }
    result = std::move(sum);
  }
  // A "||" after the sum shows that the text is a concatenation, so the numeric reading is given
  // up and ParseStringExpression gets it from the start.
  if (IsSymbol("||")) return nullptr;
  return result;
}

// Multiplication and division group to the left: 8 / 4 / 2 becomes Divide(Divide(8, 4), 2), which
// is 1. Every operator deepens the tree by one level, so AddLink checks the bound before the node
// is made.
TKMRExprNodePtr TKMRExpression::ParseTerm() {
  TKMRExprParseScope scope(*this);
  TKMRExprNodePtr result = ParseSigned();
  if (!result) return nullptr;
  while (IsSymbol("*") || IsSymbol("/")) {
    // Taken before NextToken moves past the symbol.
    const TKMRExprOperator op = IsSymbol("*") ? eoMultiply : eoDivide;
    NextToken();
    TKMRExprNodePtr right = ParseSigned();
    if (!right) return nullptr;
    scope.AddLink();
    result = std::make_unique<TKMRExprNodeArithmetic>(op, std::move(result), std::move(right));
  }
  return result;
}

// Returns 1 for plus, 2 for minus and 0 for no sign; with 0 nothing has been read. At most one
// sign is consumed.
uint8_t TKMRExpression::ParseSign() {
  if (IsSymbol("+")) {
    NextToken();
    return 1;
  }
  if (IsSymbol("-")) {
    NextToken();
    return 2;
  }
  return 0;
}

// A plus leaves no trace in the tree, and a minus wraps the operand. Thus -5 is Negate(5) rather
// than a constant, and in -a * b the minus applies to a before the multiplication.
TKMRExprNodePtr TKMRExpression::ParseSigned() {
  const uint8_t sign = ParseSign();
  TKMRExprNodePtr node = ParseNumericPrimary();
  if (!node) return nullptr;
  if (sign == 2) return std::make_unique<TKMRExprNodeArithmetic>(eoNegate, std::move(node));
  return node;
}

TKMRExprNodePtr TKMRExpression::ParseNumericPrimary() {
  const int32_t start = SavePosition();
  TKMRExprNodePtr node = ParsePrimary();
  if (!node) {
    RestorePosition(start);
    node = ParseFunction();
  }
  // Turns down literals and parameters that are not numbers, so that 'a' + 'b' fails as arithmetic
  // and is read as a concatenation. Fields and functions pass, since their type is not checked at
  // this point.
  if (node && IsExactConst(node.get()) && !IsNumericBaseType(node->Value.DataType)) return nullptr;
  return node;
}

// ---------------------------------------------------------------------------------------------
// Primaries and literals

TKMRExprNodePtr TKMRExpression::ParsePrimaryOnce() {
  // Counted as a nesting level of its own, because the parenthesis branch below goes back to
  // ParseValueExpression.
  TKMRExprParseScope scope(*this);
  const int32_t start = SavePosition();
  // A reserved word other than DATE, TIME and TIMESTAMP begins neither a literal nor a field
  // reference (an aggregate, a subquery, CASE, CAST): both are passed over.
  const bool word =
      Token.TokenType == tktReservedWord && !IsWord(W("DATE")) && !IsWord(W("TIME")) && !IsWord(W("TIMESTAMP"));
  // Literals come before field references, so the words DATE, TIME and TIMESTAMP are first taken
  // as the start of a typed literal.
  if (!word) {
    if (TKMRExprNodePtr node = ParseLiteral()) return node;
    RestorePosition(start);
    if (TKMRExprNodePtr node = ParseFieldReference()) return node;
    RestorePosition(start);
  }
  // Covers all aggregates, not just COUNT(*): ParseCountAll hands over to ParseAggregate when the
  // star form does not match.
  if (TKMRExprNodePtr node = ParseCountAll()) return node;
  RestorePosition(start);
  // Must come before the parenthesis branch, which would take the opening parenthesis of a
  // subquery for that of a value.
  if (TKMRExprNodePtr node = ParseSubqueryNode(true, false)) return node;
  RestorePosition(start);
  if (TKMRExprNodePtr node = ParseCaseOrCoalesce()) return node;
  RestorePosition(start);
  if (IsLeftParen()) {
    NextToken();
    TKMRExprNodePtr inner = ParseValueExpression();
    // Without the closing parenthesis this reading is dropped without an error, leaving the text
    // to other rules, for example as a condition in parentheses.
    if (inner && IsRightParen()) {
      NextToken();
      return inner;
    }
  }
  RestorePosition(start);
  return ParseCast();
}

TKMRExprNodePtr TKMRExpression::ParseLiteral() {
  const int32_t start = SavePosition();
  using Rule = TKMRExprNodePtr (TKMRExpression::*)();
  // The order does not affect the outcome, since the alternatives begin with different token
  // types, parameter types or words.
  static constexpr Rule kAlternatives[] = {&TKMRExpression::ParseNumericLiteral, &TKMRExpression::ParseStringLiteral,
                                           &TKMRExpression::ParseDateLiteral, &TKMRExpression::ParseTimeLiteral,
                                           &TKMRExpression::ParseTimestampLiteral};
  for (Rule rule : kAlternatives) {
    RestorePosition(start);
    if (TKMRExprNodePtr node = (this->*rule)()) return node;
  }
  return nullptr;
}

TKMRExprNodePtr TKMRExpression::ParseNumericLiteral() {
  if (Token.TokenType == tktInt) {
    auto node = NewConst(bftLargeInt);
    node->Value.SetAsString(std::string(Token.Text));
    // 100 becomes a bftInteger and 3000000000 stays a bftLargeInt. The limit itself, 2147483647,
    // also stays large because the test is strict. A minus is never part of the text; ParseSigned
    // has already read it.
    if (node->Value.GetAsLargeInt() < 2147483647) node->Value.ConvertTo(bftInteger);
    NextToken();
    return node;
  }
  if (Token.TokenType == tktFloat) {
    auto node = NewConst(bftFloat);
    node->Value.SetAsString(std::string(Token.Text));
    NextToken();
    return node;
  }
  // A parameter belongs here only if its value is numeric. Other types are left for the string,
  // date and logical rules, so the type of the value selects the rule.
  if (Token.TokenType == tktParameter && Token.Value != nullptr && IsNumericBaseType(Token.Value->DataType)) {
    auto node = TKMRExprNodeConst::OfParameter(*Token.Value);
    NextToken();
    return node;
  }
  return nullptr;
}

TKMRExprNodePtr TKMRExpression::ParseStringLiteral() {
  if (Token.TokenType == tktQuotedString) {
    auto node = NewConst(bftString);
    node->Value.SetAsString(std::string(Token.Text));
    NextToken();
    return node;
  }
  if (Token.TokenType == tktParameter && Token.Value != nullptr &&
      (IsStringBaseType(Token.Value->DataType) || IsBlobBaseType(Token.Value->DataType))) {
    auto node = TKMRExprNodeConst::OfParameter(*Token.Value);
    NextToken();
    return node;
  }
  return nullptr;
}

TKMRExprNodePtr TKMRExpression::ParseDateLiteral() {
  // After the word DATE a quoted string is compulsory, and its absence raises instead of returning
  // null. A column called DATE therefore cannot stand here as a bare word; it has to be bracketed
  // or qualified by its table, as in t.DATE.
  if (!IsWord(W("DATE"))) return nullptr;
  NextToken();
  if (Token.TokenType != tktQuotedString)
    RaiseFound(20283, "Date string expected \"YYYY-MM-DD\", but found \"%s\" at line %d, column %d");
  rtl::TDateTime value;
  if (!TryParseISODate(Token.Text, value)) RaiseTokenExpected(20284, "YYYY-MM-DD");
  auto node = NewConst(bftDate);
  node->Value.SetAsDate(value);
  NextToken();
  return node;
}

TKMRExprNodePtr TKMRExpression::ParseTimeLiteral() {
  // Follows the same pattern as ParseDateLiteral: the word commits the parser, and a missing or
  // malformed string raises.
  if (!IsWord(W("TIME"))) return nullptr;
  NextToken();
  if (Token.TokenType != tktQuotedString)
    RaiseFound(20285, "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d");
  rtl::TDateTime value;
  if (!TryParseISOTime(Token.Text, value)) RaiseTokenExpected(20286, "HH:MM:SS");
  auto node = NewConst(bftTime);
  node->Value.SetAsTime(value);
  NextToken();
  return node;
}

TKMRExprNodePtr TKMRExpression::ParseTimestampLiteral() {
  // Keeps both the date and the time of the string, in a bftDateTime constant.
  if (!IsWord(W("TIMESTAMP"))) return nullptr;
  NextToken();
  if (Token.TokenType != tktQuotedString)
    RaiseFound(20287, "Time string expected \"HH:MM:SS\", but found \"%s\" at line %d, column %d");
  rtl::TDateTime value;
  if (!TryParseISODateTime(Token.Text, value)) RaiseTokenExpected(20288, "YYYY-MM-DD");
  auto node = NewConst(bftDateTime);
  node->Value.SetAsDateTime(value);
  NextToken();
  return node;
}

TKMRExprNodePtr TKMRExpression::ParseNullLiteral() {
  // The constant gets the integer type and no value. BuildComparison depends on this type: a
  // comparison with the word NULL is not rewritten into a null test as one with a null text
  // parameter is.
  if (IsWord(W("NULL"))) {
    NextToken();
    return NewConst(bftInteger);
  }
  if (Token.TokenType == tktParameter && Token.Value != nullptr && Token.Value->IsNull()) {
    // A null parameter keeps its declared type, so that later code can tell a null string from a
    // null date; an unknown type falls back to integer.
    const TKMRBaseFieldType type = Token.Value->DataType == bftUnknown ? bftInteger : Token.Value->DataType;
    NextToken();
    return NewConst(type);
  }
  return nullptr;
}

TKMRExprNodePtr TKMRExpression::ParseFieldReference() {
  if (Token.TokenType != tktString && Token.TokenType != tktBracketedString && Token.TokenType != tktReservedWord)
    return nullptr;
  // Operator symbols arrive as tktString tokens like names do, so they have to be excluded by
  // their text.
  if (Token.TokenType == tktString && IsExprOperatorSymbol(Token.Text)) return nullptr;
  // Remembered before the token is replaced. A name that begins with a reserved word is refused
  // below, even when a dot follows it.
  const bool reserved = Token.TokenType == tktReservedWord;
  // Views into the lexer's text: the names are copied only into a node that is made.
  std::string_view tableName;
  std::string_view fieldName = Token.Text;
  NextToken();
  // For t.f the first name turns out to be the table: tableName becomes t and fieldName becomes f.
  // Without a dot tableName stays empty.
  if (Token.TokenType == tktDot) {
    NextToken();
    tableName = fieldName;
    fieldName = Token.Text;
    NextToken();
  }
  // An opening parenthesis after the name means a function call rather than a field. The name has
  // been consumed by now, so the caller must step back.
  if (IsLeftParen() || reserved) return nullptr;
  return std::make_unique<TKMRExprNodeField>(Cursor, tableName, fieldName);
}

// ---------------------------------------------------------------------------------------------
// Aggregates and CAST

TKMRExprNodePtr TKMRExpression::ParseCountAll() {
  // Only the star form is decided here. COUNT(x) also passes the first two tests, which is why the
  // position is restored before ParseAggregate reads the word again.
  const int32_t start = SavePosition();
  if (IsWord(W("COUNT"))) {
    NextToken();
    if (IsLeftParen()) {
      NextToken();
      if (IsSymbol("*")) {
        NextToken();
        // After COUNT(* no other reading is possible, hence the raise.
        if (!IsRightParen()) RaiseTokenExpected(30073, ")");
        NextToken();
        return TKMRExprNodeAggregated::CreateCountAll(eoCountAll);
      }
    }
  }
  RestorePosition(start);
  return ParseAggregate();
}

TKMRExprNodePtr TKMRExpression::ParseAggregate() {
  TKMRExprOperator op;
  if (IsWord(W("COUNT")))
    op = eoCount;
  else if (IsWord(W("AVG")))
    op = eoAvg;
  else if (IsWord(W("MAX")))
    op = eoMax;
  else if (IsWord(W("MIN")))
    op = eoMin;
  else if (IsWord(W("SUM")))
    op = eoSum;
  else
    return nullptr;
  // From here on the text is taken as an aggregate, and whatever is missing raises.
  NextToken();
  bool distinct = false;
  // DISTINCT is accepted on either side of the parenthesis: COUNT DISTINCT (x) and COUNT(DISTINCT
  // x) give the same node.
  if (IsWord(W("DISTINCT"))) {
    NextToken();
    distinct = true;
  }
  if (!IsLeftParen()) RaiseTokenExpected(30074, "(");
  NextToken();
  if (IsWord(W("DISTINCT"))) {
    NextToken();
    distinct = true;
  }
  TKMRExprNodePtr argument = ParseValueExpression();
  if (!argument) RaiseArgumentExpected(30102, OperatorToString(op));
  if (!IsRightParen()) RaiseTokenExpected(30075, ")");
  NextToken();
  return std::make_unique<TKMRExprNodeAggregated>(op, std::move(argument), distinct);
}

// Returns null up to the operand, then raises on errors in the type, the size and the closing
// parentheses.
TKMRExprNodePtr TKMRExpression::ParseCast() {
  if (!IsWord(W("CAST"))) return nullptr;
  NextToken();
  if (!IsLeftParen()) return nullptr;
  NextToken();
  TKMRExprNodePtr operand = ParseCastOperand();
  if (!operand) return nullptr;
  // The type may follow AS or a comma: CAST(x AS type) and CAST(x, type) read alike.
  if (IsComma() || IsWord(W("AS"))) NextToken();
  const TKMRAdvancedFieldType type = AdvancedTypeByName(Token.Text);
  // Checked before NextToken, while the token that names the type is still current, and before a
  // node exists with a type that values cannot be converted to.
  if (!IsCastableAdvancedType(type))
    RaiseKMR(30077, "Cannot convert an expression to specified type: '%s'", {AdvancedTypeName(type)});
  NextToken();
  // Stays null when the type has no parentheses of its own, and is passed to the node that way.
  TKMRExprNodePtr size;
  if (IsLeftParen()) {
    NextToken();
    size = ParseAdditive();
    if (!IsRightParen()) RaiseTokenExpected(30465, ")");
    NextToken();
  }
  if (!IsRightParen()) RaiseTokenExpected(30076, ")");
  NextToken();
  return std::make_unique<TKMRExprNodeCast>(std::move(operand), std::move(size), type);
}

TKMRExprNodePtr TKMRExpression::ParseCastOperand() {
  const int32_t start = SavePosition();
  // Null is tried first, so a null parameter becomes an empty constant of its type and does not go
  // through the literal rules as a parameter.
  if (TKMRExprNodePtr null = ParseNullLiteral()) return null;
  RestorePosition(start);
  return ParseValueExpression();
}

// ---------------------------------------------------------------------------------------------
// Functions

TKMRExprNodePtr TKMRExpression::ParseFunction() {
  const int32_t start = SavePosition();
  using Rule = TKMRExprNodePtr (TKMRExpression::*)();
  // The alternatives start with different words, and each returns null without reading when its
  // word is absent.
  static constexpr Rule kAlternatives[] = {&TKMRExpression::ParsePosition,    &TKMRExpression::ParseExtract,
                                           &TKMRExpression::ParseLength,      &TKMRExpression::ParseLastAutoInc,
                                           &TKMRExpression::ParseRowNum,      &TKMRExpression::ParseMathFunction};
  for (Rule rule : kAlternatives) {
    RestorePosition(start);
    if (TKMRExprNodePtr node = (this->*rule)()) return node;
  }
  return nullptr;
}

// Reads POSITION(needle IN haystack) and POS(needle, haystack) alike; either word goes with either
// separator. The node receives the searched text first and the text to search in second.
TKMRExprNodePtr TKMRExpression::ParsePosition() {
  if (!IsWord(W("POSITION")) && !IsWord(W("POS"))) return nullptr;
  NextToken();
  if (!IsLeftParen()) RaiseTokenExpected(30078, "(");
  NextToken();
  TKMRExprNodePtr needle = ParseStringExpression();
  if (!needle) RaiseArgumentExpected(30079, "POS");
  if (!IsComma() && !IsWord(W("IN"))) RaiseTokenExpected(30080, ",' or 'IN");
  NextToken();
  TKMRExprNodePtr haystack = ParseStringExpression();
  if (!haystack) RaiseArgumentExpected(30081, "POS");
  if (!IsRightParen()) RaiseTokenExpected(30082, ")");
  NextToken();
  return std::make_unique<TKMRExprNodeStringFunction>(eoPosition, std::move(needle), std::move(haystack));
}

TKMRExprNodePtr TKMRExpression::ParseExtract() {
  if (!IsWord(W("EXTRACT"))) return nullptr;
  NextToken();
  if (!IsLeftParen()) RaiseTokenExpected(20277, "(");
  NextToken();
  static const char* const kParts = "YEAR or MONTH or DAY or HOUR or MINUTE or SECOND";
  // The position in this array is the part number given to the node: YEAR is 0, MINUTE is 4,
  // SECOND is 5. Reordering the words would change which part is extracted.
  static constexpr int16_t kPartWords[] = {W("YEAR"), W("MONTH"), W("DAY"), W("HOUR"), W("MINUTE"), W("SECOND")};
  if (Token.TokenType != tktReservedWord) RaiseTokenExpected(20278, kParts);
  int part = -1;
  for (int i = 0; i < 6; ++i)
    if (IsWord(kPartWords[i])) part = i;
  if (part < 0) RaiseTokenExpected(20279, kParts);
  NextToken();
  if (!IsWord(W("FROM"))) RaiseTokenExpected(20280, "FROM");
  NextToken();
  // Reads one primary, such as a field, a typed literal or an expression in parentheses; an
  // operator after it would fail the check for the closing parenthesis.
  TKMRExprNodePtr source = ParsePrimary();
  if (!source) RaiseArgumentExpected(20281, "EXTRACT (... FROM ...)");
  if (!IsRightParen()) RaiseTokenExpected(20282, ")");
  NextToken();
  return std::make_unique<TKMRExprNodeDateFunction>(static_cast<uint8_t>(part), std::move(source));
}

TKMRExprNodePtr TKMRExpression::ParseLength() {
  if (!IsWord(W("LENGTH"))) return nullptr;
  NextToken();
  if (!IsLeftParen()) RaiseTokenExpected(30083, "(");
  NextToken();
  TKMRExprNodePtr text = ParseStringExpression();
  if (!text) RaiseArgumentExpected(30085, "LENGTH");
  if (!IsRightParen()) RaiseTokenExpected(30084, ")");
  NextToken();
  return std::make_unique<TKMRExprNodeStringFunction>(eoLength, std::move(text));
}

TKMRExprNodePtr TKMRExpression::ParseLastAutoInc() {
  if (!IsWord(W("LASTAUTOINC"))) return nullptr;
  // The node is built on the query, so the function is refused where the expression has none.
  if (Query == nullptr) RaiseAtToken(kExprLastAutoincNotAllowedCode, "LASTAUTOINC not allowed in this expression at line %d, column %d");
  NextToken();
  if (!IsLeftParen()) RaiseTokenExpected(30086, "(");
  NextToken();
  // Copied because the token is replaced before the node is made.
  const std::string tableName(Token.Text);
  NextToken();
  // Starts from the setting of the expression; the word MEMORY after the table name can only
  // switch it on, as in LASTAUTOINC(t MEMORY, f).
  bool inMemory = InMemory != 0;
  if (IsWord(W("MEMORY"))) {
    inMemory = true;
    NextToken();
  }
  if (!IsComma()) RaiseTokenExpected(30334, ",");
  NextToken();
  const std::string fieldName(Token.Text);
  NextToken();
  if (!IsRightParen()) RaiseTokenExpected(30089, ")");
  NextToken();
  return std::make_unique<TKMRExprNodeSystem>(*Query, fieldName, tableName, inMemory, DatabaseName, SessionName);
}

TKMRExprNodePtr TKMRExpression::ParseRowNum() {
  if (!IsWord(W("ROWNUM"))) return nullptr;
  NextToken();
  // Written without parentheses and without arguments, so the node is made in its default form.
  return std::make_unique<TKMRExprNodeSystem>();
}

TKMRExprNodePtr TKMRExpression::ParseMathFunction() {
  // Adding a function of one argument takes one row here. POWER and ROUND have rows so that their
  // words are found, but they leave the loop for rules of their own because they take more
  // arguments.
  static constexpr struct {
    int16_t Word;
    TKMRExprOperator Op;
    const char* Name;
  } kFunctions[] = {
      {W("ABS"), eoAbs, "ABS"},       {W("ACOS"), eoAcos, "ACOS"},   {W("ASIN"), eoAsin, "ASIN"},
      {W("ATAN"), eoAtan, "ATAN"},    {W("CEIL"), eoCeil, "CEIL"},   {W("COS"), eoCos, "COS"},
      {W("EXP"), eoExp, "EXP"},       {W("FLOOR"), eoFloor, "FLOOR"}, {W("LOG"), eoLog, "LOG"},
      {W("POWER"), eoPower, "POWER"}, {W("RAND"), eoRand, "RAND"},   {W("ROUND"), eoRound, "ROUND"},
      {W("SIGN"), eoSign, "SIGN"},    {W("SIN"), eoSin, "SIN"},      {W("SQR"), eoSqr, "SQR"},
      {W("SQRT"), eoSqrt, "SQRT"},
  };
  for (const auto& f : kFunctions) {
    if (!IsWord(f.Word)) continue;
    if (f.Op == eoPower) return ParsePower();
    if (f.Op == eoRound) return ParseRound();
    NextToken();
    if (!IsLeftParen()) RaiseTokenExpected(20261, "(");
    NextToken();
    // Arguments are read as arithmetic, so a quoted string is refused and raises. Exactly one
    // argument is required, for RAND too.
    TKMRExprNodePtr argument = ParseAdditive();
    if (!argument) RaiseArgumentExpected(20262, f.Name);
    if (!IsRightParen()) RaiseTokenExpected(20263, ")");
    NextToken();
    return std::make_unique<TKMRExprNodeArithmetic>(f.Op, std::move(argument));
  }
  return nullptr;
}

// Called with POWER as the current token. Both arguments are compulsory, and the base is the first
// child.
TKMRExprNodePtr TKMRExpression::ParsePower() {
  NextToken();
  if (!IsLeftParen()) RaiseTokenExpected(20264, "(");
  NextToken();
  TKMRExprNodePtr base = ParseAdditive();
  if (!base) RaiseArgumentExpected(20265, "POWER");
  if (!IsComma()) RaiseAtToken(20267, "comma (\",\") expected but not found at line %d, column %d");
  NextToken();
  TKMRExprNodePtr exponent = ParseAdditive();
  if (!exponent) RaiseArgumentExpected(20268, "POWER");
  if (!IsRightParen()) RaiseTokenExpected(20266, ")");
  NextToken();
  return std::make_unique<TKMRExprNodeArithmetic>(eoPower, std::move(base), std::move(exponent));
}

// Builds a node with one to three children: the number, the digits and the rounding mode. The mode
// can only follow the digits, so its place in the list is fixed.
TKMRExprNodePtr TKMRExpression::ParseRound() {
  NextToken();
  if (!IsLeftParen()) RaiseTokenExpected(30502, "(");
  NextToken();
  auto node = std::make_unique<TKMRExprNodeArithmetic>(eoRound);
  TKMRExprNodePtr x = ParseAdditive();
  if (!x) RaiseArgumentExpected(30503, "ROUND");
  node->AddChild(std::move(x));
  if (IsComma()) {
    NextToken();
    TKMRExprNodePtr digits = ParseAdditive();
    if (!digits) RaiseArgumentExpected(30504, "ROUND");
    node->AddChild(std::move(digits));
    if (IsComma()) {
      NextToken();
      if (Token.TokenType != tktReservedWord) RaiseArgumentExpected(30505, "ROUND");
      // Zero from RoundingModeOfWord marks a reserved word that names no mode. The check runs
      // before the mode is stored.
      if (RoundingModeOfWord(Token.ReservedWord) == 0)
        RaiseFound(30512, "Unknown rounding mode '%s' at line %d, column %d");
      auto mode = NewConst(bftInteger);
      // The constant holds the id of the reserved word, not the result of RoundingModeOfWord, so
      // whoever evaluates the node has to map it again.
      mode->Value.SetAsInteger(Token.ReservedWord);
      node->AddChild(std::move(mode));
      NextToken();
    }
  }
  if (!IsRightParen()) RaiseTokenExpected(30506, ")");
  NextToken();
  return node;
}

// ---------------------------------------------------------------------------------------------
// Strings

TKMRExprNodePtr TKMRExpression::ParseStringExpression() {
  const int32_t start = SavePosition();
  // Fails for a single term with no operator after it, in which case that term is read again
  // alone.
  if (TKMRExprNodePtr node = ParseConcatenation()) return node;
  RestorePosition(start);
  return ParseStringTerm();
}

TKMRExprNodePtr TKMRExpression::ParseConcatenation() {
  TKMRExprNodePtr first = ParseStringTerm();
  if (!first) return nullptr;
  // A lone term is no concatenation. "+" counts as an operator here as well, which gives 'a' + 'b'
  // its meaning once arithmetic has turned it down.
  if (!IsSymbol("||") && !IsSymbol("+")) return nullptr;
  // All parts go under one node: a || b || c has three children and adds no depth per operator.
  auto node = std::make_unique<TKMRExprNodeStringFunction>(eoConcat);
  node->AddChild(std::move(first));
  while (IsSymbol("||") || IsSymbol("+")) {
    NextToken();
    const int32_t termStart = SavePosition();
    if (TKMRExprNodePtr term = ParseStringTerm())
      node->AddChild(std::move(term));
    else
      RestorePosition(termStart);
  }
  return node;
}

TKMRExprNodePtr TKMRExpression::ParseStringTermOnce() {
  TKMRExprParseScope scope(*this);
  const int32_t start = SavePosition();
  // Primaries come first, then string functions, then date functions; the last of these lets NOW
  // appear as a part of a concatenation.
  if (TKMRExprNodePtr node = ParsePrimary()) return node;
  RestorePosition(start);
  if (TKMRExprNodePtr node = ParseStringFunction()) return node;
  RestorePosition(start);
  return ParseDateFunction();
}

TKMRExprNodePtr TKMRExpression::ParseStringFunction() {
  TKMRExprOperator op;
  if (IsWord(W("UPPER")))
    op = eoUpper;
  else if (IsWord(W("LOWER")))
    op = eoLower;
  else if (IsWord(W("TRIM")))
    op = eoTrim;
  else if (IsWord(W("LTRIM")))
    op = eoLTrim;
  else if (IsWord(W("RTRIM")))
    op = eoRTrim;
  else if (IsWord(W("SUBSTRING")))
    op = eoSubstring;
  else if (IsWord(W("TOSTRING")))
    op = eoToString;
  else
    return nullptr;
  NextToken();
  // Reads SUBSTRING(text FROM start FOR length) as well as the form with commas.
  if (op == eoSubstring) {
    if (!IsLeftParen()) RaiseTokenExpected(30098, "(");
    NextToken();
    TKMRExprNodePtr text = ParseStringExpression();
    if (!text) RaiseArgumentExpected(30099, OperatorToString(op));
    if (!IsComma() && !IsWord(W("FROM"))) RaiseTokenExpected(30100, ",' or 'from");
    NextToken();
    TKMRExprNodePtr start = ParseAdditive();
    if (!start) RaiseArgumentExpected(30101, OperatorToString(op));
    if (!IsComma() && !IsWord(W("FOR")) && !IsRightParen()) RaiseTokenExpected(30103, ")' or ',' or 'FOR");
    TKMRExprNodePtr length;
    // Without a closing parenthesis the current token is the comma or FOR, as checked above, so it
    // is skipped and a length follows. Otherwise the node gets two children and no length.
    if (!IsRightParen()) {
      NextToken();
      length = ParseAdditive();
    }
    if (!IsRightParen()) RaiseTokenExpected(30104, ")");
    NextToken();
    auto node = std::make_unique<TKMRExprNodeStringFunction>(eoSubstring, std::move(text), std::move(start));
    if (length) node->AddChild(std::move(length));
    return node;
  }
  if (op == eoToString) {
    if (!IsLeftParen()) RaiseTokenExpected(30093, "(");
    NextToken();
    TKMRExprNodePtr value = ParseValueExpression();
    if (!value) RaiseArgumentExpected(30094, OperatorToString(op));
    if (!IsComma() && !IsWord(W("FROM"))) RaiseTokenExpected(30095, ",");
    NextToken();
    // The format must be a quoted constant because its text goes into the node itself, not into a
    // child evaluated for each row.
    if (Token.TokenType != tktQuotedString)
      RaiseFound(30096, "Const DateFormat string expected, but '%s' found at line %d, column %d");
    auto node = std::make_unique<TKMRExprNodeDateFunction>(eoToString, std::string(Token.Text), std::move(value));
    NextToken();
    if (!IsRightParen()) RaiseTokenExpected(30097, ")");
    NextToken();
    return node;
  }
  if (!IsLeftParen()) RaiseTokenExpected(30090, "(");
  NextToken();
  TKMRExprNodePtr argument = ParseStringExpression();
  // The parenthesis is checked before the argument: UPPER() passes here and then raises for its
  // missing argument, while an unreadable argument is reported as a missing ")".
  if (!IsRightParen()) RaiseTokenExpected(30091, ")");
  NextToken();
  if (!argument) {
    RaiseKMR(30092, "String argument expected for function '%s', but '%s' found at line %d, column %d",
             {OperatorToString(op), Token.Text, Token.Line, Token.Column});
  }
  return std::make_unique<TKMRExprNodeStringFunction>(op, std::move(argument));
}

// ---------------------------------------------------------------------------------------------
// Dates and times

TKMRExprNodePtr TKMRExpression::ParseDateFunction() {
  // These three words are synonyms and give the same node; none of the current date and time words
  // takes parentheses.
  if (IsWord(W("SYSDATE")) || IsWord(W("NOW")) || IsWord(W("CURRENT_TIMESTAMP"))) {
    NextToken();
    return std::make_unique<TKMRExprNodeDateFunction>(eoCurrentTimestamp);
  }
  if (IsWord(W("CURRENT_TIME"))) {
    NextToken();
    return std::make_unique<TKMRExprNodeDateFunction>(eoCurrentTime);
  }
  if (IsWord(W("CURRENT_DATE"))) {
    NextToken();
    return std::make_unique<TKMRExprNodeDateFunction>(eoCurrentDate);
  }
  if (IsWord(W("TODATE"))) return ParseToDate();
  // Date parameters are picked up here because the numeric and string rules turn them away by
  // type.
  if (Token.TokenType == tktParameter && Token.Value != nullptr && IsDateTimeBaseType(Token.Value->DataType)) {
    auto node = TKMRExprNodeConst::OfParameter(*Token.Value);
    NextToken();
    return node;
  }
  return nullptr;
}

// Called with TODATE as the current token. The text may be a full string expression, but the
// format has to be a quoted constant, which the node keeps.
TKMRExprNodePtr TKMRExpression::ParseToDate() {
  NextToken();
  if (!IsLeftParen()) RaiseTokenExpected(30105, "(");
  NextToken();
  TKMRExprNodePtr text = ParseStringExpression();
  if (!text) RaiseArgumentExpected(30107, "ToDate");
  if (!IsComma()) RaiseTokenExpected(30108, ",");
  NextToken();
  if (Token.TokenType != tktQuotedString)
    RaiseFound(30109, "Const DateFormat string expected, but '%s' found at line %d, column %d");
  auto node = std::make_unique<TKMRExprNodeDateFunction>(eoToDate, std::string(Token.Text), std::move(text));
  NextToken();
  if (!IsRightParen()) RaiseTokenExpected(30106, ")");
  NextToken();
  return node;
}

TKMRExprNodePtr TKMRExpression::ParseDateTimeArithmeticOnce() {
  // Handles a date function plus or minus a value, a text or field minus a date function, and
  // either form in parentheses. The scope bounds the recursion of the last form.
  TKMRExprParseScope scope(*this);
  const int32_t start = SavePosition();
  if (TKMRExprNodePtr date = ParseDateFunction()) {
    const bool minus = IsSymbol("-");
    // A date function alone is not arithmetic; ParseDateFunction, next in the list of
    // ParseValueExpressionOnce, takes it.
    if (!minus && !IsSymbol("+")) return nullptr;
    NextToken();
    TKMRExprNodePtr value = ParseValueExpression();
    if (!value) return nullptr;
    // NOW - 1 becomes Add(NOW, Negate(1)) and NOW + 1 becomes Add(NOW, Add(1)): the sign is
    // carried by a wrapper with one child, and the outer node is an addition in both cases.
    auto wrapped = std::make_unique<TKMRExprNodeArithmetic>(minus ? eoNegate : eoAdd, std::move(value));
    return std::make_unique<TKMRExprNodeArithmetic>(eoAdd, std::move(date), std::move(wrapped));
  }
  RestorePosition(start);
  if (TKMRExprNodePtr text = ParseStringExpression()) {
    // Only a minus makes sense of this form, the distance from a date: f - NOW becomes Add(f,
    // Negate(NOW)). Arithmetic has failed on it earlier, as NOW is no numeric primary.
    if (!IsSymbol("-")) return nullptr;
    NextToken();
    TKMRExprNodePtr date = ParseDateFunction();
    if (!date) return nullptr;
    auto negated = std::make_unique<TKMRExprNodeArithmetic>(eoNegate, std::move(date));
    return std::make_unique<TKMRExprNodeArithmetic>(eoAdd, std::move(text), std::move(negated));
  }
  RestorePosition(start);
  if (!IsLeftParen()) return nullptr;
  NextToken();
  TKMRExprNodePtr inner = ParseDateTimeArithmetic();
  if (!inner) return nullptr;
  // Date arithmetic has been recognised inside the parentheses, so a missing closing one raises
  // instead of starting another attempt.
  if (!IsRightParen()) RaiseTokenExpected(30501, ")");
  NextToken();
  return inner;
}

// ---------------------------------------------------------------------------------------------
// CASE, COALESCE, MIMETOBIN

TKMRExprNodePtr TKMRExpression::ParseCaseOrCoalesce() {
  const int32_t start = SavePosition();
  if (TKMRExprNodePtr node = ParseCoalesce()) return node;
  RestorePosition(start);
  return ParseCase();
}

TKMRExprNodePtr TKMRExpression::ParseCoalesce() {
  if (!IsWord(W("COALESCE"))) return nullptr;
  NextToken();
  if (!IsLeftParen()) RaiseTokenExpected(20275, "(");
  NextToken();
  // The flag tells the shared node class that this is COALESCE; ParseCase passes false.
  auto node = std::make_unique<TKMRExprNodeCase>(true);
  while (!IsRightParen()) {
    TKMRExprNodePtr item = ParseValueExpression();
    // Raises on an unreadable item, which also keeps the loop from turning without reading
    // anything.
    if (!item) RaiseArgumentExpected(kExprArgumentExpectedCode, "COALESCE");
    node->AddItem(std::move(item));
    if (IsComma()) NextToken();
  }
  if (node->Items.empty()) RaiseAtToken(20276, "COALESCE arguments are missing at line %d, column %d");
  NextToken();
  return node;
}

TKMRExprNodePtr TKMRExpression::ParseCase() {
  if (!IsWord(W("CASE"))) return nullptr;
  NextToken();
  // The word after CASE decides the form: with WHEN at once, each WHEN holds a condition;
  // otherwise an input value comes first and each WHEN holds a value to match it.
  const bool searched = IsWord(W("WHEN"));
  // The two forms share the code below but report different error numbers, selected here once.
  struct Codes {
    int32_t WhenMissing, WhenValue, ThenMissing, ThenValue, ElseValue, EndMissing;
  };
  static constexpr Codes kSimple{30468, 30469, 30470, 30469, 30471, 30472};
  static constexpr Codes kSearched{30473, 30474, 30475, 30476, 30477, 30478};
  const Codes& codes = searched ? kSearched : kSimple;
  auto node = std::make_unique<TKMRExprNodeCase>(false);
  if (!searched) {
    TKMRExprNodePtr input = ParseValueExpression();
    if (!input) RaiseFound(30467, "Input expression for CASE function expected, but '%s' found at line %d, column %d");
    node->SetInput(std::move(input));
  }
  // Makes at least one WHEN compulsory, since the loop below would otherwise accept none.
  if (!IsWord(W("WHEN"))) RaiseTokenExpected(codes.WhenMissing, "WHEN");
  static const char* const kWhenText = "When Expression for CASE function expected, but '%s' found at line %d, column %d";
  while (IsWord(W("WHEN"))) {
    NextToken();
    // Conditions start at ParseOrCondition, so OR, AND and NOT work without parentheses in the
    // searched form.
    TKMRExprNodePtr when = searched ? ParseOrCondition() : ParseValueExpression();
    if (!when) {
      if (searched) RaiseFound(codes.WhenValue, "Search Condition for CASE function expected, but '%s' found at line %d, column %d");
      RaiseFound(codes.WhenValue, kWhenText);
    }
    // Each AddWhen is followed by one AddThen or a raise, so the branches of the node stay in
    // pairs and in the order written.
    node->AddWhen(std::move(when));
    if (!IsWord(W("THEN"))) RaiseTokenExpected(codes.ThenMissing, "THEN");
    NextToken();
    TKMRExprNodePtr then = ParseValueExpression();
    if (!then) RaiseFound(codes.ThenValue, kWhenText);
    node->AddThen(std::move(then));
  }
  // ELSE is optional; without it SetElse is not called.
  if (IsWord(W("ELSE"))) {
    NextToken();
    TKMRExprNodePtr otherwise = ParseValueExpression();
    if (!otherwise)
      RaiseFound(codes.ElseValue, "'Else Result Expression' for CASE function expected, but '%s' found at line %d, column %d");
    node->SetElse(std::move(otherwise));
  }
  if (!IsWord(W("END"))) RaiseTokenExpected(codes.EndMissing, "END");
  NextToken();
  return node;
}

TKMRExprNodePtr TKMRExpression::ParseMimeToBin() {
  if (!IsWord(W("MIMETOBIN"))) return nullptr;
  NextToken();
  if (!IsLeftParen()) RaiseTokenExpected(30479, "(");
  NextToken();
  // Accepts a quoted constant only; fields, parameters and other expressions raise.
  if (Token.TokenType != tktQuotedString) {
    RaiseKMR(30480, "String argument expected for function '%s', but '%s' found at line %d, column %d",
             {std::string("MimeToBin()"), Token.Text, Token.Line, Token.Column});
  }
  auto text = NewConst(bftString);
  text->Value.SetAsString(std::string(Token.Text));
  auto node = std::make_unique<TKMRExprNodeBlob>(std::move(text));
  NextToken();
  if (!IsRightParen()) RaiseTokenExpected(30481, ")");
  NextToken();
  return node;
}
