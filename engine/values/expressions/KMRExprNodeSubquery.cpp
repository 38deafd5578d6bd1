/*
 * Runs a SELECT nested in an expression and reads its result as a single value, a row, an
 * existence test, a membership test or a quantified comparison. The node stores where the SELECT
 * starts in the lexer and reads it again whenever a command is needed. Evaluations go through Run,
 * which keeps the executed command of an uncorrelated subquery and rebuilds a correlated one each
 * time. The bind calls only store the outer operator, cursor and buffer for the next execution.
 * Lexer and Query are borrowed and must outlive the node and its clones.
 */
#include "engine/values/expressions/KMRExprNodeSubquery.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/values/expressions/KMRExprRecordBufferSwap.h"
#include "engine/values/expressions/KMRExprSQLServices.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/lexer/KMRLexer.h"
#include "platform/rtl/OleVariant.h"

// Gives the operator for exchanged operands: 5 > x becomes x < 5. An operator that is no
// comparison gives 0.
uint8_t SwapComparison(uint8_t op) {
  switch (op) {
    case eoEqual:
    case eoNotEqual: return op;
    case eoGreater: return eoLess;
    case eoLess: return eoGreater;
    case eoGreaterOrEqual: return eoLessOrEqual;
    case eoLessOrEqual: return eoGreaterOrEqual;
    default: return 0;
  }
}

// Gives the opposite test, not the mirrored one: < becomes >= here, but > in SwapComparison.
uint8_t NegateComparison(uint8_t op) {
  switch (op) {
    case eoEqual: return eoNotEqual;
    case eoNotEqual: return eoEqual;
    case eoGreater: return eoLessOrEqual;
    case eoLess: return eoGreaterOrEqual;
    case eoGreaterOrEqual: return eoLess;
    case eoLessOrEqual: return eoGreater;
    default: return 0;
  }
}

namespace {

// Puts the lexer back on the statement and token where it stood when the object goes.
class LexerPositionKeeper {
 public:
  explicit LexerPositionKeeper(TKMRLexer& lexer)
      : lexer_(lexer), statement_(lexer.CurrentCommandIndex()), position_(lexer.GetTokenPosition()) {}
  ~LexerPositionKeeper() {
    // The statement is selected first because the token position belongs to it; if that fails, the
    // position is not applied.
    if (lexer_.SetCurrentCommandIndex(statement_)) lexer_.SetTokenPosition(position_);
  }

 private:
  TKMRLexer& lexer_;
  int32_t statement_;
  int32_t position_;
};

}  // namespace

TKMRExprNodeSubquery::TKMRExprNodeSubquery(bool oneColumn, TKMRLexer& lexer, TKMRExprQuery& query, bool oneRow)
    : TKMRExprNode(eoNone, 1, 0),
      OneColumn(oneColumn ? 1 : 0),
      OneRow(oneRow ? 1 : 0),
      Query(&query),
      Lexer(&lexer),
      StatementIndex(lexer.CurrentCommandIndex()),
      TokenPosition(lexer.GetTokenPosition()) {
  // This parse is thrown away; it moves the lexer behind the subquery so that the outer parser can
  // go on there. The start was stored in the initialisers before.
  query.CreateUnion(lexer).reset();
  // The algebra is tried without an outer operator: if the conditions can be applied that way, the
  // subquery does not depend on the outer row. CanBindTo puts the lexer back behind the subquery.
  Correlated = CanBindTo(nullptr, nullptr, false, nullptr) ? 0 : 1;
}

TKMRExprNodeSubquery::~TKMRExprNodeSubquery() = default;

TKMRExprNodePtr TKMRExprNodeSubquery::Clone() const {
  std::unique_ptr<TKMRExprNodeSubquery> copy(new TKMRExprNodeSubquery(*this, CloneTag{}));
  CloneInto(*copy);
  return copy;
}

// Takes over position and binding without parsing again. The command and the cached answers are
// left out, so the copy runs the SELECT itself at first use.
TKMRExprNodeSubquery::TKMRExprNodeSubquery(const TKMRExprNodeSubquery& source, CloneTag)
    : TKMRExprNode(eoNone, 1, 0),
      OneColumn(source.OneColumn),
      OneRow(source.OneRow),
      Query(source.Query),
      Lexer(source.Lexer),
      StatementIndex(source.StatementIndex),
      TokenPosition(source.TokenPosition),
      OuterOperator(source.OuterOperator),
      OuterCursor(source.OuterCursor),
      OuterRecordBuffer(source.OuterRecordBuffer),
      Correlated(source.Correlated) {}

// Moves the shared lexer and leaves it behind the SELECT; a caller in the middle of parsing must
// save the position, as CanBindTo does.
std::unique_ptr<TKMRExprUnion> TKMRExprNodeSubquery::ReadSelect() {
  Lexer->SetCurrentCommandIndex(StatementIndex);
  Lexer->SetTokenPosition(TokenPosition);
  return Query->CreateUnion(*Lexer);
}

template <typename Step>
void TKMRExprNodeSubquery::Run(Step step) {
  // The kept command has been executed and has passed the checks below, so the step can read its
  // table directly.
  if (Correlated == 0 && Command) {
    step();
    return;
  }
  // A correlated command is built again at the next run, also when this one fails.
  struct DropCommand {
    TKMRExprNodeSubquery& node;
    ~DropCommand() {
      if (node.Correlated != 0) node.Command.reset();
    }
  } drop{*this};
  try {
    Command.reset();
    Command = ReadSelect();
    // While the SELECT runs, the outer cursor shows the record being evaluated, so outer
    // references read that row; the swap is undone on every way out.
    TKMRRecordBufferSwap swap(OuterCursor, OuterRecordBuffer);
    Command->Execute(OuterCursor, OuterOperator);
    TKMRExprDataSet* result = Command->GetResultTable();
    if (OneColumn != 0 && result->FieldCount() != 1)
      RaiseKMR(20246, "Subquery must have only one result field, but subquery's FieldCount=%d", {result->FieldCount()});
    // Eof after First means no row, no Eof after Next means at least two. The table is then no
    // longer on its first row, so steps that read rows call First themselves.
    if (OneRow != 0) {
      result->First();
      if (result->Eof()) RaiseKMR(20249, "Subquery must have one row, but it contains 0 rows");
      result->Next();
      if (!result->Eof()) RaiseKMR(20247, "Subquery must have only one row");
    }
    step();
  } catch (...) {
    // A half-finished command left here would be taken as complete by the next call, which would
    // then skip the checks.
    if (Correlated == 0) Command.reset();
    throw;
  }
}

TKMRVariant& TKMRExprNodeSubquery::GetValue() {
  Run([this] {
    TKMRExprDataSet* result = Command->GetResultTable();
    result->First();
    if (result->Eof())
      ScalarValue.Clear(bftUnknown);
    else
      result->ReadFieldValue(0, ScalarValue);
  });
  return ScalarValue;
}

// Fills RowValues for GetRowValue, which reads what the last run left. The variants are reused, so
// a pointer handed out earlier shows the new row after another run. An empty result sets each
// value to NULL.
void TKMRExprNodeSubquery::EvaluateRow() {
  Run([this] {
    TKMRExprDataSet* result = Command->GetResultTable();
    const int32_t count = result->FieldCount();
    RowValues.resize(static_cast<size_t>(count < 0 ? 0 : count));
    for (auto& value : RowValues)
      if (!value) value = std::make_unique<TKMRVariant>();
    result->First();
    const bool empty = result->Eof();
    for (int32_t i = 0; i < count; ++i) {
      if (empty)
        RowValues[static_cast<size_t>(i)]->Clear(bftUnknown);
      else
        result->ReadFieldValue(i, *RowValues[static_cast<size_t>(i)]);
    }
  });
}

TKMRVariant* TKMRExprNodeSubquery::GetRowValue(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= RowValues.size()) return nullptr;
  return RowValues[static_cast<size_t>(index)].get();
}

bool TKMRExprNodeSubquery::HasRows() {
  bool rows = false;
  Run([&] { rows = Command->GetResultTable()->RecordCount() > 0; });
  return rows;
}

bool TKMRExprNodeSubquery::ContainsValue(const TKMRVariant& value) {
  CompareValue = &value;
  bool found = false;
  Run([&] {
    TKMRExprDataSet* result = Command->GetResultTable();
    auto locate = [&] { return result->Locate(result->FieldName(0), value.GetAsVariant()); };
    if (Correlated != 0) {
      found = locate();
      return;
    }
    // The table of an uncorrelated subquery stays the same, so an equal value has the same answer:
    // for 7, 7, 8 in a row Locate runs twice.
    if (CacheValid == 0 || value.Compare(LastValue, false, false, false) != crEqual) {
      CachedResult = locate() ? 1 : 0;
      CacheValid = 1;
      // An own copy is needed, since the caller may reuse its variant for the next row.
      LastValue.Assign(value, true);
    }
    found = CachedResult != 0;
  });
  return found;
}

bool TKMRExprNodeSubquery::QuantifiedTest(uint8_t op, uint8_t quantifier, const TKMRVariant& value) {
  CompareValue = &value;
  CompareOp = op;
  CompareQuantifier = quantifier;
  bool answer = false;
  Run([&] {
    TKMRExprDataSet* result = Command->GetResultTable();
    result->First();
    if (result->Eof()) return;
    // The search tests the field against the value, so the operator is mirrored. Quantifier 1 asks
    // for all rows and looks for a counterexample: 5 > all of 3 and 7 becomes field < 5, negated
    // field >= 5; 7 is found, so the answer is false.
    uint8_t c = SwapComparison(op);
    if (quantifier == 1) c = NegateComparison(c);
    const bool some = result->LocateValue(result->FieldName(0), c, value);
    answer = quantifier == 1 ? !some : some;
  });
  return answer;
}

void TKMRExprNodeSubquery::BindToOperators(TKMRExprAO* op, TKMRExprAO*, TKMRCursor*) { OuterOperator = op; }

// The buffer is stored whichever side it is announced for and is put into the outer cursor by Run.
void TKMRExprNodeSubquery::SetRecordBuffer(void* buffer, bool) { OuterRecordBuffer = buffer; }

// Parses the SELECT and builds its algebra without executing it; the first output column gives the
// type.
TKMRAdvancedFieldType TKMRExprNodeSubquery::GetResultType() {
  std::unique_ptr<TKMRExprUnion> command = ReadSelect();
  std::unique_ptr<TKMRExprAO> tree = command->BuildAlgebra(nullptr);
  return tree->GetFieldType(tree->GetOutputFieldNo(0));
}

int32_t TKMRExprNodeSubquery::GetResultSize() {
  std::unique_ptr<TKMRExprUnion> command = ReadSelect();
  std::unique_ptr<TKMRExprAO> tree = command->BuildAlgebra(nullptr);
  return tree->GetFieldSize(tree->GetOutputFieldNo(0));
}

bool TKMRExprNodeSubquery::CanBindTo(TKMRExprAO* op, TKMRExprAO*, bool, TKMRCursor*) {
  // The constructor calls this while the outer statement is still being parsed, so the lexer must
  // return to where it stood.
  LexerPositionKeeper keeper(*Lexer);
  std::unique_ptr<TKMRExprUnion> command = ReadSelect();
  std::unique_ptr<TKMRExprAO> tree = command->BuildAlgebra(op);
  return command->ConditionsApplied();
}
