// TKMRExprNodeCase: the simple CASE (the input compared with each WHEN value, ignoring case, NULL
// matching NULL), the searched CASE (the first WHEN condition that is true; a NULL condition
// counts as not true) and COALESCE (the first argument that is not NULL). The result borrows the
// chosen child's value; it is NULL when nothing matches and there is no ELSE.
//
// The lists only refer to nodes; every node is also in Children, which owns them: the input
// first, then each WHEN and THEN as added, the ELSE last; for COALESCE the arguments in order.
#pragma once

#include <vector>

#include "engine/values/expressions/KMRExprNode.h"

class TKMRExprNodeCase : public TKMRExprNode {
 public:
  TKMRExprNode* Input = nullptr;
  std::vector<TKMRExprNode*> WhenItems;
  std::vector<TKMRExprNode*> ThenItems;
  TKMRExprNode* ElseItem = nullptr;
  std::vector<TKMRExprNode*> Items;
  uint8_t IsCoalesce = 0;

  explicit TKMRExprNodeCase(bool isCoalesce);

  void SetInput(TKMRExprNodePtr node);
  void AddWhen(TKMRExprNodePtr node);
  void AddThen(TKMRExprNodePtr node);
  void SetElse(TKMRExprNodePtr node);
  void AddItem(TKMRExprNodePtr node);

  TKMRExprNodePtr Clone() const override;
  TKMRVariant& GetValue() override;
  TKMRAdvancedFieldType GetResultType() override;
  // First wraps every result (every argument) of another type in a CAST to the node's type.
  int32_t GetResultSize() override;

 private:
  void CastToType(std::vector<TKMRExprNode*>& list, TKMRAdvancedFieldType type);
  TKMRExprNode* CastToType(TKMRExprNode* node, TKMRAdvancedFieldType type);
};
