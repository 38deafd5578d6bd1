// The expression object: construction, token helpers, error texts, the nesting guards, the
// memory of the value rules and the parse entry points.
#include "engine/values/expressions/KMRExpression.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/expressions/KMRExprOperatorSymbol.h"
#include "engine/values/expressions/KMRExprSQLServices.h"
#include "engine/values/expressions/KMRExpressionParseScope.h"

namespace {

// Nesting of the recursive rules (parentheses, functions, CASE, NOT) and the depth a tree may
// reach through chains of binary operators (OR, *, /). Both keep the recursion of the parser and
// of every later walk over the tree (evaluation, copies, freeing) within 1 MB of stack, even with
// the address sanitizer's larger frames.
constexpr int32_t kMaxNesting = 200;
constexpr int32_t kMaxTreeDepth = 1000;

// The rules whose results are remembered (Remembered): 0 value expression, 1 date arithmetic,
// 2 primary, 3 string term, 4 to 7 subqueries. Key 8 marks a lone operand (below).
constexpr int kValueRule = 0, kDateArithmeticRule = 1, kPrimaryRule = 2, kStringTermRule = 3;
constexpr int kLoneMark = 8;
// Below this nesting a remembered tree is copied only when it is asked for again (Remembered).
constexpr int32_t kDeferredCopyNesting = 8;
static_assert(kLoneMark < TKMRExprParseMemo::kRules, "every remembered rule has its bit");

int64_t MemoKey(int rule, int32_t position) {
  return (static_cast<int64_t>(rule) << 32) | static_cast<uint32_t>(position);
}

// A lone operand: a value that is one literal or one plain name, followed by a token that no
// value rule takes after an operand (so not ". ( * / + - ||"). Whatever way the value grammar
// tries, it comes back to the token's own rule: a number from the arithmetic rules, a string
// from the string rules, a field from either.
enum class LoneKind : int32_t { None = 0, Number = 1, String = 2, Field = 3 };

LoneKind LoneKindOf(const TToken& token) {
  switch (token.TokenType) {
    case tktInt:
    case tktFloat:
      return LoneKind::Number;
    case tktQuotedString:
      return LoneKind::String;
    case tktBracketedString:
      return LoneKind::Field;
    case tktString:
      return IsExprOperatorSymbol(token.Text) ? LoneKind::None : LoneKind::Field;
    default:
      return LoneKind::None;
  }
}

bool ValueEndsAfterCurrentToken(const TKMRLexer& lexer) {
  TToken next;
  if (!lexer.LookAheadToken(next)) return true;
  switch (next.TokenType) {
    case tktDot:
    case tktLeftParenthesis:
      return false;
    case tktString:
      return !(next.Text == "*" || next.Text == "/" || next.Text == "+" || next.Text == "-" || next.Text == "||");
    default:
      return true;
  }
}

}  // namespace

TKMRExpression::TKMRExpression() = default;

TKMRExpression::TKMRExpression(TKMRExprNodePtr root) : Root(std::move(root)) {}

TKMRExpression::~TKMRExpression() = default;

void TKMRExpression::ClearRoot() { Root.reset(); }

// ---------------------------------------------------------------------------------------------
// Tokens

// Past the end of the statement both leave Token an empty tktNone token that keeps the line and
// column of the token before, which the messages about the end of the statement show.
bool TKMRExpression::CurrentToken() {
  if (Lexer->GetCurrentToken(Token)) return true;
  // The lexer only changes the kind here; the text, word and value of the old token go as well,
  // and the end is reported where the statement's last token stands (a parse that starts past
  // the end has read no token of its own).
  Lexer->TakeEndPosition(Token);
  Token.ReservedWord = kNoReservedWord;
  Token.Text = {};
  Token.Value = nullptr;
  return false;
}

void TKMRExpression::NextToken() { Lexer->GetNextToken(Token); }

int32_t TKMRExpression::SavePosition() const { return Lexer->GetTokenPosition(); }

void TKMRExpression::RestorePosition(int32_t position) {
  // Token always is the token at the lexer's position (or the end's empty token): staying where
  // the lexer stands changes nothing.
  if (Lexer->GetTokenPosition() == position) return;
  Lexer->SetTokenPosition(position);
  CurrentToken();
}

uint8_t TKMRExpression::ParseComparisonOperator() {
  static constexpr std::string_view kOperators[] = {"=", "<>", ">", "<", ">=", "<="};
  for (uint8_t i = 0; i < 6; ++i) {
    if (IsSymbol(kOperators[i])) {
      NextToken();
      return static_cast<uint8_t>(i + 1);
    }
  }
  return 0;
}

uint8_t TKMRExpression::ParseQuantifier() {
  if (IsWord(ReservedWordId("ALL"))) {
    NextToken();
    return 1;
  }
  if (IsWord(ReservedWordId("ANY")) || IsWord(ReservedWordId("SOME"))) {
    NextToken();
    return 2;
  }
  return 0;
}

void TKMRExpression::RaiseTokenExpected(int32_t code, const std::string& expected) const {
  RaiseKMR(code, "Token '%s' expected, but '%s' found at line %d, column %d",
           {expected, Token.Text, Token.Line, Token.Column});
}

void TKMRExpression::RaiseArgumentExpected(int32_t code, const std::string& function) const {
  RaiseKMR(code, "Argument expected for function '%s' at line %d, column %d", {function, Token.Line, Token.Column});
}

void TKMRExpression::RaiseFound(int32_t code, const char* format) const {
  RaiseKMR(code, format, {Token.Text, Token.Line, Token.Column});
}

void TKMRExpression::RaiseAtToken(int32_t code, const char* format) const {
  RaiseKMR(code, format, {Token.Line, Token.Column});
}

// ---------------------------------------------------------------------------------------------
// Guards and memory

void TKMRExpression::EnterNesting() {
  if (nesting_ >= kMaxNesting || treeDepth_ >= kMaxTreeDepth)
    RaiseAtToken(kExprNestedTooDeeplyCode, "Expression is nested too deeply at line %d, column %d");
  ++nesting_;
  ++treeDepth_;
}

void TKMRExpression::LeaveNesting() {
  --nesting_;
  --treeDepth_;
}

void TKMRExpression::AddTreeDepth() {
  if (treeDepth_ >= kMaxTreeDepth) RaiseAtToken(kExprNestedTooDeeplyCode, "Expression is nested too deeply at line %d, column %d");
  ++treeDepth_;
}

void TKMRExpression::BeginParse() {
  if (parseLevel_ == 0) {
    memo_ = TKMRExprParseMemo::Take();
    nesting_ = 0;
    treeDepth_ = 0;
  }
  ++parseLevel_;
}

void TKMRExpression::EndParse() {
  if (--parseLevel_ == 0) TKMRExprParseMemo::GiveBack(std::move(memo_));
}

// The rule's result at this token position is kept for the rest of the parse: a later attempt at
// the same position gets a copy of the tree (or nothing again) and the lexer where the first
// attempt left it. Backtracking over nested parentheses so stays polynomial.
//
// A value expression that is a lone operand is made by the token's own rule straight away,
// without the alternatives that fail on it and without copies of remembered trees. Its position
// is marked instead, and the mark stands for what the full grammar would have remembered there:
// the value and the primary; for a string also the string term, and no date arithmetic. Later
// attempts so find what they found before, and the token's rule makes the tree again. The
// shortcut is not taken where the full grammar could end differently: where one of those rules
// has been remembered at the token already, or where the levels it passes through (value
// expression, term, primary: three) could reach a nesting bound.
template <typename Parse>
TKMRExprNodePtr TKMRExpression::Remembered(int rule, Parse parse, bool keep) {
  const int32_t position = SavePosition();
  auto makeLone = [this](LoneKind kind) -> TKMRExprNodePtr {
    switch (kind) {
      case LoneKind::Number:
        return ParseNumericLiteral();
      case LoneKind::String:
        return ParseStringLiteral();
      default:
        return ParseFieldReference();
    }
  };
  // The rules remembered at this position, so that only those are looked up.
  const uint32_t rules = memo_->Empty() ? 0 : memo_->RulesAt(position);
  if ((rules & (1u << kLoneMark)) != 0) {
    if (const TKMRExprParseMemo::Entry* mark = memo_->Find(MemoKey(kLoneMark, position))) {
      const auto kind = static_cast<LoneKind>(mark->End);
      if (rule == kValueRule || rule == kPrimaryRule) return makeLone(kind);
      if (kind == LoneKind::String && rule == kStringTermRule) return makeLone(kind);
      if (kind == LoneKind::String && rule == kDateArithmeticRule) {
        RestorePosition(position + 1);
        return nullptr;
      }
    }
  }
  const int64_t key = MemoKey(rule, position);
  if (const TKMRExprParseMemo::Entry* found = (rules & (1u << rule)) != 0 ? memo_->Find(key) : nullptr) {
    if (found->Deferred) return ParseAgain(key, parse, found->Nesting, found->TreeDepth);
    RestorePosition(found->End);
    return found->Node ? found->Node->Clone() : nullptr;
  }
  if (rule == kValueRule) {
    const LoneKind kind = LoneKindOf(Token);
    bool lone = kind != LoneKind::None && nesting_ + 3 <= kMaxNesting && treeDepth_ + 3 <= kMaxTreeDepth &&
                ValueEndsAfterCurrentToken(*Lexer);
    for (int other = kDateArithmeticRule; lone && other <= kStringTermRule; ++other)
      lone = (rules & (1u << other)) == 0;
    if (lone) {
      TKMRExprNodePtr node = makeLone(kind);
      // No mark is at the position (a mark there returns above) and the token's rule adds none.
      memo_->AddNew(MemoKey(kLoneMark, position)).End = static_cast<int32_t>(kind);
      return node;
    }
  }
  const int32_t nesting = nesting_, treeDepth = treeDepth_;
  TKMRExprNodePtr node = parse();
  if (!keep) return node;
  // Most trees are asked for once: the copy waits for a second attempt (see ParseAgain). The
  // trees of subqueries are copied at once, so that their SELECT is parsed only once, and so are
  // those of deeply nested rules: a second attempt there would copy the inner trees instead of
  // one copy of the whole, at every level of the nesting.
  const bool defer = node && rule <= kStringTermRule && nesting < kDeferredCopyNesting;
  TKMRExprNodePtr copy = node && !defer ? node->Clone() : nullptr;
  TKMRExprParseMemo::Entry& entry = memo_->Add(key);
  entry.End = SavePosition();
  entry.Node = std::move(copy);
  entry.Deferred = defer;
  entry.Nesting = nesting;
  entry.TreeDepth = treeDepth;
  return node;
}

// The second attempt at a rule whose first tree was handed out without a copy: the rule runs
// again from the nesting and tree depth of the first attempt, so that it meets the same bounds
// and the same tokens and makes the same tree (the first attempt raised nothing, or the parse
// would have ended), which it leaves the lexer after as the first did. A copy is kept for
// every later attempt, so that no rule runs more than twice at one position.
template <typename Parse>
TKMRExprNodePtr TKMRExpression::ParseAgain(int64_t key, Parse parse, int32_t nesting, int32_t treeDepth) {
  const int32_t outerNesting = nesting_, outerTreeDepth = treeDepth_;
  nesting_ = nesting;
  treeDepth_ = treeDepth;
  TKMRExprNodePtr node = parse();
  nesting_ = outerNesting;
  treeDepth_ = outerTreeDepth;
  // The entry is looked up again: the rule's own entries may have moved the memory's list.
  TKMRExprParseMemo::Entry* entry = memo_->Find(key);
  entry->Deferred = false;
  entry->Node = node ? node->Clone() : nullptr;
  return node;
}

TKMRExprNodePtr TKMRExpression::ParseValueExpression() {
  return Remembered(kValueRule, [this] { return ParseValueExpressionOnce(); });
}

TKMRExprNodePtr TKMRExpression::ParseDateTimeArithmetic() {
  return Remembered(kDateArithmeticRule, [this] { return ParseDateTimeArithmeticOnce(); });
}

TKMRExprNodePtr TKMRExpression::ParsePrimary() {
  return Remembered(kPrimaryRule, [this] { return ParsePrimaryOnce(); });
}

TKMRExprNodePtr TKMRExpression::ParseStringTerm() {
  return Remembered(kStringTermRule, [this] { return ParseStringTermOnce(); });
}

// Making a subquery node has the SQL processor parse its SELECT (twice), so the node made on a
// SELECT is remembered too (one entry for each combination of the two checks), however many
// alternatives and parentheses reach it.
std::unique_ptr<TKMRExprNodeSubquery> TKMRExpression::NewSubquery(bool oneColumn, bool oneRow) {
  if (Query == nullptr) RaiseAtToken(kExprSubqueryNotAllowedCode, "Subquery not allowed in this expression at line %d, column %d");
  const int rule = 4 + (oneColumn ? 2 : 0) + (oneRow ? 1 : 0);
  TKMRExprNodePtr node = Remembered(
      rule, [&]() -> TKMRExprNodePtr { return std::make_unique<TKMRExprNodeSubquery>(oneColumn, *Lexer, *Query, oneRow); });
  CurrentToken();
  return std::unique_ptr<TKMRExprNodeSubquery>(static_cast<TKMRExprNodeSubquery*>(node.release()));
}

// ---------------------------------------------------------------------------------------------
// Entry points

void TKMRExpression::ParseCondition(TKMRExprQuery* query, TKMRLexer& lexer) {
  ClearRoot();
  Query = query;
  Lexer = &lexer;
  // Conditions take the query's names too, so that a LASTAUTOINC in a WHERE clause opens its
  // table in the query's database and session.
  if (query != nullptr) {
    DatabaseName = query->GetDatabaseName();
    SessionName = query->GetSessionName();
  }
  BeginParse();
  try {
    if (!CurrentToken()) RaiseAtToken(30118, "Unexpected end of SQL command found at line %d, column %d");
    TKMRExprNodePtr root = ParseOrCondition();
    if (!root) RaiseFound(30066, "Boolean expression expected, but '%s' found at line %d, column %d");
    Root = std::move(root);
  } catch (...) {
    EndParse();
    throw;
  }
  EndParse();
  FlattenConjunctions();
  if (Cursor != nullptr && Root) Root->Prepare();
}

void TKMRExpression::ParseValue(TKMRExprQuery* query, TKMRLexer& lexer) {
  Lexer = &lexer;
  Query = query;
  if (query != nullptr) {
    DatabaseName = query->GetDatabaseName();
    SessionName = query->GetSessionName();
  }
  BeginParse();
  try {
    if (!CurrentToken()) RaiseAtToken(30136, "Unexpected end of SQL command found at line %d, column %d");
    // The whole parse is this one value expression: nothing asks for it at this position again,
    // so the outermost one is not remembered (unless this parse runs inside another).
    Root = Remembered(kValueRule, [this] { return ParseValueExpressionOnce(); }, parseLevel_ != 1);
  } catch (...) {
    EndParse();
    throw;
  }
  EndParse();
}

bool TKMRExpression::IsLoneFieldName(const TKMRLexer& lexer) {
  // What Remembered's lone operand takes at the start of a parse (no rule remembered yet, the
  // nesting at nought).
  TToken token;
  return lexer.GetCurrentToken(token) && LoneKindOf(token) == LoneKind::Field && ValueEndsAfterCurrentToken(lexer);
}

void TKMRExpression::ParseSubquery(TKMRExprQuery& query, TKMRLexer& lexer) {
  Lexer = &lexer;
  Query = &query;
  DatabaseName = query.GetDatabaseName();
  SessionName = query.GetSessionName();
  BeginParse();
  try {
    if (!CurrentToken()) RaiseAtToken(30497, "Unexpected end of SQL command found at line %d, column %d");
    Root = ParseSubqueryNode(false, false);
  } catch (...) {
    EndParse();
    throw;
  }
  EndParse();
}

void TKMRExpression::ParseFilter(TKMRCursor* cursor, const std::string& text, bool caseInsensitive,
                                 bool partialCompare) {
  Cursor = cursor;
  CaseInsensitive = caseInsensitive ? 1 : 0;
  PartialCompare = partialCompare ? 1 : 0;
  auto lexer = std::make_unique<TKMRLexer>(text, false, nullptr);
  if (lexer->CommandCount() == 0) RaiseKMR(30119, "Blank SQL command");
  lexer->NextCommand();
  ParseCondition(nullptr, *lexer);
  ownedLexer_ = std::move(lexer);
}

bool TKMRExpression::IsValueExpression(const std::string& text) {
  try {
    TKMRLexer lexer(text, true, nullptr);
    if (lexer.CommandCount() == 0) return false;
    lexer.NextCommand();
    TKMRExpression expression;
    expression.ParseValue(nullptr, lexer);
    TToken next;
    return lexer.CommandCount() == 1 && !lexer.LookAheadToken(next);
  } catch (...) {
    return false;
  }
}
