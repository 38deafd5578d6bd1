// TKMRExpression: one parsed condition or value and the tree of nodes it owns. The SQL processor
// parses every clause that holds an expression with it, the local cursor its dataset filters and
// locate conditions, field definitions their default values, and the index planner reads its
// comparisons for range scans.
//
// Parsing is a recursive descent over the tokens of the SQL lexer (KMRLexer.h) with backtracking:
// each grammar rule returns a new node or nothing, and a caller that tries alternatives returns
// the lexer to the saved position before the next one. Once a rule has recognised its keyword, a
// malformed rest raises EKMRException and the whole parse stops; no partial tree becomes the root.
// Two guards keep bad input harmless: nesting is bounded (30507 "Expression is nested too deeply
// at line %d, column %d" instead of a stack overflow), and the value rules that several
// alternatives begin with (value expression, date arithmetic, primary, string term) remember their
// result at each token position during one parse, so that backtracking costs polynomial time
// however deep the parentheses and function calls go; so does the making of a subquery node.
//
// A subquery node re-reads its SELECT from the lexer at every run, so the lexer must outlive the
// tree. The SQL processor keeps its lexer for the statement's lifetime; a dataset filter's lexer
// is owned by the expression. Subqueries and LASTAUTOINC need a query (the SQL processor's parse
// context, KMRExprSQLServices.h): without one, as in filters and defaults, they are refused with
// 30510 "Subquery not allowed in this expression at line %d, column %d" and 30511 "LASTAUTOINC not
// allowed in this expression at line %d, column %d".
//
// An expression is used by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/expressions/KMRExprNode.h"
#include "engine/values/expressions/KMRExprParseMemo.h"
#include "engine/values/definitions/KMRFieldDef.h"
#include "engine/values/lexer/KMRLexer.h"

class TKMRExprQuery;
class TKMRExprNodeSubquery;
class TKMRFieldDef;
class TKMRExprFields;

namespace rtl {
class OleVariant;
}

class TKMRExpression {
 public:
  TKMRLexer* Lexer = nullptr;    // borrowed token source
  TToken Token;                  // copy of the current token
  TKMRCursor* Cursor = nullptr;  // borrowed; the cursor whose fields a filter or locate names
  TKMRExprQuery* Query = nullptr;
  TKMRExprNodePtr Root;
  uint8_t CaseInsensitive = 0;
  uint8_t PartialCompare = 0;
  uint8_t StrictNulls = 1;
  uint8_t InMemory = 0;
  std::string DatabaseName, SessionName;

  TKMRExpression();
  // CreateWithRoot.
  explicit TKMRExpression(TKMRExprNodePtr root);
  TKMRExpression(const TKMRExpression&) = delete;
  TKMRExpression& operator=(const TKMRExpression&) = delete;
  ~TKMRExpression();

  void ClearRoot();

  // ---- Parsing (KMRExpression.cpp, KMRExpressionConditions.cpp, KMRExpressionValues.cpp)

  // Frees the root and parses a condition from the lexer's current token. Errors: 30118
  // "Unexpected end of SQL command found at line %d, column %d", 30066 "Boolean expression
  // expected, but '%s' found at line %d, column %d" and the grammar's own codes.
  void ParseCondition(TKMRExprQuery* query, TKMRLexer& lexer);
  // Parses a value expression into the root (nil when none is found). 30136 past the end.
  void ParseValue(TKMRExprQuery* query, TKMRLexer& lexer);
  // Parses a parenthesised SELECT as a row subquery. 30497 past the end.
  void ParseSubquery(TKMRExprQuery& query, TKMRLexer& lexer);
  // A dataset filter text as a condition on the cursor's fields (30119 "Blank SQL command" for a
  // text without a statement). The expression keeps the filter's lexer.
  void ParseFilter(TKMRCursor* cursor, const std::string& text, bool caseInsensitive, bool partialCompare);
  // A field's default text as a value expression; the expression keeps the text's lexer.
  void ParseDefaultValue(const std::string& text);
  // Whether a whole text is one value expression; never raises.
  static bool IsValueExpression(const std::string& text);
  // Whether the lexer's current token alone is a whole value expression naming a field: a name
  // (not a reserved word) followed by nothing a value continues with. ParseValue would make of it
  // a field node of the token's text with no table name and leave the lexer past the token, so a
  // caller that only wants the name may take it and step on by one instead.
  static bool IsLoneFieldName(const TKMRLexer& lexer);

  // ---- Evaluation and delegation to the root (KMRExpressionServices.cpp)

  // Nil without a root; a NULL result becomes the LOGICAL false unless raw.
  TKMRVariant* GetValue(bool raw);
  // GetValue(false) as a logical; 30110 "Value is Null" without a root.
  bool GetBoolean();
  void EvaluateRow();
  TKMRVariant* GetRowValue(int32_t index);
  bool HasAggregates();
  bool IsCountAll();
  void ResetAggregates();
  void Accumulate();
  void SetAggregateCount(int32_t count);
  // The root's binding, then the root's Prepare.
  void BindToOperators(TKMRExprAO* op, TKMRExprAO* secondOp, TKMRCursor* outerCursor);
  void BindToCursor(TKMRCursor* cursor, TKMRExprAO* op, TKMRCursor* outerCursor);
  void SetRecordBuffer(void* buffer, bool outer);
  TKMRAdvancedFieldType GetResultType();
  int32_t GetResultSize();
  int32_t GetResultPrecision();
  void ApplySelectListAliases(const TKMRExprSelectItems& items);
  // Field names separated by ";"; true without a root.
  bool ReferencesOnlyFields(const std::string& fieldList);
  bool IsEmpty() const;
  bool IsField() const;
  bool ContainsFields() const;
  // 30198 "Node is not a field" for a root that is no field reference.
  void GetFieldName(std::string& tableName, std::string& fieldName) const;

  // ---- Builders

  // The AND of one comparison field = key value per name (names separated by ";"; keys one
  // variant or a variant array), non-strict so that a NULL key finds NULL. 30112 "Count of
  // FieldNames (%d) not equal counts of KeyValues (%d)" when the counts differ.
  void BuildLocateCondition(TKMRCursor* cursor, const std::string& fieldNames, const rtl::OleVariant& keyValues,
                            bool caseInsensitive, bool partialKey);
  // One comparison (op 1 to 6) of a field with a copy of the value.
  void BuildFieldCompare(TKMRCursor* cursor, const std::string& fieldName, const TKMRVariant& value, uint8_t op);

  // ---- Tree operations of the SQL executor

  void FlattenConjunctions();
  // ANDs the other expression's root into this one; the other expression loses its root.
  void AddConjunct(TKMRExpression& other);
  void PushDownConditions(TKMRExprAO* op, TKMRExprAO* outerOp, bool flag, bool descend, TKMRCursor* cursor);
  int32_t ExtractJoinConditions(TKMRExprAO* first, TKMRExprAO* second, TKMRExprFields& leftFields, TKMRExprFields& rightFields);

  // ---- Index planning (KMRExprIndexUse.h): a node whose work an index scan does is taken out
  // of the tree and kept by the expression until it is put back, in its own place among the
  // root's operands (an AND tests its operands in order, and a later operand may be one that
  // only the rows the earlier ones admit can compute); detaching or reattaching a node twice
  // does nothing, and nodes still detached are freed with the expression.

  void DetachNode(TKMRExprNode* node);
  void ReattachNode(TKMRExprNode* node);
  bool IsDetached(const TKMRExprNode* node) const;

  // Whether a field's default text is an expression (a default 05 or SYSDATE is, 5 is not).
  static bool IsDefaultExpression(const TKMRVariant& value);

 private:
  friend class TKMRExprParseScope;

  // Token helpers.
  bool CurrentToken();
  void NextToken();
  int32_t SavePosition() const;
  void RestorePosition(int32_t position);
  bool IsWord(int16_t id) const { return Token.TokenType == tktReservedWord && Token.ReservedWord == id; }
  // Read for every operator the value rules look for: inline, the text's length known where it
  // is written.
  bool IsSymbol(std::string_view text) const {
    return (Token.TokenType == tktString || Token.TokenType == tktNone) && Token.Text == text;
  }
  bool IsLeftParen() const { return Token.TokenType == tktLeftParenthesis; }
  bool IsRightParen() const { return Token.TokenType == tktRightParenthesis; }
  bool IsComma() const { return Token.TokenType == tktComma; }
  uint8_t ParseComparisonOperator();
  uint8_t ParseQuantifier();

  // Errors naming the current token.
  [[noreturn]] void RaiseTokenExpected(int32_t code, const std::string& expected) const;
  [[noreturn]] void RaiseArgumentExpected(int32_t code, const std::string& function) const;
  [[noreturn]] void RaiseFound(int32_t code, const char* format) const;
  [[noreturn]] void RaiseAtToken(int32_t code, const char* format) const;

  // Nesting guards and the memory of the value rules.
  void EnterNesting();
  void LeaveNesting();
  void AddTreeDepth();
  void BeginParse();
  void EndParse();
  // keep false: the rule's own result is not remembered (the lone mark still is), for a call
  // that nothing can repeat at its position.
  template <typename Parse>
  TKMRExprNodePtr Remembered(int rule, Parse parse, bool keep = true);
  template <typename Parse>
  TKMRExprNodePtr ParseAgain(int64_t key, Parse parse, int32_t nesting, int32_t treeDepth);

  // Condition grammar.
  TKMRExprNodePtr ParseOrCondition();
  TKMRExprNodePtr ParseAndCondition();
  TKMRExprNodePtr ParseNotCondition();
  TKMRExprNodePtr ParseTruthTest();
  TKMRExprNodePtr ParseConditionFactor();
  TKMRExprNodePtr ParsePredicate();
  TKMRExprNodePtr ParseOperand();
  TKMRExprNodePtr ParseValueOrNull();
  TKMRExprNodePtr ParseSubqueryNode(bool oneColumn, bool oneRow);
  TKMRExprNodePtr ParseLogicalConstant();
  TKMRExprNodePtr BuildComparison(TKMRExprNodePtr left, uint8_t op, TKMRExprNodePtr right);
  TKMRExprNodePtr ParseLikeRest(TKMRExprNodePtr operand, bool negate);
  TKMRExprNodePtr ParseBetweenRest(TKMRExprNodePtr operand, bool negate);
  TKMRExprNodePtr ParseInRest(TKMRExprNodePtr operand, bool negate);
  TKMRExprNodePtr ParseNullTestRest(TKMRExprNodePtr operand);
  TKMRExprNodePtr ParseExists();
  std::unique_ptr<TKMRExprNodeSubquery> NewSubquery(bool oneColumn, bool oneRow);

  // Value grammar.
  TKMRExprNodePtr ParseValueExpression();
  TKMRExprNodePtr ParseValueExpressionOnce();
  TKMRExprNodePtr ParseAdditive();
  TKMRExprNodePtr ParseTerm();
  TKMRExprNodePtr ParseSigned();
  uint8_t ParseSign();
  TKMRExprNodePtr ParseNumericPrimary();
  TKMRExprNodePtr ParsePrimary();
  TKMRExprNodePtr ParsePrimaryOnce();
  TKMRExprNodePtr ParseLiteral();
  TKMRExprNodePtr ParseNumericLiteral();
  TKMRExprNodePtr ParseStringLiteral();
  TKMRExprNodePtr ParseDateLiteral();
  TKMRExprNodePtr ParseTimeLiteral();
  TKMRExprNodePtr ParseTimestampLiteral();
  TKMRExprNodePtr ParseNullLiteral();
  TKMRExprNodePtr ParseFieldReference();
  TKMRExprNodePtr ParseCountAll();
  TKMRExprNodePtr ParseAggregate();
  TKMRExprNodePtr ParseCast();
  TKMRExprNodePtr ParseCastOperand();
  TKMRExprNodePtr ParseFunction();
  TKMRExprNodePtr ParsePosition();
  TKMRExprNodePtr ParseExtract();
  TKMRExprNodePtr ParseLength();
  TKMRExprNodePtr ParseLastAutoInc();
  TKMRExprNodePtr ParseRowNum();
  TKMRExprNodePtr ParseMathFunction();
  TKMRExprNodePtr ParsePower();
  TKMRExprNodePtr ParseRound();
  TKMRExprNodePtr ParseStringExpression();
  TKMRExprNodePtr ParseConcatenation();
  TKMRExprNodePtr ParseStringTerm();
  TKMRExprNodePtr ParseStringTermOnce();
  TKMRExprNodePtr ParseStringFunction();
  TKMRExprNodePtr ParseDateFunction();
  TKMRExprNodePtr ParseToDate();
  TKMRExprNodePtr ParseDateTimeArithmetic();
  TKMRExprNodePtr ParseDateTimeArithmeticOnce();
  TKMRExprNodePtr ParseCaseOrCoalesce();
  TKMRExprNodePtr ParseCoalesce();
  TKMRExprNodePtr ParseCase();
  TKMRExprNodePtr ParseMimeToBin();

  std::unique_ptr<TKMRExprParseMemo> memo_;  // held while a parse runs (TKMRExprParseMemo::Take)
  int32_t nesting_ = 0;
  int32_t treeDepth_ = 0;
  int32_t parseLevel_ = 0;
  std::unique_ptr<TKMRLexer> ownedLexer_;  // the lexer of a filter
  std::vector<TKMRExprNodePtr> detached_;
  // The root's operands as they stood when the first of the nodes now detached was taken out.
  std::vector<const TKMRExprNode*> operandOrder_;
};

// Ownership of expressions by the units below the expression layer (field definitions, cursors),
// which hold them as TKMROwnedExpression (KMRFieldDef.h) with the function that frees them.
TKMROwnedExpression OwnExpression(std::unique_ptr<TKMRExpression> expression);

// UpdateDefaultExpression: frees the field's parsed default, and parses the default again when
// its text is an expression (IsDefaultExpression), so that a default such as SYSDATE keeps a
// parsed expression beside its value. Errors of evaluating the default text pass to the caller.
void UpdateDefaultExpression(TKMRFieldDef& field);

// SplitFieldNames: the ";"-separated names of a text, trimmed and upper-cased; an empty item
// between two ";" is kept, a ";" at the very end adds nothing.
std::vector<std::string> SplitFieldNames(const std::string& text);
// FieldNameKey: one name as SplitFieldNames gives it (trimmed and upper-cased).
std::string FieldNameKey(const std::string& name);
