// TKMRScanSearchCondition: one way to reach records through an index: an operator and a key for
// the leading columns of one index. A condition either records a WHERE expression whose
// conjuncts may give index conditions (Expression set, no index), or is such an index condition,
// added by an expression node and extended column by column (IndexID, Operator, KeyBuffer with
// KeyColumnCount columns set, and the (expression, node) pairs that produced it in the parallel
// lists SourceExpressions and SourceNodes).
//
// The key buffer is a key buffer of the index's table (the record layout of its cursor), a block
// of EngineMemoryManager() that the condition owns unless KeyBorrowed. Assign makes an own,
// zero-filled copy of KeyBufferSize bytes. Expressions and nodes are never owned.
#pragma once

#include <cstdint>
#include <vector>

class TKMRExpression;
class TKMRExprNode;

// The operator of a scan condition, in index order; the B-tree uses it unchanged as its search
// kind. IS NULL scans with scanEqual, IS NOT NULL with scanGreater (scanLess on a descending
// first column), since NULL sorts first.
enum TKMRScanOperator : uint8_t {
  scanNone = 0,
  scanEqual = 1,
  scanLess = 2,
  scanGreater = 3,
  scanLessOrEqual = 4,
  scanGreaterOrEqual = 5,
};

class TKMRScanSearchCondition {
 public:
  TKMRExpression* Expression = nullptr;
  TKMRScanOperator Operator = scanNone;
  void* KeyBuffer = nullptr;
  int32_t KeyBufferSize = 0;
  int32_t KeyColumnCount = 0;
  int32_t IndexID = -1;
  // The condition may be dropped when the planner does not choose it.
  bool Removable = false;
  std::vector<TKMRExpression*> SourceExpressions;
  std::vector<TKMRExprNode*> SourceNodes;
  bool KeyBorrowed = false;
  // The last key column matches by prefix.
  bool PartialMatch = false;
  // The comparison that produced the condition is false for a NULL operand: a scan it drives
  // toward the end of the index where the NULL keys sort must stop before them.
  bool RejectsNullKeys = false;

  explicit TKMRScanSearchCondition(bool keyBorrowed = false) : KeyBorrowed(keyBorrowed) {}
  TKMRScanSearchCondition(const TKMRScanSearchCondition&) = delete;
  TKMRScanSearchCondition& operator=(const TKMRScanSearchCondition&) = delete;
  ~TKMRScanSearchCondition();

  // Frees the key unless it is borrowed; the condition has no key afterwards either way.
  void FreeKey();
  // Copies every field; the key is an own copy (nil when the source has none or its size is not
  // positive), the lists hold the same expressions and nodes.
  void Assign(const TKMRScanSearchCondition& source);
  // Records the expression and node that produced a key column.
  void AddSource(TKMRExpression* expression, TKMRExprNode* node);
};
