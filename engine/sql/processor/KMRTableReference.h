// TKMRTableReference: one entry of a FROM list: a table ([MEMORY] [file.]table [alias]
// [PASSWORD password]), a join of two references, or a derived table (a parenthesised query
// expression). The SELECT parser builds the tree of references; the operator builder reads it.
// A reference owns its sides, its USING list, its ON condition and its subquery.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/values/expressions/KMRExpression.h"

class TKMRLexer;
class TKMRSQLQueryContext;
class TKMRSQLUnion;

enum class TKMRTableReferenceKind : uint8_t { Table = 0, Join = 1, Subquery = 2 };
enum class TKMRJoinType : uint8_t { Cross = 0, Inner = 1, Left = 2, Right = 3, Full = 4 };

class TKMRTableReference {
 public:
  TKMRTableReference();
  TKMRTableReference(const TKMRTableReference&) = delete;
  TKMRTableReference& operator=(const TKMRTableReference&) = delete;
  ~TKMRTableReference();

  // Turns this reference into a join: its contents move into a new left reference, right
  // becomes the right side.
  void MakeJoin(std::unique_ptr<TKMRTableReference> right, TKMRJoinType joinType,
                std::unique_ptr<TKMRExpression> onCondition, std::unique_ptr<std::vector<std::string>> usingColumns,
                bool natural);
  // Turns this reference into a derived table parsed from the lexer's current token.
  void MakeSubquery(TKMRLexer& lexer, TKMRSQLQueryContext& query);

  TKMRTableReferenceKind Kind = TKMRTableReferenceKind::Table;
  std::string DatabaseFileName;  // before the dot of file.table; empty for the query's database
  std::string TableName;
  std::string Alias;
  std::string Password;
  uint8_t InMemory = 0;
  uint8_t Natural = 0;
  TKMRJoinType JoinType = TKMRJoinType::Cross;
  std::unique_ptr<TKMRTableReference> Left, Right;
  std::unique_ptr<std::vector<std::string>> UsingColumns;  // nil without USING
  std::unique_ptr<TKMRExpression> OnCondition;
  std::unique_ptr<TKMRSQLUnion> Subquery;
};
