/*
 * Runs a text of one or more SQL statements for a query and returns the cursor of the last one.
 * ExecuteStatements readies the lexer, then parses and executes one statement after the other,
 * adding up their affected rows. When the text is a single statement that allows it, the parsed
 * object stays and the next run only gives it new parameter values. Statements point into the
 * lexer, so they are dropped before it is replaced or handed on.
 */
#include "engine/sql/processor/KMRSQLProcessor.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"
#include "engine/sql/processor/KMRSpareLexer.h"
#include "engine/sql/ddl/KMRDDLAlterTable.h"
#include "engine/sql/ddl/KMRDDLCreateIndex.h"
#include "engine/sql/ddl/KMRDDLCreateTable.h"
#include "engine/sql/ddl/KMRDDLDropIndex.h"
#include "engine/sql/ddl/KMRDDLDropTable.h"
#include "engine/sql/ddl/KMRDDLTruncateTable.h"
#include "engine/sql/dml/KMRSQLDelete.h"
#include "engine/sql/dml/KMRSQLInsert.h"
#include "engine/sql/dml/KMRSQLUpdate.h"
#include "engine/sql/processor/KMRSQLUnion.h"
#include "engine/sql/transaction/KMRSQLTransactionStatements.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/lexer/KMRLexer.h"

namespace {

constexpr int16_t kSelect = ReservedWordId("SELECT");
constexpr int16_t kCreate = ReservedWordId("CREATE");
constexpr int16_t kDrop = ReservedWordId("DROP");
constexpr int16_t kAlter = ReservedWordId("ALTER");
constexpr int16_t kRename = ReservedWordId("RENAME");
constexpr int16_t kTable = ReservedWordId("TABLE");
constexpr int16_t kIndex = ReservedWordId("INDEX");
constexpr int16_t kUnique = ReservedWordId("UNIQUE");

constexpr const char* kEndFound = "Unexpected end of SQL command found at line %d, column %d";
constexpr const char* kObjectExpected = "Object type keyword expected, but '%s' found at line %d, column %d";

bool IsWord(const TToken& token, int16_t id) { return IsReservedWord(token, id); }

[[noreturn]] void RaiseFound(int32_t code, const char* format, const TToken& token) {
  RaiseKMR(code, format, {token.Text, token.Line, token.Column});
}

}  // namespace

// Both flags are read from the query once, here; a change made to the query later does not reach
// them.
TKMRSQLProcessor::TKMRSQLProcessor(TKMRSQLQueryContext& query)
    : Query(query), RequestLive(query.GetRequestLive() ? 1 : 0), InMemory(query.GetInMemory() ? 1 : 0) {}

TKMRSQLProcessor::~TKMRSQLProcessor() {
  // Statements point into the lexer: they go first. The lexer is kept for the next processor.
  Statement.reset();
  GiveSpareLexer(std::move(Lexer), std::move(lexerParams_));
}

TKMRCursor* TKMRSQLProcessor::ExecuteStatements() {
  RowsAffected = 0;
  if (!keptStatement_) Statement.reset();
  // PrepareLexer stands first in the condition because it must run in any case: the loop below
  // needs the lexer it leaves, kept statement or not.
  if (PrepareLexer() && keptStatement_ && RunKeptStatement()) return FirstResultRow();
  DropStatements();
  // Each statement is parsed only after the one before it has run, so it can use a table just
  // created. It also means that a parse error in the third is raised when the first two have taken
  // effect.
  while (ParseNextStatement(*Lexer)) {
    uint8_t readOnly = ResultReadOnly;
    // A statement that is not kept for the next run runs once: that run parses the text anew.
    const bool kept = Lexer->CommandCount() == 1 && Statement->KeptAfterRun();
    if (!kept) Statement->RunsOnce();
    Statement->Execute(Query, true, RequestLive != 0, readOnly, nullptr, nullptr);
    ResultReadOnly = readOnly;
    // A sum over the text: statements that affect 3 and 2 rows give 5.
    RowsAffected += Statement->RowsAffected;
  }
  if (!Statement) return nullptr;
  // Asked again because the answer counts after a successful run. If Execute raises, this line is
  // not reached.
  keptStatement_ = Lexer->CommandCount() == 1 && Statement->KeptAfterRun();
  return FirstResultRow();
}

TKMRCursor* TKMRSQLProcessor::FirstResultRow() const {
  TKMRCursor* cursor = Statement ? Statement->GetResultCursor() : nullptr;
  if (cursor != nullptr) cursor->First();
  return cursor;
}

void TKMRSQLProcessor::ExecuteNoResult() { ExecuteStatements(); }

// Called between runs. A statement that is not kept goes entirely, and with it the cursor
// ExecuteStatements returned.
void TKMRSQLProcessor::FreeStatements() {
  if (!keptStatement_) {
    Statement.reset();
    return;
  }
  // A kept query holds nothing between its runs: its result and the tables it read go now.
  if (auto* query = dynamic_cast<TKMRSQLUnion*>(Statement.get())) query->ReleaseRun();
}

bool TKMRSQLProcessor::RunKeptStatement() {
  // Kept again only when this run succeeds.
  keptStatement_ = false;
  if (!Lexer->NextCommand() || !Statement->ReadyToRunAgain(Query)) {
    // The text is parsed from its first statement instead (whose tokens were not read).
    Lexer->SetCurrentCommandIndex(-1);
    return false;
  }
  uint8_t readOnly = ResultReadOnly;
  Statement->Execute(Query, true, RequestLive != 0, readOnly, nullptr, nullptr);
  ResultReadOnly = readOnly;
  RowsAffected = Statement->RowsAffected;
  keptStatement_ = true;
  return true;
}

// True means that the tokens at hand serve this run with the new parameter values. It does not say
// that a statement is kept, as a spare lexer comes without one.
bool TKMRSQLProcessor::PrepareLexer() {
  const TKMRSQLParams& params = Query.GetParams();
  std::vector<std::string> names;
  names.reserve(static_cast<size_t>(params.Count()));
  for (int32_t i = 0; i < params.Count(); ++i) names.push_back(params.Items(i).Name);
  if (!Lexer) {
    // The first run: the lexer of a processor gone before serves when it split the same text.
    TKMRSpareLexer spare = TakeSpareLexer();
    Lexer = std::move(spare.Lexer);
    lexerParams_ = std::move(spare.ParamNames);
  }
  // Names must agree in number and order: the same text with parameters a, b and then b, a gets a
  // new lexer. Rebind comes last, so only a lexer that matches takes the values, and it may still
  // refuse.
  if (Lexer && Lexer->Text() == SQLText && lexerParams_ == names && Lexer->Rebind(params)) return true;
  // Statements point into the lexer: they go first.
  DropStatements();
  Lexer.reset();
  Lexer = std::make_unique<TKMRLexer>(SQLText, false, &params);
  lexerParams_ = std::move(names);
  return false;
}

bool TKMRSQLProcessor::ParseNextStatement(TKMRLexer& lexer) {
  if (lexer.CommandCount() == 0) RaiseKMR(30145, "Blank SQL command");
  // Leaves before the reset below when the text is used up, so Statement still holds the last
  // statement, whose cursor and keeping ExecuteStatements asks for.
  if (!lexer.NextCommand()) return false;
  Statement.reset();
  TToken first;
  if (!lexer.GetCurrentToken(first)) RaiseKMR(30146, "Blank SQL command");
  // The keyword after the first one, for the statements named by two; the position stays.
  auto second = [&](TToken& token) { return lexer.LookAheadToken(token); };

  // A query expression may open with a parenthesis, as in (SELECT ...) UNION ....
  if (IsWord(first, kSelect) || first.TokenType == tktLeftParenthesis) {
    std::unique_ptr<TKMRSQLUnion> query = TKMRSQLUnion::Create(lexer, Query);
    TToken rest;
    // The query parser stops at the first token it cannot use; anything left over is an error
    // here, before the query is run or considered for keeping.
    if (lexer.GetCurrentToken(rest))
      RaiseFound(20260, "End of SQL command expected, but '%s' found at line %d, column %d", rest);
    query->DecideKeeping(lexer);
    Statement = std::move(query);
    return true;
  }
  if (first.TokenType != tktReservedWord)
    RaiseFound(30154, "SQL token expected, but '%s' found at line %d, column %d", first);
  // The comma operator stores the statement and returns true. Statements named by one keyword are
  // parsed with the lexer still on that keyword.
  if (IsWord(first, ReservedWordId("INSERT"))) return Statement = TKMRSQLCommand::Create<TKMRSQLInsert>(lexer, Query), true;
  if (IsWord(first, ReservedWordId("UPDATE"))) return Statement = TKMRSQLCommand::Create<TKMRSQLUpdate>(lexer, Query), true;
  if (IsWord(first, ReservedWordId("DELETE"))) return Statement = TKMRSQLCommand::Create<TKMRSQLDelete>(lexer, Query), true;
  if (IsWord(first, ReservedWordId("START")))
    return Statement = TKMRSQLCommand::Create<TKMRSQLStartTransaction>(lexer, Query), true;
  if (IsWord(first, ReservedWordId("COMMIT"))) return Statement = TKMRSQLCommand::Create<TKMRSQLCommit>(lexer, Query), true;
  if (IsWord(first, ReservedWordId("ROLLBACK")))
    return Statement = TKMRSQLCommand::Create<TKMRSQLRollback>(lexer, Query), true;
  if (IsWord(first, ReservedWordId("TRUNCATE")))
    return Statement = TKMRSQLCommand::Create<TKMRDDLTruncateTable>(lexer, Query), true;
  TToken next = first;
  struct Pair {
    int16_t first;
    int32_t otherCode, endCode;
    std::initializer_list<int16_t> objects;
  };
  // For each first keyword: the code for a wrong second word, the code for none at all, and the
  // words allowed. DROP alone raises 30150, DROP followed by SELECT 30149.
  static const Pair kPairs[] = {{kCreate, 30147, 30148, {kTable, kUnique, kIndex}},
                                {kDrop, 30149, 30150, {kTable, kIndex}},
                                {kAlter, 30151, 30152, {kTable}}};
  for (const Pair& pair : kPairs) {
    if (!IsWord(first, pair.first)) continue;
    if (!second(next)) RaiseKMR(pair.endCode, kEndFound, {first.Line, first.Column});
    for (int16_t object : pair.objects)
      if (IsWord(next, object)) {
        // The statement object parses from the second keyword.
        const bool onTable = IsWord(next, kTable);
        lexer.GetNextToken(next);
        if (pair.first == kAlter)
          Statement = TKMRSQLCommand::Create<TKMRDDLAlterTable>(lexer, Query);
        else if (pair.first == kCreate)
          Statement = onTable ? std::unique_ptr<TKMRSQLCommand>(TKMRSQLCommand::Create<TKMRDDLCreateTable>(lexer, Query))
                              : TKMRSQLCommand::Create<TKMRDDLCreateIndex>(lexer, Query);
        else
          Statement = onTable ? std::unique_ptr<TKMRSQLCommand>(TKMRSQLCommand::Create<TKMRDDLDropTable>(lexer, Query))
                              : TKMRSQLCommand::Create<TKMRDDLDropIndex>(lexer, Query);
        return true;
      }
    RaiseFound(pair.otherCode, kObjectExpected, next);
  }
  // Kept out of kPairs because TABLE is optional here: RENAME a and RENAME TABLE a both start the
  // statement's parser on a.
  if (IsWord(first, kRename)) {
    if (!second(next)) RaiseKMR(30353, kEndFound, {first.Line, first.Column});
    // The statement object parses from the token after RENAME, or after RENAME TABLE.
    lexer.GetNextToken(next);
    if (IsWord(next, kTable)) lexer.GetNextToken(next);
    Statement = TKMRSQLCommand::Create<TKMRDDLRenameTable>(lexer, Query);
    return true;
  }
  // Reached by a reserved word that starts no statement; a first token that is no reserved word
  // was refused above with 30154.
  RaiseFound(30153, "SQL token expected, but '%s' found at line %d, column %d", first);
}
