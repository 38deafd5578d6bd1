// RunSQLScript: runs a script of statements separated by ";" (comments and blank lines allowed)
// through one query component of the database named `databaseName`. The query's processor splits
// the text with the lexer, so a ";" inside a literal or a comment separates nothing, and runs the
// statements one after another: an error in a later statement is raised after the earlier ones
// have taken effect (a caller that needs all or nothing runs the script on a file it discards on
// error). Answers the rows the statements affected together.
#pragma once

#include <cstdint>
#include <string>

int32_t RunSQLScript(const std::string& databaseName, const std::string& script);
