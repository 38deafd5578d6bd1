// TKMRQuery: the dataset that runs SQL text. Setting SQL closes the query and, with ParamCheck,
// rebuilds Params from the text's ":name" markers (a colon written as the quoted text ":" is no
// marker), keeping the values of parameters that keep their names. Open runs every statement and
// shows the last one's result; ExecSQL runs them without a result. Before each run the values of
// Params are bound to the statements' parameters, after those of a master data source, when one
// is set, were copied into the unbound ones.
//
// The query is prepared (holds its SQL processor) only while it is open or ExecSQL runs: closing
// or the end of ExecSQL frees the processor's statements and result. RowsAffected then tells the
// rows the last ExecSQL's statements affected together, or -1 after an opened SELECT. The
// processor itself is kept: a next run of the same text (set again or not) reads its tokens again
// with the new parameter values instead of splitting the text anew, and an INSERT, UPDATE,
// DELETE or SELECT that the processor keeps parsed runs again without being parsed (see
// KMRSQLProcessor.h): a query closed and opened again with new Params does so. A kept row change
// keeps its table open between runs only after changing rows inside a transaction of the
// database, whose end closes it; a kept SELECT holds no table and no result while closed, so
// that other users may change or drop its tables meanwhile. UnPrepare, a new text or the
// database's disconnection free them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sql/components/KMRDataSet.h"
#include "engine/sql/components/KMRQueryDataLink.h"
#include "engine/sql/processor/KMRSQLQueryContext.h"
#include "engine/values/lexer/KMRSQLParams.h"
#include "platform/data/Params.h"
#include "platform/rtl/StringList.h"

class TKMRLocalSQLProcessor;

class TKMRQuery : public TKMRDataSet, public TKMRSQLQueryContext {
 public:
  explicit TKMRQuery(db::TComponent* owner = nullptr);
  ~TKMRQuery() override;

  // The lines of the text; every change runs the change handler (above).
  rtl::TStringList& SQL() { return sql_; }
  // Replaces the text when it differs from the current one (closing the query), in one change;
  // the lines are taken over.
  void SetSQL(std::vector<std::string> lines);
  db::TParams& Params() { return params_; }
  // Copies the values of the parameters of the same names.
  void SetParams(const db::TParams& params) { params_.AssignValues(params); }
  db::TParam& ParamByName(const std::string& name) { return params_.ParamByName(name); }
  bool ParamCheck = true;
  bool RequestLive = false;
  const std::string& ParsedText() const { return parsedText_; }

  db::TDataSource* DataSource() const { return dataLink_.DataSource(); }
  // "Circular datalinks are not allowed" when the source's dataset is linked to this query.
  void SetDataSource(db::TDataSource* source);

  bool Prepared() const { return prepared_; }
  // Preparing: 30141 with a cursor open, 30142 for a text shorter than 2 characters.
  void SetPrepared(bool value);
  void Prepare() { SetPrepared(true); }
  void UnPrepare();
  // Runs the statements without a result; the query must be closed.
  void ExecSQL();
  int32_t RowsAffected() const;
  // Closes and opens the query again when its master is open (called by the data link).
  void RefreshParams();

  // --- the dataset's virtual operations
  void Disconnect() override;
  void SetDBFlag(int32_t flag, bool value) override;
  TKMRCursor* CreateCursor() override;
  db::TDataSource* GetDataSource() override { return DataSource(); }
  // The provider's operations: run the text; take a new text; take parameters (when any) and close;
  // the one table of a plain SELECT (SelectTableName); the default order, the base's answer or
  // else the index of the text's ORDER BY (OrderByIndex), owned by the query and valid until the
  // next call.
  void PSExecute() { ExecSQL(); }
  std::string PSGetTableName() override;
  db::TIndexDef* PSGetDefaultOrder() override;
  void PSSetCommandText(const std::string& text) override;
  void PSSetParams(const db::TParams& params) override;

  // --- what the SQL processor asks of the query
  std::string GetDatabaseName() const override { return TKMRDataSet::DatabaseName(); }
  std::string GetSessionName() const override { return TKMRDataSet::SessionName(); }
  bool GetInMemory() const override { return TKMRDataSet::InMemory(); }
  bool GetRequestLive() const override { return RequestLive; }
  TKMRSQLParams& GetParams() override { return boundParams_; }
  std::unique_ptr<TKMRExprTable> OpenTable(const std::string& sessionName, const std::string& databaseName,
                                           const std::string& tableName, bool inMemory) override;

 protected:
  void InternalRefresh() override;
  // A result held in a table of the statement's own (intermediate results) is written by nobody
  // while the query shows it.
  bool RecordsStayAsRead() override;

 private:
  void SQLChanged();
  // Runs the text; with open, the last statement's result cursor (nil without one).
  TKMRCursor* Execute(bool open);
  void SetParamsFromMaster();
  void BindParams();

  std::unique_ptr<TKMRLocalSQLProcessor> processor_;
  // The processor of the last preparation, its statements freed, kept for the next one of the
  // same text (it holds the text's tokens only).
  std::unique_ptr<TKMRLocalSQLProcessor> spare_;
  rtl::TStringList sql_;
  bool prepared_ = false;
  db::TParams params_;
  TKMRSQLParams boundParams_;  // the values of params_ as the statements read them
  std::string parsedText_;
  // parsedText_ is the SQL's text itself (it has no parameter), made at the last change; it is
  // current while no update bracket of the SQL is open.
  bool parsedIsText_ = false;
  TKMRQueryDataLink dataLink_;
  int32_t savedRowsAffected_ = -1;
  std::unique_ptr<db::TIndexDef> defaultOrder_;
  bool noResultSet_ = true;
};
