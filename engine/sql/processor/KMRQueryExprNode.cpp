/*
 * Destroys nodes here, where TKMRSQLSelect is complete, as unique_ptr requires.
 */
#include "engine/sql/processor/KMRQueryExprNode.h"

#include "engine/sql/processor/KMRSQLSelect.h"

TKMRQueryExprNode::TKMRQueryExprNode() = default;

TKMRQueryExprNode::~TKMRQueryExprNode() = default;
