// Test helper: a one-line text of an expression tree, for the parse-shape tests. Operators by
// name (= <> > < >= <= for comparisons, AND, OR, NOT, IN, NOTIN, LIKE, ADD, NEG, MUL, CONCAT, ...),
// children in brackets; comparison flags in square brackets (ci: case-insensitive, p: partial,
// ns: non-strict NULLs, ALL / ANY quantifiers); constants as 5 (INTEGER), 'x' (STRING), TRUE,
// NULL:TYPE, or TYPE:text; field references as table.field.
#pragma once

#include <memory>
#include <string>

class TKMRExprNode;
class TKMRExpression;
class TKMRLexer;
class TKMRExprQuery;

std::string DumpExprTree(const TKMRExprNode* node);

// Parses text as a condition (or a value) and gives the dump of the root; the lexer is kept in
// the holder so that the tree may be evaluated afterwards.
struct ExprParsed {
  std::unique_ptr<TKMRLexer> Lexer;
  std::unique_ptr<TKMRExpression> Expression;
  std::string Dump() const;
};
ExprParsed ParseExprCondition(const std::string& text, bool caseInsensitive = false, bool partialCompare = false,
                              TKMRExprQuery* query = nullptr);
ExprParsed ParseExprValue(const std::string& text, TKMRExprQuery* query = nullptr);
