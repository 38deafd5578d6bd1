/*
 * Answers subqueries and table lookups from registered entries instead of running SQL. CreateUnion
 * turns the query's tokens into a lookup key and wraps the select found; executing that union
 * computes the rows afresh into a data set, which is then walked or searched. Unions and tables
 * hold references into the query object and its maps, so the ExprFakeQuery has to outlive them and
 * their entries must not be erased.
 */
#include "tests/engine/values/support/ExprFakeQuery.h"

#include "engine/foundation/KMRExcept.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/lexer/KMRLexer.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/OleVariant.h"

namespace {

class FakeDataSet : public TKMRExprDataSet {
 public:
  FakeDataSet(const std::vector<ExprFakeColumn>& columns, const ExprFakeRows& rows) : columns_(columns) {
    for (const auto& row : rows) {
      std::vector<std::unique_ptr<TKMRVariant>> values;
      for (size_t i = 0; i < columns.size(); ++i) {
        auto v = std::make_unique<TKMRVariant>(AdvancedToBaseType(columns[i].Type));
        // A cell that is absent or has no value is left as constructed for the column type, so
        // rows may be shorter than the column list.
        if (i < row.size() && row[i]) v->SetAsString(*row[i]);
        values.push_back(std::move(v));
      }
      rows_.push_back(std::move(values));
    }
  }
  void First() override { current_ = 0; }
  void Next() override {
    // Stops one past the last row, so further calls keep Eof true and do not run the index away.
    // An empty set is at Eof from the start.
    if (current_ < rows_.size()) ++current_;
  }
  bool Eof() override { return current_ >= rows_.size(); }
  int64_t RecordCount() override { return static_cast<int64_t>(rows_.size()); }
  int32_t FieldCount() override { return static_cast<int32_t>(columns_.size()); }
  std::string FieldName(int32_t n) override { return columns_.at(static_cast<size_t>(n)).Name; }
  bool Locate(const std::string& fieldName, const rtl::OleVariant& value) override {
    const size_t column = Column(fieldName);
    TKMRVariant key;
    key.SetAsVariant(value);
    // The search starts at row 0 whatever the current position, and the position moves only on a
    // hit; a miss leaves the cursor where it was.
    for (size_t r = 0; r < rows_.size(); ++r) {
      if (rows_[r][column]->Compare(key, false, false, false) == crEqual) {
        current_ = r;
        return true;
      }
    }
    return false;
  }
  void ReadFieldValue(int32_t n, TKMRVariant& value) override {
    value.Assign(*rows_.at(current_).at(static_cast<size_t>(n)), true);
  }
  bool LocateValue(const std::string& fieldName, uint8_t op, const TKMRVariant& value) override {
    const size_t column = Column(fieldName);
    // Asks whether some row satisfies the operator and stops at the first that does. Unlike Locate
    // it leaves the current row alone. The row's value is the left operand, which matters for
    // operators such as "<".
    for (const auto& row : rows_) {
      const TKMRCompareResult c = row[column]->Compare(value, false, false, false);
      if (ComparisonHolds(op, c)) return true;
    }
    return false;
  }

 private:
  size_t Column(const std::string& name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
      if (rtl::AnsiSameText(columns_[i].Name, name)) return i;
    throw std::runtime_error("no column " + name);
  }
  std::vector<ExprFakeColumn> columns_;
  std::vector<std::vector<std::unique_ptr<TKMRVariant>>> rows_;
  size_t current_ = 0;
};

class FakeUnion : public TKMRExprUnion {
 public:
  FakeUnion(ExprFakeQuery& query, const ExprFakeSelect& select) : query_(query), select_(select) {}
  void Execute(TKMRCursor* outerCursor, TKMRExprAO* outerOperator) override {
    ++query_.ExecuteCount;
    // Rows takes the operator before the cursor, the reverse of this method's parameters. Each run
    // replaces the previous data set, so a pointer obtained from GetResultTable earlier is no
    // longer valid; before the first run that method returns null.
    result_ = std::make_unique<FakeDataSet>(select_.Columns, select_.Rows(outerOperator, outerCursor));
  }
  TKMRExprDataSet* GetResultTable() override { return result_.get(); }
  std::unique_ptr<TKMRExprAO> BuildAlgebra(TKMRExprAO*) override {
    ++query_.BuildCount;
    return std::make_unique<ExprFakeOperator>(select_.Columns);
  }
  bool ConditionsApplied() override { return !select_.Correlated; }

 private:
  ExprFakeQuery& query_;
  const ExprFakeSelect& select_;
  std::unique_ptr<FakeDataSet> result_;
};

class FakeTable : public TKMRExprTable {
 public:
  explicit FakeTable(const std::map<std::string, ExprFakeTableField>& fields) : fields_(fields) {}
  TKMRAdvancedFieldType FindFieldType(const std::string& fieldName) override {
    const auto* f = Find(fieldName);
    return f ? f->Type : aftUnknown;
  }
  int64_t LastAutoInc(const std::string& fieldName) override { return Find(fieldName)->LastAutoInc; }

 private:
  const ExprFakeTableField* Find(const std::string& name) const {
    for (const auto& [n, f] : fields_)
      if (rtl::AnsiSameText(n, name)) return &f;
    return nullptr;
  }
  const std::map<std::string, ExprFakeTableField>& fields_;
};

}  // namespace

std::unique_ptr<TKMRExprUnion> ExprFakeQuery::CreateUnion(TKMRLexer& lexer) {
  // Counted before the checks below, so a failed attempt is included too.
  ++CreateCount;
  TToken token;
  if (!lexer.GetCurrentToken(token) || !IsReservedWord(token, ReservedWordId("SELECT")))
    RaiseKMR(2011, "SELECT expected");
  std::string text;
  int depth = 0;
  for (bool more = true; more;) {
    if (token.TokenType == tktLeftParenthesis) ++depth;
    // The depth drops only on a right parenthesis. In "SELECT (a) FROM t)" it goes 1, 0, then -1
    // at the last one, which ends the loop before that token joins the key and leaves it current
    // in the lexer for the caller.
    if (token.TokenType == tktRightParenthesis && --depth < 0) break;
    if (!text.empty()) text += ' ';
    text += token.Text;
    more = lexer.GetNextToken(token);
  }
  auto found = Selects.find(text);
  if (found == Selects.end()) RaiseKMR(2156, "Unknown select: " + text);
  return std::make_unique<FakeUnion>(*this, found->second);
}

std::unique_ptr<TKMRExprTable> ExprFakeQuery::OpenTable(const std::string& sessionName,
                                                        const std::string& databaseName,
                                                        const std::string& tableName, bool inMemory) {
  // Recorded before the lookup, so a request for an unknown table also shows up in OpenedTables.
  // The table name has to match exactly, whereas field names inside the table ignore case.
  OpenedTables.push_back(sessionName + "/" + databaseName + "/" + tableName + (inMemory ? "/memory" : ""));
  auto found = Tables.find(tableName);
  if (found == Tables.end()) RaiseKMR(10028, "Table not found, table name = %s", {tableName});
  return std::make_unique<FakeTable>(found->second);
}

void ExprFakeQuery::AddSelect(const std::string& text, TKMRAdvancedFieldType type,
                              const std::vector<std::optional<std::string>>& values, bool correlated) {
  ExprFakeSelect select;
  select.Columns = {{"t", "a", type, 8}};
  ExprFakeRows rows;
  for (const auto& v : values) rows.push_back({v});
  // The rows are captured by copy, since the local vector is gone when the select runs. Both
  // arguments are ignored, so a select marked correlated here still yields the same rows; one that
  // reads the outer operator needs its own Rows function in Selects.
  select.Rows = [rows](TKMRExprAO*, TKMRCursor*) { return rows; };
  select.Correlated = correlated;
  Selects[text] = std::move(select);
}
