// CloneExpression: a copy of an expression with its own copy of the node tree (bindings
// included) and the source's settings (lexer, query, case and partial comparison, NULL rules,
// database and session names); the copy's aggregates start where the source's nodes were cloned.
#pragma once

#include <memory>

#include "engine/values/expressions/KMRExpression.h"

std::unique_ptr<TKMRExpression> CloneExpression(const TKMRExpression& source);
