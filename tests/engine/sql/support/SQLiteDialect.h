// SQLiteText: a statement of this engine's dialect rewritten for SQLite, so that one statement
// text drives both in the differential tests. Rules (each stands for a rule of this engine):
//  - A text literal may be written between double quotes (two adjacent double quotes inside
//    being one); SQLite takes it between single quotes.
//  - An empty text is stored as NULL: an empty literal in a value position (before any WHERE:
//    a VALUES list, a SET list, a select list) becomes NULL; in a condition it stays an empty
//    text, which no stored value equals.
//  - START TRANSACTION is BEGIN there; an AUTOINC column is INTEGER PRIMARY KEY AUTOINCREMENT.
// Everything else passes unchanged; names, numbers, operators and single-quoted literals are
// copied as written.
#pragma once

#include <string>

std::string SQLiteText(const std::string& ours);
