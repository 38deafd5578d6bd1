// TKMRAO: the base of the relational-algebra operators a SELECT runs as. An operator owns its
// output columns (TKMRFieldLink), its pushed-down condition, its projection, its DISTINCT, order
// and row-range settings and a result table. An operator with children is materialised bottom-up
// into a table of the temporary database "TEMP", row by row from its own iterator
// (OwnFirst / OwnNext / OwnEof), and is read through that table afterwards; its children are freed
// then. The table operator (TKMRAOTable) reads its base table directly.
//
// The row range counts the rows that pass the condition: only the rows from StartRow on are
// kept, at most RowLimit of them. DISTINCT keeps the first of rows whose distinct columns are
// equal (case-sensitive, NULL equal to NULL), wherever they arrive. A temporary result table is
// deleted when its operator is destroyed, also after a failed materialisation.
//
// The root of a SELECT ... INTO MEMORY IMMEDIATE writes its rows straight into the INTO table,
// whose fields take the output columns' display names (made unique); that table stays after the
// operator. Every other INTO target is filled from the root's temporary result afterwards.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/algebra/KMRChildColumnMap.h"
#include "engine/sql/algebra/KMRFieldLink.h"
#include "engine/sql/algebra/KMROrderLists.h"
#include "engine/sql/algebra/KMRRowRange.h"
#include "engine/sql/algebra/KMRSelectListItem.h"
#include "engine/values/expressions/KMRExprSQLServices.h"
#include "engine/values/variant/KMRVariant.h"

class TKMRCursor;
class TKMROperandTable;

class TKMRAO : public TKMRExprAO {
 public:
  TKMRAO(std::unique_ptr<TKMRAO> left, std::unique_ptr<TKMRAO> right, std::string alias, std::string tableName);
  TKMRAO(const TKMRAO&) = delete;
  TKMRAO& operator=(const TKMRAO&) = delete;
  ~TKMRAO() override;

  // --- what expressions call
  int32_t FindFields(const std::string& fieldName, const std::string& tableName, bool skipHidden, bool keepHidden,
                     TKMRIntegerArray& result, bool unhide) override;
  TKMRFieldMatches MatchFields(const std::string& fieldName, const std::string& tableName, bool skipHidden,
                               bool keepHidden, bool unhide) override;
  std::string GetFieldName(int32_t n) override;
  int32_t GetOutputFieldNo(int32_t n) override;
  TKMRAdvancedFieldType GetFieldType(int32_t n) override;
  int32_t GetFieldSize(int32_t n) override;
  int32_t GetFieldPrecision(int32_t n) override;
  // Hidden columns are read too.
  void GetFieldValue(int32_t n, TKMRVariant& value) override;
  void AddCondition(std::unique_ptr<TKMRExpression> condition) override;
  TKMRExprAO* FirstInput() override { return Left.get(); }
  TKMRExprAO* SecondInput() override { return Right.get(); }
  bool IsGroupBy() const override { return IsGrouping != 0; }

  // --- iteration: through the result table once materialised, else the operator's own
  virtual void First();
  virtual void Next();
  virtual bool Eof();

  virtual void Materialize(bool asRoot, TKMRExprAO* outerOperator, TKMRCursor* outerCursor);
  // The last step of Materialize: the result table filled from the operator's own rows, its
  // inputs materialised or streamed already (an operator streamed so far is no longer).
  void MaterializeOwnRows();
  // start counted from 1 (< 1: the first row), count < 0: no limit. Ignored with DISTINCT or an
  // ordering, which need all rows; with an ordering (and no DISTINCT) the result then keeps only
  // the first count rows of its ordering when it starts at the first (OrderedKeep).
  virtual void SetRowRange(int64_t start, int64_t count);
  // The output columns from a select list (all visible columns when items is empty); computed
  // items become columns of this operator bound with the statement's outer operator and cursor,
  // and the items then refer to them by name.
  virtual void PrepareFields(std::vector<std::unique_ptr<TKMRSelectListItem>>& items, bool distinct,
                             TKMRExprAO* outerOperator, TKMRCursor* outerCursor);
  void SetOrderBy(const std::string& fields, const std::string& descFields, const std::string& noCaseFields);
  void SetDistinct(const std::string& fieldList);
  // The INTO target of the statement's root; only an immediate one is written while materialising.
  void SetIntoTarget(bool inMemory, bool immediate, const std::string& databaseName, const std::string& tableName);
  // The result table is the INTO table itself.
  bool WritesIntoTarget() const { return writesInto_; }
  // The read locks of the tree's base tables (a read lock on each, 2 tries of 20 ms base delay);
  // true when every one was taken or released. The second input is visited only after the first
  // succeeded.
  virtual bool LockTables();
  virtual bool UnlockTables();
  // Once materialised: whether the rows this operator gives are distinct and in the ordering of
  // the operator above, as that operator asked of it (ReadDistinctFromIndex); the operator above
  // then needs neither its DISTINCT nor its ordering.
  virtual bool GivesDistinctRowsInParentOrder() const { return false; }
  // Whether this operator would be streamed into parent, were parent one that reads it once
  // (StreamableUnder).
  bool StreamsInto(const TKMRAO& parent) const { return StreamableUnder(parent); }

  // DisplayName of the column at projection position i; 20243 outside the projection.
  std::string GetDisplayNameAt(int32_t i);
  // Makes column n's stored name name it alone, as an ordering names its columns: when another
  // column has that name too (ignoring case), every column's name is made unique.
  void GiveColumnOwnName(int32_t n);
  int32_t OutputCount() const;

  uint8_t MaterializeAsRoot = 0;
  uint8_t IsBaseTable = 0;
  uint8_t IsGrouping = 0;
  uint8_t TablesLocked = 0;  // a table operator holds its read lock
  std::unique_ptr<TKMRExpression> Condition;
  TKMRRowRange Range;
  // The operator above reads at most this many rows of the ordered result; -1: all of them.
  int64_t OrderedKeep = -1;
  uint8_t FieldsPrepared = 0;
  std::string TableName, Alias;
  uint8_t Materialized = 1;
  // Read by its parent through its own iterator, one pass, its condition tested on each row: it
  // is never copied into a result table (see ReadsChildOnce).
  uint8_t Streamed = 0;
  std::unique_ptr<TKMROperandTable> ResultTable;
  std::vector<int32_t> Projection;  // output columns in select-list order; empty: every visible one
  uint8_t Distinct = 0;
  std::vector<int32_t> DistinctColumns;
  TKMROrderLists Order;
  std::vector<TKMRFieldLink> Columns;
  std::unique_ptr<TKMRAO> Left, Right;
  std::string SessionName;
  std::string IntoTableName, IntoDatabaseName;
  uint8_t IntoInMemory = 0, IntoImmediate = 0;

 protected:
  // Whether this operator reads each input once, front to back, and nothing else of it: an input
  // that needs no table of its own (StreamableUnder) is then streamed into it.
  virtual bool ReadsChildOnce() const { return false; }
  // Whether this operator can be streamed into parent: it keeps every row that passes its
  // condition, in its own order (no DISTINCT, ordering or row range; a TOP parent counts the
  // rows itself).
  virtual bool StreamableUnder(const TKMRAO& parent) const;
  virtual void OwnFirst() {}
  virtual void OwnNext() {}
  virtual bool OwnEof() { return true; }
  // Appends a column reading column n of child, with its name, type and visibility (child is not
  // this operator); the reference holds until Columns grows again.
  TKMRFieldLink& AddChildColumn(TKMRAO& child, int32_t n);
  // One column per column of child (all of them, hidden ones included), reading from it.
  void AddChildColumns(TKMRAO& child);
  bool MatchesQualifier(const std::string& tableName) const;
  // Whether a column of this operator has name as its name or display name (ignoring case).
  bool NamesColumn(const std::string& name) const;

 private:
  void CheckColumn(int32_t n, int32_t code) const;
  // SetDistinct over the names of the projected columns, in order (PrepareFields with DISTINCT).
  void SetDistinctOnProjection();
  // FindFields' search (all: fieldName is "*"): appends the numbers of the columns found to found,
  // each once, and unhides them as FindFields does; found keeps what it held before.
  void CollectFields(const std::string& fieldName, const std::string& tableName, bool all, bool skipHidden,
                     bool keepHidden, bool unhide, std::vector<int32_t>& found);
  // CollectFields' map of the columns reading each input's columns (Left's, then Right's).
  TKMRChildColumnMap childColumns_[2];
  // The search of an operator without inputs for a name other than "*": its own first column
  // named so under its qualifier (-1: none), unhidden as CollectFields unhides.
  int32_t OwnColumnNamed(const std::string& fieldName, const std::string& tableName, bool skipHidden, bool keepHidden,
                         bool unhide);
  // The first column (skipping the hidden ones when asked) whose name or display name is name,
  // ignoring case; -1 when there is none.
  int32_t FirstColumnNamed(std::string_view name, bool skipHidden) const;
  // A streamed operator passes over the rows its condition rejects.
  void SkipRejectedRows();
  void CreateResultTable();
  // How the result table shows its columns: through a projection of its stored names under the
  // display names; as it is (the projection, if any, shows every stored column in order under its
  // own name); or as it is, its columns stored under the names they are shown under. The last
  // only for a temporary table with no ordering (that names the stored columns) whose projection
  // shows every stored column in order, the names shown kept whole and different (ignoring case).
  enum class Shown : uint8_t { Projected, AsStored, StoredAsShown };
  Shown HowShown() const;
  // Every column's name made different from the others (MakeUniqueColumnNames).
  void MakeColumnNamesUnique();
  // An operator that would copy every row of its materialised input, unchanged, into a table of
  // its own takes the input's result table over instead and shows it through a projection of its
  // output columns (KMRAOAdoptResult.cpp); false when a copy is needed.
  bool AdoptChildResult();
  // Once the result table is filled: every column reads field (*fieldOf)[i] of it (-1: none, a
  // hidden column), or with no fieldOf the visible columns its fields in order (the hidden ones
  // none); the inputs are freed.
  void ReadFromResultTable(const std::vector<int32_t>* fieldOf);
  // Order names that are display names of stored columns become those columns' names, unless
  // they are the stored name of an output column.
  void ResolveOrderNames();
  void FillResultTable();
  void FinishResultTable();
  // Gives the projected columns their display names (unique) as stored names.
  void NameColumnsForDisplay();
  void DropIntoTable();
  bool writesInto_ = false;
  // The rows were written in the ordering: the result table needs no index for it.
  bool writtenInOrder_ = false;
  Shown shown_ = Shown::Projected;  // set as the result table is made (HowShown)
};
