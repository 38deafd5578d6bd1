// Compact text forms of parsed statements for tests: a query expression, a SELECT's clauses and
// its table references, so that a table of cases can state what the parser made of each text.
#pragma once

#include <string>

class TKMRQueryExprNode;
class TKMRSQLSelect;
class TKMRSQLUnion;
class TKMRTableReference;

// "table(file.name alias memory password)", "join(kind natural left right on using(a,b))",
// "derived(alias query)".
std::string DumpReference(const TKMRTableReference& reference);
// "DISTINCT TOP n,m items FROM refs GROUP a,t.b HAVING ORDER x DESC INTO ..." with only the
// parts present; items as "t.f", "t.*", "expr AS alias", "copy f AS f_1".
std::string DumpSelect(const TKMRSQLSelect& select);
// "(left UNION ALL CORRESPONDING BY(a) right)" around leaves "[select]"; the statement's own
// ORDER BY and INTO follow.
std::string DumpQuery(const TKMRSQLUnion& query);
