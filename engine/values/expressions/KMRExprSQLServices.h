// What expressions need of the SQL processor, the relational-algebra executor and the table
// component, as abstract classes the SQL layer implements: expressions sit below that layer and
// reach it only through these. The SQL layer's classes of the same role (without "Expr" in the
// name: TKMRAO, TKMRFields, TKMRSelectListItem, TKMRSQLUnion) derive from them.
//
//   TKMRExprAO          a relational-algebra operator: its output columns, the current row's
//                       values, its inputs and the conditions attached to it
//   TKMRExprFields      a field list of the executor (join columns are appended to it)
//   TKMRExprSelectItem  one select-list item (table, field, computed flag, expression, alias)
//   TKMRExprUnion       a query expression (SELECT with UNION, INTERSECT, EXCEPT or MINUS)
//                       parsed from a lexer; runs, builds its operator tree, holds its result
//   TKMRExprDataSet     the result table of a query expression, read row by row
//   TKMRExprTable       a table opened by name for LASTAUTOINC
//   TKMRExprQuery       the query whose SQL text is being parsed: its database, session and
//                       in-memory option, and the factories of the two above
//
// A parse without a query (a dataset filter, a default value, a locate) can therefore hold
// neither a subquery nor LASTAUTOINC; the parser refuses both there with a clear error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/values/variant/KMRFieldTypes.h"

class TKMRCursor;
class TKMRExpression;
class TKMRExprNode;
class TKMRIntegerArray;
class TKMRLexer;
class TKMRVariant;

namespace rtl {
class OleVariant;
}

// What TKMRExprAO::MatchFields found: the number of matching output columns and the first and
// last of them in FindFields' order (-1 when none matched).
struct TKMRFieldMatches {
  int32_t Count = 0;
  int32_t First = -1;
  int32_t Last = -1;
};

class TKMRExprAO {
 public:
  virtual ~TKMRExprAO() = default;

  // Appends the numbers of the output columns matching the field name ("*" for all) and the
  // table name or alias (empty: any) to result and returns how many matched.
  virtual int32_t FindFields(const std::string& fieldName, const std::string& tableName, bool excludeHidden,
                             bool flag, TKMRIntegerArray& result, bool secondFlag) = 0;
  // The same search as FindFields (with the same effects on the operator) for a caller that needs
  // only how many columns matched and the first and last of them: nothing is kept.
  virtual TKMRFieldMatches MatchFields(const std::string& fieldName, const std::string& tableName,
                                       bool excludeHidden, bool flag, bool secondFlag) = 0;
  // Name (field name, not display name), output column number, declared type, size and
  // precision of output column n. Out of range: 10376, 10377, 10378 for type, size, precision.
  virtual std::string GetFieldName(int32_t n) = 0;
  virtual int32_t GetOutputFieldNo(int32_t n) = 0;
  virtual TKMRAdvancedFieldType GetFieldType(int32_t n) = 0;
  virtual int32_t GetFieldSize(int32_t n) = 0;
  virtual int32_t GetFieldPrecision(int32_t n) = 0;
  // The value of output column n of the current row.
  virtual void GetFieldValue(int32_t n, TKMRVariant& value) = 0;
  // Attaches the condition (ANDed to one the operator already has); the operator owns it.
  virtual void AddCondition(std::unique_ptr<TKMRExpression> condition) = 0;

  // Structure: the inputs (nil when absent), and the two kinds the expression layer tells apart.
  virtual TKMRExprAO* FirstInput() { return nullptr; }
  virtual TKMRExprAO* SecondInput() { return nullptr; }
  virtual bool IsJoin() const { return false; }
  virtual bool IsOuterJoin() const { return false; }  // left, right or full outer join
  virtual bool IsGroupBy() const { return false; }
};

class TKMRExprFields {
 public:
  virtual ~TKMRExprFields() = default;
  virtual void Add(const std::string& tableName, const std::string& fieldName) = 0;
};

class TKMRExprSelectItem {
 public:
  virtual ~TKMRExprSelectItem() = default;
  virtual std::string GetTableName() const = 0;
  virtual std::string GetFieldName() const = 0;
  // Set when the item is not a plain field reference.
  virtual bool IsComputed() const = 0;
  virtual TKMRExpression* GetExpression() const = 0;
  virtual std::string GetAlias() const = 0;
};

class TKMRExprDataSet {
 public:
  virtual ~TKMRExprDataSet() = default;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual bool Eof() = 0;
  virtual int64_t RecordCount() = 0;
  virtual int32_t FieldCount() = 0;
  virtual std::string FieldName(int32_t n) = 0;
  // The first row whose field equals the value, exactly and case-sensitively; a NULL value finds
  // a row whose field is NULL.
  virtual bool Locate(const std::string& fieldName, const rtl::OleVariant& value) = 0;
  // Field n of the current row, BLOB and memo values whole.
  virtual void ReadFieldValue(int32_t n, TKMRVariant& value) = 0;
  // Through the table's cursor: whether some row's field stands in the relation op (1 to 6) to
  // the value; case-sensitive, NULL sorting before every value.
  virtual bool LocateValue(const std::string& fieldName, uint8_t op, const TKMRVariant& value) = 0;
};

class TKMRExprTable {
 public:
  virtual ~TKMRExprTable() = default;  // closes the table
  // The declared type of the field (names compared ignoring case); 0 when the table has none.
  virtual TKMRAdvancedFieldType FindFieldType(const std::string& fieldName) = 0;
  // The last autoincrement value the session produced for the field.
  virtual int64_t LastAutoInc(const std::string& fieldName) = 0;
};

class TKMRExprUnion {
 public:
  virtual ~TKMRExprUnion() = default;
  // Runs the query expression with the outer cursor and operator as the context of outer
  // references; afterwards GetResultTable holds the rows.
  virtual void Execute(TKMRCursor* outerCursor, TKMRExprAO* outerOperator) = 0;
  virtual TKMRExprDataSet* GetResultTable() = 0;
  // The operator tree of the query expression (the caller owns it), and whether every WHERE and
  // HAVING condition of every branch went wholly into it.
  virtual std::unique_ptr<TKMRExprAO> BuildAlgebra(TKMRExprAO* outerOperator) = 0;
  virtual bool ConditionsApplied() = 0;
};

class TKMRExprQuery {
 public:
  virtual ~TKMRExprQuery() = default;
  virtual std::string GetDatabaseName() const = 0;
  virtual std::string GetSessionName() const = 0;
  virtual bool GetInMemory() const = 0;
  // Parses a query expression from the lexer's current token (which must be SELECT) and leaves
  // the lexer on the first token after it; raises the SQL processor's parse errors.
  virtual std::unique_ptr<TKMRExprUnion> CreateUnion(TKMRLexer& lexer) = 0;
  // Opens a table read-only (raises what the table component raises for an unknown table).
  virtual std::unique_ptr<TKMRExprTable> OpenTable(const std::string& sessionName, const std::string& databaseName,
                                                   const std::string& tableName, bool inMemory) = 0;
};
