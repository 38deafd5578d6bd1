/*
 * Manages the key memory and the source lists of an index condition. The destructor and Assign
 * both release the key through FreeKey, where KeyBorrowed decides whether the block is freed or
 * merely forgotten.
 */
#include "engine/values/cursor/KMRScanCondition.h"

#include <cstring>

#include "engine/foundation/KMRMemoryManager.h"

TKMRScanSearchCondition::~TKMRScanSearchCondition() { FreeKey(); }

void TKMRScanSearchCondition::FreeKey() {
  if (!KeyBorrowed && KeyBuffer != nullptr) EngineMemoryManager().FreeAndNillMem(KeyBuffer);
  KeyBuffer = nullptr;
}

void TKMRScanSearchCondition::Assign(const TKMRScanSearchCondition& source) {
  if (&source == this) return;
  // The new key is complete before the old one goes, so an allocation that raises leaves this
  // condition unchanged.
  void* key = nullptr;
  if (source.KeyBuffer != nullptr && source.KeyBufferSize > 0) {
    key = EngineMemoryManager().AllocMem(source.KeyBufferSize);
    std::memcpy(key, source.KeyBuffer, static_cast<size_t>(source.KeyBufferSize));
  }
  FreeKey();
  KeyBuffer = key;
  // Set after FreeKey, which needs the old flag to spare a borrowed block.
  KeyBorrowed = false;
  Expression = source.Expression;
  Operator = source.Operator;
  KeyBufferSize = source.KeyBufferSize;
  KeyColumnCount = source.KeyColumnCount;
  IndexID = source.IndexID;
  Removable = source.Removable;
  SourceExpressions = source.SourceExpressions;
  SourceNodes = source.SourceNodes;
  PartialMatch = source.PartialMatch;
  RejectsNullKeys = source.RejectsNullKeys;
}

void TKMRScanSearchCondition::AddSource(TKMRExpression* expression, TKMRExprNode* node) {
  SourceExpressions.push_back(expression);
  SourceNodes.push_back(node);
}
