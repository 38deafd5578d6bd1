// What a provider asks of a query's SQL text without running it: the one table a plain SELECT
// reads (its update target), and the order its ORDER BY gives as an index definition. Both read
// the text's first statement with the SQL lexer; a text that does not split into tokens answers
// like a text without a table or an order.
#pragma once

#include <memory>
#include <string>

#include "platform/data/IndexDefs.h"

// The table of a SELECT over exactly one table ("SELECT ... FROM t [alias] ..."); "" for any
// other statement, for a join, a list of tables, a derived table, a table of another database
// file and a set operation.
std::string SelectTableName(const std::string& sql);

// An unnamed index definition whose fields are those of the ORDER BY at the end of the statement
// (qualified names by their field name) and whose DescFields are those ordered DESC; nil when
// there is no ORDER BY or an item is not a column name (a position or an expression).
std::unique_ptr<db::TIndexDef> OrderByIndex(const std::string& sql);
