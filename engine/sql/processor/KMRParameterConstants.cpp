/*
 * Remembers which constants of a parsed tree were filled from parameters, and refills them for a
 * later run. Collect and AddCopy gather the links right after the parse, Covers then judges
 * whether they account for every parameter token, and TakeValues moves new values in before a
 * further run. Nodes and values are held by plain pointer, so the tree and the parameters must
 * outlive this object.
 */
#include "engine/sql/processor/KMRParameterConstants.h"

#include <algorithm>
#include <cstring>

#include "engine/values/expressions/KMRExprNodeConst.h"
#include "engine/values/expressions/KMRExprNodeSubquery.h"
#include "engine/values/expressions/KMRExprNodeSystem.h"
#include "engine/values/lexer/KMRLexer.h"
#include "engine/values/variant/KMRVariant.h"

namespace {

constexpr int16_t kLike = ReservedWordId("LIKE");
constexpr int16_t kEscape = ReservedWordId("ESCAPE");

// The same value, byte for byte.
bool SameValue(const TKMRVariant& a, const TKMRVariant& b) {
  if (a.DataType != b.DataType || a.IsNull() != b.IsNull()) return false;
  if (a.IsNull()) return true;
  return a.DataSize == b.DataSize && std::memcmp(a.Data, b.Data, static_cast<size_t>(a.DataSize)) == 0;
}

}  // namespace

void TKMRParameterConstants::Collect(TKMRExprNode* root) {
  if (root == nullptr) return;
  // A subquery runs a statement of its own, and LASTAUTOINC holds a table open: neither is kept.
  if (dynamic_cast<TKMRExprNodeSubquery*>(root) != nullptr || dynamic_cast<TKMRExprNodeSystem*>(root) != nullptr)
    ownsMore_ = true;
  if (auto* constant = dynamic_cast<TKMRExprNodeConst*>(root); constant != nullptr && constant->Parameter != nullptr) {
    const TKMRVariant& parameter = *constant->Parameter;
    constants_.push_back({constant, parameter.DataType, parameter.IsNull(), SameValue(constant->Value, parameter)});
  }
  for (const auto& child : root->Children) Collect(child.get());
}

bool TKMRParameterConstants::Covers(TKMRLexer& lexer) const {
  if (ownsMore_) return false;
  for (const Constant& c : constants_)
    if (!c.AsCopied) return false;
  // The value a constant's parameter stands for: its source when it is a copy.
  auto sourceOf = [this](const TKMRVariant* value) {
    // Matching is by address, not content: two parameters that both hold 5 stay distinct.
    for (const Copy& copy : copies_)
      if (copy.Value == value) return copy.Source;
    return value;
  };
  std::vector<const TKMRVariant*> fed;
  fed.reserve(constants_.size());
  for (const Constant& c : constants_) fed.push_back(sourceOf(c.Node->Parameter));
  const int32_t position = lexer.GetTokenPosition();
  bool covered = true;
  TToken token, previous;
  for (int32_t i = 0; covered && lexer.GotoTokenPosition(i, token); ++i) {
    // With SET a = :p WHERE b LIKE :q, p passes if it fed a constant, but q ends the walk as
    // uncovered because the token before it is LIKE.
    if (token.TokenType == tktParameter)
      covered = token.Value != nullptr && !IsReservedWord(previous, kLike) && !IsReservedWord(previous, kEscape) &&
                std::find(fed.begin(), fed.end(), token.Value) != fed.end();
    previous = token;
  }
  lexer.SetTokenPosition(position);
  return covered;
}

bool TKMRParameterConstants::TakeValues() {
  // Copies come first because a constant's Parameter may point at a copy, and the checks below
  // must see the new value.
  for (const Copy& copy : copies_) copy.Value->Assign(*copy.Source, true);
  // All constants are checked before the first is assigned, so a mismatch in the third leaves the
  // first two as they were; the copies have changed by then.
  for (const Constant& c : constants_)
    if (c.Node->Parameter->DataType != c.Type || c.Node->Parameter->IsNull() != c.Null) return false;
  for (const Constant& c : constants_) c.Node->Value.Assign(*c.Node->Parameter, true);
  return true;
}
