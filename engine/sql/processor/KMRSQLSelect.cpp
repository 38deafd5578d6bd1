/*
 * Parses one SELECT into select items, table references and conditions, then builds a tree of
 * algebra operators from them. The parse methods share Token as a one-token lookahead: a clause
 * starts on its own first token and leaves Token on the first one it did not use. Building goes
 * upwards from FROM through joins, projection, grouping and order to the row limit. WHERE is
 * worked on as whereLeft_, which shrinks as operators take conditions over; what remains at the
 * end is an error unless the caller allows open conditions.
 */
#include "engine/sql/processor/KMRSQLSelect.h"

#include <algorithm>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/algebra/KMRAOGroupBy.h"
#include "engine/sql/algebra/KMRAOJoin.h"
#include "engine/sql/algebra/KMRAOSQLTopRowCount.h"
#include "engine/sql/algebra/KMRAOTable.h"
#include "engine/sql/algebra/KMRAOTableExpr.h"
#include "engine/sql/algebra/KMRDistinctFromIndex.h"
#include "engine/sql/algebra/KMRExpressionCopy.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"
#include "engine/sql/processor/KMRParameterConstants.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"
#include "engine/sql/processor/KMRSQLUnion.h"
#include "engine/values/variant/KMRUniqueName.h"
#include "engine/values/variant/KMRVariant.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/NumberText.h"

namespace {

constexpr int16_t kSelect = ReservedWordId("SELECT");
constexpr int16_t kAll = ReservedWordId("ALL");
constexpr int16_t kDistinct = ReservedWordId("DISTINCT");
constexpr int16_t kTop = ReservedWordId("TOP");
constexpr int16_t kInto = ReservedWordId("INTO");
constexpr int16_t kMemory = ReservedWordId("MEMORY");
constexpr int16_t kImmediate = ReservedWordId("IMMEDIATE");
constexpr int16_t kFrom = ReservedWordId("FROM");
constexpr int16_t kWhere = ReservedWordId("WHERE");
constexpr int16_t kGroup = ReservedWordId("GROUP");
constexpr int16_t kBy = ReservedWordId("BY");
constexpr int16_t kHaving = ReservedWordId("HAVING");
constexpr int16_t kAs = ReservedWordId("AS");
constexpr int16_t kPassword = ReservedWordId("PASSWORD");
constexpr int16_t kCross = ReservedWordId("CROSS");
constexpr int16_t kNatural = ReservedWordId("NATURAL");
constexpr int16_t kInner = ReservedWordId("INNER");
constexpr int16_t kLeft = ReservedWordId("LEFT");
constexpr int16_t kRight = ReservedWordId("RIGHT");
constexpr int16_t kFull = ReservedWordId("FULL");
constexpr int16_t kOuter = ReservedWordId("OUTER");
constexpr int16_t kJoin = ReservedWordId("JOIN");
constexpr int16_t kOn = ReservedWordId("ON");
constexpr int16_t kUsing = ReservedWordId("USING");

constexpr const char* kTableExpected = "Table name expected, but '%s' found at line %d, column %d";
constexpr const char* kUnexpectedToken = "Unexpected token '%s' found at line %d, column %d";

// The parameter constants of the conditions and derived tables of one FROM entry.
void CollectReferenceConstants(const TKMRTableReference& reference, TKMRParameterConstants& constants) {
  if (reference.OnCondition) constants.Collect(reference.OnCondition->Root.get());
  if (reference.Left) CollectReferenceConstants(*reference.Left, constants);
  if (reference.Right) CollectReferenceConstants(*reference.Right, constants);
  // A derived table may hold several SELECTs; each collects its own constants and comes back here
  // for its own FROM list, so nesting of any depth is covered.
  if (reference.Subquery)
    reference.Subquery->RootNode->ForEachSelect(
        [&](const TKMRSQLSelect& select) { select.CollectParameterConstants(constants); });
}

}  // namespace

void TKMRSQLSelect::Parse() {
  if (!GetCurrentToken()) RaiseKMR(30155, "Blank SQL command");
  if (!IsWord(kSelect)) RaiseFound(30156, "SQL token expected, but '%s' found at line %d, column %d");
  ExpectNextToken({}, 0, "");
  if (IsWord(kAll) || IsWord(kDistinct)) {
    Distinct = IsWord(kDistinct) ? 1 : 0;
    ExpectNextToken({}, 0, "");
  }
  if (IsWord(kTop)) ParseTop();
  // Only an unquoted star standing first sets SelectAll, and SelectList then stays empty. "SELECT
  // *, a" fails in ParseFrom, which finds the comma where FROM should be, while "SELECT a, *" and
  // "SELECT t.*" go through ParseSelectItem.
  if (Token.TokenType == tktString && Token.Text == "*") {
    SelectAll = 1;
    NextToken();
  } else {
    for (;;) {
      ParseSelectItem();
      if (Token.TokenType != tktComma) break;
      NextToken();
    }
  }
  if (IsWord(kInto)) ParseInto();
  // The clauses are tried once each in this fixed order. One that comes too early or twice is not
  // picked up here and stays as the current token.
  ParseFrom();
  if (IsWord(kWhere)) {
    NextToken();
    // The select list has to be complete by now, because the condition may use the aliases given
    // there.
    Where = ParseClauseCondition();
  }
  if (IsWord(kGroup)) {
    ExpectNextToken({}, 0, "");
    if (!IsWord(kBy)) RaiseTokenExpected(30185, "BY");
    NextToken();
    ParseFieldList(GroupBy);
  }
  if (IsWord(kHaving)) {
    NextToken();
    Having = ParseClauseCondition();
  }
  ParseOrderBy();
}

void TKMRSQLSelect::ParseTop() {
  static const char* const kIntegerExpected = "Integer expected, but '%s' found at line %d, column %d";
  // A parameter with a value is converted by the variant; anything else must be integer text, or
  // the error carries the code of the position being read.
  auto integer = [this](int32_t code) {
    if (Token.TokenType == tktParameter && Token.Value != nullptr) return Token.Value->GetAsInteger();
    int32_t value = 0;
    if (!rtl::TryStrToInt(Token.Text, value)) RaiseFound(code, kIntegerExpected);
    return value;
  };
  ExpectNextToken({tktInt, tktParameter}, 30158, kIntegerExpected);
  // The count comes first and the start second: "TOP 10, 21" gives TopCount 10 and TopStart 21.
  // The build adds a row limit only when TopCount is zero or more, so TOP 0 is a limit too.
  TopCount = integer(30158);
  ExpectNextToken({}, 0, "");
  if (Token.TokenType == tktComma) {
    ExpectNextToken({tktInt, tktParameter}, 30159, kIntegerExpected);
    TopStart = integer(30159);
    ExpectNextToken({}, 0, "");
  }
}

void TKMRSQLSelect::ParseSelectItem() {
  auto item = std::make_unique<TKMRSelectListItem>();
  // A lone name (or "*") that selects no field twice holds no expression after all: its name is
  // taken straight from the token, without parsing it into one.
  const bool plain = TKMRExpression::IsLoneFieldName(Lexer) && (Token.Text == "*" || !RepeatsPlainField("", Token.Text));
  if (plain) {
    item->FieldName = Token.Text;
    // Nothing has consumed the name yet, so the lexer is moved past it by hand and Token reloaded,
    // which leaves both where ParseValue would have left them.
    Lexer.SetTokenPosition(Lexer.GetTokenPosition() + 1);
    GetCurrentToken();
  } else {
    item->Expression = std::make_unique<TKMRExpression>();
    item->Expression->InMemory = Query.GetInMemory() ? 1 : 0;
    // Kept so that the error names the place where the expression should have begun, not the token
    // at which parsing gave up.
    const TToken start = Token;
    item->Expression->ParseValue(&Query, Lexer);
    // The expression parser moves the lexer but not Token, so Token must be reloaded before
    // anything below looks at it.
    GetCurrentToken();
    if (!item->Expression->Root) {
      Token = start;
      RaiseFound(30160, "Expression expected, but '%s' found at line %d, column %d");
    }
  }
  bool aliased = false;
  // AS makes a name mandatory. Without AS a name token directly after the item is its alias, while
  // a reserved word such as FROM is of none of these kinds and ends the item.
  if (IsWord(kAs)) {
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString}, 30162,
                    "Field pseudonym expected, but '%s' found at line %d, column %d");
    aliased = true;
  } else if (IsKind({tktString, tktQuotedString, tktBracketedString})) {
    aliased = true;
  }
  if (aliased) {
    item->Alias = Token.Text;
    NextToken();
  }
  // The test of plain must come first: a plain item has no Expression to ask.
  if (!plain && !item->Expression->IsField()) {
    item->IsExpression = 1;
    SelectList.push_back(std::move(item));
    return;
  }
  // Splits "t.a" into table t and field a. A plain item already has its field name, and its table
  // name stays empty.
  if (!plain) item->Expression->GetFieldName(item->TableName, item->FieldName);
  // Reached by a star that is not the whole select list, alone or behind a table name. It stands
  // for many columns, so it keeps no expression.
  if (item->FieldName == "*") {
    item->AllFields = 1;
    item->Expression.reset();
    SelectList.push_back(std::move(item));
    return;
  }
  // A plain item was checked for repetition before it was read and needs no second look. The first
  // use of a field is kept by name alone, without its expression.
  if (plain || !RepeatsPlainField(item->TableName, item->FieldName)) {
    item->Expression.reset();
    SelectList.push_back(std::move(item));
    return;
  }
  // A repeated field keeps its expression and is treated as a computed column, since its name
  // already belongs to the first one. This also rules out a live result in BuildLiveAlgebra.
  item->IsExpression = 1;
  item->Duplicate = 1;
  if (item->Alias.empty()) {
    // "SELECT a, a, a" names the second item a_1 and the third a_2, because a_1 is by then an
    // alias in the list. Only items before this one are looked at, and the loop ends because that
    // list is finite. An alias given in the text is kept as it is.
    for (int32_t i = 1;; ++i) {
      const std::string candidate = rtl::Format("%s_%d", {item->FieldName, i});
      bool used = false;
      for (const auto& other : SelectList)
        if (rtl::AnsiSameText(other->TableName, item->TableName) &&
            (rtl::AnsiSameText(other->FieldName, candidate) || rtl::AnsiSameText(other->Alias, candidate)))
          used = true;
      if (!used) {
        item->Alias = candidate;
        break;
      }
    }
  }
  SelectList.push_back(std::move(item));
}

// Compares the names as written, ignoring case: "a" and "t.a" have different table names and do
// not repeat each other. Computed items and stars are skipped, so a third "a" matches the first
// one and not the second, which was made computed.
bool TKMRSQLSelect::RepeatsPlainField(std::string_view tableName, std::string_view fieldName) const {
  return std::any_of(SelectList.begin(), SelectList.end(), [&](const auto& earlier) {
    return earlier->IsExpression == 0 && earlier->AllFields == 0 && rtl::AnsiSameText(earlier->TableName, tableName) &&
           rtl::AnsiSameText(earlier->FieldName, fieldName);
  });
}

void TKMRSQLSelect::ParseInto() {
  constexpr TKMRTokenKinds kNameKinds = {tktString, tktQuotedString, tktBracketedString, tktReservedWord,
                                         tktParameter};
  // Reserved words are let through because MEMORY and IMMEDIATE are reserved words themselves.
  ExpectNextToken(kNameKinds, 30165, kTableExpected);
  if (IsWord(kMemory)) {
    InMemory = 1;
    ExpectNextToken(kNameKinds, 30165, kTableExpected);
    if (IsWord(kImmediate)) {
      IntoImmediate = 1;
      ExpectNextToken(kNameKinds, 30165, kTableExpected);
    }
  }
  IntoTableName = TokenName();
  NextToken();
  if (Token.TokenType == tktDot) {
    // What was read first turns out to be the database: "INTO archive.orders" holds archive as the
    // table until the dot moves it here and orders takes its place.
    IntoDatabaseName = IntoTableName;
    ExpectNextToken({tktString, tktQuotedString, tktBracketedString, tktParameter}, 30166, kTableExpected);
    IntoTableName = TokenName();
    NextToken();
  }
}

void TKMRSQLSelect::ParseFrom() {
  if (!IsWord(kFrom)) RaiseTokenExpected(30184, "FROM");
  constexpr TKMRTokenKinds kStartKinds = {tktString,    tktQuotedString, tktBracketedString, tktReservedWord,
                                          tktParameter, tktLeftParenthesis};
  bool first = true;
  for (;;) {
    // Each round starts on FROM or on a comma, so the same step moves to the first token of the
    // entry. The first entry and later ones differ in their error codes only.
    ExpectNextToken(kStartKinds, first ? 30180 : 30181, kTableExpected);
    std::unique_ptr<TKMRTableReference> reference = ParseReference();
    // A null reference means the token was of an accepted kind but starts no table, for example a
    // reserved word such as WHERE.
    if (!reference) RaiseFound(first ? 30183 : 30182, kTableExpected);
    TableRefs.push_back(std::move(reference));
    if (Token.TokenType != tktComma) return;
    first = false;
  }
}

// Serves WHERE, HAVING and ON alike. Token must already be on the first token of the condition and
// is reloaded after it, since the expression parser moves only the lexer.
std::unique_ptr<TKMRExpression> TKMRSQLSelect::ParseClauseCondition() {
  auto condition = std::make_unique<TKMRExpression>();
  condition->InMemory = Query.GetInMemory() ? 1 : 0;
  condition->ParseCondition(&Query, Lexer);
  GetCurrentToken();
  // With SELECT * the list is empty and there are no aliases to apply. Otherwise the items are
  // lent to the condition, and SelectList keeps owning them.
  if (SelectAll == 0) {
    TKMRExprSelectItems items;
    for (const auto& item : SelectList) items.push_back(item.get());
    condition->ApplySelectListAliases(items);
  }
  return condition;
}

std::unique_ptr<TKMRTableReference> TKMRSQLSelect::ParseReference() {
  std::unique_ptr<TKMRTableReference> reference = ParsePrimaryReference();
  if (reference) ParseJoinTail(*reference);
  return reference;
}

// Reads one table, derived table or parenthesised reference without the joins that follow it. Null
// means that nothing here starts a reference; the caller raises with the code for its own
// position.
std::unique_ptr<TKMRTableReference> TKMRSQLSelect::ParsePrimaryReference() {
  if (Token.TokenType == tktLeftParenthesis) {
    // Holds its level until this branch returns, so the recursion below is bounded: a parenthesis
    // inside the brackets arrives here again one level deeper.
    TKMRSQLNestingScope scope(Query, TKMRSQLNestingScope::Kind::Reference, Token);
    ExpectNextToken({}, 0, "");
    std::unique_ptr<TKMRTableReference> inner = ParseReference();
    if (!inner) RaiseFound(30179, "Field name expected, but '%s' found at line %d, column %d");
    if (Token.TokenType == tktRightParenthesis) NextToken();
    std::string alias;
    // An alias behind the parenthesis replaces the inner one: "(a x) y" is known as y. Without one
    // the inner alias stays.
    if (ParseAlias(alias)) inner->Alias = alias;
    return inner;
  }
  // A derived table arrives here from the parenthesis branch, which has consumed the bracket and
  // reads the alias after the closing one. That is why no alias is read here.
  if (IsWord(kSelect)) {
    auto reference = std::make_unique<TKMRTableReference>();
    reference->MakeSubquery(Lexer, Query);
    GetCurrentToken();
    return reference;
  }
  if (IsKind({tktString, tktQuotedString, tktBracketedString, tktParameter}) || IsWord(kMemory)) {
    // An operator is no table name.
    if (Token.TokenType == tktString && !Token.Text.empty() &&
        std::string_view("*/+-<>=|:?").find(Token.Text[0]) != std::string_view::npos)
      return nullptr;
    auto reference = std::make_unique<TKMRTableReference>();
    ParseNamedReference(*reference);
    return reference;
  }
  return nullptr;
}

// Reads an optional MEMORY, a name with an optional database before a dot, an alias and a
// password, in that order.
void TKMRSQLSelect::ParseNamedReference(TKMRTableReference& reference) {
  constexpr TKMRTokenKinds kNameKinds = {tktString, tktQuotedString, tktBracketedString, tktReservedWord,
                                         tktParameter};
  reference.InMemory = Query.GetInMemory() ? 1 : 0;
  if (IsWord(kMemory)) {
    reference.InMemory = 1;
    ExpectNextToken(kNameKinds, 30180, kTableExpected);
  }
  if (Token.TokenType == tktParameter && Token.Value != nullptr) {
    // A parameter may name the file as well: "file".table. The quotes must be balanced and the
    // dot and a table name must follow, or the whole value is refused.
    const std::string value = Token.Value->GetAsString();
    if (!value.empty() && value[0] == '"') {
      const size_t close = value.find('"', 1);
      // For the value "a.dat".t the closing quote is at 6, the dot at 7 and the table name starts
      // at 8, inside the length of 9; the file is then a.dat and the table t. An empty file name
      // puts the closing quote at 1 and is refused.
      if (close == std::string::npos || close + 2 >= value.size() || value[close + 1] != '.' || close == 1)
        RaiseKMR(30180, kTableExpected, {value, Token.Line, Token.Column});
      reference.DatabaseFileName = value.substr(1, close - 1);
      reference.TableName = value.substr(close + 2);
    } else {
      reference.TableName = value;
    }
  } else {
    reference.TableName = Token.Text;
  }
  NextToken();
  if (Token.TokenType == tktDot) {
    // A parameter that already named its file cannot be qualified again. One that gave a bare name
    // can, and that name then becomes the database.
    if (!reference.DatabaseFileName.empty()) RaiseFound(30180, kTableExpected);
    reference.DatabaseFileName = reference.TableName;
    ExpectNextToken(kNameKinds, 30180, kTableExpected);
    reference.TableName = TokenName();
    NextToken();
  }
  // The token kinds were checked, but a parameter value or a quoted name may still be empty.
  if (reference.TableName.empty()) RaiseFound(30180, kTableExpected);
  ParseAlias(reference.Alias);
  if (IsWord(kPassword)) {
    ExpectNextToken({tktQuotedString, tktParameter}, 30178,
                    "Quoted password expected (for PASSWORD \"passwordData\"), but '%s' found at line %d, column %d");
    reference.Password = TokenName();
    NextToken();
  }
}

void TKMRSQLSelect::ParseJoinTail(TKMRTableReference& reference) {
  auto isJoinWord = [this] {
    return IsWord(kCross) || IsWord(kNatural) || IsWord(kInner) || IsWord(kLeft) || IsWord(kRight) ||
           IsWord(kFull) || IsWord(kOuter) || IsWord(kJoin);
  };
  // Every round consumes one join and its right side. "NATURAL LEFT OUTER JOIN b" sets natural,
  // then Left, skips OUTER and arrives at JOIN; a bare JOIN keeps the Inner it started with.
  while (Token.TokenType == tktReservedWord && isJoinWord()) {
    TKMRJoinType joinType = TKMRJoinType::Inner;
    bool natural = false;
    bool sawWord = false;
    // Steps over one join word. Another reserved word must follow, as no join word but JOIN may
    // stand directly before a table; the code tells which word was left without one.
    auto word = [&](int32_t code) {
      sawWord = true;
      ExpectNextToken({tktReservedWord}, code, kUnexpectedToken);
    };
    auto optionalOuter = [&] {
      if (IsWord(kOuter)) word(30174);
    };
    auto kindWord = [&]() -> bool {
      if (IsWord(kInner)) {
        joinType = TKMRJoinType::Inner;
        word(30170);
      } else if (IsWord(kLeft)) {
        joinType = TKMRJoinType::Left;
        word(30171);
      } else if (IsWord(kRight)) {
        joinType = TKMRJoinType::Right;
        word(30172);
      } else if (IsWord(kFull)) {
        joinType = TKMRJoinType::Full;
        word(30173);
      } else {
        return false;
      }
      // OUTER is accepted after LEFT, RIGHT and FULL. After INNER it is left in place and fails
      // the test for JOIN below.
      if (joinType != TKMRJoinType::Inner) optionalOuter();
      return true;
    };
    if (IsWord(kCross)) {
      joinType = TKMRJoinType::Cross;
      word(30168);
    } else if (IsWord(kNatural)) {
      natural = true;
      word(30169);
      if (!kindWord()) optionalOuter();
    } else if (!kindWord()) {
      optionalOuter();
    }
    if (!IsWord(kJoin)) {
      if (!sawWord) return;
      RaiseTokenExpected(30175, "JOIN");
    }
    ExpectNextToken({}, 0, "");
    // Only a primary reference is read, so that a following JOIN belongs to this loop and not to
    // the right side. A join on the right needs parentheses.
    std::unique_ptr<TKMRTableReference> right = ParsePrimaryReference();
    if (!right) RaiseFound(30176, kTableExpected);
    std::unique_ptr<TKMRExpression> on;
    std::unique_ptr<std::vector<std::string>> usingColumns;
    if (IsWord(kOn)) {
      NextToken();
      on = ParseClauseCondition();
    } else if (IsWord(kUsing)) {
      NextToken();
      if (Token.TokenType != tktLeftParenthesis) RaiseTokenExpected(30167, "(");
      NextToken();
      usingColumns = std::make_unique<std::vector<std::string>>();
      ParseNameList(*usingColumns);
      if (Token.TokenType != tktRightParenthesis) RaiseTokenExpected(30167, ")");
      NextToken();
    }
    // The reference itself becomes the join, and the next round takes the whole of it as its left
    // side: "a JOIN b JOIN c" is (a JOIN b) JOIN c.
    reference.MakeJoin(std::move(right), joinType, std::move(on), std::move(usingColumns), natural);
  }
}

// Has to run before a build that takes the expressions over, since that build empties SelectList
// and Where. Items kept by name alone have no expression and are passed over.
void TKMRSQLSelect::CollectParameterConstants(TKMRParameterConstants& constants) const {
  for (const auto& item : SelectList)
    if (item->Expression) constants.Collect(item->Expression->Root.get());
  for (const auto& reference : TableRefs) CollectReferenceConstants(*reference, constants);
  if (Where) constants.Collect(Where->Root.get());
  if (Having) constants.Collect(Having->Root.get());
}

bool TKMRSQLSelect::ConditionsApplied() {
  // The choice is made on "Root or whereLeft_" as a whole. Once either is set, what the build left
  // of WHERE counts, and null means nothing was left; before that the parsed WHERE is looked at.
  const TKMRExpression* where = Root || whereLeft_ ? whereLeft_.get() : Where.get();
  return DerivedConditionsOpen == 0 && (where == nullptr || where->IsEmpty()) && (!Having || Having->IsEmpty());
}

namespace {

}  // namespace

// Turns one FROM entry into operators, joins recursively from their two sides. The expressions of
// the reference are copied before use, so a join's ON condition survives for another build.
// Leftover conditions raise unless allowOpenConditions is set.
std::unique_ptr<TKMRAO> TKMRSQLSelect::BuildReference(const TKMRTableReference& reference, TKMRSQLQueryContext& query,
                                                      TKMRExprAO* outerOperator, TKMRCursor* outerCursor,
                                                      bool allowOpenConditions, bool live) {
  switch (reference.Kind) {
    case TKMRTableReferenceKind::Table: {
      auto table = std::make_unique<TKMRTable>();
      table->SetSessionName(query.GetSessionName());
      table->SetDatabaseName(query.GetDatabaseName());
      table->SetTableName(reference.TableName);
      table->SetInMemory(reference.InMemory != 0);
      std::unique_ptr<TKMRDatabase> database;
      if (!reference.DatabaseFileName.empty()) {
        // Another file is only read: opened read-only and without questions, never created,
        // repaired or converted.
        database = std::make_unique<TKMRDatabase>();
        database->SetSessionName(query.GetSessionName());
        // The name is made unique so that several files opened at once do not share one.
        database->SetDatabaseName(MakeUniqueName("TEMP_DB"));
        database->SetDatabaseFileName(reference.DatabaseFileName);
        database->SetPassword(reference.Password);
        database->SetSilentMode(true);
        database->SetNoQuestions(true);
        database->SetReadOnly(true);
        // Replaces the query's database set above: the table finds the other file through this
        // database's name. Both objects go to the operator, so they live equally long.
        table->SetDatabaseName(database->DatabaseName());
      }
      return std::make_unique<TKMRAOTable>(reference.TableName, std::move(table), std::move(database), reference.Alias,
                                           live);
    }
    case TKMRTableReferenceKind::Subquery: {
      std::unique_ptr<TKMRAO> root =
          reference.Subquery->BuildAlgebra(query, true, outerOperator, outerCursor, allowOpenConditions);
      DerivedConditionsOpen = reference.Subquery->ConditionsApplied() ? 0 : 1;
      // A derived table has no name of its own, so its alias serves as both and qualified names
      // above can refer to it.
      root->Alias = reference.Alias;
      root->TableName = reference.Alias;
      return root;
    }
    case TKMRTableReferenceKind::Join: break;
  }
  // Both sides must exist before the ON condition is looked at, because its fields are matched
  // against these two operators.
  std::unique_ptr<TKMRAO> left = BuildReference(*reference.Left, query, outerOperator, outerCursor, allowOpenConditions);
  std::unique_ptr<TKMRAO> right = BuildReference(*reference.Right, query, outerOperator, outerCursor, allowOpenConditions);
  const bool outer = reference.JoinType == TKMRJoinType::Left || reference.JoinType == TKMRJoinType::Right ||
                     reference.JoinType == TKMRJoinType::Full;
  TKMRFields leftKeys, rightKeys;
  std::unique_ptr<TKMRExpression> on = reference.OnCondition ? CloneExpression(*reference.OnCondition) : nullptr;
  // A natural join passes its flag to the join operator and a cross join has no keys, so neither
  // collects any here.
  if (reference.Natural == 0 && reference.JoinType != TKMRJoinType::Cross) {
    if (reference.UsingColumns) {
      for (const std::string& name : *reference.UsingColumns) {
        leftKeys.Add("", name);
        rightKeys.Add("", name);
      }
    } else if (on) {
      // From "a.id = b.id AND a.x > 5" the equality becomes a key pair, and the comparison with 5
      // stays in the condition.
      on->ExtractJoinConditions(left.get(), right.get(), leftKeys, rightKeys);
    }
  }
  std::unique_ptr<TKMRExpression> residual;
  // An outer join must still return rows whose condition fails, filled with nulls, so the rest
  // goes into the join instead of filtering rows. The move leaves the pointer null and so skips
  // the push-down below.
  if (outer && on && !on->IsEmpty()) residual = std::move(on);
  auto join = std::make_unique<TKMRAOJoin>(std::move(left), std::move(right), reference.JoinType, &leftKeys,
                                           &rightKeys, reference.Natural != 0, std::move(residual));
  if (on && !on->IsEmpty()) {
    // For inner and cross joins the rest of ON filters like a WHERE and may sink to whichever side
    // can test it.
    on->PushDownConditions(join.get(), outerOperator, false, true, outerCursor);
    if (!on->IsEmpty() && !allowOpenConditions) RaiseKMR(20270, "ON condition for JOIN is not applicable");
  }
  join->Alias = reference.Alias;
  return join;
}

// Copies member by member: a new member of the item has to be added here too, or operators built
// from copies lose it. Expressions are cloned because the operators consume them.
std::vector<std::unique_ptr<TKMRSelectListItem>> TKMRSQLSelect::CopySelectList() const {
  std::vector<std::unique_ptr<TKMRSelectListItem>> items;
  for (const auto& item : SelectList) {
    auto copy = std::make_unique<TKMRSelectListItem>();
    copy->TableName = item->TableName;
    copy->AllFields = item->AllFields;
    copy->FieldName = item->FieldName;
    copy->IsExpression = item->IsExpression;
    copy->Duplicate = item->Duplicate;
    copy->Alias = item->Alias;
    if (item->Expression) copy->Expression = CloneExpression(*item->Expression);
    items.push_back(std::move(copy));
  }
  return items;
}

// Tries to build an operator directly over the one table, without the projection that copies rows.
// Null means that no live result is possible; the refusals by shape come before a table is made.
std::unique_ptr<TKMRAO> TKMRSQLSelect::BuildLiveAlgebra(TKMRSQLQueryContext& query) {
  // A table of another database file is only ever read.
  if (TableRefs.size() != 1 || TableRefs[0]->Kind != TKMRTableReferenceKind::Table ||
      !TableRefs[0]->DatabaseFileName.empty() || !GroupBy.Items.empty() || Having || TopCount >= 0)
    return nullptr;
  // A computed column (a repeated field included) or an aggregate needs a copy.
  for (const auto& item : SelectList)
    if (item->IsExpression != 0) return nullptr;
  DerivedConditionsOpen = 0;
  whereLeft_.reset();
  std::vector<std::unique_ptr<TKMRSelectListItem>> items = CopySelectList();
  if (Where) whereLeft_ = CloneExpression(*Where);
  // The last argument asks for a live table. With a single plain table and no outer query there is
  // nothing that could resolve a leftover condition, so open ones are not allowed.
  std::unique_ptr<TKMRAO> root = BuildReference(*TableRefs[0], query, nullptr, nullptr, false, true);
  root->PrepareFields(items, Distinct != 0, nullptr, nullptr);
  ApplyOrderBy(*root);
  if (whereLeft_) whereLeft_->PushDownConditions(root.get(), nullptr, false, true, nullptr);
  if (whereLeft_ && !whereLeft_->IsEmpty()) RaiseKMR(30144, "Search condition is not applicable");
  auto* table = dynamic_cast<TKMRAOTable*>(root.get());
  // Known only after the conditions have been pushed to the table. Returning null this late is
  // harmless to the statement: the build worked on copies, and BuildAlgebra resets whereLeft_ and
  // starts again from the parsed parts.
  if (table != nullptr && table->ConditionReadsBlob()) return nullptr;
  return root;
}

// True for "SELECT UPPER(name) AS n ... GROUP BY n". Items with aggregates do not count, since
// their values exist only once the groups do. The alias is compared with the field name alone,
// ignoring case.
bool TKMRSQLSelect::GroupsByComputedItem(const std::vector<std::unique_ptr<TKMRSelectListItem>>& items) const {
  return std::any_of(items.begin(), items.end(), [&](const auto& item) {
    if (item->IsExpression == 0 || !item->Expression || item->Expression->HasAggregates()) return false;
    return std::any_of(GroupBy.Items.begin(), GroupBy.Items.end(),
                       [&](const TKMRFieldRef& field) { return rtl::AnsiSameText(field.FieldName, item->Alias); });
  });
}

// Tells BuildAlgebra whether the projection above the grouping can be left out; any doubt answers
// false and keeps it.
bool TKMRSQLSelect::GroupingIsResult(const std::vector<std::unique_ptr<TKMRSelectListItem>>& items, bool requestLive,
                                     TKMRExprAO* outerOperator, TKMRCursor* outerCursor) const {
  // The statement's own result, read only through its table (no operator above reads the grouping's
  // columns, nothing orders, limits, filters or copies the rows).
  if (requestLive || outerOperator != nullptr || outerCursor != nullptr) return false;
  if (Having || Distinct != 0 || TopCount >= 0 || !SortSpecs.empty() || !IntoTableName.empty()) return false;
  // "*" of a grouping reaches its computed columns as well: only the projection shows it as asked.
  return std::none_of(items.begin(), items.end(), [](const auto& item) { return item->AllFields != 0; });
}

// Each operator takes ownership of the one below it, and root is always the top. The outer
// operator and cursor let conditions refer to an enclosing query. With allowOpenConditions, a
// condition that cannot be placed stays open instead of raising.
std::unique_ptr<TKMRAO> TKMRSQLSelect::BuildAlgebra(TKMRSQLQueryContext& query, bool requestLive,
                                                    TKMRExprAO* outerOperator, TKMRCursor* outerCursor,
                                                    bool allowOpenConditions) {
  DerivedConditionsOpen = 0;
  whereLeft_.reset();
  // Read before the select list may be moved away below. An aggregate groups even without GROUP
  // BY, so "SELECT COUNT(*) FROM t" makes one group of the whole table.
  bool aggregates = false;
  for (const auto& item : SelectList)
    if (item->Expression && item->Expression->HasAggregates()) aggregates = true;
  // HAVING without grouping makes the input one group.
  const bool grouping = !GroupBy.Items.empty() || (SelectAll == 0 && aggregates) || Having;

  // The operators take the expressions over: they work on copies, unless nothing builds the
  // statement again.
  const bool takeOver = buildOnlyOnce_ != 0;
  // Cleared at once, so the permission covers this build only. A build that uses it leaves
  // SelectList and Where empty.
  buildOnlyOnce_ = 0;
  std::vector<std::unique_ptr<TKMRSelectListItem>> items = takeOver ? std::move(SelectList) : CopySelectList();
  if (Where) whereLeft_ = takeOver ? std::move(Where) : CloneExpression(*Where);

  std::unique_ptr<TKMRAO> root = BuildReference(*TableRefs[0], query, outerOperator, outerCursor, allowOpenConditions);
  for (size_t i = 1; i < TableRefs.size(); ++i) {
    std::unique_ptr<TKMRAO> right = BuildReference(*TableRefs[i], query, outerOperator, outerCursor, allowOpenConditions);
    // field = field conjuncts of WHERE between the two become the join's keys.
    TKMRFields leftKeys, rightKeys;
    // In "FROM a, b WHERE a.id = b.id AND a.x > 1" one pair is found and the join is inner; with
    // none it is a cross join. The left side is all that was joined so far, so a third table can
    // find its partner in either of the first two.
    const int32_t found = whereLeft_ ? whereLeft_->ExtractJoinConditions(root.get(), right.get(), leftKeys, rightKeys) : 0;
    root = std::make_unique<TKMRAOJoin>(std::move(root), std::move(right),
                                        found > 0 ? TKMRJoinType::Inner : TKMRJoinType::Cross, &leftKeys, &rightKeys,
                                        false, nullptr);
  }
  // A result is always a copy: the projection operator over the table makes it.
  root = std::make_unique<TKMRAOTableExpr>(std::move(root));
  // A computed item that GROUP BY names by its alias is computed below the grouping, which then
  // groups by that column.
  if (grouping && GroupsByComputedItem(items)) root->PrepareFields(items, false, outerOperator, outerCursor);
  // Runs before the grouping is put on top, so WHERE filters the rows that enter the groups and
  // not the groups themselves.
  if (whereLeft_) whereLeft_->PushDownConditions(root.get(), outerOperator, false, true, outerCursor);
  bool groupingIsResult = false;
  if (grouping) {
    root = std::make_unique<TKMRAOGroupBy>(std::move(root), items, GroupBy);
    // DISTINCT is withheld here because it concerns the output rows, which the projection above
    // produces.
    root->PrepareFields(items, false, outerOperator, outerCursor);
    if (Having) {
      std::unique_ptr<TKMRExpression> having = CloneExpression(*Having);
      // Comes after the grouping's columns are prepared, since HAVING tests those, aggregates
      // included.
      having->PushDownConditions(root.get(), outerOperator, true, false, outerCursor);
      if (!having->IsEmpty() && !allowOpenConditions) RaiseKMR(20244, "'Having' condition is not applicable");
    }
    // DISTINCT and the output columns apply to the grouped rows; a projection that would only
    // copy them as they are is not made.
    groupingIsResult = GroupingIsResult(items, requestLive, outerOperator, outerCursor);
    if (!groupingIsResult) root = std::make_unique<TKMRAOTableExpr>(std::move(root));
  }
  if (!groupingIsResult) root->PrepareFields(items, Distinct != 0, outerOperator, outerCursor);
  // Sorting has to be set before the row limit goes on top: "TOP 10 ... ORDER BY d" means the
  // first ten in that order.
  ApplyOrderBy(*root);
  // A second attempt for what was left, now that the output columns are prepared. With grouping it
  // is not made, because the condition would then meet grouped rows.
  if (whereLeft_ && !grouping) whereLeft_->PushDownConditions(root.get(), outerOperator, false, true, outerCursor);
  if (whereLeft_ && !whereLeft_->IsEmpty() && !allowOpenConditions)
    RaiseKMR(30144, "Search condition is not applicable");
  // Called while root is still the projection, before a row limit wraps it, and only for an
  // ungrouped statement with no enclosing query.
  if (!grouping && outerOperator == nullptr && outerCursor == nullptr) ReadDistinctFromIndex(*root);
  if (TopCount >= 0) {
    root = std::make_unique<TKMRAOSQLTopRowCount>(std::move(root));
    // Start first, then count, the reverse of the order in the text: "TOP 10, 21" calls this with
    // 21 and 10.
    root->SetRowRange(TopStart, TopCount);
  }
  return root;
}
