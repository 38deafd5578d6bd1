/*
 * Runs statements on shared queries and writes report rows. Scratch brackets each use of a query,
 * FillTemporal puts emptying and filling into one transaction, and the row helpers return the
 * table to a state where the next Append can start. OpenReportRows and CloseReportRows are a pair
 * the caller must match, since no object closes Qtemporal for it.
 */
#include "app/shell/ReportTables.h"

#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/DataSet.h"
#include "platform/data/Params.h"
#include "platform/ui/Messages.h"

namespace shell {

Scratch::Scratch(TKMRQuery& query) : query_(query) {
  query_.Close();
  query_.SQL().Clear();
}

Scratch::~Scratch() {
  query_.Close();
  query_.SQL().Clear();
}

namespace {

// The lines go in first, because the parameters are looked up by the names the text contains.
void SetText(TKMRQuery& query, const std::vector<std::string>& lines, const QueryParams& params) {
  for (const std::string& line : lines) query.SQL().Add(line);
  for (const auto& [name, value] : params) query.ParamByName(name).SetAsString(value);
}

}  // namespace

// Clearing again lets one Scratch serve a loop. The result is the query itself, so a reference
// from an earlier Open shows the new rows.
db::TDataSet& Scratch::Open(const std::vector<std::string>& lines, const QueryParams& params) {
  query_.Close();
  query_.SQL().Clear();
  SetText(query_, lines, params);
  query_.Open();
  return query_;
}

void Scratch::Execute(const std::vector<std::string>& lines, const QueryParams& params) {
  query_.Close();
  query_.SQL().Clear();
  SetText(query_, lines, params);
  query_.ExecSQL();
}

// The unnamed Scratch ends with the statement, so Qayuzz is closed and cleared again on return.
void EmptyTemporal(ReportTables& tables) { Scratch(tables.Qayuzz).Execute({"delete from temporal"}); }

void FillTemporal(ReportTables& tables, const std::function<void()>& fill) {
  InTransaction(tables.transaction, [&] {
    EmptyTemporal(tables);
    tables.TTemporal.Close();
    // Reopened after the delete, which ran through another component, so that filling starts from
    // the emptied table.
    tables.TTemporal.Open();
    fill();
    tables.TTemporal.Close();
  });
}

db::TDataSet& OpenReportRows(ReportTables& tables, const std::string& statement) {
  tables.Qtemporal.Close();
  tables.Qtemporal.SQL().Clear();
  tables.Qtemporal.SQL().Add(statement);
  tables.Qtemporal.Open();
  return tables.Qtemporal;
}

void CloseReportRows(ReportTables& tables) {
  tables.Qtemporal.Close();
  tables.Qtemporal.SQL().Clear();
}

void AppendRow(db::TDataSet& table, const std::function<void(db::TDataSet&)>& fill) {
  table.Append();
  try {
    fill(table);
    table.Post();
  } catch (...) {
    // Ends the pending insert before the original error is passed on.
    table.Cancel();
    throw;
  }
}

bool PostReportRow(db::TDataSet& table, const std::function<void(db::TDataSet&)>& fill) {
  try {
    AppendRow(table, fill);
    // False lets a caller's loop continue with the next row; only errors derived from
    // std::exception are turned into a message.
    return true;
  } catch (const std::exception& error) {
    ui::ShowMessage(std::string("error\r\n") + error.what());
    return false;
  }
}

}  // namespace shell
