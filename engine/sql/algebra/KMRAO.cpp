#include "engine/sql/algebra/KMRAO.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/algebra/KMRColumnMarks.h"
#include "engine/sql/algebra/KMRColumnNames.h"
#include "engine/sql/algebra/KMRDistinctFilter.h"
#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/algebra/KMRPlainFieldDefs.h"
#include "engine/sql/algebra/KMRResultFieldsMemo.h"
#include "engine/sql/algebra/KMRResultRowWriter.h"
#include "engine/sql/algebra/KMRResultStore.h"
#include "engine/sql/algebra/KMRRowCopy.h"
#include "engine/sql/algebra/KMRSameName.h"
#include "engine/sql/algebra/KMRSpareColumns.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/variant/KMRIntegerArray.h"
#include "engine/values/variant/KMRUniqueName.h"
#include "platform/rtl/CaseMapping.h"

namespace {

// The columns one search finds. One buffer per thread serves every search (and a search made from
// within one): the finds of a search lie past what was there when it began, and are taken away
// when it ends, thrown or not.
class FieldSearch {
 public:
  FieldSearch() : buffer_(Buffer()), base_(buffer_.size()) {}
  FieldSearch(const FieldSearch&) = delete;
  FieldSearch& operator=(const FieldSearch&) = delete;
  ~FieldSearch() { buffer_.resize(base_); }

  std::vector<int32_t>& Found() { return buffer_; }
  // Drops the finds, for the next search into the same place.
  void Clear() { buffer_.resize(base_); }
  int32_t Count() const { return static_cast<int32_t>(buffer_.size() - base_); }
  int32_t operator[](int32_t i) const { return buffer_[base_ + static_cast<size_t>(i)]; }

 private:
  static std::vector<int32_t>& Buffer() {
    thread_local std::vector<int32_t> buffer;
    return buffer;
  }
  std::vector<int32_t>& buffer_;
  const size_t base_;
};

const std::string kAllFields = "*";

// An AUTOINC column of any width is stored in a result table as the plain type of its width.
TKMRAdvancedFieldType ResultFieldType(TKMRAdvancedFieldType type) {
  switch (type) {
    case aftAutoInc:
    case aftAutoIncInteger: return aftInteger;
    case aftAutoIncShortInt: return aftShortInt;
    case aftAutoIncSmallInt: return aftSmallInt;
    case aftAutoIncLargeInt: return aftLargeInt;
    case aftAutoIncByte: return aftByte;
    case aftAutoIncWord: return aftWord;
    case aftAutoIncCardinal: return aftCardinal;
    default: return type;
  }
}

}  // namespace

TKMRAO::TKMRAO(std::unique_ptr<TKMRAO> left, std::unique_ptr<TKMRAO> right, std::string alias, std::string tableName)
    : TableName(std::move(tableName)),
      Alias(std::move(alias)),
      Columns(TakeSpareColumns()),
      Left(std::move(left)),
      Right(std::move(right)) {
  if (Left) SessionName = Left->SessionName;
  if (SessionName.empty() && Right) SessionName = Right->SessionName;
}

TKMRAO::~TKMRAO() {
  if (ResultTable && IsBaseTable == 0) {
    // A temporary result table goes with its operator; a failure to delete it is not the caller's.
    try {
      // Deleting closes the table first; a table never made (its creation failed) raises here.
      if (ResultTable->Temporary() && !ResultTable->TableName().empty()) ResultTable->DeleteTable();
    } catch (...) {
    }
  }
  // The inputs go first and the columns after them, as the members would; the columns' room is
  // kept for the next operator.
  Right.reset();
  Left.reset();
  GiveSpareColumns(Columns);
}

void TKMRAO::CheckColumn(int32_t n, int32_t code) const {
  if (n < 0 || n >= static_cast<int32_t>(Columns.size()))
    RaiseKMR(code, "Invalid field number - FieldNo = %d, FieldCount = %d", {n, static_cast<int32_t>(Columns.size())});
}

std::string TKMRAO::GetFieldName(int32_t n) {
  CheckColumn(n, 10306);
  return Columns[static_cast<size_t>(n)].Name;
}

int32_t TKMRAO::GetOutputFieldNo(int32_t n) {
  return Projection.empty() || n < 0 || n >= static_cast<int32_t>(Projection.size()) ? n
                                                                                     : Projection[static_cast<size_t>(n)];
}

TKMRAdvancedFieldType TKMRAO::GetFieldType(int32_t n) {
  CheckColumn(n, 10376);
  return Columns[static_cast<size_t>(n)].FieldType;
}

int32_t TKMRAO::GetFieldSize(int32_t n) {
  CheckColumn(n, 10377);
  return Columns[static_cast<size_t>(n)].Size;
}

int32_t TKMRAO::GetFieldPrecision(int32_t n) {
  CheckColumn(n, 10378);
  return Columns[static_cast<size_t>(n)].Precision;
}

int32_t TKMRAO::OutputCount() const {
  if (!Projection.empty()) return static_cast<int32_t>(Projection.size());
  return static_cast<int32_t>(std::count_if(Columns.begin(), Columns.end(), [](const TKMRFieldLink& c) { return c.Hidden == 0; }));
}

std::string TKMRAO::GetDisplayNameAt(int32_t i) {
  if (i < 0 || i >= static_cast<int32_t>(Projection.size()))
    RaiseKMR(20243, "Invalid field number in ORDER BY clause: %d", {i + 1});
  return Columns[static_cast<size_t>(Projection[static_cast<size_t>(i)])].DisplayName;
}

void TKMRAO::GetFieldValue(int32_t n, TKMRVariant& value) {
  CheckColumn(n, 10307);
  TKMRFieldLink& column = Columns[static_cast<size_t>(n)];
  if (column.Expression) {
    // Over the previous value: a value of the same size keeps its buffer.
    CopyVariant(value, *column.Expression->GetValue(true));
    return;
  }
  if (column.SourceDataset != nullptr) {
    // A hidden column of a materialised operator is not kept in its result table (SourceColumn
    // -1): an operator above that reads whole rows, as a join does, finds it NULL.
    if (column.SourceColumn < 0) {
      value.Clear(bftUnknown);
      return;
    }
    TKMROperandTable& dataset = *column.SourceDataset;
    // A plain field is read in place, the value set whole.
    if (ReadBoundField(column.Bound, dataset, column.SourceColumn, value)) return;
    value.Clear(bftUnknown);
    if (!(dataset.Bof() && dataset.Eof())) dataset.ReadFieldValue(value, column.SourceColumn, true);
    return;
  }
  value.Clear(bftUnknown);
  if (column.SourceOperator != nullptr) {
    column.SourceOperator->GetFieldValue(column.SourceColumn, value);
  } else {
    RaiseKMR(10309, "Invalid field link: table name = %s, FieldNo = %d", {TableName, n});
  }
}

void TKMRAO::AddCondition(std::unique_ptr<TKMRExpression> condition) {
  if (!Condition)
    Condition = std::move(condition);
  else
    Condition->AddConjunct(*condition);
}

bool TKMRAO::NamesColumn(const std::string& name) const {
  return std::any_of(Columns.begin(), Columns.end(), [&](const TKMRFieldLink& c) {
    return SameName(c.Name, name) || SameName(c.DisplayName, name);
  });
}

void TKMRAO::GiveColumnOwnName(int32_t n) {
  CheckColumn(n, 10307);
  const std::string& name = Columns[static_cast<size_t>(n)].Name;
  for (size_t i = 0; i < Columns.size(); ++i)
    if (static_cast<int32_t>(i) != n && SameName(Columns[i].Name, name)) {
      MakeColumnNamesUnique();
      return;
    }
}

bool TKMRAO::MatchesQualifier(const std::string& tableName) const {
  return tableName.empty() || SameName(tableName, TableName) || SameName(tableName, Alias);
}

int32_t TKMRAO::FindFields(const std::string& fieldName, const std::string& tableName, bool skipHidden,
                           bool keepHidden, TKMRIntegerArray& result, bool unhide) {
  FieldSearch search;
  CollectFields(fieldName, tableName, fieldName == "*", skipHidden, keepHidden, unhide, search.Found());
  const int32_t count = search.Count();
  if (count > 0) {
    const int32_t at = result.Count();
    result.SetCount(at + count);
    for (int32_t i = 0; i < count; ++i) result[at + i] = search[i];
  }
  return count;
}

TKMRFieldMatches TKMRAO::MatchFields(const std::string& fieldName, const std::string& tableName, bool skipHidden,
                                     bool keepHidden, bool unhide) {
  TKMRFieldMatches matches;
  if (!Left && !Right && fieldName != "*") {
    // One column at most: no list of finds is needed.
    const int32_t n = OwnColumnNamed(fieldName, tableName, skipHidden, keepHidden, unhide);
    if (n >= 0) {
      matches.Count = 1;
      matches.First = matches.Last = n;
    }
    return matches;
  }
  FieldSearch search;
  CollectFields(fieldName, tableName, fieldName == "*", skipHidden, keepHidden, unhide, search.Found());
  matches.Count = search.Count();
  if (matches.Count > 0) {
    matches.First = search[0];
    matches.Last = search[matches.Count - 1];
  }
  return matches;
}

void TKMRAO::CollectFields(const std::string& fieldName, const std::string& tableName, bool all, bool skipHidden,
                           bool keepHidden, bool unhide, std::vector<int32_t>& found) {
  if (!all && !Left && !Right) {
    // A name asked of an operator without inputs (a base table's, mostly): one column at most,
    // and no marks needed to keep the finds apart.
    const int32_t n = OwnColumnNamed(fieldName, tableName, skipHidden, keepHidden, unhide);
    if (n >= 0) found.push_back(n);
    return;
  }
  if (IsBaseTable != 0 && !MatchesQualifier(tableName)) return;
  const size_t base = found.size();
  // The search changes no operator's column count: the count is read once.
  const int32_t count = static_cast<int32_t>(Columns.size());
  TKMRColumnMarks seen(static_cast<size_t>(count));
  auto add = [&](int32_t n) {
    if (seen.Insert(n)) found.push_back(n);
  };
  if (IsBaseTable != 0 && all) {
    for (int32_t n = 0; n < count; ++n) add(n);
  } else if (all && FieldsPrepared != 0 && !Projection.empty()) {
    // A prepared operator's "*" is its output, in order.
    if (!tableName.empty() && !MatchesQualifier(tableName)) return;
    for (int32_t n : Projection) add(n);
  } else {
    for (size_t side = 0; side < 2; ++side) {
      TKMRAO* child = side == 0 ? Left.get() : Right.get();
      if (child == nullptr) continue;
      // The child's finds lie past this operator's own while they are read.
      const size_t from = found.size();
      child->CollectFields(fieldName, tableName, all, false, false, unhide, found);
      const size_t to = found.size();
      if (to == from) continue;
      // The columns reading a column the child found, in this operator's column order: told by
      // the map where it knows each of them, else by a walk of the columns.
      TKMRChildColumnMap& map = childColumns_[side];
      map.Update(Columns, child);
      std::vector<int32_t> mapped;
      mapped.reserve(to - from);
      for (size_t k = from; k < to && mapped.size() == k - from; ++k) {
        const int32_t n = map.ColumnOf(found[k]);
        if (n == TKMRChildColumnMap::kNone) {
          mapped.push_back(-1);
        } else if (n >= 0 && n < count && Columns[static_cast<size_t>(n)].SourceOperator == child &&
                   Columns[static_cast<size_t>(n)].SourceColumn == found[k]) {
          mapped.push_back(n);
        }
      }
      if (mapped.size() == to - from) {
        found.resize(from);
        std::sort(mapped.begin(), mapped.end());
        for (int32_t n : mapped)
          if (n >= 0 && !(skipHidden && Columns[static_cast<size_t>(n)].Hidden != 0)) add(n);
        continue;
      }
      int32_t highest = 0;
      for (size_t k = from; k < to; ++k) highest = std::max(highest, found[k]);
      TKMRColumnMarks inList(static_cast<size_t>(highest) + 1);
      for (size_t k = from; k < to; ++k) inList.Insert(found[k]);
      found.resize(from);
      for (int32_t n = 0; n < count; ++n) {
        const TKMRFieldLink& c = Columns[static_cast<size_t>(n)];
        if (c.SourceOperator != child || (skipHidden && c.Hidden != 0)) continue;
        if (inList.Contains(c.SourceColumn)) add(n);
      }
    }
    if (all) {
      // "*" reaches this operator's own computed columns under its own qualifier.
      if (SameName(tableName, TableName))
        for (int32_t n = 0; n < count; ++n) {
          const TKMRFieldLink& c = Columns[static_cast<size_t>(n)];
          if (skipHidden && c.Hidden != 0) continue;
          if (c.SourceOperator == nullptr && c.Expression) add(n);
        }
    } else if (MatchesQualifier(tableName)) {
      const int32_t n = FirstColumnNamed(fieldName, skipHidden);
      if (n >= 0) add(n);
    }
  }
  if (unhide && !keepHidden)
    for (size_t i = base; i < found.size(); ++i) Columns[static_cast<size_t>(found[i])].Hidden = 0;
}

int32_t TKMRAO::OwnColumnNamed(const std::string& fieldName, const std::string& tableName, bool skipHidden,
                               bool keepHidden, bool unhide) {
  if (!MatchesQualifier(tableName)) return -1;
  const int32_t n = FirstColumnNamed(fieldName, skipHidden);
  if (n >= 0 && unhide && !keepHidden) Columns[static_cast<size_t>(n)].Hidden = 0;
  return n;
}

int32_t TKMRAO::FirstColumnNamed(std::string_view name, bool skipHidden) const {
  // The name is read once, not at every column.
  const size_t length = name.size();
  const TKMRFieldLink* columns = Columns.data();
  const size_t count = Columns.size();
  for (size_t n = 0; n < count; ++n) {
    const TKMRFieldLink& c = columns[n];
    if (skipHidden && c.Hidden != 0) continue;
    if ((c.Name.size() == length && SameNameOfOneLength(c.Name, name)) ||
        (c.DisplayName.size() == length && SameNameOfOneLength(c.DisplayName, name)))
      return static_cast<int32_t>(n);
  }
  return -1;
}

TKMRFieldLink& TKMRAO::AddChildColumn(TKMRAO& child, int32_t n) {
  const TKMRFieldLink& source = child.Columns[static_cast<size_t>(n)];
  TKMRFieldLink& column =
      Columns.emplace_back(source.Name, source.FieldType, source.Size, source.Precision, source.BlobCompressionAlgorithm,
                           source.BlobCompressionMode, source.BlobBlockSize, source.Hidden);
  column.SourceOperator = &child;
  column.SourceColumn = n;
  return column;
}

void TKMRAO::AddChildColumns(TKMRAO& child) {
  Columns.reserve(Columns.size() + child.Columns.size());
  for (int32_t i = 0; i < static_cast<int32_t>(child.Columns.size()); ++i) AddChildColumn(child, i);
}

bool TKMRAO::LockTables() {
  if (Left && !Left->LockTables()) return false;
  return !Right || Right->LockTables();
}

bool TKMRAO::UnlockTables() {
  if (Left && !Left->UnlockTables()) return false;
  return !Right || Right->UnlockTables();
}

void TKMRAO::First() {
  if (Materialized != 0 && ResultTable) {
    ResultTable->First();
    return;
  }
  OwnFirst();
  SkipRejectedRows();
}

void TKMRAO::Next() {
  if (Materialized != 0 && ResultTable) {
    ResultTable->Next();
    return;
  }
  OwnNext();
  SkipRejectedRows();
}

void TKMRAO::SkipRejectedRows() {
  if (Streamed == 0 || !Condition) return;
  while (!OwnEof() && !Condition->GetBoolean()) OwnNext();
}

bool TKMRAO::StreamableUnder(const TKMRAO&) const { return false; }

bool TKMRAO::Eof() { return Materialized != 0 && ResultTable ? ResultTable->Eof() : OwnEof(); }

void TKMRAO::SetRowRange(int64_t start, int64_t count) {
  if (Distinct == 0 && !Order.Empty() && start <= 1 && count >= 0) OrderedKeep = count;
  if (Distinct != 0 || !Order.Empty()) return;
  Range = TKMRRowRange(start, count);
}

void TKMRAO::SetOrderBy(const std::string& fields, const std::string& descFields, const std::string& noCaseFields) {
  Order.Set(fields, descFields, noCaseFields);
}

void TKMRAO::SetDistinct(const std::string& fieldList) {
  const std::vector<std::string> names = SplitFieldNames(fieldList);
  Distinct = names.empty() ? 0 : 1;
  DistinctColumns.clear();
  for (const std::string& name : names)
    for (int32_t n = 0; n < static_cast<int32_t>(Columns.size()); ++n)
      if (SameName(Columns[static_cast<size_t>(n)].Name, name)) {
        DistinctColumns.push_back(n);
        break;
      }
}

void TKMRAO::PrepareFields(std::vector<std::unique_ptr<TKMRSelectListItem>>& items, bool distinct,
                           TKMRExprAO* outerOperator, TKMRCursor* outerCursor) {
  Projection.clear();
  // Room for the computed columns the expression items may add (the columns move at most once),
  // and for every column in the projection.
  const size_t expressions = static_cast<size_t>(std::count_if(
      items.begin(), items.end(), [](const auto& item) { return item->IsExpression != 0 && item->Expression; }));
  if (expressions > 0) Columns.reserve(Columns.size() + expressions);
  Projection.reserve(Columns.size() + items.size());
  // The columns each item names, found as FindFields finds them into one list (the buffer the
  // searches share; binding a computed item searches past what is there).
  FieldSearch search;
  std::vector<int32_t>& list = search.Found();
  if (items.empty()) {
    CollectFields("*", "", true, false, false, true, list);
    for (int32_t i = 0; i < search.Count(); ++i) Projection.push_back(search[i]);
  }
  for (auto& item : items) {
    if (item->IsExpression != 0 && item->Expression && (!item->Expression->HasAggregates() || IsGrouping != 0)) {
      TKMRFieldLink column;
      column.Expression = std::move(item->Expression);
      // The operators above find the column by its name. An alias that names another column of
      // this operator already (an input field, as in MAX(x) AS x) would find that one: the
      // column is then stored under a name of its own and shows the alias.
      if (item->Alias.empty()) {
        column.Name = MakeUniqueName("Expr");
      } else if (NamesColumn(item->Alias)) {
        column.Name = "Expr" + std::to_string(Columns.size());
        while (NamesColumn(column.Name)) column.Name += '_';
      } else {
        column.Name = item->Alias;
      }
      column.DisplayName = item->Alias.empty() ? column.Name : item->Alias;
      column.SourceOperator = nullptr;
      column.IsAggregate = column.Expression->HasAggregates() ? 1 : 0;
      Columns.push_back(std::move(column));
      const int32_t n = static_cast<int32_t>(Columns.size()) - 1;
      TKMRFieldLink& added = Columns.back();
      added.Expression->BindToOperators(this, outerOperator, outerCursor);
      added.FieldType = added.Expression->GetResultType();
      added.Size = added.Expression->GetResultSize();
      added.Precision = added.Expression->GetResultPrecision();
      Projection.push_back(n);
      // Operators above find the computed column by name.
      item->IsExpression = 0;
      item->Duplicate = 0;
      item->FieldName = added.Name;
      item->TableName.clear();
      continue;
    }
    if (item->IsExpression != 0) continue;  // an aggregate: the grouping operator above takes it
    search.Clear();
    const std::string& name = item->AllFields != 0 ? kAllFields : item->FieldName;
    CollectFields(name, item->TableName, name == kAllFields, false, false, true, list);
    if (search.Count() == 0) RaiseKMR(10305, "Cannot find field %s", {name});
    const int32_t taken = item->AllFields != 0 ? search.Count() : 1;
    for (int32_t i = 0; i < taken; ++i) Projection.push_back(search[i]);
    if (item->AllFields == 0)
      Columns[static_cast<size_t>(Projection.back())].DisplayName = item->Alias.empty() ? item->FieldName : item->Alias;
  }
  for (int32_t n : Projection) {
    TKMRFieldLink& column = Columns[static_cast<size_t>(n)];
    if (column.DisplayName.empty()) column.DisplayName = column.Name;
  }
  if (distinct) SetDistinctOnProjection();
  FieldsPrepared = 1;
}

void TKMRAO::SetDistinctOnProjection() {
  // A name the list of SetDistinct would give back as it is (apart from its case) is looked up
  // straight away; any other goes through the list.
  auto listedAsIs = [](const std::string& name) {
    return !name.empty() && static_cast<unsigned char>(name.front()) > 32 &&
           static_cast<unsigned char>(name.back()) > 32 && name.find(';') == std::string::npos;
  };
  if (!std::all_of(Projection.begin(), Projection.end(),
                   [&](int32_t n) { return listedAsIs(Columns[static_cast<size_t>(n)].Name); })) {
    std::string names;
    for (int32_t n : Projection) {
      if (!names.empty()) names += ';';
      names += Columns[static_cast<size_t>(n)].Name;
    }
    SetDistinct(names);
    return;
  }
  Distinct = Projection.empty() ? 0 : 1;
  DistinctColumns.clear();
  for (int32_t shown : Projection) {
    const std::string& name = Columns[static_cast<size_t>(shown)].Name;
    for (int32_t n = 0; n < static_cast<int32_t>(Columns.size()); ++n)
      if (SameName(Columns[static_cast<size_t>(n)].Name, name)) {
        DistinctColumns.push_back(n);
        break;
      }
  }
}

void TKMRAO::Materialize(bool asRoot, TKMRExprAO* outerOperator, TKMRCursor* outerCursor) {
  MaterializeAsRoot = asRoot ? 1 : 0;
  if (Condition && IsBaseTable == 0) Condition->BindToOperators(this, outerOperator, outerCursor);
  if (ReadsChildOnce())
    for (TKMRAO* child : {Left.get(), Right.get()})
      if (child != nullptr && child->StreamableUnder(*this)) child->Streamed = 1;
  if (Left) Left->Materialize(false, outerOperator, outerCursor);
  if (Right) Right->Materialize(false, outerOperator, outerCursor);
  if (!Left || Materialized != 0 || Streamed != 0) return;
  // An INTO target keeps its rows' ordering and DISTINCT: an immediate one gets the ordering's index.
  if (!Right && IntoTableName.empty() && Left->GivesDistinctRowsInParentOrder()) {
    Distinct = 0;
    DistinctColumns.clear();
    Order.Clear();
  }
  if (AdoptChildResult()) return;
  MaterializeOwnRows();
}

void TKMRAO::MaterializeOwnRows() {
  CreateResultTable();
  ResolveOrderNames();
  try {
    FillResultTable();
    FinishResultTable();
  } catch (...) {
    // A temporary table goes with the operator; an INTO table begun here must go now.
    if (writesInto_) DropIntoTable();
    throw;
  }
}

void TKMRAO::MakeColumnNamesUnique() {
  // The stored names must differ; what is shown stays the display name. The names are lent to
  // the list made unique, not copied.
  std::vector<std::string> names;
  std::vector<bool> hidden;
  names.reserve(Columns.size());
  hidden.reserve(Columns.size());
  for (TKMRFieldLink& c : Columns) {
    names.push_back(std::move(c.Name));
    hidden.push_back(c.Hidden != 0);
  }
  const auto giveBack = [&] {
    for (size_t i = 0; i < Columns.size(); ++i) Columns[i].Name = std::move(names[i]);
  };
  try {
    MakeUniqueColumnNames(names, hidden);
  } catch (...) {
    giveBack();
    throw;
  }
  giveBack();
}

void TKMRAO::CreateResultTable() {
  for (int32_t n : Projection)
    if (Columns[static_cast<size_t>(n)].Hidden != 0) {
      const TKMRFieldLink& c = Columns[static_cast<size_t>(n)];
      RaiseKMR(10312,
               "Cannot access hidden field: table name = %s, field name = %s, display name = %s, FieldNo = %d",
               {TableName, c.Name, c.DisplayName, n});
    }
  writesInto_ = MaterializeAsRoot != 0 && IntoImmediate != 0 && !IntoTableName.empty();
  if (writesInto_) NameColumnsForDisplay();
  // Columns of the names of the thread's last temporary result table's columns have them unique
  // already: those were made unique for it.
  TKMRResultFieldsMemo& memo = TKMRResultFieldsMemo::OfThread();
  const bool namesKnown = memo.KnowsNames(Columns);
  if (!namesKnown) MakeColumnNamesUnique();
  shown_ = HowShown();
  const bool storedAsShown = shown_ == Shown::StoredAsShown;

  // An INTO table is a table component, and so is a temporary result with a BLOB or memo column
  // (its values go through the component's BLOB streams); any other temporary result is a store
  // of the engine's own.
  const bool blobs = std::any_of(Columns.begin(), Columns.end(), [](const TKMRFieldLink& c) {
    return c.Hidden == 0 && IsBlobAdvancedType(ResultFieldType(c.FieldType));
  });
  if (writesInto_ || blobs) ResultTable = NewOperandTable(); else ResultTable = std::make_unique<TKMRResultStore>();
  ResultTable->SetSessionName(SessionName);
  if (writesInto_) {
    ResultTable->SetDatabaseName(IntoInMemory != 0 ? "MEMORY" : IntoDatabaseName);
    ResultTable->SetInMemory(IntoInMemory != 0);
    ResultTable->SetTableName(IntoTableName);
  } else {
    ResultTable->SetTemporary(true);
    ResultTable->SetShowsResult(true);
    ResultTable->SetTableName(MakeUniqueName("TEMPORARY_TABLE_"));
  }
  if (writesInto_) {
    for (const TKMRFieldLink& c : Columns) {
      if (c.Hidden != 0) continue;
      ResultTable->AddFieldDefinition(c.Name, ResultFieldType(c.FieldType), c.Size, c.BlobCompressionAlgorithm,
                                      c.BlobCompressionMode, c.BlobBlockSize);
    }
    ResultTable->CreateTable();
    ResultTable->Open();
    return;
  }
  // A temporary table is made straight from the engine's definitions, each field checked as
  // CreateTable checks the extended ones; a field that fails leaves nothing made (the list is
  // this function's own). The columns of the thread's last result table take its definitions
  // again, checked then already.
  std::shared_ptr<TKMRFieldDefs> fields = memo.Fields(Columns, storedAsShown);
  if (!fields) {
    fields = std::make_shared<TKMRFieldDefs>();
    fields->Reserve(static_cast<int32_t>(Columns.size()));
    int32_t n = 0;
    for (const TKMRFieldLink& c : Columns)
      if (c.Hidden == 0) {
        const TKMRAdvancedFieldType type = ResultFieldType(c.FieldType);
        const int32_t size = StoredFieldSize(type, c.Size);
        // Checked (and reported) under the column's own name however it is stored.
        CheckFieldDefinition(n++, c.Name, type, size, c.BlobCompressionAlgorithm, c.BlobCompressionMode,
                             ResultTable->TableName());
        AddPlainFieldDef(*fields, storedAsShown ? c.ShownName() : c.Name, type, size, c.BlobCompressionAlgorithm,
                         c.BlobCompressionMode, c.BlobBlockSize);
      }
    CheckPlainFieldNames(*fields);
  }
  ResultTable->CreateAndOpen(std::move(fields));
  // The table's own definitions (ids and offsets given) are the ones the next such table takes.
  if (const TKMRCursor* cursor = ResultTable->Cursor())
    memo.Remember(Columns, cursor->FieldDefs, namesKnown, storedAsShown);
}

TKMRAO::Shown TKMRAO::HowShown() const {
  if (Projection.empty()) return Shown::AsStored;
  size_t shown = 0;
  bool renamed = false;
  for (size_t n = 0; n < Columns.size(); ++n) {
    const TKMRFieldLink& c = Columns[n];
    if (c.Hidden != 0) continue;
    if (shown == Projection.size() || Projection[shown] != static_cast<int32_t>(n)) return Shown::Projected;
    ++shown;
    renamed = renamed || c.DisplayName != c.Name;
  }
  if (shown != Projection.size()) return Shown::Projected;
  if (!renamed) return Shown::AsStored;
  // Names are compared pair by pair: a wide projection is left to show its names itself.
  constexpr size_t kMostCompared = 16;
  if (writesInto_ || !Order.Empty() || Projection.size() > kMostCompared) return Shown::Projected;
  for (size_t i = 0; i < Projection.size(); ++i) {
    const std::string& name = Columns[static_cast<size_t>(Projection[i])].ShownName();
    if (!KeepsFieldNameWhole(name)) return Shown::Projected;
    for (size_t k = 0; k < i; ++k)
      if (rtl::AnsiSameText(name, Columns[static_cast<size_t>(Projection[k])].ShownName())) return Shown::Projected;
  }
  return Shown::StoredAsShown;
}

void TKMRAO::NameColumnsForDisplay() {
  std::vector<std::string> names;
  std::vector<bool> hidden;
  for (const TKMRFieldLink& c : Columns) {
    const bool projected = std::find(Projection.begin(), Projection.end(),
                                     static_cast<int32_t>(&c - Columns.data())) != Projection.end();
    names.push_back(projected && !c.DisplayName.empty() ? c.DisplayName : c.Name);
    hidden.push_back(c.Hidden != 0);
  }
  MakeUniqueColumnNames(names, hidden);
  // The ordering names a column by its stored name (the first stored column of that name): it
  // follows that column's new name, each name looked up among the names before any is changed.
  for (std::string& order : Order.Fields) {
    size_t named = Columns.size();
    for (size_t i = 0; i < Columns.size() && (named == Columns.size() || Columns[named].Hidden != 0); ++i)
      if (rtl::AnsiSameText(order, Columns[i].Name) && (named == Columns.size() || Columns[i].Hidden == 0)) named = i;
    if (named < Columns.size()) order = rtl::AnsiUpperCase(names[named]);
  }
  for (size_t i = 0; i < Columns.size(); ++i) Columns[i].Name = names[i];
}

void TKMRAO::DropIntoTable() {
  writesInto_ = false;
  std::unique_ptr<TKMROperandTable> table = std::move(ResultTable);
  try {
    if (table->Active()) table->Close();
    if (table->Exists()) table->DeleteTable();
  } catch (...) {
    // The statement's own error is the one to report.
  }
}

void TKMRAO::SetIntoTarget(bool inMemory, bool immediate, const std::string& databaseName,
                           const std::string& tableName) {
  IntoInMemory = inMemory ? 1 : 0;
  IntoImmediate = immediate ? 1 : 0;
  IntoDatabaseName = databaseName;
  IntoTableName = tableName;
}

void TKMRAO::FillResultTable() {
  TKMRRowRange range = Range;
  // DISTINCT: a row repeating the one before is dropped at once, any other repeat by its key.
  std::optional<TKMRDistinctRows> distinctRows;
  if (Distinct != 0) distinctRows.emplace(*this, DistinctColumns);
  TKMRVariant work;
  // The columns kept in the result table, in its field order.
  std::vector<int32_t> stored;
  stored.reserve(Columns.size());
  for (int32_t n = 0; n < static_cast<int32_t>(Columns.size()); ++n)
    if (Columns[static_cast<size_t>(n)].Hidden == 0) stored.push_back(n);
  TKMRResultRowWriter writer(*ResultTable);
  if (!Order.Empty()) {
    std::vector<int32_t> fields;
    std::vector<bool> descending;
    for (size_t i = 0; i < Order.Fields.size(); ++i) {
      if (Order.Cases[i] != "CASE") break;
      for (size_t f = 0; f < stored.size(); ++f)
        if (rtl::AnsiUpperCase(Columns[static_cast<size_t>(stored[f])].Name) == Order.Fields[i]) {
          fields.push_back(static_cast<int32_t>(f));
          descending.push_back(Order.Directions[i] == "DESC");
          break;
        }
      if (fields.size() != i + 1) break;
    }
    // Only the first rows of the ordering are read above: the others need not be stored. Else
    // the rows are written in the ordering, and the table needs no index for it.
    if (fields.size() == Order.Fields.size() &&
        !(OrderedKeep >= 0 && Distinct == 0 && writer.KeepFirst(fields, descending, OrderedKeep)))
      writer.SortAll(fields, descending);
  }
  // The fields read unchanged from a dataset's record are copied as bytes.
  TKMRRowCopy copy(*this, stored, writer);
  // Keeping the first rows of an ordering, or ordering every row: the ordering's values of each
  // row, read in place from its source where the field is copied as bytes.
  const std::vector<int32_t> sortFields = writer.SortFields();
  const size_t keptKeyCount = writer.KeptOrderFields().size();
  const size_t keyCount = std::max(keptKeyCount, sortFields.size());
  std::unique_ptr<TKMRVariant[]> keptKeys = keyCount > 0 ? std::make_unique<TKMRVariant[]>(keyCount) : nullptr;
  std::vector<const TKMRVariant*> keptKeyPointers;
  keptKeyPointers.reserve(keyCount);
  for (size_t i = 0; i < keyCount; ++i) keptKeyPointers.push_back(&keptKeys[i]);
  // Once the range is full no further row is read: the input is not stepped past its last row kept.
  const auto step = [&] {
    if (!range.Full()) Next();
  };
  First();
  while (!range.Full() && !Eof()) {
    if (Condition && !Condition->GetBoolean()) {
      step();
      continue;
    }
    if (!range.Take()) {
      step();
      continue;
    }
    if (distinctRows && !distinctRows->Take()) {
      step();
      continue;
    }
    if (keptKeyCount > 0) {
      // A row after every row kept is let go before anything of it is copied: nearly always its
      // first ordering value, compared where it lies, tells.
      const TKMRBoundField* bound = nullptr;
      const uint8_t* record = copy.PlaceOfCopied(writer.KeptOrderFields()[0], bound);
      const int byFirst = record != nullptr ? writer.RejectsByFirstInPlace(record, *bound) : -1;
      if (byFirst == 1) {
        writer.Skip();
        step();
        continue;
      }
      bool read = byFirst == -1;
      for (size_t i = 0; i < keptKeyCount && read; ++i)
        read = copy.ReadCopied(writer.KeptOrderFields()[i], keptKeys[i]);
      if (read && writer.Rejects(keptKeyPointers)) {
        writer.Skip();
        step();
        continue;
      }
    }
    // The bytes copied first: no value is read for them.
    const std::vector<int32_t>& left = copy.BeginAndCopy();
    // Keeping only the first rows of an ordering: a row after all of them is not read further.
    if (!writer.KeptOrderFields().empty()) {
      for (int32_t field : writer.KeptOrderFields()) {
        if (std::find(left.begin(), left.end(), field) == left.end()) continue;
        GetFieldValue(stored[static_cast<size_t>(field)], work);
        writer.Set(field, work);
      }
      if (!writer.MayKeep()) {
        writer.Skip();
        step();
        continue;
      }
    }
    for (int32_t field : left) {
      GetFieldValue(stored[static_cast<size_t>(field)], work);
      writer.Set(field, work);
    }
    bool keysRead = !sortFields.empty() && writer.SortFields().size() == sortFields.size();
    for (size_t i = 0; i < sortFields.size() && keysRead; ++i) keysRead = copy.ReadCopied(sortFields[i], keptKeys[i]);
    if (keysRead)
      writer.PostWithSortKeys(keptKeyPointers);
    else
      writer.Post();
    step();
  }
  writer.Finish();
  writtenInOrder_ = writer.PostedInOrder();
  // Rows written straight through the cursor are seen once the table is positioned again. A
  // statement's own temporary result that is neither indexed nor projected next is left as it is:
  // every reader of a statement's result positions it on its first row before reading it.
  const bool readFromFirst = MaterializeAsRoot != 0 && !writesInto_ && shown_ != Shown::Projected &&
                             (Order.Empty() || writtenInOrder_);
  if (!readFromFirst) ResultTable->First();
}

void TKMRAO::ResolveOrderNames() {
  // An output column's own stored name names it, whatever other columns show.
  const auto namesOutputColumn = [&](const std::string& name) {
    return std::any_of(Projection.begin(), Projection.end(), [&](int32_t n) {
      const TKMRFieldLink& c = Columns[static_cast<size_t>(n)];
      return c.Hidden == 0 && rtl::AnsiSameText(c.Name, name);
    });
  };
  for (std::string& name : Order.Fields) {
    if (namesOutputColumn(name)) continue;
    for (const TKMRFieldLink& c : Columns)
      if (c.Hidden == 0 && !rtl::AnsiSameText(c.Name, name) && rtl::AnsiSameText(c.DisplayName, name)) name = rtl::AnsiUpperCase(c.Name);
  }
}

void TKMRAO::FinishResultTable() {
  if (!Order.Empty() && !writtenInOrder_) {
    const TKMROrderLists::IndexFieldLists lists = Order.IndexFields();
    const std::string indexName = MakeUniqueName("TEMPORARY_INDEX_");
    ResultTable->AddIndex(indexName, lists.Fields, 0, lists.DescFields, lists.NoCaseFields);
    ResultTable->SetIndexName(indexName);
  }
  Order.Clear();
  if (shown_ == Shown::Projected) {
    std::vector<std::string> names, displayNames;
    names.reserve(Projection.size());
    displayNames.reserve(Projection.size());
    for (int32_t n : Projection) {
      const TKMRFieldLink& c = Columns[static_cast<size_t>(n)];
      names.push_back(c.Name);
      displayNames.push_back(c.DisplayName);
    }
    ResultTable->SetProjection(names, displayNames);
  }
  ReadFromResultTable(nullptr);
}

void TKMRAO::ReadFromResultTable(const std::vector<int32_t>* fieldOf) {
  int32_t visible = 0;
  for (size_t i = 0; i < Columns.size(); ++i) {
    TKMRFieldLink& c = Columns[i];
    const int32_t field = fieldOf != nullptr ? (*fieldOf)[i] : c.Hidden == 0 ? visible++ : -1;
    c.SourceOperator = nullptr;
    c.Expression.reset();
    c.IsAggregate = 0;
    c.SourceDataset = ResultTable.get();
    c.SourceColumn = field;
    c.Bound = TKMRBoundField();
  }
  Materialized = 1;
  Left.reset();
  Right.reset();
}
