// TKMRQueryExprNode: one node of a parsed query expression: a leaf holding one SELECT, or a set
// operation (UNION, EXCEPT or MINUS, INTERSECT) over two operand nodes, with its ALL and
// CORRESPONDING [BY (names)] options. A node owns its operands and its SELECT.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TKMRSQLSelect;

enum class TKMRQueryExprKind : uint8_t { Leaf = 0, Union = 1, Except = 2, Intersect = 3 };

class TKMRQueryExprNode {
 public:
  TKMRQueryExprNode();
  TKMRQueryExprNode(const TKMRQueryExprNode&) = delete;
  TKMRQueryExprNode& operator=(const TKMRQueryExprNode&) = delete;
  ~TKMRQueryExprNode();

  // Calls visit for every leaf SELECT, left to right.
  template <typename Visit>
  void ForEachSelect(Visit visit) const {
    if (Kind == TKMRQueryExprKind::Leaf) {
      visit(*Select);
      return;
    }
    Left->ForEachSelect(visit);
    Right->ForEachSelect(visit);
  }

  TKMRQueryExprKind Kind = TKMRQueryExprKind::Leaf;
  std::unique_ptr<TKMRQueryExprNode> Left, Right;
  uint8_t All = 0;
  uint8_t Corresponding = 0;
  std::unique_ptr<std::vector<std::string>> ByList;  // the names after CORRESPONDING BY; nil when none
  std::unique_ptr<TKMRSQLSelect> Select;             // a leaf's SELECT
};
