/*
 * Writes a parse tree as one line of text by walking it recursively. DumpQuery starts at the root
 * of a query expression, DumpNode descends to its SELECT leaves, and DumpSelect writes its tables
 * through DumpReference, which returns to DumpQuery for a derived table. Optional clauses bring
 * their own leading space, so absent ones leave no trace. Conditions and computed items show that
 * they are present, not what they contain.
 */
#include "tests/engine/sql/support/SQLParseDump.h"

#include "engine/sql/processor/KMRSQLSelect.h"
#include "engine/sql/processor/KMRSQLUnion.h"

namespace {

const char* JoinName(TKMRJoinType type) {
  switch (type) {
    case TKMRJoinType::Cross: return "CROSS";
    case TKMRJoinType::Inner: return "INNER";
    case TKMRJoinType::Left: return "LEFT";
    case TKMRJoinType::Right: return "RIGHT";
    case TKMRJoinType::Full: return "FULL";
  }
  return "?";
}

std::string Qualified(const std::string& table, const std::string& field) {
  return table.empty() ? field : table + "." + field;
}

// Each set operation gets its own parentheses, so the text shows the grouping: a UNION b, then
// EXCEPT c, gives "(([a] UNION [b]) EXCEPT [c])", with the leaves shortened here.
std::string DumpNode(const TKMRQueryExprNode& node) {
  if (node.Kind == TKMRQueryExprKind::Leaf) return "[" + DumpSelect(*node.Select) + "]";
  // Indexed by the node's kind, so the order must match TKMRQueryExprKind; leaves have already
  // returned above.
  static const char* const kNames[] = {"", "UNION", "EXCEPT", "INTERSECT"};
  std::string text = "(" + DumpNode(*node.Left) + " " + kNames[static_cast<int>(node.Kind)];
  if (node.All) text += " ALL";
  if (node.Corresponding) text += " CORRESPONDING";
  // A list that is present but empty still shows, as "BY()".
  if (node.ByList) {
    text += " BY(";
    for (size_t i = 0; i < node.ByList->size(); ++i) text += (i ? "," : "") + (*node.ByList)[i];
    text += ")";
  }
  return text + " " + DumpNode(*node.Right) + ")";
}

// Sort keys a descending and t.b give " ORDER a DESC,t.b"; the leading space lets callers append
// the result directly.
std::string DumpOrderAndInto(const TKMRSQLCursorCommand& command) {
  std::string text;
  if (!command.SortSpecs.empty()) {
    text += " ORDER";
    for (size_t i = 0; i < command.SortSpecs.size(); ++i) {
      const TKMRSortSpecification& spec = command.SortSpecs[i];
      text += (i ? "," : " ") + Qualified(spec.TableName, spec.FieldName) + (spec.Descending ? " DESC" : "");
    }
  }
  if (!command.IntoTableName.empty()) {
    text += " INTO ";
    if (command.InMemory) text += "MEMORY ";
    if (command.IntoImmediate) text += "IMMEDIATE ";
    text += Qualified(command.IntoDatabaseName, command.IntoTableName);
  }
  return text;
}

}  // namespace

std::string DumpReference(const TKMRTableReference& r) {
  switch (r.Kind) {
    case TKMRTableReferenceKind::Table: {
      std::string text = "table(" + Qualified(r.DatabaseFileName, r.TableName);
      if (!r.Alias.empty()) text += " " + r.Alias;
      if (r.InMemory) text += " memory";
      if (!r.Password.empty()) text += " password " + r.Password;
      return text + ")";
    }
    case TKMRTableReferenceKind::Join: {
      // A natural left join of a and b gives "join(LEFT natural table(a) table(b))".
      std::string text = std::string("join(") + JoinName(r.JoinType) + (r.Natural ? " natural " : " ") +
                         DumpReference(*r.Left) + " " + DumpReference(*r.Right);
      if (r.OnCondition) text += " on";
      if (r.UsingColumns) {
        text += " using(";
        for (size_t i = 0; i < r.UsingColumns->size(); ++i) text += (i ? "," : "") + (*r.UsingColumns)[i];
        text += ")";
      }
      if (!r.Alias.empty()) text += " " + r.Alias;
      return text + ")";
    }
    case TKMRTableReferenceKind::Subquery:
      return "derived(" + (r.Alias.empty() ? std::string() : r.Alias + " ") + DumpQuery(*r.Subquery) + ")";
  }
  return "?";
}

std::string DumpSelect(const TKMRSQLSelect& s) {
  std::string text = "SELECT";
  if (s.Distinct) text += " DISTINCT";
  // A negative number marks an absent part, so TOP 0 is still written.
  if (s.TopCount >= 0) text += " TOP " + std::to_string(s.TopCount);
  if (s.TopStart >= 0) text += "," + std::to_string(s.TopStart);
  if (s.SelectAll) text += " *";
  for (size_t i = 0; i < s.SelectList.size(); ++i) {
    const TKMRSelectListItem& item = *s.SelectList[i];
    std::string one;
    // Duplicate is tested first, so an item that is also an expression shows as a copy.
    if (item.Duplicate)
      one = "copy " + Qualified(item.TableName, item.FieldName);
    else if (item.IsExpression)
      one = "expr";
    else
      one = Qualified(item.TableName, item.AllFields ? "*" : item.FieldName);
    if (!item.Alias.empty()) one += " AS " + item.Alias;
    text += (i ? ", " : " ") + one;
  }
  text += " FROM";
  for (size_t i = 0; i < s.TableRefs.size(); ++i) text += (i ? ", " : " ") + DumpReference(*s.TableRefs[i]);
  if (s.Where) text += " WHERE";
  if (!s.GroupBy.Items.empty()) {
    text += " GROUP";
    for (size_t i = 0; i < s.GroupBy.Items.size(); ++i)
      text += (i ? "," : " ") + Qualified(s.GroupBy.Items[i].TableName, s.GroupBy.Items[i].FieldName);
  }
  if (s.Having) text += " HAVING";
  return text + DumpOrderAndInto(s);
}

// ORDER BY and INTO of the whole statement come after the tree; those of a leaf's SELECT stay
// inside its brackets.
std::string DumpQuery(const TKMRSQLUnion& query) { return DumpNode(*query.RootNode) + DumpOrderAndInto(query); }
