/*
 * Parses expression text and renders the resulting tree as one compact line that tests can
 * compare. DumpExprTree and Children call each other down the tree, and node kinds with extra
 * state get their own format, with options in square brackets before the operands. The parse
 * functions return the lexer together with the expression, and ExprParsed::Dump starts the
 * rendering at its root.
 */
#include "tests/engine/values/support/ExprTreeDump.h"

#include <typeinfo>

#include "engine/values/expressions/KMRExprNodeAggregate.h"
#include "engine/values/expressions/KMRExprNodeArithmetic.h"
#include "engine/values/expressions/KMRExprNodeBlob.h"
#include "engine/values/expressions/KMRExprNodeCase.h"
#include "engine/values/expressions/KMRExprNodeCast.h"
#include "engine/values/expressions/KMRExprNodeCondition.h"
#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExprNodeDate.h"
#include "engine/values/expressions/KMRExprNodeField.h"
#include "engine/values/expressions/KMRExprNodeString.h"
#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/expressions/KMRExprNodeSystem.h"
#include "engine/values/expressions/KMRExpression.h"
#include "engine/values/variant/KMRFieldTypesCatalog.h"
#include "engine/values/lexer/KMRLexer.h"

namespace {

// The position in the table is the operator's numeric value, so a new name has to go at its exact
// index. "#19" and "#20" hold their places so that "ADD" stays at 21; values past the end print
// "?".
const char* OpName(uint8_t op) {
  static const char* const kNames[] = {
      "NONE",      "=",          "<>",           ">",          "<",        ">=",      "<=",      "NOT",
      "AND",       "OR",         "IN",           "NOTIN",      "EXISTS",   "BETWEEN", "NOTBETWEEN",
      "LIKE",      "NOTLIKE",    "ISNULL",       "ISNOTNULL",  "#19",      "#20",     "ADD",     "NEG",
      "MUL",       "DIV",        "CONCAT",       "UPPER",      "LOWER",    "TRIM",    "LTRIM",   "RTRIM",
      "LENGTH",    "POSITION",   "SUBSTRING",    "SUM",        "AVG",      "MIN",     "MAX",     "COUNT",
      "COUNT(*)",  "SYSDATE",    "CURRENT_DATE", "CURRENT_TIME", "TODATE", "TOSTRING", "EXTRACT", "CAST",
      "LASTAUTOINC", "MIMETOBIN", "ROWNUM",      "ABS",        "ACOS",     "ASIN",    "ATAN",    "CEIL",
      "COS",       "EXP",        "FLOOR",        "LOG",        "POWER",    "RAND",    "ROUND",   "SIGN",
      "SIN",       "SQR",        "SQRT"};
  return op < sizeof(kNames) / sizeof(kNames[0]) ? kNames[op] : "?";
}

// Operands are joined by commas without blanks, and a null child prints "nil". A node with no
// children still yields "()".
std::string Children(const TKMRExprNode* node) {
  std::string s = "(";
  for (size_t i = 0; i < node->ChildCount(); ++i) {
    if (i > 0) s += ",";
    s += DumpExprTree(node->Child(i));
  }
  return s + ")";
}

std::string ConstText(const TKMRVariant& v) {
  // Null is tested before any getter is called, and the type is kept in the text so that nulls of
  // different types dump differently.
  if (v.IsNull()) return "NULL:" + BaseTypeName(v.DataType);
  switch (v.DataType) {
    case bftInteger: return std::to_string(v.GetAsInteger());
    // The quotes keep the string '1' apart from the integer 1.
    case bftString: return "'" + v.GetAsString() + "'";
    case bftLogical: return v.GetAsLogical() ? "TRUE" : "FALSE";
    default: return BaseTypeName(v.DataType) + ":" + v.GetAsString();
  }
}

}  // namespace

std::string DumpExprTree(const TKMRExprNode* node) {
  // This must come first: typeid on a dereferenced null pointer throws std::bad_typeid.
  if (node == nullptr) return "nil";
  // Types are compared exactly, not by inheritance, so a class derived from one handled below
  // falls through to the generic form at the end unless it gets its own branch.
  const std::type_info& type = typeid(*node);
  if (type == typeid(TKMRExprNodeConst)) return ConstText(node->Value);
  if (type == typeid(TKMRExprNodeField)) {
    auto* f = static_cast<const TKMRExprNodeField*>(node);
    // An outer reference to field a of table t prints "^t.a"; an unqualified local one prints just
    // "a".
    return (f->IsOuter ? "^" : "") + (f->TableName.empty() ? "" : f->TableName + ".") + f->FieldName;
  }
  if (type == typeid(TKMRExprNodeComparison)) {
    auto* c = static_cast<const TKMRExprNodeComparison*>(node);
    std::string flags;
    // Puts a comma before every flag but the first, so a case-insensitive comparison without
    // strict nulls prints as "=[ci,ns](a,'x')".
    auto add = [&](const char* f) { flags += (flags.empty() ? "" : ",") + std::string(f); };
    if (c->CaseInsensitive) add("ci");
    if (c->PartialCompare) add("p");
    // Only the non-strict setting is marked, which keeps the dump of a strict comparison short.
    if (!c->StrictNulls) add("ns");
    if (c->Quantifier == 1) add("ALL");
    if (c->Quantifier == 2) add("ANY");
    return OpName(c->Op) + (flags.empty() ? "" : "[" + flags + "]") + Children(node);
  }
  if (type == typeid(TKMRExprNodeBoolean)) {
    auto* b = static_cast<const TKMRExprNodeBoolean*>(node);
    std::string flags;
    // The flags are shown for the two LIKE operators alone; for other boolean operators a set
    // CaseInsensitive leaves no trace in the dump.
    if (b->Op == eoLike || b->Op == eoNotLike) {
      if (b->CaseInsensitive) flags += "ci";
      if (!b->EscapeChar.empty()) flags += (flags.empty() ? "esc=" : ",esc=") + b->EscapeChar;
    }
    return OpName(b->Op) + (flags.empty() ? "" : "[" + flags + "]") + Children(node);
  }
  if (type == typeid(TKMRExprNodeDateFunction)) {
    auto* d = static_cast<const TKMRExprNodeDateFunction*>(node);
    static const char* const kParts[] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
    std::string s = OpName(d->Op);
    if (d->Op == eoToDate || d->Op == eoToString) s += "['" + d->FormatText + "']";
    // The remainder keeps the index inside the six names: part 2 prints DAY, and 7 would wrap to
    // MONTH.
    if (d->Op == eoExtract) s += std::string("[") + kParts[d->Part % 6] + "]";
    // Without operands the parentheses are dropped, giving "CURRENT_DATE" and not
    // "CURRENT_DATE()".
    return d->ChildCount() ? s + Children(node) : s;
  }
  if (type == typeid(TKMRExprNodeCast)) {
    auto* c = static_cast<const TKMRExprNodeCast*>(node);
    return "CAST[" + AdvancedTypeName(c->TargetType) + "]" + Children(node);
  }
  if (type == typeid(TKMRExprNodeCase)) {
    auto* c = static_cast<const TKMRExprNodeCase*>(node);
    if (c->IsCoalesce) return "COALESCE" + Children(node);
    // Each branch starts with "|", so a CASE on a with one WHEN prints "CASE(a|1:'x'|else:'y')",
    // while one without an input opens with "CASE(|". A WHEN that has no THEN at its index shows
    // "?" instead of reading past the list.
    std::string s = "CASE(";
    if (c->Input) s += DumpExprTree(c->Input);
    for (size_t i = 0; i < c->WhenItems.size(); ++i)
      s += "|" + DumpExprTree(c->WhenItems[i]) + ":" +
           (i < c->ThenItems.size() ? DumpExprTree(c->ThenItems[i]) : std::string("?"));
    if (c->ElseItem) s += "|else:" + DumpExprTree(c->ElseItem);
    return s + ")";
  }
  if (type == typeid(TKMRExprNodeAggregated)) {
    auto* a = static_cast<const TKMRExprNodeAggregated*>(node);
    // Returns before the general form, so neither a distinct mark nor children are printed for it.
    if (a->Op == eoCountAll) return "COUNT(*)";
    return OpName(a->Op) + std::string(a->Distinct ? "[distinct]" : "") + Children(node);
  }
  if (type == typeid(TKMRExprNodeSystem)) {
    auto* s = static_cast<const TKMRExprNodeSystem*>(node);
    // Table and field are part of the node, not children, so they go in the brackets:
    // "LASTAUTOINC[t MEMORY,id]" for an in-memory table. Other system operators print their name
    // alone.
    if (s->Op == eoLastAutoInc)
      return std::string("LASTAUTOINC[") + s->TableName + (s->InMemory ? " MEMORY" : "") + "," + s->FieldName + "]";
    return OpName(s->Op);
  }
  if (type == typeid(TKMRExprNodeSubquery)) {
    auto* q = static_cast<const TKMRExprNodeSubquery*>(node);
    std::string flags;
    if (q->OneColumn) flags += "1col";
    if (q->OneRow) flags += flags.empty() ? "1row" : ",1row";
    // The inner select is not dumped, so two different subqueries with equal flags look the same
    // here.
    return "SUBQUERY" + (flags.empty() ? "" : "[" + flags + "]");
  }
  return OpName(node->Op) + Children(node);
}

// Expression has to be set, as it is in the result of both parse functions; a null root prints
// "nil".
std::string ExprParsed::Dump() const { return DumpExprTree(Expression->Root.get()); }

ExprParsed ParseExprCondition(const std::string& text, bool caseInsensitive, bool partialCompare,
                              TKMRExprQuery* query) {
  ExprParsed parsed;
  parsed.Lexer = std::make_unique<TKMRLexer>(text, true, nullptr);
  parsed.Lexer->NextCommand();
  parsed.Expression = std::make_unique<TKMRExpression>();
  // The options are set before ParseCondition so that they are in place while the nodes are being
  // built.
  parsed.Expression->CaseInsensitive = caseInsensitive ? 1 : 0;
  parsed.Expression->PartialCompare = partialCompare ? 1 : 0;
  parsed.Expression->ParseCondition(query, *parsed.Lexer);
  return parsed;
}

// Takes the same steps as ParseExprCondition but leaves both matching options at the expression's
// defaults and parses through ParseValue.
ExprParsed ParseExprValue(const std::string& text, TKMRExprQuery* query) {
  ExprParsed parsed;
  parsed.Lexer = std::make_unique<TKMRLexer>(text, true, nullptr);
  parsed.Lexer->NextCommand();
  parsed.Expression = std::make_unique<TKMRExpression>();
  parsed.Expression->ParseValue(query, *parsed.Lexer);
  return parsed;
}
