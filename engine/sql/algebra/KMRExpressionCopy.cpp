/*
 * Builds a new expression around a clone of the source's node tree, then carries the settings over
 * one by one.
 */
#include "engine/sql/algebra/KMRExpressionCopy.h"

std::unique_ptr<TKMRExpression> CloneExpression(const TKMRExpression& source) {
  // A source without a root gives a copy without one.
  auto copy = std::make_unique<TKMRExpression>(source.Root ? source.Root->Clone() : nullptr);
  // A setting not assigned here keeps its constructor's value in the copy.
  copy->Lexer = source.Lexer;
  copy->Query = source.Query;
  copy->CaseInsensitive = source.CaseInsensitive;
  copy->PartialCompare = source.PartialCompare;
  copy->StrictNulls = source.StrictNulls;
  copy->InMemory = source.InMemory;
  copy->DatabaseName = source.DatabaseName;
  copy->SessionName = source.SessionName;
  return copy;
}
