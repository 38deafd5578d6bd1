// ReadDistinctFromIndex: a SELECT DISTINCT of one table's fields, ordered by all of them, needs
// of the rows alike in the fields it reads only one each: its table operator may then read one
// row per run of an index's leading keys (TKMRIndexDistinctScan proves it when materialised).
// The result is the same rows in the same order: DISTINCT keeps one of each set of equal rows,
// and the ordering over every selected field leaves no two of them in an order of arrival. When
// the runs are those of the ordering's fields themselves, ascending (the key's first field left
// out where the condition fixes its text), the rows come distinct and in the ordering already:
// the projection then neither sorts them nor looks for repeats.
//
// Taken only for a projection operator with DISTINCT straight over a read-only table operator
// whose select list names plain fields of the table, each of them in the ordering, compared
// case-sensitively, and whose conditions read only fields of the table and constants (no
// subquery, outer reference, system value or value that changes between two evaluations).
#pragma once

class TKMRAO;

// Marks root's table operator when root is such a statement; otherwise changes nothing.
void ReadDistinctFromIndex(TKMRAO& root);
