#include "engine/sql/algebra/KMRAOTable.h"

#include <algorithm>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/algebra/KMRIndexDistinctScan.h"
#include "engine/sql/algebra/KMRKeyLookupScan.h"
#include "engine/sql/algebra/KMROperandTable.h"
#include "engine/sql/algebra/KMRPlainFieldDefs.h"
#include "engine/sql/algebra/KMRSameName.h"
#include "engine/storage/catalog/KMRTableLockTypes.h"
#include "engine/values/cursor/KMRCursor.h"
#include "engine/values/expressions/KMRExprNodeCondition.h"
#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/expressions/KMRExprNodeSystem.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/Exception.h"

namespace {

// A value that may change between two evaluations in one statement: the index search would take
// it once as a key where the row test takes it per row.
bool IsVolatile(const TKMRExprNode& node) {
  return node.Op == eoRand || node.Op == eoCurrentTimestamp || node.Op == eoCurrentDate || node.Op == eoCurrentTime;
}

// UPPER or LOWER of a field: the index planner rewrites a comparison with one into a
// case-insensitive comparison of the field, which is kept out of the handed-over conjuncts.
bool IsCaseFunctionOfField(const TKMRExprNode& node) {
  return (node.Op == eoUpper || node.Op == eoLower) && node.ChildCount() == 1 && IsFieldNode(node.Child(0));
}

// Whether the cursor of table can test node on its own record buffers, giving what the operator
// gives: every field is one of table's own (bound to the operator, not outer, found under the
// same number in the cursor) and no BLOB (a MEMO read from a search's record buffer is not the
// value the table component reads), and nothing needs the query, another row or another
// evaluation.
bool CursorCanTest(const TKMRExprNode* node, const TKMRAO* table, TKMRCursor& cursor) {
  if (node == nullptr) return true;
  if (IsSubqueryNode(node)) return false;
  // Constants, comparisons and AND / OR / NOT are told by their exact classes (none is a system
  // value); only a node of another class needs the cast.
  const std::type_info& type = typeid(*node);
  const bool plain = type == typeid(TKMRExprNodeConst) || type == typeid(TKMRExprNodeComparison) ||
                     type == typeid(TKMRExprNodeBoolean) || IsFieldNode(node);
  if (!plain && dynamic_cast<const TKMRExprNodeSystem*>(node) != nullptr) return false;
  if (IsVolatile(*node) || IsCaseFunctionOfField(*node)) return false;
  if (IsFieldNode(node)) {
    const auto* field = static_cast<const TKMRExprNodeField*>(node);
    auto* f = const_cast<TKMRExprNodeField*>(field);
    return field->IsOuter == 0 && field->Operator == table && field->RecordBuffer == nullptr &&
           field->FieldNo >= 0 && field->FieldNo < static_cast<int32_t>(table->Columns.size()) &&
           !IsBlobAdvancedType(table->Columns[static_cast<size_t>(field->FieldNo)].FieldType) &&
           f->FindInCursor(&cursor) == field->FieldNo;
  }
  for (size_t i = 0; i < node->ChildCount(); ++i)
    if (!CursorCanTest(node->Child(i), table, cursor)) return false;
  return true;
}

// AND nodes are of the one class, without subclasses: its exact type tells.
bool IsConjunction(const TKMRExprNode* node) {
  return node != nullptr && node->Op == eoAnd && typeid(*node) == typeid(TKMRExprNodeBoolean);
}

// A conjunct field = 'c' or 'c' = field (IsTextEquality): the field's physical number and the
// character.
struct TextEquality {
  int32_t FieldNo = -1;
  char Text = 0;
};

// Whether node compares a field of table whole with a one-character 8-bit text constant,
// field = 'c' or 'c' = field: true for a row exactly when the field holds that text. Gives the
// field's physical number and the character. The nodes are told by their exact classes, without
// a cast search per node (a subclass of a comparison or a constant, were there one, is simply
// not taken).
bool IsTextEquality(const TKMRExprNode* node, const TKMRAO& table, TextEquality& equality) {
  if (node == nullptr || node->Op != eoEqual || node->ChildCount() != 2) return false;
  if (typeid(*node) != typeid(TKMRExprNodeComparison)) return false;
  const auto* comparison = static_cast<const TKMRExprNodeComparison*>(node);
  if (comparison->Quantifier != 0 || comparison->PartialCompare != 0) return false;
  for (size_t side = 0; side < 2; ++side) {
    const TKMRExprNode* one = comparison->Child(side);
    const TKMRExprNode* other = comparison->Child(1 - side);
    // Operands of neither kind have children.
    if (one == nullptr || one->ChildCount() != 0 || other == nullptr || other->ChildCount() != 0) return false;
    if (!IsFieldNode(one) || typeid(*other) != typeid(TKMRExprNodeConst)) continue;
    const auto* field = static_cast<const TKMRExprNodeField*>(one);
    const auto* constant = static_cast<const TKMRExprNodeConst*>(other);
    if (field->IsOuter != 0 || field->Operator != &table || field->RecordBuffer != nullptr || field->FieldNo < 0 ||
        field->FieldNo >= static_cast<int32_t>(table.Columns.size()))
      continue;
    const TKMRFieldLink& column = table.Columns[static_cast<size_t>(field->FieldNo)];
    if (column.Expression || column.SourceDataset != table.ResultTable.get() || column.SourceColumn < 0) continue;
    const TKMRVariant& value = constant->Value;
    if (value.IsNull() || (value.DataType != bftString && value.DataType != bftChar) || value.DataSize != 2) continue;
    const auto* bytes = static_cast<const char*>(value.Data);
    if (bytes[0] == 0 || bytes[1] != 0) continue;
    equality = {column.SourceColumn, bytes[0]};
    return true;
  }
  return false;
}

// Visits the text equalities (IsTextEquality) among the conjuncts of node, an AND of them (nested
// or not) or node itself: a row passes node only with each of those texts in its field.
template <typename Visit>
void ForEachTextEquality(const TKMRExprNode* node, const TKMRAO& table, Visit&& visit) {
  if (IsConjunction(node)) {
    for (size_t i = 0; i < node->ChildCount(); ++i) ForEachTextEquality(node->Child(i), table, visit);
    return;
  }
  TextEquality equality;
  if (IsTextEquality(node, table, equality)) visit(equality);
}

// Whether the table's search can test node on a stored record in place, without the record read
// into a buffer: a comparison of one of the table's fields with a non-NULL constant (=, <>, <, >,
// <=, >= between numbers, = and <> between whole texts). A filter of only such conjuncts that no
// index serves is walked record by record, without a bitmap of the passing records built first.
bool TestsStoredRecord(const TKMRExprNode* node, const TKMRAO& table) {
  if (node == nullptr || typeid(*node) != typeid(TKMRExprNodeComparison) || node->ChildCount() != 2) return false;
  const auto* comparison = static_cast<const TKMRExprNodeComparison*>(node);
  if (comparison->Quantifier != 0) return false;
  const TKMRExprNode* field = comparison->Child(0);
  const TKMRExprNode* constant = comparison->Child(1);
  if (!IsFieldNode(field)) std::swap(field, constant);
  if (!IsFieldNode(field) || constant == nullptr || typeid(*constant) != typeid(TKMRExprNodeConst) ||
      constant->Value.IsNull())
    return false;
  const int32_t n = static_cast<const TKMRExprNodeField*>(field)->FieldNo;
  if (n < 0 || n >= static_cast<int32_t>(table.Columns.size())) return false;
  const TKMRBaseFieldType type = AdvancedToBaseType(table.Columns[static_cast<size_t>(n)].FieldType);
  switch (node->Op) {
    case eoEqual:
    case eoNotEqual:
      if (type == bftString || type == bftChar) return comparison->PartialCompare == 0;
      break;
    case eoGreater:
    case eoLess:
    case eoGreaterOrEqual:
    case eoLessOrEqual: break;
    default: return false;
  }
  return (type >= bftShortInt && type <= bftCardinal) || type == bftLargeInt || type == bftFloat;
}

// Whether node reads a field of table that a column of one of its indexes is on.
bool ReadsIndexedField(const TKMRExprNode* node, const TKMRAO& table, const TKMRCursor& cursor) {
  if (node == nullptr) return false;
  if (IsFieldNode(node)) {
    const int32_t n = static_cast<const TKMRExprNodeField*>(node)->FieldNo;
    if (n < 0 || n >= static_cast<int32_t>(table.Columns.size())) return true;
    const std::string& name = table.Columns[static_cast<size_t>(n)].Name;
    for (int32_t i = 0; i < cursor.IndexDefs.Count(); ++i) {
      const TKMRIndexDef* index = cursor.IndexDefs.GetItem(i);
      for (int32_t c = 0; index != nullptr && c < index->GetColumnCount(); ++c)
        if (SameName(index->GetColumn(c)->FieldName, name)) return true;
    }
    return false;
  }
  for (size_t i = 0; i < node->ChildCount(); ++i)
    if (ReadsIndexedField(node->Child(i), table, cursor)) return true;
  return false;
}

}  // namespace

TKMRAOTable::TKMRAOTable(const std::string& tableName, std::unique_ptr<TKMROperandTable> table,
                         std::shared_ptr<void> database, const std::string& alias, bool live)
    : TKMRAO(nullptr, nullptr, alias, tableName), Live(live ? 1 : 0), database_(std::move(database)) {
  IsBaseTable = 1;
  Materialized = 1;
  ResultTable = std::move(table);
  SessionName = ResultTable->SessionName();
  ResultTable->SetSuppressCreateIfMissing(true);
  ResultTable->SetReadOnly(!live);
  // Read only by this operator, through its cursor: the open copies no engine definitions, makes
  // no key buffers until a keyed operation asks for them and, unless a BLOB or memo is read
  // through its field, no field objects.
  ResultTable->SetShowsResult(!live);
  ResultTable->SetReadByOperator(!live);
  try {
    ResultTable->Open();
  } catch (const rtl::Exception& e) {
    // Whatever kept the table from opening (missing, locked, a file that cannot be read) is told
    // at the end of the statement's own error.
    RaiseKMR(10303, "Error on opening table \"%s\" (InMemory = %d) in SQL query: %s",
             {tableName, ResultTable->InMemory() ? 1 : 0, e.Message()});
  }
  // The columns are the cursor's visible fields, as the table's extended definitions give them
  // (which a table read by this operator leaves unread).
  TKMRCursor* cursor = ResultTable->Cursor();
  if (cursor == nullptr) RaiseKMR(10308, "Nil pointer occured");
  const TKMRFieldDefs& fields = cursor->VisibleFieldDefs;
  Columns.reserve(Columns.size() + static_cast<size_t>(std::max(fields.Count(), 0)));
  for (int32_t i = 0; i < fields.Count(); ++i) {
    const TKMRFieldDef& def = *fields.GetItem(i);
    // Made in place: a column is a large object, and a table open makes one per field.
    TKMRFieldLink& column =
        Columns.emplace_back(def.Name, def.AdvancedType, AdvFieldSizeOf(def), 0, AdvBlobCompressionAlgorithmOf(def),
                             def.BlobCompressionMode, def.BlobBlockSize, 1);
    column.SourceDataset = ResultTable.get();
    column.SourceColumn = i;
  }
}

TKMRAOTable::~TKMRAOTable() {
  if (TablesLocked != 0) {
    // A failure to release is not the destructor's caller's.
    try {
      UnlockTables();
    } catch (...) {
    }
  }
  // The table component goes before the database component it may use (and before the filter
  // its cursor borrows).
  distinctScan_.reset();
  keyScan_.reset();
  ResultTable.reset();
  database_.reset();
}

void TKMRAOTable::Materialize(bool asRoot, TKMRExprAO* outerOperator, TKMRCursor* outerCursor) {
  MaterializeAsRoot = asRoot ? 1 : 0;
  if (Live != 0) {
    MaterializeLive(outerOperator, outerCursor);
    return;
  }
  if (Condition) Condition->BindToOperators(this, outerOperator, outerCursor);
  if (!oneRowPerKey_.empty() && !cursorFilter_ && !distinctScan_) {
    distinctScan_ = TKMRIndexDistinctScan::Plan(*ResultTable, oneRowPerKey_);
    if (distinctScan_ && Condition) {
      // The condition stays tested on each row: the walk only leaves out runs it rejects.
      ForEachTextEquality(Condition->Root.get(), *this, [&](const TextEquality& equality) {
        distinctScan_->KeepToLeadingText(equality.FieldNo, equality.Text);
      });
    }
    if (distinctScan_ && !distinctScan_->Prove()) distinctScan_.reset();
    if (distinctScan_) {
      DropConjunctsTheScanHolds();
      return;
    }
  }
  HandConditionToCursor();
}

bool TKMRAOTable::GivesDistinctRowsInParentOrder() const {
  return distinctScan_ && distinctScan_->GivesDistinctInOrderOf(parentOrder_);
}

void TKMRAOTable::DropConjunctsTheScanHolds() {
  if (!Condition || !Condition->Root) return;
  auto held = [&](const TKMRExprNode* node) {
    TextEquality equality;
    return IsTextEquality(node, *this, equality) && distinctScan_->KeepsToLeadingText(equality.FieldNo, equality.Text);
  };
  TKMRExprNode* root = Condition->Root.get();
  if (!IsConjunction(root)) {
    if (held(root)) Condition.reset();
    return;
  }
  // Only the conjunction's own children go (a nested AND keeps its conjuncts).
  auto& children = root->Children;
  children.erase(std::remove_if(children.begin(), children.end(),
                                [&](const TKMRExprNodePtr& child) { return held(child.get()); }),
                 children.end());
  if (children.empty()) Condition.reset();
}

void TKMRAOTable::HandConditionToCursor() {
  TKMRCursor* cursor = ResultTable->Cursor();
  if (cursor == nullptr) return;
  if (!cursorFilter_ && Condition && Condition->Root && !Condition->Root->HasAggregates()) {
    Condition->FlattenConjunctions();
    TKMRExprNode* root = Condition->Root.get();
    std::vector<TKMRExprNode*> taken;
    if (IsConjunction(root)) {
      for (const auto& child : root->Children)
        if (child && CursorCanTest(child.get(), this, *cursor)) taken.push_back(child.get());
    } else if (CursorCanTest(root, this, *cursor)) {
      taken.push_back(root);
    }
    // Where some conjuncts can be tested on the stored records and the others read no indexed
    // field (no index can serve them), those others stay the operator's, tested on the rows the
    // cursor gives: its filter is then walked record by record, each row read once, instead of
    // a bitmap of the whole table built first and the passing rows read again.
    const auto stored = [&](const TKMRExprNode* node) { return TestsStoredRecord(node, *this); };
    if (std::any_of(taken.begin(), taken.end(), stored) && !std::all_of(taken.begin(), taken.end(), stored) &&
        std::none_of(taken.begin(), taken.end(), [&](const TKMRExprNode* node) {
          return !stored(node) && ReadsIndexedField(node, *this, *cursor);
        }))
      taken.erase(std::remove_if(taken.begin(), taken.end(), [&](const TKMRExprNode* node) { return !stored(node); }),
                  taken.end());
    if (!taken.empty()) {
      auto filter = std::make_unique<TKMRExpression>();
      filter->StrictNulls = Condition->StrictNulls;
      filter->CaseInsensitive = Condition->CaseInsensitive;
      if (taken.size() == 1 && taken.front() == root) {
        filter->Root = std::move(Condition->Root);
      } else if (taken.size() == 1) {
        filter->Root = root->DetachChild(taken.front());
      } else {
        auto conjunction = std::make_unique<TKMRExprNodeBoolean>(eoAnd);
        for (TKMRExprNode* node : taken) conjunction->AddChild(root->DetachChild(node));
        filter->Root = std::move(conjunction);
      }
      if (!Condition->Root || (IsConjunction(Condition->Root.get()) && Condition->Root->ChildCount() == 0))
        Condition.reset();
      cursorFilter_ = std::move(filter);
    }
  }
  if (!cursorFilter_) return;
  cursor->SetFilterCondition(cursorFilter_.get(), nullptr, nullptr);
  cursor->ResetRecordBitmap();
}

void TKMRAOTable::MaterializeLive(TKMRExprAO* outerOperator, TKMRCursor* outerCursor) {
  TKMRCursor* cursor = ResultTable->Cursor();
  if (cursor == nullptr) RaiseKMR(10308, "Nil pointer occured");
  TKMROrderLists lists = Order;
  Order.Clear();
  if (Distinct != 0) {
    // The distinct keys lead with the ordering, then the other DISTINCT columns ascending.
    for (int32_t n : DistinctColumns) {
      const std::string name = rtl::AnsiUpperCase(Columns[static_cast<size_t>(n)].Name);
      if (std::find(lists.Fields.begin(), lists.Fields.end(), name) != lists.Fields.end()) continue;
      lists.Fields.push_back(name);
      lists.Directions.push_back("ASC");
      lists.Cases.push_back("CASE");
    }
    ResultTable->SetDistinct(lists.Fields, lists.Directions, lists.Cases);
  } else if (!lists.Empty()) {
    std::string indexName;
    cursor->AddTemporaryIndex(lists.Fields, lists.Directions, true, indexName, lists.Cases);
    ResultTable->SetIndexName(indexName);
  }
  cursor->SetFilterCondition(Condition.get(), outerOperator, outerCursor);
  ResultTable->First();
}

namespace {

bool ReadsBlobOf(const TKMRExprNode* node, const TKMRAO* table) {
  if (node == nullptr) return false;
  if (const auto* field = dynamic_cast<const TKMRExprNodeField*>(node)) {
    // Bound or not yet: by its number in this operator, else by its name among the columns.
    if (field->Operator == table && field->FieldNo >= 0 &&
        field->FieldNo < static_cast<int32_t>(table->Columns.size()))
      return IsBlobAdvancedType(table->Columns[static_cast<size_t>(field->FieldNo)].FieldType);
    const std::string name = rtl::AnsiUpperCase(field->FieldName);
    for (const TKMRFieldLink& column : table->Columns)
      if (rtl::AnsiUpperCase(column.Name) == name && IsBlobAdvancedType(column.FieldType)) return true;
  }
  for (size_t i = 0; i < node->ChildCount(); ++i)
    if (ReadsBlobOf(node->Child(i), table)) return true;
  return false;
}

}  // namespace

bool TKMRAOTable::ConditionReadsBlob() const {
  return Condition && ReadsBlobOf(Condition->Root.get(), this);
}

bool TKMRAOTable::DistinctKeysIndexable() const {
  if (Distinct == 0) return true;
  std::vector<std::string> keys;
  for (int32_t n : DistinctColumns) {
    const TKMRFieldLink& column = Columns[static_cast<size_t>(n)];
    if (IsBlobAdvancedType(column.FieldType)) return false;
    keys.push_back(rtl::AnsiUpperCase(column.Name));
  }
  for (const std::string& name : Order.Fields)
    if (std::find(keys.begin(), keys.end(), name) == keys.end()) return false;
  return true;
}

void TKMRAOTable::PrepareFields(std::vector<std::unique_ptr<TKMRSelectListItem>>& items, bool distinct,
                                TKMRExprAO* outerOperator, TKMRCursor* outerCursor) {
  for (const auto& item : items) {
    if (!item->TableName.empty() && !MatchesQualifier(item->TableName))
      RaiseKMR(30327, "Invalid table name in reference. Table name = %s, table alias = %s, tname = %s",
               {rtl::AnsiUpperCase(TableName), rtl::AnsiUpperCase(Alias), rtl::AnsiUpperCase(item->TableName)});
  }
  TKMRAO::PrepareFields(items, distinct, outerOperator, outerCursor);
  for (const auto& item : items)
    if (item->AllFields != 0) return;  // every field of the table stays visible
  std::vector<std::string> names, aliases;
  for (int32_t n : Projection) {
    names.push_back(Columns[static_cast<size_t>(n)].Name);
    aliases.push_back(Columns[static_cast<size_t>(n)].DisplayName);
  }
  if (!names.empty()) ResultTable->SetProjection(names, aliases);
}

void TKMRAOTable::SkipFailingRows() {
  while (Condition && !Eof() && !Condition->GetBoolean()) StepRow();
}

bool TKMRAOTable::ReadRowsOfKeys(int32_t column, const std::deque<TKMRVariant>& keys) {
  if (Live != 0 || distinctScan_ || column < 0 || column >= static_cast<int32_t>(Columns.size())) return false;
  const TKMRFieldLink& link = Columns[static_cast<size_t>(column)];
  if (link.Expression || link.SourceDataset != ResultTable.get() || link.SourceColumn < 0) return false;
  if (!keyScan_) keyScan_ = TKMRKeyLookupScan::Plan(*ResultTable, link.SourceColumn, cursorFilter_.get());
  if (!keyScan_) return false;
  keyScan_->Find(keys);
  keyRows_ = true;
  return true;
}

void TKMRAOTable::ReadEveryRow() {
  if (!keyRows_) return;
  keyRows_ = false;
  keyScan_->Restore();
}

void TKMRAOTable::StepRow() {
  if (keyRows_)
    keyScan_->Next();
  else if (distinctScan_)
    distinctScan_->Next();
  else if (!StepInPlace())
    ResultTable->Next();
}

bool TKMRAOTable::StepInPlace() {
  // Standing on a row the active buffer holds: the cursor stands on it too.
  return Live == 0 && !ResultTable->Eof() && ResultTable->StepInPlace();
}

void TKMRAOTable::First() {
  if (keyRows_)
    keyScan_->First();
  else if (distinctScan_)
    distinctScan_->First();
  else
    ResultTable->First();
  SkipFailingRows();
}

void TKMRAOTable::Next() {
  StepRow();
  SkipFailingRows();
}

bool TKMRAOTable::Eof() {
  if (keyRows_) return keyScan_->Eof();
  return distinctScan_ ? distinctScan_->Eof() : ResultTable->Eof();
}

bool TKMRAOTable::LockTables() {
  if (TablesLocked != 0) return true;
  TKMRCursor* cursor = ResultTable->Cursor();
  if (cursor == nullptr || !cursor->LockTable(tlRead, 2, true, 20)) return false;
  TablesLocked = 1;
  return true;
}

bool TKMRAOTable::UnlockTables() {
  if (TablesLocked == 0) return true;
  TKMRCursor* cursor = ResultTable->Cursor();
  TablesLocked = 0;
  return cursor != nullptr && cursor->UnlockTable(tlRead, false);
}
