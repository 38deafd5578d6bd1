// The data module's part every printout works on: the three scratch queries (Qayu, Qayu2,
// Qayuzz), the scratch table of report rows (TTemporal over `Temporal`), the query the reports
// read those rows through (Qtemporal) and the coat of arms (Tescudo).
//
// The scratch protocol: a statement is run on a query that is closed and cleared first, given its
// lines and its parameters (as text), opened or executed; afterwards the query is closed and its
// text cleared again (Scratch does that when it goes, also on an error). A report row that the
// table refuses is shown ("error" and the refusal's text) and its insert cancelled, so that the
// next row is inserted afresh and the loop goes on.
//
// A printout writes its rows through FillTemporal: the emptying of `Temporal` and every row go
// into the file in one transaction, so a printout stopped half-way (an error, a killed process)
// leaves `Temporal` as it was, and the next printout empties it.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/DatabaseTransaction.h"

class TKMRQuery;
class TKMRTable;

namespace db {
class TDataSet;
}

namespace shell {

struct ReportTables {
  TKMRQuery& Qayu;
  TKMRQuery& Qayu2;
  TKMRQuery& Qayuzz;
  TKMRQuery& Qtemporal;
  TKMRTable& TTemporal;
  TKMRTable& Tescudo;
  // The transaction of the database the tables are on.
  DatabaseTransaction& transaction;
};

// Parameters by name (without the colon), each set as text.
using QueryParams = std::vector<std::pair<std::string, std::string>>;

// One use of a scratch query: closed and cleared now and when this goes.
class Scratch {
 public:
  explicit Scratch(TKMRQuery& query);
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // Adds the lines, sets the parameters and opens the query (a select); the open query.
  db::TDataSet& Open(const std::vector<std::string>& lines, const QueryParams& params = {});
  // Adds the lines, sets the parameters and runs them without a result.
  void Execute(const std::vector<std::string>& lines, const QueryParams& params = {});

 private:
  TKMRQuery& query_;
};

// "delete from temporal" on Qayuzz.
void EmptyTemporal(ReportTables& tables);

// In one transaction: `Temporal` emptied, TTemporal closed and opened, `fill` run (it appends the
// rows) and TTemporal closed; committed when `fill` returns, rolled back when anything raises (the
// error goes on). A row PostReportRow refuses is cancelled inside the transaction, and the
// printout goes on with the rest.
void FillTemporal(ReportTables& tables, const std::function<void()>& fill);

// Qtemporal closed and cleared, given the statement and opened: the rows the report reads.
db::TDataSet& OpenReportRows(ReportTables& tables, const std::string& statement);
// Qtemporal closed and its text cleared.
void CloseReportRows(ReportTables& tables);

// Appends a row to the open table, lets `fill` set its fields and posts it. When filling or
// posting fails the insert is cancelled (so that the next row is inserted afresh) and the error
// goes on.
void AppendRow(db::TDataSet& table, const std::function<void(db::TDataSet&)>& fill);

// AppendRow, where a failure shows "error" and the error's text and answers false.
bool PostReportRow(db::TDataSet& table, const std::function<void(db::TDataSet&)>& fill);

}  // namespace shell
