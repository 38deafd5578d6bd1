// TKMRExprNodeAggregated: SUM, AVG, MIN, MAX, COUNT and COUNT(*) over the rows of a group. The
// grouping operator of the SQL executor resets the node, feeds it row by row (Accumulate) and
// reads its value. NULL arguments are skipped (COUNT(*) counts every row). With DISTINCT, COUNT,
// SUM and AVG take each distinct non-NULL value once per group (values compared as the engine
// compares them, case-sensitively). SUM of integer values
// accumulates in LARGEINT, its result type, so SMALLINT and INTEGER sums do not wrap at their own
// width. MIN and MAX compare ignoring case. AVG is a FLOAT, NULL when nothing was summed.
//
// Without DISTINCT, while every value met is a signed whole number (SUM) or a FLOAT or signed
// whole number of at most 32 bits (AVG), the total is kept as a plain number and turned into the
// value only when read: the same additions, in the same order, as the values' arithmetic makes
// (LARGEINT sums wrap, FLOAT sums round alike), so the results are identical. The first other
// value hands the total over to the values' arithmetic. The value's buffer is kept from group to
// group.
//
// Errors: 30132 / 30133 "Not numeric argument in numeric operator '%s'" ("SUM", "AVG") for a
// non-numeric argument; 30134 "Unknown operator: '%s'" for another code.
#pragma once

#include <memory>
#include <set>

#include "engine/values/expressions/KMRExprNode.h"

// The running totals of one group of COUNT, SUM or AVG while they are plain numbers.
struct TKMRAggregateTotals {
  int32_t Count = 0;
  uint8_t Kind = 0;  // nothing summed yet (0), a whole-number (1) or a FLOAT total (2)
  int64_t Whole = 0;
  double Floating = 0;
};

class TKMRExprNodeAggregated : public TKMRExprNode {
 public:
  int32_t Count = 0;
  uint8_t Distinct = 0;
  TKMRVariant Sum;

  // COUNT(*): no child.
  static std::unique_ptr<TKMRExprNodeAggregated> CreateCountAll(TKMRExprOperator op);
  TKMRExprNodeAggregated(TKMRExprOperator op, TKMRExprNodePtr argument, bool distinct);

  TKMRExprNodePtr Clone() const override;
  TKMRVariant& GetValue() override;
  bool HasAggregates() override { return true; }
  bool IsCountAll() override { return Op == eoCountAll; }
  void ResetAggregate() override;
  void Accumulate() override;
  void SetAggregateCount(int32_t count) override { Count = count; }
  TKMRAdvancedFieldType GetResultType() override;
  int32_t GetResultSize() override;
  // Only the grouping operator can evaluate an aggregate.
  bool CanBindTo(TKMRExprAO* op, TKMRExprAO* outerOp, bool flag, TKMRCursor* cursor) override;
  bool ReferencesOnlyFields(const std::vector<std::string>&) override { return true; }
  // So that one node accumulates many groups in turn: its totals taken out (false, with totals
  // untouched, for MIN, MAX, DISTINCT or totals no longer plain numbers) and put back, the node
  // then as after the accumulations that gave them. Default totals are a reset node's.
  bool SaveTotals(TKMRAggregateTotals& totals) const;
  void LoadTotals(const TKMRAggregateTotals& totals);
  // Accumulate with the argument's value v given (ignored by COUNT(*)).
  void AccumulateValue(const TKMRVariant& v);
  // What LoadTotals, AccumulateValue(*v) and SaveTotals do to totals, done on totals alone (v nil
  // for COUNT(*)); false, with totals untouched, when that would leave the plain numbers.
  bool AccumulateTotals(TKMRAggregateTotals& totals, const TKMRVariant* v) const;

 private:
  explicit TKMRExprNodeAggregated(TKMRExprOperator op);
  // DISTINCT: whether v was not taken yet in this group (and now is).
  bool TakeDistinct(const TKMRVariant& v);

  // Where the running total of SUM or AVG is: nothing summed yet, in intSum_ or floatSum_, or in
  // Value (SUM) or Sum (AVG).
  enum class Total : uint8_t { Empty, Whole, Floating, Variant };
  // Adds v to the plain total; false, with nothing changed, when v cannot be added so.
  bool AddNative(const TKMRVariant& v);
  // Hands the plain total over to Value (SUM) or Sum (AVG).
  void TotalToVariant();
  Total total_ = Total::Empty;
  int64_t intSum_ = 0;
  double floatSum_ = 0;

  struct ValueLess {
    bool operator()(const std::unique_ptr<TKMRVariant>& a, const std::unique_ptr<TKMRVariant>& b) const {
      return a->Compare(*b, false, false, false) == crLess;
    }
  };
  std::set<std::unique_ptr<TKMRVariant>, ValueLess> taken_;
};
