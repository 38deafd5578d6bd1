// TKMRAOGroupBy: the grouping operator: one row per group of equal grouping values (NULL equal to
// NULL), read once from its input ordered by the grouping fields; aggregate columns hold the
// group's totals and the grouping columns the group's values. Without grouping fields the whole
// input is one group, also when it is empty. HAVING conditions are its condition; their
// aggregates are reset and accumulated with the group's.
//
// Grouped on whole-number columns (SMALLINT, INTEGER, LARGEINT, DATE, TIME) of a projection, with
// no subquery among the aggregates and HAVING, the input is streamed in its own order and each
// row is accumulated into its group's own copy of the aggregate expressions, found by its
// grouping values (hash grouping); the groups then come out ordered by their values as the
// ordered input gives them (NULL first), each group's rows accumulated in the same order as
// there. Past a few hundred groups, when every aggregate column is COUNT, SUM or AVG without
// DISTINCT whose totals stay plain numbers and there is no HAVING, each group keeps only its
// values and totals, which the aggregates accumulate in turn (compact hash grouping); so from the
// first group on when the arguments' types keep the totals plain numbers (the aggregates' plain
// field arguments then read in place from their records). Otherwise,
// past a few hundred groups, or grouped on other values that order as their index does
// (numbers, dates and times, 8-bit texts), the input's rows are read into memory (the values of
// the columns kept), ordered there on the grouping values and read back group after group, as
// the ordered input would be (or, for rows too many or columns not held so, the input is ordered
// into its result table).
//
// Every select item that is an expression becomes a computed column of this operator, and the
// item then refers to it by name, so that an operator above (DISTINCT, ORDER BY) reads the
// grouped rows. Errors: 20245 for a grouping field that is no column, 20269 for an expression
// that reads a field outside the grouping fields (outside its aggregates), 10342 for a selected
// field that is not a grouping field.
#pragma once

#include <memory>
#include <vector>

#include "engine/sql/algebra/KMRAO.h"
#include "engine/sql/algebra/KMRFields.h"
#include "engine/values/expressions/KMRExprNodeAggregate.h"

class TKMRDistinctKeys;
class TKMRRowKey;

class TKMRAOGroupBy : public TKMRAO {
 public:
  // The input's columns are all made visible: the grouping and the aggregates read them.
  TKMRAOGroupBy(std::unique_ptr<TKMRAO> child, const std::vector<std::unique_ptr<TKMRSelectListItem>>& items,
                const TKMRFields& groupFields);

  void PrepareFields(std::vector<std::unique_ptr<TKMRSelectListItem>>& items, bool distinct,
                     TKMRExprAO* outerOperator, TKMRCursor* outerCursor) override;
  void GetFieldValue(int32_t n, TKMRVariant& value) override;
  // Without DISTINCT, ordering or row range the groups can go straight into the operator above;
  // HAVING is then tested on each group as it is made.
  bool StreamableUnder(const TKMRAO&) const override { return Distinct == 0 && Order.Empty() && !Range.Limited(); }
  void Materialize(bool asRoot, TKMRExprAO* outerOperator, TKMRCursor* outerCursor) override;
  ~TKMRAOGroupBy() override;

 protected:
  bool ReadsChildOnce() const override { return true; }
  void OwnFirst() override;
  void OwnNext() override;
  bool OwnEof() override { return groupEof_; }

 private:
  // Shows every column of the input and of what it reads, as a search for "*" that unhides what
  // it finds does; the usual input, a projection straight over a base table before any computed
  // column, is shown directly.
  void ShowInputColumns();
  // The input's columns that neither the groups, the aggregates, HAVING nor the operator above
  // read are hidden again, so that the input's result table does not copy them. Left as they are
  // when an expression holds a subquery or a field this cannot place.
  void HideUnreadInputColumns();
  // The one group of a select list of MIN and MAX of a whole table's fields, each read from an
  // index (SeekIndexedExtreme); false, with nothing accumulated, when any is not provable so.
  bool AccumulateFromIndexes();
  void ReadGroup();
  void ResetAggregates();
  void Accumulate();
  bool SameGroup();

  // Hash grouping: whether it applies (decided before the input is materialised), the groups in
  // their output order, and the one being output (its expressions swapped into the operator).
  struct HashGroup;
  // Whether the input can be read in its own order, its rows then held in memory and ordered
  // there (or ordered into its table after all); hashable: and grouped by hashing first.
  bool GroupsStreamedInput(bool& hashable) const;
  void OrderInputTable();
  void HashAllGroups();
  // Goes on from the input's current row, the first of a group numbered firstGroup, in compact
  // hash grouping; false, with nothing served, when the aggregates do not allow it.
  bool HashManyGroups(TKMRDistinctKeys& groupOf, TKMRRowKey& rowKey, size_t firstGroup,
                      std::vector<std::unique_ptr<HashGroup>>& groups, const std::vector<size_t>& aggregates);
  void ServeCompactGroup(size_t served);
  // Whether, without HAVING, every aggregate column is COUNT, or SUM or AVG without DISTINCT of an
  // argument whose type keeps its total a plain number.
  bool TotalsStayPlain(const std::vector<size_t>& aggregates) const;
  // An aggregate's argument that is a plain field of the input's dataset, read as the field's
  // node reads it through the operators, but in place; Read false (value untouched) when it is
  // not such a field or the dataset has no current record.
  struct InPlaceArgument {
    TKMROperandTable* Source = nullptr;
    int32_t FieldNo = -1;
    TKMRBoundField Bound;
    bool Read(TKMRVariant& value);
  };
  InPlaceArgument ArgumentInPlace(TKMRExprNodeAggregated& node);
  // The input's columns that columns (of this operator, each read from the input) read.
  std::vector<int32_t> InputColumnsOf(const std::vector<int32_t>& columns) const;
  // Exchanges the group's expressions with the operator's.
  void SwapHashGroup(HashGroup& g);
  void ServeHashGroup(size_t group);
  void RestoreHashGroup();
  // Reading the input's rows held in memory (replaying_): the input's columns held per row (and
  // each column's place among them, -1 for none), the values of all rows in their bytes, the
  // rows' order and the row being read.
  struct HeldValue {
    size_t Offset = 0;
    int32_t Size = 0;
    TKMRBaseFieldType Type = bftUnknown;
    bool Null = true;
  };
  // Appends value's bytes to bytes and its place to values; and value lent those bytes again.
  static void HoldValue(const TKMRVariant& value, std::string& bytes, std::vector<HeldValue>& values);
  static void LendHeld(const HeldValue& held, const std::string& bytes, TKMRVariant& value);
  bool HoldInput();
  void InputFirst();
  void InputNext();
  bool InputEof();
  // Value of column n of the input's current row.
  void InputValue(int32_t n, TKMRVariant& value);
  bool replaying_ = false;
  std::vector<int32_t> heldSlot_;
  size_t heldWidth_ = 0;
  std::string heldBytes_;
  std::vector<HeldValue> heldValues_;
  std::vector<uint32_t> heldOrder_;
  size_t heldAt_ = 0;

  // Compact hash grouping: the aggregate columns' nodes, each group's totals (groups x nodes) and
  // grouping values (groups x grouping columns, their bytes in compactBytes_), the groups in
  // their output order.
  bool compact_ = false;
  std::vector<TKMRExprNodeAggregated*> compactNodes_;
  std::vector<TKMRAggregateTotals> compactTotals_;
  std::vector<HeldValue> compactValues_;
  std::string compactBytes_;
  std::vector<uint32_t> compactOrder_;

  bool hashed_ = false;
  bool holdInput_ = false;
  std::vector<std::unique_ptr<HashGroup>> hashGroups_;
  size_t servedGroup_ = 0;
  bool swappedIn_ = false;

  bool singleGroup_ = true;
  bool groupEof_ = false;
  std::vector<int32_t> groupColumns_;
  std::string groupFieldNames_;
  // One value per grouping column in groupValues_, each keeping its buffer from group to group.
  void KeepGroupValueSlots();
  // The grouping values of the group being output, served instead of the input's row.
  std::vector<std::unique_ptr<TKMRVariant>> groupValues_;
  bool serveGroupValues_ = false;
};
