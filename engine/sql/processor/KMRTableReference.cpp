/*
 * Changes a table reference in place into a join or a derived table, so that the parser's pointer
 * to it stays the root as joins are added: a JOIN b JOIN c becomes Join(Join(a, b), c).
 */
#include "engine/sql/processor/KMRTableReference.h"

#include "engine/sql/processor/KMRSQLUnion.h"

// Defined here, where TKMRSQLUnion is a complete type, as the owning Subquery pointer requires.
TKMRTableReference::TKMRTableReference() = default;

TKMRTableReference::~TKMRTableReference() = default;

void TKMRTableReference::MakeJoin(std::unique_ptr<TKMRTableReference> right, TKMRJoinType joinType,
                                  std::unique_ptr<TKMRExpression> onCondition,
                                  std::unique_ptr<std::vector<std::string>> usingColumns, bool natural) {
  auto left = std::make_unique<TKMRTableReference>();
  left->Kind = Kind;
  left->DatabaseFileName = std::move(DatabaseFileName);
  left->TableName = std::move(TableName);
  left->Alias = std::move(Alias);
  left->Password = std::move(Password);
  left->InMemory = InMemory;
  left->Natural = Natural;
  left->JoinType = JoinType;
  left->Left = std::move(Left);
  left->Right = std::move(Right);
  left->UsingColumns = std::move(UsingColumns);
  left->OnCondition = std::move(OnCondition);
  left->Subquery = std::move(Subquery);
  // A moved-from string has no guaranteed content and must be cleared; the moved-from owning
  // pointers are already null.
  DatabaseFileName.clear();
  TableName.clear();
  Alias.clear();
  Password.clear();
  Kind = TKMRTableReferenceKind::Join;
  Left = std::move(left);
  Right = std::move(right);
  JoinType = joinType;
  Natural = natural ? 1 : 0;
  UsingColumns = std::move(usingColumns);
  OnCondition = std::move(onCondition);
}

void TKMRTableReference::MakeSubquery(TKMRLexer& lexer, TKMRSQLQueryContext& query) {
  Kind = TKMRTableReferenceKind::Subquery;
  Subquery = TKMRSQLUnion::Create(lexer, query);
}
