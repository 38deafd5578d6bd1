// QueryDatabase: the database component a running statement's query is bound to, found by the
// query's session and database names. Statements that act on the database itself (the
// transaction statements) and the row-changing statements (to know whether a transaction is
// open) reach it through here.
#pragma once

class TKMRDatabase;
class TKMRSQLQueryContext;

// The query's database component; 20922 when its session holds none of that name (the query
// component binds it before any statement runs).
TKMRDatabase& QueryDatabase(TKMRSQLQueryContext& query);
