// The grammar of conditions: OR, AND, NOT, IS [NOT] TRUE / FALSE / UNKNOWN, the predicates and
// their rewrites, and the operands of predicates. Lowest precedence first.
//
// A predicate reads its first operand once and then goes by the token after it (a comparison
// operator, [NOT] LIKE, [NOT] BETWEEN, [NOT] IN, IS [NOT] NULL): the ordered alternatives of the
// grammar all begin with the same operand and differ only in what follows, so this gives the same
// trees without parsing the operand (and any subquery in it) once per alternative.
#include <typeinfo>

#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExprNodeCondition.h"
#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/expressions/KMRExprSQLServices.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/expressions/KMRExpressionParseScope.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"

namespace {

// Turns the text of a condition into a tree of nodes by recursive descent. ParseOrCondition calls
// ParseAndCondition, which goes through ParseNotCondition and ParseTruthTest to
// ParseConditionFactor, where a predicate, a parenthesised condition and a bare operand are tried
// in turn. The rules share the lexer position and the current Token: a rule that returns null may
// have read tokens, so a caller that wants to try something else must first restore a position it
// saved. Null means that the text is not this construct, while a raise ends the parse.
constexpr int16_t kAnd = ReservedWordId("AND");
constexpr int16_t kOr = ReservedWordId("OR");
constexpr int16_t kNot = ReservedWordId("NOT");
constexpr int16_t kIs = ReservedWordId("IS");
constexpr int16_t kTrue = ReservedWordId("TRUE");
constexpr int16_t kFalse = ReservedWordId("FALSE");
constexpr int16_t kUnknown = ReservedWordId("UNKNOWN");
constexpr int16_t kNull = ReservedWordId("NULL");
constexpr int16_t kLike = ReservedWordId("LIKE");
constexpr int16_t kEscape = ReservedWordId("ESCAPE");
constexpr int16_t kBetween = ReservedWordId("BETWEEN");
constexpr int16_t kIn = ReservedWordId("IN");
constexpr int16_t kExists = ReservedWordId("EXISTS");
constexpr int16_t kSelect = ReservedWordId("SELECT");

// Compares the exact class, so a node of a derived class is not taken for a constant whose Value
// may be read or rewritten during parsing.
bool IsExactConst(const TKMRExprNode* node) { return node != nullptr && typeid(*node) == typeid(TKMRExprNodeConst); }

// A constant of a string, wide string, date or time storage type.
bool IsTextOrDateConst(const TKMRExprNode* node) {
  if (!IsExactConst(node)) return false;
  const TKMRBaseFieldType t = node->Value.DataType;
  return IsStringBaseType(t) || IsDateTimeBaseType(t);
}

// Accepts a null of whatever storage type: the NULL literal, which ParseNullLiteral types as
// bftInteger, passes here though IsTextOrDateConst rejects it.
bool IsNullConst(const TKMRExprNode* node) { return IsExactConst(node) && node->Value.IsNull(); }

bool IsStringConst(const TKMRExprNode* node) { return IsExactConst(node) && IsStringBaseType(node->Value.DataType); }

// Removes a trailing "*" partial-key mark from a string constant; true when one was removed.
bool RemovePartialMark(TKMRExprNode* node) {
  // Works on the node in place: "ab*" becomes "ab" and gives true, while "a*b" and an empty text
  // stay as they are and give false. One mark goes per call, so "ab**" becomes "ab*".
  if (!IsExactConst(node) || node->Value.IsNull() || !IsStringBaseType(node->Value.DataType)) return false;
  TKMRVariant& v = node->Value;
  if (v.IsWide()) {
    std::u16string text = v.GetAsWideString();
    if (text.empty() || text.back() != u'*') return false;
    text.pop_back();
    v.SetAsWideString(text);
  } else {
    std::string text = v.GetAsString();
    if (text.empty() || text.back() != '*') return false;
    text.pop_back();
    v.SetAsString(text);
  }
  return true;
}

}  // namespace

// Chains lean to the left: a OR b OR c becomes Or(Or(a, b), c). Each further OR therefore makes
// the tree one level deeper, which AddLink counts against the depth bound before the node is made.
// Null comes back only when the first operand is missing; after an OR has been read, a missing
// operand raises.
TKMRExprNodePtr TKMRExpression::ParseOrCondition() {
  TKMRExprParseScope scope(*this);
  TKMRExprNodePtr result = ParseAndCondition();
  if (!result) return nullptr;
  while (IsWord(kOr)) {
    NextToken();
    TKMRExprNodePtr right = ParseAndCondition();
    if (!right) RaiseFound(30070, "Boolean expression expected, but '%s' found at line %d, column %d");
    scope.AddLink();
    result = std::make_unique<TKMRExprNodeBoolean>(eoOr, std::move(result), std::move(right));
  }
  return result;
}

// Puts all conjuncts of a chain side by side under one node, so a long chain adds no depth and
// needs no AddLink. A single condition is returned without an AND node around it.
TKMRExprNodePtr TKMRExpression::ParseAndCondition() {
  TKMRExprNodePtr first = ParseNotCondition();
  if (!first) return nullptr;
  if (!IsWord(kAnd)) return first;
  auto node = std::make_unique<TKMRExprNodeBoolean>(eoAnd);
  node->AddChild(std::move(first));
  while (IsWord(kAnd)) {
    NextToken();
    TKMRExprNodePtr next = ParseNotCondition();
    if (!next) RaiseFound(30069, "Boolean expression expected, but '%s' found at line %d, column %d");
    node->AddChild(std::move(next));
  }
  return node;
}

// Takes one NOT and applies it to the whole truth test that follows: NOT a IS TRUE negates "a IS
// TRUE", not a. When nothing can be read after NOT the result is null with NOT already consumed.
TKMRExprNodePtr TKMRExpression::ParseNotCondition() {
  bool negate = false;
  if (IsWord(kNot)) {
    NextToken();
    negate = true;
  }
  TKMRExprNodePtr node = ParseTruthTest();
  if (negate && node) return std::make_unique<TKMRExprNodeBoolean>(eoNot, std::move(node));
  return node;
}

// IS NULL does not get this far, because ParsePredicate has already taken it. For a IS TRUE the
// predicate attempt fails after reading IS, ParseConditionFactor steps back and returns a alone,
// and IS is then the current token here.
TKMRExprNodePtr TKMRExpression::ParseTruthTest() {
  TKMRExprNodePtr factor = ParseConditionFactor();
  if (!factor) return nullptr;
  if (!IsWord(kIs)) return factor;
  NextToken();
  bool negate = false;
  if (IsWord(kNot)) {
    NextToken();
    negate = true;
  }
  // Left without a value on the last branch, so the code below relies on RaiseTokenExpected not
  // returning.
  int16_t word;
  if (IsWord(kTrue))
    word = kTrue;
  else if (IsWord(kFalse))
    word = kFalse;
  else if (IsWord(kUnknown))
    word = kUnknown;
  else
    RaiseTokenExpected(30067, "TRUE, FALSE or UNKNOWN");
  NextToken();
  if (word == kUnknown)
    return std::make_unique<TKMRExprNodeBoolean>(negate ? eoIsNotNull : eoIsNull, std::move(factor));
  // IS TRUE gives true != false and IS NOT FALSE gives false != true: both are true and the factor
  // is returned unchanged. IS FALSE and IS NOT TRUE both come out false and wrap the factor in
  // NOT.
  const bool isTrue = (word == kTrue) != negate;
  if (isTrue) return factor;
  return std::make_unique<TKMRExprNodeBoolean>(eoNot, std::move(factor));
}

// The predicate must be tried before the parenthesis. In (a + 1) = 2 the parenthesis belongs to an
// operand, and reading it as a nested condition first would stop before the "=". In (a = 1 OR b =
// 2) the predicate attempt fails at the inner "=", and the second branch reads the condition.
TKMRExprNodePtr TKMRExpression::ParseConditionFactor() {
  const int32_t start = SavePosition();
  if (TKMRExprNodePtr predicate = ParsePredicate()) return predicate;
  RestorePosition(start);
  if (IsLeftParen()) {
    NextToken();
    TKMRExprNodePtr inner = ParseOrCondition();
    if (inner && IsRightParen()) {
      NextToken();
      return inner;
    }
  }
  // Reached by a bare operand with no operator after it. The predicate attempt has read that
  // operand and rejected it, so it is read again from the start.
  RestorePosition(start);
  return ParseOperand();
}

// Returns null both for text that is no predicate and for one that breaks off, possibly with
// tokens consumed; ParseConditionFactor restores the position in either case.
TKMRExprNodePtr TKMRExpression::ParsePredicate() {
  const int32_t start = SavePosition();
  // ParseLogicalConstant, ParseNullLiteral and ParseSubqueryNode leave the lexer where it was
  // when they find nothing: no step back after them.
  if (TKMRExprNodePtr constant = ParseLogicalConstant()) return constant;
  TKMRExprNodePtr operand = ParseOperand();
  if (!operand) {
    RestorePosition(start);
    return ParseExists();
  }
  // Zero means that the current token is no comparison operator, and the keyword predicates below
  // get their turn.
  if (const uint8_t op = ParseComparisonOperator()) {
    if (const uint8_t quantifier = ParseQuantifier()) {
      // A quantified comparison takes a subquery of one column but many rows, whereas a plain
      // right operand goes through ParseOperand, which asks for a single row.
      TKMRExprNodePtr subquery = ParseSubqueryNode(true, false);
      if (!subquery) return nullptr;
      return TKMRExprNodeComparison::CreateQuantified(static_cast<TKMRExprOperator>(op), PartialCompare,
                                                      CaseInsensitive, StrictNulls, std::move(operand),
                                                      std::move(subquery), quantifier);
    }
    TKMRExprNodePtr right = ParseOperand();
    if (!right) return nullptr;
    return BuildComparison(std::move(operand), op, std::move(right));
  }
  bool negate = false;
  if (IsWord(kNot)) {
    NextToken();
    negate = true;
  }
  if (IsWord(kLike)) return ParseLikeRest(std::move(operand), negate);
  if (IsWord(kBetween)) return ParseBetweenRest(std::move(operand), negate);
  if (IsWord(kIn)) return ParseInRest(std::move(operand), negate);
  // NOT is allowed before LIKE, BETWEEN and IN but not before IS, whose own NOT comes after it and
  // is read by ParseNullTestRest.
  if (!negate && IsWord(kIs)) return ParseNullTestRest(std::move(operand));
  return nullptr;
}

// A subquery is tried first and is asked for one column and one row, since it stands for a single
// value here.
TKMRExprNodePtr TKMRExpression::ParseOperand() {
  if (TKMRExprNodePtr subquery = ParseSubqueryNode(true, true)) return subquery;
  return ParseValueOrNull();
}

TKMRExprNodePtr TKMRExpression::ParseValueOrNull() {
  if (TKMRExprNodePtr null = ParseNullLiteral()) return null;
  return ParseValueExpression();
}

// Accepts a subquery inside several parentheses: for ((SELECT ...)) it counts 2 on the way in and
// requires 2 closing ones after the query.
TKMRExprNodePtr TKMRExpression::ParseSubqueryNode(bool oneColumn, bool oneRow) {
  // Neither "(" nor SELECT: nothing read, nothing to restore.
  if (!IsLeftParen() && !IsWord(kSelect)) return nullptr;
  const int32_t start = SavePosition();
  int32_t parentheses = 0;
  while (IsLeftParen()) {
    NextToken();
    ++parentheses;
  }
  // The parentheses belonged to something else, such as (a + 1), so the lexer goes back to let the
  // value rules read them.
  if (!IsWord(kSelect)) {
    RestorePosition(start);
    return nullptr;
  }
  auto node = NewSubquery(oneColumn, oneRow);
  for (int32_t i = 0; i < parentheses; ++i) {
    // After SELECT has been recognised no other rule could read this text, so a missing
    // parenthesis raises instead of returning null.
    if (!IsRightParen()) RaiseAtToken(30492, "Missing symbol ')' at line %d, column %d");
    NextToken();
  }
  return node;
}

TKMRExprNodePtr TKMRExpression::ParseLogicalConstant() {
  if (IsWord(kTrue) || IsWord(kFalse)) {
    auto node = std::make_unique<TKMRExprNodeConst>(bftLogical);
    // Must run before NextToken, because IsWord looks at the current token.
    node->Value.SetAsLogical(IsWord(kTrue));
    NextToken();
    return node;
  }
  if (Token.TokenType == tktParameter && Token.Value != nullptr && Token.Value->DataType == bftLogical) {
    auto node = TKMRExprNodeConst::OfParameter(*Token.Value);
    NextToken();
    return node;
  }
  return nullptr;
}

// Takes ownership of both operands and may change their constants or drop one, so the resulting
// node is not necessarily a comparison.
TKMRExprNodePtr TKMRExpression::BuildComparison(TKMRExprNodePtr left, uint8_t op, TKMRExprNodePtr right) {
  bool partial = false;
  // With PartialCompare on, "ab*" on either side becomes "ab" and the node compares by prefix. The
  // second call stands to the left of || so that it runs even when the first one has already
  // removed a mark.
  if (PartialCompare != 0) {
    partial = RemovePartialMark(left.get());
    partial = RemovePartialMark(right.get()) || partial;
  }
  if (op == eoEqual || op == eoNotEqual) {
    // Comparing a field with a null constant of a text or date type becomes a null test, and the
    // constant is dropped: with a null string parameter p, field = :p turns into field IS NULL and
    // field <> :p into field IS NOT NULL. A NULL literal is typed as an integer, so it does not
    // take this path and only clears strict below.
    const TKMRExprOperator nullTest = op == eoEqual ? eoIsNull : eoIsNotNull;
    auto isNullTyped = [](const TKMRExprNode* n) { return IsTextOrDateConst(n) && n->Value.IsNull(); };
    if (IsFieldNode(left.get()) && isNullTyped(right.get()))
      return std::make_unique<TKMRExprNodeBoolean>(nullTest, std::move(left));
    if (IsFieldNode(right.get()) && isNullTyped(left.get()))
      return std::make_unique<TKMRExprNodeBoolean>(nullTest, std::move(right));
  }
  uint8_t strict = 1;
  auto fieldAgainstConst = [](const TKMRExprNode* field, const TKMRExprNode* constant) {
    return IsFieldNode(field) && (IsTextOrDateConst(constant) || IsNullConst(constant));
  };
  auto stringAgainstNull = [](const TKMRExprNode* constant, const TKMRExprNode* other) {
    return IsStringConst(constant) && other->Value.IsNull();
  };
  if (fieldAgainstConst(left.get(), right.get()) || fieldAgainstConst(right.get(), left.get()) ||
      stringAgainstNull(left.get(), right.get()) || stringAgainstNull(right.get(), left.get()))
    strict = 0;
  return std::make_unique<TKMRExprNodeComparison>(static_cast<TKMRExprOperator>(op), partial ? 1 : 0, CaseInsensitive,
                                                  strict, std::move(left), std::move(right));
}

// Called with LIKE as the current token. The result is a plain LIKE node, or a prefix comparison
// when the pattern allows it.
TKMRExprNodePtr TKMRExpression::ParseLikeRest(TKMRExprNodePtr operand, bool negate) {
  NextToken();  // LIKE
  TKMRExprNodePtr pattern = ParseOperand();
  if (!pattern) return nullptr;
  std::string escape;
  bool hasEscape = false;
  if (IsWord(kEscape)) {
    NextToken();
    hasEscape = true;
    if (Token.TokenType == tktParameter && Token.Value != nullptr)
      escape = Token.Value->GetAsString();
    else
      escape = Token.Text;
    // The length is counted in char units, so a character that takes more than one byte is refused
    // as well.
    if (escape.size() != 1)
      RaiseAtToken(20294, "Invalid escape character length (should be a single character) at line %d, column %d");
    NextToken();
  }
  // The rewrite is limited to patterns without ESCAPE, since an escape character could turn the
  // percent sign into ordinary text.
  if (!hasEscape && IsExactConst(pattern.get()) && !pattern->Value.IsNull() &&
      IsStringBaseType(pattern->Value.DataType)) {
    TKMRVariant& v = pattern->Value;
    bool prefix = false;
    if (v.IsWide()) {
      std::u16string text = v.GetAsWideString();
      const size_t percent = text.find(u'%');
      // 'ab%' has its first percent at index 2 = 3 - 1 and becomes the prefix "ab". 'a%b%' finds
      // it at 1 and 'a_%' has an underscore, so both stay LIKE, as does a lone '%'. The size test
      // must come first: for an empty text size() - 1 wraps round to npos, which equals a failed
      // find.
      if (text.size() >= 2 && percent == text.size() - 1 && text.find(u'_') == std::u16string::npos) {
        text.pop_back();
        v.SetAsWideString(text);
        prefix = true;
      }
    } else {
      std::string text = v.GetAsString();
      const size_t percent = text.find('%');
      if (text.size() >= 2 && percent == text.size() - 1 && text.find('_') == std::string::npos) {
        text.pop_back();
        v.SetAsString(text);
        prefix = true;
      }
    }
    if (prefix)
      return std::make_unique<TKMRExprNodeComparison>(negate ? eoNotEqual : eoEqual, 1, CaseInsensitive, 0,
                                                      std::move(operand), std::move(pattern));
  }
  auto node = std::make_unique<TKMRExprNodeBoolean>(negate ? eoNotLike : eoLike, escape);
  node->CaseInsensitive = CaseInsensitive;
  node->AddChild(std::move(operand));
  node->AddChild(std::move(pattern));
  return node;
}

// Consumes the AND that separates the bounds, so ParseAndCondition never sees it: in a BETWEEN 1
// AND 5 AND b = 2 only the second AND joins conditions. The children are operand, low, high.
TKMRExprNodePtr TKMRExpression::ParseBetweenRest(TKMRExprNodePtr operand, bool negate) {
  NextToken();  // BETWEEN
  TKMRExprNodePtr low = ParseOperand();
  if (!low || !IsWord(kAnd)) return nullptr;
  NextToken();
  TKMRExprNodePtr high = ParseOperand();
  if (!high) return nullptr;
  return std::make_unique<TKMRExprNodeBoolean>(negate ? eoNotBetween : eoBetween, std::move(operand), std::move(low),
                                               std::move(high));
}

TKMRExprNodePtr TKMRExpression::ParseInRest(TKMRExprNodePtr operand, bool negate) {
  NextToken();  // IN
  if (!IsLeftParen()) return nullptr;
  NextToken();
  // Child 0 is the tested operand; the list items, or the one subquery, follow it.
  auto node = std::make_unique<TKMRExprNodeBoolean>(negate ? eoNotIn : eoIn);
  node->AddChild(std::move(operand));
  if (IsWord(kSelect)) {
    node->AddChild(NewSubquery(true, false));
    if (IsRightParen()) NextToken();
    return node;
  }
  // An item that cannot be read ends the loop with null, which covers an empty list and a comma
  // right before the closing parenthesis.
  for (;;) {
    TKMRExprNodePtr item = ParseValueExpression();
    if (!item) return nullptr;
    node->AddChild(std::move(item));
    if (IsComma()) {
      NextToken();
    } else if (IsRightParen()) {
      NextToken();
      return node;
    }
  }
}

TKMRExprNodePtr TKMRExpression::ParseNullTestRest(TKMRExprNodePtr operand) {
  NextToken();  // IS
  bool negate = false;
  if (IsWord(kNot)) {
    NextToken();
    negate = true;
  }
  // IS TRUE, IS FALSE and IS UNKNOWN leave here with IS already read; after the step back in
  // ParseConditionFactor they are handled by ParseTruthTest.
  if (!IsWord(kNull)) return nullptr;
  NextToken();
  return std::make_unique<TKMRExprNodeBoolean>(negate ? eoIsNotNull : eoIsNull, std::move(operand));
}

TKMRExprNodePtr TKMRExpression::ParseExists() {
  if (!IsWord(kExists)) return nullptr;
  NextToken();
  int32_t parentheses = 0;
  while (IsLeftParen()) {
    NextToken();
    ++parentheses;
  }
  // The subquery only has to exist, so neither its columns nor its rows are limited.
  auto subquery = NewSubquery(false, false);
  for (int32_t i = 0; i < parentheses; ++i) {
    if (!IsRightParen()) RaiseAtToken(30492, "Missing symbol ')' at line %d, column %d");
    NextToken();
  }
  return std::make_unique<TKMRExprNodeBoolean>(eoExists, std::move(subquery));
}
