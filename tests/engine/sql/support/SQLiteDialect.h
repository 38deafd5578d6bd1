// SQLiteText: a statement of this engine's dialect rewritten for SQLite, so that one statement
// text drives both in the differential tests. Rules (each stands for a rule of this engine):
//  - A text literal may be written between double quotes (two adjacent double quotes inside
//    being one); SQLite takes it between single quotes.
//  - An empty text is stored as NULL: an empty literal in a value position (before any WHERE:
//    a VALUES list, a SET list, a select list) becomes NULL; in a condition it stays an empty
//    text, which no stored value equals.
//  - START TRANSACTION is BEGIN there; an AUTOINC column is INTEGER PRIMARY KEY AUTOINCREMENT.
// Everything else passes unchanged; names, numbers, operators and single-quoted literals are
// copied as written. SQLiteExec and SQLiteRows run a text (already in SQLite's dialect) on the
// reference database.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

std::string SQLiteText(const std::string& ours);

// Runs the statements; a failure fails the test. Answers the rows the last one changed.
int64_t SQLiteExec(sqlite3* db, const std::string& text);
// A SELECT's rows, fields joined by "|", NULL as an empty text.
std::vector<std::string> SQLiteRows(sqlite3* db, const std::string& select);
