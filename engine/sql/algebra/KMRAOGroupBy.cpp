/*
 * Groups the rows of one input and gives one row per group, with the grouping values and the
 * aggregates' totals. Materialize decides how the input is read before the base starts filling the
 * result: ordered on the grouping columns, hashed, or held in memory and sorted. OwnFirst carries
 * that choice out and falls back to an ordered table of the input when hashing or holding gives
 * up; OwnNext moves on along the same path. GetFieldValue joins the paths: while serveGroupValues_
 * is set it answers from groupValues_ and the aggregate expressions, otherwise from the current
 * input row, so the flag must be off while rows are accumulated.
 */
#include "engine/sql/algebra/KMRAOGroupBy.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <tuple>
#include <typeinfo>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/algebra/KMRAOTable.h"
#include "engine/sql/algebra/KMRAOTableExpr.h"
#include "engine/sql/algebra/KMRColumnMarks.h"
#include "engine/sql/algebra/KMRDistinctFilter.h"
#include "engine/sql/algebra/KMRExpressionCopy.h"
#include "engine/sql/algebra/KMRIndexedExtreme.h"
#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/algebra/KMRRowCopy.h"
#include "engine/sql/algebra/KMRRowKey.h"
#include "engine/sql/algebra/KMRRowSorter.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/expressions/KMRExprNodeAggregate.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRIntegerArray.h"
#include "platform/rtl/CaseMapping.h"

TKMRAOGroupBy::TKMRAOGroupBy(std::unique_ptr<TKMRAO> child, const std::vector<std::unique_ptr<TKMRSelectListItem>>& items,
                             const TKMRFields& groupFields)
    : TKMRAO(std::move(child), nullptr, "", "") {
  // Without GROUP BY columns the whole input is one group, which is given even when there are no
  // rows.
  IsGrouping = 1;
  Materialized = 0;
  singleGroup_ = groupFields.Items.empty();
  ShowInputColumns();
  // The input's columns, then the computed columns of the select list (PrepareFields).
  Columns.reserve(Left->Columns.size() + items.size());
  AddChildColumns(*Left);
  // The input columns stay here so that expressions can read them, but they start hidden; the
  // searches below pass true for unhide, so the columns named in GROUP BY become visible again.
  for (TKMRFieldLink& column : Columns) column.Hidden = 1;
  for (int32_t i = 0; i < groupFields.Count(); ++i) {
    const TKMRFieldRef& field = groupFields.Items[static_cast<size_t>(i)];
    TKMRFieldMatches found = MatchFields(field.FieldName, field.TableName, false, false, true);
    if (found.Count == 0) {
      // A computed item named in GROUP BY by its alias.
      for (const auto& item : items) {
        // The first item with this alias decides, whatever follows it. When its expression holds
        // an aggregate, nothing is looked up and the name ends in error 20245, since a total
        // exists only once the groups are made.
        if (!rtl::AnsiSameText(item->Alias, field.FieldName)) continue;
        if (item->IsExpression == 0 || !item->Expression || !item->Expression->HasAggregates())
          found = MatchFields(item->FieldName, item->TableName, false, false, true);
        break;
      }
    }
    if (found.Count == 0)
      RaiseKMR(20245, "Invalid field for 'GROUP BY.' Table name = '%s', FieldName = '%s', i = %d, FieldExists = %d",
               {field.TableName, field.FieldName, i, found.Count});
    // When a name matches several columns, the last match becomes the grouping column.
    // groupColumns_ and the names in groupFieldNames_ are kept in the same order, the names joined
    // as in "A;B".
    groupColumns_.push_back(found.Last);
    groupFieldNames_ += (groupFieldNames_.empty() ? "" : ";") + Columns[static_cast<size_t>(groupColumns_.back())].Name;
  }
  // ReadGroup finds the end of a group by comparing neighbouring rows, so equal grouping values
  // must arrive together. Materialize drops this ordering again when the input is to be hashed or
  // held.
  if (!singleGroup_) Left->SetOrderBy(groupFieldNames_, "", "");
}

// Makes the input's columns visible so that they can be grouped and read. When the input is
// exactly a TKMRAOTableExpr, not yet prepared, whose columns are all plain columns of one base
// table, the flags are cleared directly on both levels; any other input goes through the search
// for "*", which unhides what it finds.
void TKMRAOGroupBy::ShowInputColumns() {
  TKMRAO* base = typeid(*Left) == typeid(TKMRAOTableExpr) && !Left->Right && Left->FieldsPrepared == 0
                     ? Left->Left.get()
                     : nullptr;
  const bool direct =
      base != nullptr && base->IsBaseTable != 0 &&
      std::all_of(Left->Columns.begin(), Left->Columns.end(), [&](const TKMRFieldLink& column) {
        return column.SourceOperator == base && !column.Expression && column.SourceColumn >= 0 &&
               column.SourceColumn < static_cast<int32_t>(base->Columns.size());
      });
  if (!direct) {
    Left->MatchFields("*", "", false, false, true);
    return;
  }
  for (TKMRFieldLink& column : base->Columns) column.Hidden = 0;
  for (TKMRFieldLink& column : Left->Columns) column.Hidden = 0;
}

// Refuses plain items outside the GROUP BY list, lets the base add the computed ones, then checks
// those. The DISTINCT argument is ignored here and the base is given false.
void TKMRAOGroupBy::PrepareFields(std::vector<std::unique_ptr<TKMRSelectListItem>>& items, bool,
                                  TKMRExprAO* outerOperator, TKMRCursor* outerCursor) {
  // The plain field items are checked before the base turns computed items into references.
  for (const auto& item : items) {
    if (item->IsExpression != 0) continue;
    const std::string name = item->AllFields != 0 ? "*" : item->FieldName;
    TKMRIntegerArray found(0, 10, 100);
    // The search runs without unhiding, so checking an item leaves the visibility of the columns
    // as it was. A name or "*" that finds several columns passes when all of them are grouping
    // columns; one outside the list raises 10342.
    if (FindFields(name, item->TableName, false, true, found, false) == 0)
      RaiseKMR(10341, "Cannot find field %s in table %s", {name, item->TableName});
    for (int32_t k = 0; k < found.Count(); ++k)
      if (std::find(groupColumns_.begin(), groupColumns_.end(), found[k]) == groupColumns_.end())
        RaiseKMR(10342,
                 "Field is not included in GROUP BY list. Table name = '%s', Field name = '%s', FieldNo = %d, Found "
                 "field name = '%s'",
                 {item->TableName, item->FieldName, found[k], Columns[static_cast<size_t>(found[k])].Name});
  }
  // The base appends computed items behind the existing columns, so the numbers from here on are
  // exactly the columns that still need the check.
  const size_t before = Columns.size();
  TKMRAO::PrepareFields(items, false, outerOperator, outerCursor);
  for (size_t n = before; n < Columns.size(); ++n) {
    TKMRFieldLink& column = Columns[n];
    if (!column.Expression || column.Expression->ReferencesOnlyFields(groupFieldNames_)) continue;
    RaiseKMR(20269,
             "Expression (Name=\"%s\", DisplayName=\"%s\") cannot be used with GROUP BY. Possibly expression is not "
             "aggregate, but it uses fields not included into group fields",
             {column.Name, column.DisplayName});
  }
}

namespace {

// value borrows source's bytes, as a value read from a row does: valid until the row changes.
void Lend(TKMRVariant& value, const TKMRVariant& source) {
  if (source.IsNull())
    value.Clear(source.DataType);
  else
    value.SetData(source.Data, source.DataSize, false, source.DataType);
}

}  // namespace

// With a group being served, a grouping column comes from its kept value, because the input may
// already stand on the first row of the next group. Computed columns that are not aggregates fall
// through to the base. Once the result is materialised both special cases are off and values come
// from the result table.
void TKMRAOGroupBy::GetFieldValue(int32_t n, TKMRVariant& value) {
  if (serveGroupValues_ && Materialized == 0) {
    // The group's values and totals stay as they are until the next group: they are lent.
    const auto at = std::find(groupColumns_.begin(), groupColumns_.end(), n);
    if (at != groupColumns_.end()) {
      Lend(value, *groupValues_[static_cast<size_t>(at - groupColumns_.begin())]);
      return;
    }
    if (n >= 0 && static_cast<size_t>(n) < Columns.size()) {
      TKMRFieldLink& column = Columns[static_cast<size_t>(n)];
      if (column.Expression && column.IsAggregate != 0) {
        Lend(value, *column.Expression->GetValue(true));
        return;
      }
    }
  }
  if (replaying_ && Materialized == 0) {
    InputValue(n, value);
    return;
  }
  TKMRAO::GetFieldValue(n, value);
}

// A group of hash grouping: its grouping values (the first row's) and its own copies of the
// aggregate columns' expressions (in the order of aggregateColumns) and of HAVING.
struct TKMRAOGroupBy::HashGroup {
  std::vector<std::unique_ptr<TKMRVariant>> Values;
  std::vector<std::unique_ptr<TKMRExpression>> Aggregates;
  std::unique_ptr<TKMRExpression> Having;
};

namespace {

// The most groups hash grouping keeps, and the most bytes of the input's rows held in memory.
constexpr size_t kMaxHashGroups = 256;
// 256 shifted left by 20 is 268,435,456 bytes. HoldInput compares after a whole row has been
// added, so the buffers can pass this limit by one row before they are given up.
constexpr int64_t kMaxHeldInputBytes = int64_t{256} << 20;

bool HoldsSubquery(const TKMRExprNode* node) {
  if (node == nullptr) return false;
  if (dynamic_cast<const TKMRExprNodeSubquery*>(node) != nullptr) return true;
  for (size_t i = 0; i < node->ChildCount(); ++i)
    if (HoldsSubquery(node->Child(i))) return true;
  return false;
}

}  // namespace

// While a hash group is served, the operator's own expressions lie in that group and the group's
// copies in Columns and Condition; they are exchanged back before the members go.
TKMRAOGroupBy::~TKMRAOGroupBy() { RestoreHashGroup(); }

// False tells the caller to evaluate the argument through its expression instead; this happens
// when no source was found or the field cannot be read in place.
bool TKMRAOGroupBy::InPlaceArgument::Read(TKMRVariant& value) {
  return Source != nullptr && ReadBoundField(Bound, *Source, FieldNo, value);
}

// Follows a single field argument from this operator through Left down to a dataset field.
// Anything on the way that is computed, belongs to an outer statement, is bound elsewhere or does
// not lead to a dataset returns an argument without Source, which Read turns into false.
TKMRAOGroupBy::InPlaceArgument TKMRAOGroupBy::ArgumentInPlace(TKMRExprNodeAggregated& node) {
  InPlaceArgument argument;
  auto* field = node.ChildCount() == 1 ? dynamic_cast<TKMRExprNodeField*>(node.Child(0)) : nullptr;
  if (field == nullptr || field->IsOuter != 0 || field->RecordBuffer != nullptr || field->Operator != this ||
      field->FieldNo < 0 || field->FieldNo >= static_cast<int32_t>(Columns.size()))
    return argument;
  const TKMRFieldLink& column = Columns[static_cast<size_t>(field->FieldNo)];
  if (column.Expression || column.SourceDataset != nullptr || column.SourceOperator != Left.get()) return argument;
  const TKMRFieldLink* source = DatasetFieldOf(*Left, column.SourceColumn);
  if (source == nullptr) return argument;
  argument.Source = source->SourceDataset;
  argument.FieldNo = source->SourceColumn;
  return argument;
}

// Tells whether the input can be read once in its own order. hashable has a meaning only when the
// result is true. Grouping by an integer and a string, for example, returns true with hashable
// false, so Materialize holds and sorts the rows; a grouping column of a type outside those listed
// returns false and the input keeps its ordering.
bool TKMRAOGroupBy::GroupsStreamedInput(bool& hashable) const {
  // The input: a projection that is streamed once its ordering is gone, so that it can still be
  // ordered (OrderInputTable) when its rows cannot be held.
  hashable = true;
  const auto* projection = dynamic_cast<const TKMRAOTableExpr*>(Left.get());
  if (singleGroup_ || projection == nullptr || projection->Materialized != 0 || projection->Distinct != 0 ||
      projection->Range.Limited())
    return false;
  for (int32_t n : groupColumns_) {
    const TKMRFieldLink& column = Columns[static_cast<size_t>(n)];
    if (column.Expression || column.SourceOperator != Left.get() || column.SourceColumn < 0 ||
        column.SourceColumn >= static_cast<int32_t>(Left->Columns.size()))
      return false;
    if (Left->Columns[static_cast<size_t>(column.SourceColumn)].Expression) return false;
    switch (column.FieldType) {
      case aftSmallInt:
      case aftInteger:
      case aftLargeInt:
      case aftDate:
      case aftTime: continue;
      default: break;
    }
    // Equal values of other types may differ in their bytes: only ordered, never hashed.
    hashable = false;
    const TKMRBaseFieldType type = AdvancedToBaseType(column.FieldType);
    if (!IsNumericBaseType(type) && !IsDateTimeBaseType(type) && type != bftChar && type != bftString) return false;
  }
  // A subquery in HAVING or in an aggregate column rules out both hashing and holding; such a
  // grouping reads an ordered input.
  if (Condition && HoldsSubquery(Condition->Root.get())) return false;
  for (const TKMRFieldLink& column : Columns)
    if (column.Expression && column.IsAggregate != 0 && HoldsSubquery(column.Expression->Root.get())) return false;
  return true;
}

void TKMRAOGroupBy::Materialize(bool asRoot, TKMRExprAO* outerOperator, TKMRCursor* outerCursor) {
  // One group reads its input as it comes: streamed into it, the input makes no table that its
  // unread columns would be copied into.
  if (!singleGroup_ || !Left || !Left->StreamsInto(*this)) HideUnreadInputColumns();
  bool hashable = false;
  const bool streamed = GroupsStreamedInput(hashable);
  // At most one of the two flags is set. With neither, the ordering asked for in the constructor
  // remains and OwnFirst reads the input group after group. The ordering has to be cleared before
  // the base runs, because an input that has one cannot be streamed.
  hashed_ = streamed && hashable;
  holdInput_ = streamed && !hashable;
  // The input is read in its own order: it needs no ordering, and may then be streamed.
  if (streamed) Left->Order.Clear();
  TKMRAO::Materialize(asRoot, outerOperator, outerCursor);
}

// The way back when the streamed input could be neither hashed nor held: the input stops being
// streamed, gets its ordering again and is written to a table. The ordering is set before the rows
// are written, so that the table is read in it afterwards.
void TKMRAOGroupBy::OrderInputTable() {
  Left->Streamed = 0;
  Left->SetOrderBy(groupFieldNames_, "", "");
  Left->MaterializeOwnRows();
}

// Gives each distinct key its own HashGroup while there are few, and moves to HashManyGroups or to
// a sorted input beyond that. When it gives up hashing it clears hashed_, and OwnFirst then goes
// on to the ordered path.
void TKMRAOGroupBy::HashAllGroups() {
  // On a second run a group may still be swapped in. Clearing hashGroups_ then would destroy the
  // operator's own expressions, which that group holds at the moment.
  RestoreHashGroup();
  hashGroups_.clear();
  compact_ = false;
  std::vector<size_t> aggregates;
  for (size_t n = 0; n < Columns.size(); ++n)
    if (Columns[n].Expression && Columns[n].IsAggregate != 0) aggregates.push_back(n);
  // Totals that stay plain numbers by the arguments' types are kept so from the first group on.
  const bool compactAtOnce = TotalsStayPlain(aggregates);
  // The grouping values are whole numbers: equal exactly when their bytes are.
  TKMRDistinctKeys groupOf(groupColumns_.size() == 1);
  TKMRRowKey rowKey(*Left, InputColumnsOf(groupColumns_));
  std::string key;
  TKMRVariant read;  // may borrow the input's record buffer
  std::vector<std::unique_ptr<HashGroup>> groups;
  for (Left->First(); !Left->Eof(); Left->Next()) {
    rowKey.Read(key);
    const auto [at, added] = groupOf.Add(key);
    // Keys are numbered from 0 in the order they first appear, so at is also the index into
    // groups. With 256 groups kept, the row that brings key number 256 gets here; with
    // compactAtOnce the very first row does, while groups is still empty.
    if (added && (groups.size() == kMaxHashGroups || compactAtOnce)) {
      if (HashManyGroups(groupOf, rowKey, at, groups, aggregates)) return;
      // Many groups: their expressions would not stay in the caches. The input is ordered on
      // the grouping values instead, and read group after group.
      hashed_ = false;
      // Both ways start again from the input's first row, so totals gathered so far can be dropped
      // without losing rows.
      if (!HoldInput()) OrderInputTable();
      return;
    }
    if (added) {
      auto group = std::make_unique<HashGroup>();
      for (int32_t n : groupColumns_) {
        // The base's method is called directly to get the value of the current input row, past the
        // override that may answer with a served group. The value is copied because the next row
        // replaces the buffer it may borrow.
        TKMRAO::GetFieldValue(n, read);
        group->Values.push_back(std::make_unique<TKMRVariant>());
        CopyVariant(*group->Values.back(), read);
      }
      for (size_t n : aggregates) {
        group->Aggregates.push_back(CloneExpression(*Columns[n].Expression));
        group->Aggregates.back()->ResetAggregates();
      }
      if (Condition) {
        group->Having = CloneExpression(*Condition);
        group->Having->ResetAggregates();
      }
      groups.push_back(std::move(group));
    }
    HashGroup& group = *groups[at];
    if (group.Having) group.Having->Accumulate();
    for (auto& e : group.Aggregates) e->Accumulate();
  }
  // The groups in the order of their values, as the input ordered on them gives them.
  TKMRRowSorter sorter(std::vector<bool>(groupColumns_.size(), false));
  std::vector<const TKMRVariant*> values;
  for (const auto& group : groups) {
    values.clear();
    for (const auto& v : group->Values) values.push_back(v.get());
    sorter.Add(values);
  }
  // Puts the groups into serving order. Keys 7, 3, 7 make group 0 for 7 and group 1 for 3; the
  // sorter gives 1, 0, and hashGroups_ then holds 3 before 7.
  for (uint32_t g : sorter.Order()) hashGroups_.push_back(std::move(groups[g]));
}

// Continues hashing with plain totals in one flat array instead of a set of expression copies per
// group. The operator's own aggregate nodes do the arithmetic for whichever group is at hand.
// False means that these totals cannot be used, and the caller then reads the input from its start
// in another way.
bool TKMRAOGroupBy::HashManyGroups(TKMRDistinctKeys& groupOf, TKMRRowKey& rowKey, size_t firstGroup,
                                   std::vector<std::unique_ptr<HashGroup>>& groups,
                                   const std::vector<size_t>& aggregates) {
  if (Condition || aggregates.empty()) return false;
  compactNodes_.clear();
  for (size_t n : aggregates) {
    auto* node = dynamic_cast<TKMRExprNodeAggregated*>(Columns[n].Expression->Root.get());
    if (node == nullptr) return false;
    compactNodes_.push_back(node);
  }
  const size_t width = compactNodes_.size(), keyWidth = groupColumns_.size();
  // The totals of group g and aggregate a lie at g * width + a: with two aggregates, group 3 uses
  // slots 6 and 7. The grouping values follow the same scheme with keyWidth.
  compactTotals_.assign(groups.size() * width, TKMRAggregateTotals{});
  compactValues_.clear();
  compactBytes_.clear();
  auto holdValue = [&](const TKMRVariant& value) { HoldValue(value, compactBytes_, compactValues_); };
  // The groups hashed so far hand over their totals (each copy's node) and values.
  for (size_t g = 0; g < groups.size(); ++g) {
    for (size_t a = 0; a < width; ++a) {
      const auto* copy = static_cast<const TKMRExprNodeAggregated*>(groups[g]->Aggregates[a]->Root.get());
      if (!copy->SaveTotals(compactTotals_[g * width + a])) return false;
    }
    for (const auto& v : groups[g]->Values) holdValue(*v);
  }
  groups.clear();
  // Each aggregate's argument, read in place when it is a plain field of the input's dataset.
  std::vector<InPlaceArgument> arguments(width);
  // Reading a dataset field directly gives the same value as GetFieldValue only while that method
  // itself reads the input row, not a served group or a held row.
  const bool readsInput = !(Materialized == 0 && (serveGroupValues_ || replaying_));
  for (size_t a = 0; a < width; ++a)
    if (readsInput && !compactNodes_[a]->IsCountAll()) arguments[a] = ArgumentInPlace(*compactNodes_[a]);
  std::vector<TKMRVariant> argumentValues(width);  // may borrow the input's record buffer
  // The rest of the input, from the current row, whose group is numbered firstGroup and new.
  std::string key;
  TKMRVariant read;  // may borrow the input's record buffer
  size_t at = firstGroup;
  bool added = true;
  // The first pass handles the row the caller stopped at, whose key it has already numbered;
  // moving on and testing for the end therefore come at the bottom, or that row would be lost.
  for (;;) {
    if (added) {
      // key is still empty in the first pass, since the caller read that row's key into its own
      // string. The values of that row are read through the columns instead.
      if (rowKey.InPlace() && !key.empty()) {
        // The values read in place are in the row's key as they are in the record.
        for (size_t i = 0, part = 0; i < groupColumns_.size(); ++i) {
          part = TKMRRowKey::LendPart(key, part, rowKey.TypeOf(i), read);
          holdValue(read);
        }
      } else {
        for (int32_t n : groupColumns_) {
          TKMRAO::GetFieldValue(n, read);
          holdValue(read);
        }
      }
      // Adds a fresh set of totals for the new group. This relies on the new number being the next
      // one, so that its slots are exactly those appended here.
      compactTotals_.resize(compactTotals_.size() + width);
    }
    // Taken after the resize, which may move the array and would leave an earlier pointer
    // dangling.
    TKMRAggregateTotals* totals = &compactTotals_[at * width];
    for (size_t a = 0; a < width; ++a) {
      TKMRExprNodeAggregated& node = *compactNodes_[a];
      const TKMRVariant* value = nullptr;
      if (!node.IsCountAll())
        value = arguments[a].Read(argumentValues[a]) ? &argumentValues[a] : &node.Child(0)->GetValue();
      // The quick step works on the totals alone. When it declines, the node takes the totals in,
      // accumulates the value in full and hands them back; only if they no longer fit is the whole
      // attempt dropped.
      if (node.AccumulateTotals(totals[a], value)) continue;
      node.LoadTotals(totals[a]);
      if (value != nullptr) node.AccumulateValue(*value);
      if (!node.SaveTotals(totals[a])) {
        // A total left the plain numbers: the groups are made again by ordering the input.
        compactTotals_.clear();
        compactValues_.clear();
        compactBytes_.clear();
        return false;
      }
    }
    Left->Next();
    if (Left->Eof()) break;
    rowKey.Read(key);
    std::tie(at, added) = groupOf.Add(key);
  }
  // The groups in the order of their values, as the input ordered on them gives them.
  const size_t count = keyWidth == 0 ? 0 : compactValues_.size() / keyWidth;
  std::vector<std::unique_ptr<TKMRVariant>> values;
  std::vector<const TKMRVariant*> pointers;
  for (size_t i = 0; i < keyWidth; ++i) {
    values.push_back(std::make_unique<TKMRVariant>());
    pointers.push_back(values.back().get());
  }
  TKMRRowSorter sorter(std::vector<bool>(keyWidth, false));
  for (size_t g = 0; g < count; ++g) {
    for (size_t i = 0; i < keyWidth; ++i) {
      LendHeld(compactValues_[g * keyWidth + i], compactBytes_, *values[i]);
    }
    sorter.Add(pointers);
  }
  // Maps a serving position to a group number; totals and values stay where they were written.
  compactOrder_ = sorter.Order();
  compact_ = true;
  return true;
}

// Judges by operator and argument type whether to start with plain totals at the first row. It is
// a forecast: when it says no, HashManyGroups is still tried beyond 256 groups, and when it says
// yes, a total that cannot be saved still sends the grouping to a sorted input.
bool TKMRAOGroupBy::TotalsStayPlain(const std::vector<size_t>& aggregates) const {
  if (Condition || aggregates.empty()) return false;
  for (size_t n : aggregates) {
    const auto* node = dynamic_cast<const TKMRExprNodeAggregated*>(Columns[n].Expression->Root.get());
    if (node == nullptr || node->Distinct != 0) return false;
    const TKMRExprOperator op = node->Op;
    // Counting does not add up its argument, so the argument's type does not matter.
    if (op == eoCountAll || op == eoCount) continue;
    if ((op != eoSum && op != eoAvg) || node->ChildCount() != 1) return false;
    switch (node->Child(0)->GetResultType()) {
      case aftShortInt:
      case aftSmallInt:
      case aftInteger: continue;
      case aftLargeInt:
        if (op == eoSum) continue;
        return false;
      case aftFloat:
        if (op == eoAvg) continue;
        return false;
      default: return false;
    }
  }
  return true;
}

// Translates column numbers of this operator into those of Left. It does no checks:
// GroupsStreamedInput has already made sure that the grouping columns are plain columns of Left
// within range.
std::vector<int32_t> TKMRAOGroupBy::InputColumnsOf(const std::vector<int32_t>& columns) const {
  std::vector<int32_t> input;
  for (int32_t n : columns) input.push_back(Columns[static_cast<size_t>(n)].SourceColumn);
  return input;
}

// served is a position in the sorted order, not a group number. The totals are loaded into the
// operator's own nodes, so one group can be served at a time and nothing has to be swapped back.
// The grouping values are lent from compactBytes_, which must stay unchanged meanwhile.
void TKMRAOGroupBy::ServeCompactGroup(size_t served) {
  servedGroup_ = served;
  const size_t g = compactOrder_[served], width = compactNodes_.size(), keyWidth = groupColumns_.size();
  for (size_t a = 0; a < width; ++a) compactNodes_[a]->LoadTotals(compactTotals_[g * width + a]);
  KeepGroupValueSlots();
  for (size_t i = 0; i < keyWidth; ++i) {
    LendHeld(compactValues_[g * keyWidth + i], compactBytes_, *groupValues_[i]);
  }
  serveGroupValues_ = true;
}

// Copies the input's rows into memory and sorts their positions, after which the Input methods
// replay them. On false the input may have been read partly or wholly, and both callers then have
// it ordered as a table.
bool TKMRAOGroupBy::HoldInput() {
  // The input's columns held: every one kept in its result table, each a plain column of a type
  // whose stored value is the value read.
  heldSlot_.assign(Columns.size(), -1);
  heldWidth_ = 0;
  for (size_t n = 0; n < Columns.size(); ++n) {
    const TKMRFieldLink& column = Columns[n];
    if (column.Expression || column.SourceOperator != Left.get() || column.SourceColumn < 0) continue;
    const TKMRFieldLink& input = Left->Columns[static_cast<size_t>(column.SourceColumn)];
    // Hidden input columns get no slot, which keeps the held rows narrow; a slot of -1 makes
    // InputValue go to the base.
    if (input.Hidden != 0) continue;
    if (input.Expression || IsBlobAdvancedType(input.FieldType)) return false;
    heldSlot_[n] = static_cast<int32_t>(heldWidth_++);
  }
  // Sorting and group comparison work on the held rows, so a grouping column without a slot rules
  // out holding.
  for (int32_t n : groupColumns_)
    if (heldSlot_[static_cast<size_t>(n)] < 0) return false;
  heldBytes_.clear();
  heldValues_.clear();
  TKMRVariant read;  // may borrow the input's record buffer
  TKMRRowSorter sorter(std::vector<bool>(groupColumns_.size(), false));
  std::vector<std::unique_ptr<TKMRVariant>> keys;
  std::vector<const TKMRVariant*> keyPointers;
  for (size_t i = 0; i < groupColumns_.size(); ++i) {
    keys.push_back(std::make_unique<TKMRVariant>());
    keyPointers.push_back(keys.back().get());
  }
  for (Left->First(); !Left->Eof(); Left->Next()) {
    for (size_t n = 0; n < Columns.size(); ++n) {
      if (heldSlot_[n] < 0) continue;
      TKMRAO::GetFieldValue(static_cast<int32_t>(n), read);
      HoldValue(read, heldBytes_, heldValues_);
    }
    // The descriptors count as well as the bytes, so rows full of nulls also reach the limit.
    if (static_cast<int64_t>(heldBytes_.size() + heldValues_.size() * sizeof(HeldValue)) > kMaxHeldInputBytes) {
      heldBytes_.clear();
      heldValues_.clear();
      return false;
    }
  }
  const size_t rows = heldWidth_ == 0 ? 0 : heldValues_.size() / heldWidth_;
  replaying_ = true;
  heldOrder_.resize(rows);
  // InputValue reads through heldOrder_, so it starts as 0, 1, 2 and so on: heldAt_ = r then means
  // the row that arrived as number r while the sorter is fed. The sorted order replaces it
  // afterwards.
  std::iota(heldOrder_.begin(), heldOrder_.end(), 0u);
  for (size_t r = 0; r < rows; ++r) {
    heldAt_ = r;
    for (size_t i = 0; i < groupColumns_.size(); ++i) InputValue(groupColumns_[i], *keys[i]);
    sorter.Add(keyPointers);
  }
  heldOrder_ = sorter.Order();
  heldAt_ = 0;
  return true;
}

// InputFirst, InputNext and InputEof hide whether rows come from memory or from Left, so ReadGroup
// works the same on both. With held rows heldAt_ is a position in the sorted order and the end is
// reached at the number of rows.
void TKMRAOGroupBy::InputFirst() {
  if (replaying_)
    heldAt_ = 0;
  else
    Left->First();
}

void TKMRAOGroupBy::InputNext() {
  if (replaying_)
    ++heldAt_;
  else
    Left->Next();
}

bool TKMRAOGroupBy::InputEof() { return replaying_ ? heldAt_ >= heldOrder_.size() : Left->Eof(); }

void TKMRAOGroupBy::InputValue(int32_t n, TKMRVariant& value) {
  if (!replaying_ || n < 0 || n >= static_cast<int32_t>(heldSlot_.size()) || heldSlot_[static_cast<size_t>(n)] < 0) {
    TKMRAO::GetFieldValue(n, value);
    return;
  }
  // Beyond the last held row the value stays cleared instead of reading outside the arrays.
  value.Clear(bftUnknown);
  if (heldAt_ >= heldOrder_.size()) return;
  // Rows lie one after another with heldWidth_ values each: with a width of 3, row 4 and slot 1
  // give value 13.
  LendHeld(heldValues_[static_cast<size_t>(heldOrder_[heldAt_]) * heldWidth_ +
                      static_cast<size_t>(heldSlot_[static_cast<size_t>(n)])],
           heldBytes_, value);
}

void TKMRAOGroupBy::HoldValue(const TKMRVariant& value, std::string& bytes, std::vector<HeldValue>& values) {
  HeldValue held;
  held.Type = value.DataType;
  held.Null = value.IsNull();
  if (!held.Null) {
    // The place is kept as an offset, not a pointer, because the string may move its bytes as it
    // grows. A null adds no bytes, just its type and the null mark.
    held.Offset = bytes.size();
    held.Size = value.DataSize;
    bytes.append(static_cast<const char*>(value.Data), static_cast<size_t>(value.DataSize));
  }
  values.push_back(held);
}

// The value borrows from bytes and is good until that string is changed or grows.
void TKMRAOGroupBy::LendHeld(const HeldValue& held, const std::string& bytes, TKMRVariant& value) {
  if (held.Null)
    value.Clear(held.Type);
  else
    value.SetData(bytes.data() + held.Offset, held.Size, false, held.Type);
}

// Exchanges the operator's expressions with those of a group; a second call with the same group
// undoes it. Both sides must list the aggregate columns in the same order, since next simply
// counts them.
void TKMRAOGroupBy::SwapHashGroup(HashGroup& g) {
  size_t next = 0;
  for (TKMRFieldLink& column : Columns)
    if (column.Expression && column.IsAggregate != 0) std::swap(column.Expression, g.Aggregates[next++]);
  if (g.Having) std::swap(Condition, g.Having);
}

void TKMRAOGroupBy::ServeHashGroup(size_t group) {
  // Must come before servedGroup_ changes: that number tells which group holds the operator's own
  // expressions, and swapping with another one would mix up the totals.
  RestoreHashGroup();
  servedGroup_ = group;
  HashGroup& g = *hashGroups_[group];
  SwapHashGroup(g);
  KeepGroupValueSlots();
  for (size_t i = 0; i < g.Values.size(); ++i) CopyVariant(*groupValues_[i], *g.Values[i]);
  serveGroupValues_ = true;
  swappedIn_ = true;
}

void TKMRAOGroupBy::RestoreHashGroup() {
  // With nothing swapped in this does nothing, so callers need not know whether a group is being
  // served.
  if (!swappedIn_) return;
  swappedIn_ = false;
  SwapHashGroup(*hashGroups_[servedGroup_]);
}

// Hides the input columns nobody here reads, so that a table made of the input leaves them out.
// Over an input with A, B and C, grouping by A with SUM(B) marks A as a grouping column and B
// through the expression, and C is hidden. An input already materialised, a base table or one with
// its own projection is left alone.
void TKMRAOGroupBy::HideUnreadInputColumns() {
  if (!Left || Left->Materialized != 0 || Left->IsBaseTable != 0 || !Left->Projection.empty()) return;
  TKMRColumnMarks read(Columns.size());
  for (int32_t n : groupColumns_) read.Insert(n);
  for (size_t n = 0; n < Columns.size(); ++n)
    if (Columns[n].Hidden == 0) read.Insert(static_cast<int32_t>(n));
  // Turns false at the first node whose reads cannot be told, such as a subquery or a field bound
  // to another operator. Nothing is hidden then, since a column might be missed.
  bool placed = true;
  auto mark = [&](auto&& self, TKMRExprNode* node) -> void {
    if (node == nullptr || !placed) return;
    if (IsSubqueryNode(node)) {
      placed = false;
      return;
    }
    if (IsFieldNode(node)) {
      auto* field = static_cast<TKMRExprNodeField*>(node);
      // An outer field takes its value from outside this operator's input, so it keeps no column
      // here.
      if (field->IsOuter != 0) return;
      if (field->Operator == this && field->FieldNo >= 0 && field->FieldNo < static_cast<int32_t>(Columns.size())) {
        read.Insert(field->FieldNo);
        return;
      }
      // Not bound yet: every column the name can mean.
      TKMRIntegerArray found(0, 10, 100);
      if (field->Operator != nullptr && field->Operator != this) placed = false;
      else if (FindFields(field->FieldName, field->TableName, false, true, found, false) == 0) placed = false;
      for (int32_t k = 0; k < found.Count(); ++k) read.Insert(found[k]);
      return;
    }
    for (size_t i = 0; i < node->ChildCount(); ++i) self(self, node->Child(i));
  };
  for (TKMRFieldLink& column : Columns)
    if (column.Expression) mark(mark, column.Expression->Root.get());
  if (Condition) mark(mark, Condition->Root.get());
  if (!placed) return;
  // The marks so far number this operator's columns; these number Left's. Hiding waits until all
  // columns have been followed, so the early return in between leaves the input untouched.
  TKMRColumnMarks kept(Left->Columns.size());
  for (size_t n = 0; n < Columns.size(); ++n) {
    const TKMRFieldLink& column = Columns[n];
    const bool isRead = read.Contains(static_cast<int32_t>(n));
    if (column.SourceOperator != Left.get() || column.SourceColumn < 0) {
      if (isRead && !column.Expression) return;  // a read column this cannot follow
      continue;
    }
    if (isRead) kept.Insert(column.SourceColumn);
  }
  for (size_t c = 0; c < Left->Columns.size(); ++c)
    if (!kept.Contains(static_cast<int32_t>(c))) Left->Columns[c].Hidden = 1;
}

// Answers a single group made up of MIN and MAX alone from the table's indexes, without a scan.
// False means that nothing was accumulated or that it was reset, and OwnFirst then reads all rows.
bool TKMRAOGroupBy::AccumulateFromIndexes() {
  // The input: the projection streamed from a whole base table, nothing filtered.
  auto* projection = dynamic_cast<TKMRAOTableExpr*>(Left.get());
  if (Condition || projection == nullptr || projection->Streamed == 0 || projection->Condition) return false;
  auto* table = dynamic_cast<TKMRAOTable*>(projection->Left.get());
  if (table == nullptr || table->Live != 0 || table->Condition || !table->ResultTable) return false;
  TKMRCursor* cursor = table->ResultTable->Cursor();
  // A filter or condition could reject the very row an index gives as the extreme, so these inputs
  // are scanned.
  if (cursor == nullptr || cursor->IsFiltered()) return false;
  // Every computed column MIN or MAX of a field of the table: (column, its field in the table).
  std::vector<std::pair<TKMRFieldLink*, int32_t>> extremes;
  for (TKMRFieldLink& column : Columns) {
    if (!column.Expression) continue;
    // The aggregate must be the root of the expression. MIN(A) qualifies; MIN(A) + 1 has another
    // root and sends the whole group to the scan, because one column that needs the rows makes the
    // index lookups pointless.
    auto* aggregate = dynamic_cast<TKMRExprNodeAggregated*>(column.Expression->Root.get());
    if (aggregate == nullptr || (aggregate->Op != eoMin && aggregate->Op != eoMax) || aggregate->ChildCount() != 1)
      return false;
    auto* field = dynamic_cast<TKMRExprNodeField*>(aggregate->Child(0));
    if (field == nullptr || field->IsOuter != 0 || field->Operator != this || field->FieldNo < 0 ||
        field->FieldNo >= static_cast<int32_t>(Columns.size()))
      return false;
    const TKMRFieldLink& mine = Columns[static_cast<size_t>(field->FieldNo)];
    if (mine.Expression || mine.SourceOperator != projection || mine.SourceColumn < 0 ||
        mine.SourceColumn >= static_cast<int32_t>(projection->Columns.size()))
      return false;
    const TKMRFieldLink& through = projection->Columns[static_cast<size_t>(mine.SourceColumn)];
    if (through.Expression || through.SourceOperator != table || through.SourceColumn < 0 ||
        through.SourceColumn >= static_cast<int32_t>(table->Columns.size()))
      return false;
    const TKMRFieldLink& base = table->Columns[static_cast<size_t>(through.SourceColumn)];
    if (base.SourceDataset != table->ResultTable.get() || base.SourceColumn < 0) return false;
    // Remembers the field for later: the cursor is not moved until all computed columns have
    // passed the checks.
    extremes.push_back({&column, base.SourceColumn});
  }
  if (extremes.empty()) return false;
  // Each aggregate takes the one row the index gives it, as if the scan had met it first.
  const std::string scanIndex = cursor->IndexName;
  for (const auto& [column, fieldNo] : extremes) {
    auto* aggregate = static_cast<TKMRExprNodeAggregated*>(column->Expression->Root.get());
    const TKMRIndexedExtreme found = SeekIndexedExtreme(*table->ResultTable, fieldNo, aggregate->Op == eoMax);
    if (found == TKMRIndexedExtreme::Unproven) {
      // An extreme found before left the cursor on its index: the scan goes in the table's order.
      PutCursorOnIndex(*table->ResultTable, scanIndex);
      // Aggregates served before this one already hold a row; the scan would count it a second
      // time if they were not reset.
      ResetAggregates();
      return false;
    }
    // Accumulate reads the row the cursor now stands on. With any other result the aggregate keeps
    // its reset state.
    if (found == TKMRIndexedExtreme::Positioned) column->Expression->Accumulate();
  }
  return true;
}

// HAVING carries aggregates of its own, apart from those of the columns, so it is reset and fed
// alongside them.
void TKMRAOGroupBy::ResetAggregates() {
  if (Condition) Condition->ResetAggregates();
  for (TKMRFieldLink& column : Columns)
    if (column.Expression && column.IsAggregate != 0) column.Expression->ResetAggregates();
}

void TKMRAOGroupBy::Accumulate() {
  if (Condition) Condition->Accumulate();
  for (TKMRFieldLink& column : Columns)
    if (column.Expression && column.IsAggregate != 0) column.Expression->Accumulate();
}

// Compares the current input row with the kept values of the group. The first difference ends the
// group, which is right only for input whose equal grouping values are adjacent.
bool TKMRAOGroupBy::SameGroup() {
  TKMRVariant value;
  for (size_t i = 0; i < groupColumns_.size(); ++i) {
    InputValue(groupColumns_[i], value);
    if (value.Compare(*groupValues_[i], false, false, false) != crEqual) return false;
  }
  return true;
}

void TKMRAOGroupBy::KeepGroupValueSlots() {
  while (groupValues_.size() < groupColumns_.size()) groupValues_.push_back(std::make_unique<TKMRVariant>());
}

// Needs an input that stands on a row. The served state is switched off first, or the aggregates
// would read the previous group's values instead of the row's.
void TKMRAOGroupBy::ReadGroup() {
  serveGroupValues_ = false;
  ResetAggregates();
  KeepGroupValueSlots();
  TKMRVariant read;  // may borrow the input's record buffer: the group keeps copies
  for (size_t i = 0; i < groupColumns_.size(); ++i) {
    InputValue(groupColumns_[i], read);
    CopyVariant(*groupValues_[i], read);
  }
  // The first row belongs to the group by definition and is not compared. For 3, 3, 7 the loop
  // accumulates two rows and stops on 7, where the next call begins.
  do {
    Accumulate();
    InputNext();
  } while (!InputEof() && (singleGroup_ || SameGroup()));
  serveGroupValues_ = true;
}

void TKMRAOGroupBy::OwnFirst() {
  groupEof_ = false;
  if (singleGroup_) {
    // One group, also over no rows.
    serveGroupValues_ = false;
    ResetAggregates();
    if (AccumulateFromIndexes()) {
      serveGroupValues_ = true;
      return;
    }
    for (Left->First(); !Left->Eof(); Left->Next()) Accumulate();
    serveGroupValues_ = true;
    return;
  }
  // Hashing may clear hashed_ on the way, so the tests below look at it again and an abandoned
  // attempt ends in the ordered reading at the bottom.
  if (hashed_) HashAllGroups();
  if (holdInput_) {
    // Cleared so that going back to the first group reuses the held rows or the ordered table
    // instead of building them again.
    holdInput_ = false;
    if (!HoldInput()) OrderInputTable();
  }
  // Tested before the plain hashed case, because hashed_ is set for both and hashGroups_ is empty
  // when the totals are compact.
  if (hashed_ && compact_) {
    if (compactOrder_.empty())
      groupEof_ = true;
    else
      ServeCompactGroup(0);
    return;
  }
  if (hashed_) {
    if (hashGroups_.empty())
      groupEof_ = true;
    else
      ServeHashGroup(0);
    return;
  }
  InputFirst();
  if (InputEof())
    groupEof_ = true;
  else
    ReadGroup();
}

void TKMRAOGroupBy::OwnNext() {
  if (hashed_ && compact_) {
    if (servedGroup_ + 1 >= compactOrder_.size())
      groupEof_ = true;
    else
      ServeCompactGroup(servedGroup_ + 1);
    return;
  }
  if (hashed_) {
    // At the end the operator gets its own expressions back. swappedIn_ is then false, so a
    // further call stays at the end.
    if (!swappedIn_ || servedGroup_ + 1 >= hashGroups_.size()) {
      RestoreHashGroup();
      groupEof_ = true;
    } else {
      ServeHashGroup(servedGroup_ + 1);
    }
    return;
  }
  // A single group ends at the first step. Otherwise ReadGroup left the input on the next group's
  // first row, so the end of the input means that no group is left.
  if (singleGroup_ || InputEof())
    groupEof_ = true;
  else
    ReadGroup();
}
