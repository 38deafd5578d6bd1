/*
 * Sets up the one database component with the tables, queries and in-memory tables of the program,
 * and hands out the stores through which the windows use them. Parts owns the datasets and the
 * stores; the stores hold references to its datasets, so several of them share a table or a
 * scratch query. The constructor of TDMdatos configures the database, builds Parts and connects
 * last, because the datasets find the database by its name. The transactions of the register, the
 * import and the answer sheets act on that one connection. TDMdatos itself mostly forwards to
 * Parts.
 */
#include "app/program/Datos.h"

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/ClassListStore.h"
#include "app/evaluation/ReadPointRow.h"
#include "app/evaluation/SchoolReportStore.h"
#include "app/evaluation/SchoolReportTables.h"
#include "app/evaluation/TableSheetStore.h"
#include "app/shell/Alta.h"
#include "app/shell/DataSetFilter.h"
#include "app/shell/DatabaseTransaction.h"
#include "app/shell/PupilRegisterStore.h"
#include "app/shell/EnvioDatabase.h"
#include "app/shell/ProgramConfig.h"
#include "app/shell/ReportTables.h"
#include "app/shell/TablePupilStores.h"
#include "app/shell/TableSchoolRecordStore.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/os/Paths.h"
#include "platform/rtl/OleVariant.h"
#include "platform/ui/RunModal.h"

#include <algorithm>

namespace program {

namespace {

const char* const kDatabaseFile = "C:\\quorvelia16\\qvel16.KMR";
// The logical name that ties a table or query to BDID, not a path: the constructor gives it to the
// database component and Configure to the datasets.
const char* const kDatabaseName = "qvel16.kmr";

// BDID's transaction, committed with a flush to the file.
class BdidTransaction : public shell::DatabaseTransaction {
 public:
  explicit BdidTransaction(TKMRDatabase& database) : database_(database) {}
  void StartTransaction() override { database_.StartTransaction(); }
  void Commit() override { database_.Commit(true); }
  void Rollback() override { database_.Rollback(); }

 private:
  TKMRDatabase& database_;
};

// Sets properties only and opens nothing, so it can run before the database is connected. Without
// an index name the table's index setting stays as it was.
void Configure(TKMRTable& table, const char* name, const char* tableName, const char* indexName = nullptr) {
  table.SetName(name);
  table.SetDatabaseName(kDatabaseName);
  table.SetTableName(tableName);
  if (indexName) table.SetIndexName(indexName);
}

void Configure(TKMRQuery& query, const char* name, const char* text = nullptr) {
  query.SetName(name);
  query.SetDatabaseName(kDatabaseName);
  // Add appends a line, so a text given here is meant for a query whose SQL is still empty.
  if (text) query.SQL().Add(text);
}

// The stores' Open: the dataset closed when open, and opened.
void Reopen(db::TDataSet& dataSet) {
  // Opening a dataset that is already open does nothing, so without the Close a query would not
  // run again and would keep its old rows.
  dataSet.Close();
  dataSet.Open();
}

// The in-memory table of pupil marks the module holds ready; nothing fills or opens it.
void DefineInforRows(db::TClientDataSet& table) {
  db::TFieldDefs& defs = table.FieldDefs();
  defs.Clear();
  defs.Add("Orden", db::ftInteger);
  defs.Add("norden", db::ftSmallint);
  defs.Add("alumno", db::ftString, 90);
  defs.Add("CL", db::ftString, 5);
  defs.Add("CL_literal", db::ftString, 15);
  defs.Add("CLC", db::ftString, 5);
  defs.Add("CLE", db::ftString, 5);
  defs.Add("CM", db::ftString, 5);
  defs.Add("CM_literal", db::ftString, 15);
  defs.Add("CCT", db::ftString, 5);
  defs.Add("CCT_literal", db::ftString, 15);
  defs.Add("CALI", db::ftString, 5);
  defs.Add("CALI_literal", db::ftString, 15);
  defs.Add("observa", db::ftMemo, 500);
  defs.Add("sexo", db::ftString, 1);
  defs.Add("cie", db::ftString, 16);
  defs.Add("curso", db::ftString, 1);
  defs.Add("grupo", db::ftString, 3);
  defs.Add("control", db::ftString, 1);
  defs.Add("Prueba", db::ftString, 30);
  defs.Add("codigo", db::ftString, 8);
  defs.Add("medidas", db::ftString, 4);
  defs.Add("numero", db::ftString, 6);
}

// The groups of a course read from the pupil table: each once, empty ones left out, in order.
std::vector<std::string> CourseGroups(TKMRTable& pupils, const std::string& curso) {
  std::vector<std::string> groups;
  // The whole table is walked and compared in memory: rows 6/B, 6/A, 3/C and 6/B give A, B for
  // course "6". The walk moves the cursor and the table ends closed, so pupils must be a table
  // nobody is browsing.
  Reopen(pupils);
  for (pupils.First(); !pupils.Eof(); pupils.Next()) {
    const std::string grupo = pupils.FieldByName("grupo").AsString();
    if (pupils.FieldByName("curso").AsString() == curso && !grupo.empty() &&
        std::find(groups.begin(), groups.end(), grupo) == groups.end())
      groups.push_back(grupo);
  }
  pupils.Close();
  // The order is that of text, so "10" comes before "2".
  std::sort(groups.begin(), groups.end());
  return groups;
}

}  // namespace

// The school report's data: its own observation table, the coat of arms, the in-memory tables, and
// the school, its groups and the point rows of the mark statements read through the scratch
// queries (the school and the marks on Qayu, the groups on Qayuzz).
class SchoolReportTables : public evaluation::SchoolReportStore {
 public:
  // Keeps references to the shared coat of arms and scratch queries, but owns the observation
  // table with its data source and the two in-memory tables, whose fields are defined once here.
  SchoolReportTables(TKMRTable& escudo, shell::ReportTables& scratch) : escudo_(escudo), scratch_(scratch) {
    Configure(TObservacentro, "TObservacentro", "Observacentro");
    DSOC.SetDataSet(&TObservacentro);
    evaluation::DefineCentroRows(CDScentro);
    evaluation::DefineCentroGroupRows(CDScentrogrupo);
  }

  void Open(db::TDataSet& dataSet) override { Reopen(dataSet); }
  void Close(db::TDataSet& dataSet) override { dataSet.Close(); }
  db::TDataSource& Observations() override { return DSOC; }
  db::TDataSet& Escudo() override { return escudo_; }
  db::TClientDataSet& CentroRows() override { return CDScentro; }
  db::TClientDataSet& CentroGroupRows() override { return CDScentrogrupo; }

  evaluation::reports::FrxCentro6Values School() override {
    evaluation::reports::FrxCentro6Values values;
    shell::Scratch query(scratch_.Qayu);
    db::TDataSet& centro = query.Open({"select codigo,deno,loca,provi from centro"});
    // Each row overwrites the one before, so with several school rows the last one counts, and
    // with none the values stay as constructed. The braces fill the struct by position: deno,
    // loca, codigo.
    for (centro.First(); !centro.Eof(); centro.Next())
      values = {centro.FieldByName("deno").AsString(), centro.FieldByName("loca").AsString(),
                centro.FieldByName("codigo").AsString()};
    return values;
  }

  std::vector<std::string> Groups() override {
    std::vector<std::string> groups;
    shell::Scratch query(scratch_.Qayuzz);
    // There is no order by, so the groups come as the engine returns them, unlike CourseGroups,
    // which sorts.
    db::TDataSet& rows =
        query.Open({"select distinct grupo from alumnos where curso=\"6\" and grupo<>\"\" and grupo is not null"});
    for (rows.First(); !rows.Eof(); rows.Next()) groups.push_back(rows.FieldByName("grupo").AsString());
    return groups;
  }

  std::vector<evaluation::PointRow> PointRows(const std::vector<std::string>& statement,
                                              const std::optional<std::string>& pgrupo) override {
    std::vector<evaluation::PointRow> points;
    shell::Scratch query(scratch_.Qayu);
    shell::QueryParams params;
    // pgrupo is bound only when a group is given, so the statement must use that parameter in
    // exactly that case.
    if (pgrupo) params.emplace_back("pgrupo", *pgrupo);
    db::TDataSet& rows = query.Open(statement, params);
    // Made after Open, from the opened rows; one reader serves the whole loop and is called once
    // for each position of the cursor.
    const evaluation::PointRowReader reader(rows);
    for (rows.First(); !rows.Eof(); rows.Next()) points.push_back(reader.Read());
    return points;
  }

  TKMRTable TObservacentro;
  db::TDataSource DSOC;
  db::TClientDataSet CDScentro, CDScentrogrupo;

 private:
  TKMRTable& escudo_;
  shell::ReportTables& scratch_;
};

// The pupil register on Talu: browsing, filters, order numbers, GRABAR MODIFICACIONES and the
// pupil entry work on the table; BORRAR's statements run one at a time on the scratch query Qayu,
// inside the register's transaction (which it rolls back when one fails).
class RegisterTables : public shell::PupilRegisterStore {
 public:
  // Qayu is the same scratch query that the printouts and the school report use, so a statement
  // run here replaces whatever text it held.
  RegisterTables(TKMRDatabase& database, TKMRTable& pupils, shell::ReportTables& printouts)
      : Qayu(printouts.Qayu), database_(database), pupils_(pupils), printouts_(printouts), entry_(pupils) {
    DSalu.SetDataSet(&pupils_);
    // A second component over alumnos: Groups walks and closes this one, leaving the rows, cursor
    // and filter of the browsed table alone.
    Configure(groupScan_, "Qgruposalu", "alumnos");
  }

  db::TDataSource& Pupils() override { return DSalu; }
  void Open(db::TDataSet& dataSet) override { Reopen(dataSet); }
  void Close(db::TDataSet& dataSet) override { dataSet.Close(); }
  shell::DataSetFilter& Filter() override { return filter_; }
  std::vector<std::string> Groups(const std::string& curso) override { return CourseGroups(groupScan_, curso); }
  // Close, clear, add, execute; the text is cleared again also when the statement fails.
  void Execute(const std::string& statement) override {
    Qayu.Close();
    Qayu.SQL().Clear();
    // The destructor clears the text on leaving the function, by return or by exception, so the
    // object has to exist before the statement runs.
    struct ClearAfter {
      TKMRQuery& query;
      ~ClearAfter() { query.SQL().Clear(); }
    } clear{Qayu};
    Qayu.SQL().Add(statement);
    // ExecSQL is for statements that return no rows. No transaction is started here; the caller
    // brackets its calls with StartTransaction and Commit or Rollback.
    Qayu.ExecSQL();
  }
  // The transaction belongs to the connection, not to this store, so changes made meanwhile
  // through other stores on BDID are part of it too.
  void StartTransaction() override { database_.StartTransaction(); }
  void Commit() override { database_.Commit(true); }
  void Rollback() override { database_.Rollback(); }
  void EnterPupils() override { ui::RunModal(shell::FrmAlta, [](shell::TFrmAlta&) {}, entry_); }
  shell::ReportTables* Printouts() override { return &printouts_; }

  db::TDataSource DSalu;
  TKMRQuery& Qayu;

 private:
  TKMRDatabase& database_;
  TKMRTable& pupils_;
  shell::ReportTables& printouts_;
  shell::TablePupilEntryStore entry_;
  shell::TextFilter filter_;
  TKMRTable groupScan_;
};

// The class lists: Q3 and Q6 are the queries of the third- and sixth-year pupils in order numbers
// (Q6 read-only, with the pupil's whole name as `alumno`); a group filter narrows their rows. The
// observations follow Q6.
class ClassListTables : public evaluation::ClassListStore {
 public:
  // Only references are kept to the printouts' tables and the two sheet stores, so these must be
  // built before this object and outlive it.
  ClassListTables(shell::ReportTables& printouts, evaluation::SheetStore& third, evaluation::SheetStore& sixth)
      : escudo_(printouts.Tescudo), temporal_(printouts.TTemporal), printouts_(printouts), third_(third), sixth_(sixth) {
    Configure(Q3, "Q3", "SELECT cie,numero,norden,grupo FROM alumnos where curso='3' order by norden");
    Configure(Q6, "Q6",
              "SELECT cie,numero,norden,grupo,sexo,nomb+' '+ape1+' '+ape2 as alumno FROM alumnos where curso='6' "
              "order by norden");
    Q6.SetReadOnly(true);
    DSQ3.SetDataSet(&Q3);
    DSQ6.SetDataSet(&Q6);
    Configure(Observaciones6, "Observaciones6", "Observa6", "numero");
    // A master-detail link: when Q6 moves to another pupil, Observaciones6 is narrowed to the rows
    // with that pupil's numero. The link is matched against the table's index, which is why the
    // table was configured with the index "numero".
    Observaciones6.SetMasterSource(&DSQ6);
    Observaciones6.SetMasterFields("numero");
    DSobserva6.SetDataSet(&Observaciones6);
    // Used only by Groups, so that collecting the groups does not disturb Q3, Q6 or the register's
    // table.
    Configure(pupils_, "Qgrupos", "alumnos");
  }

  db::TDataSource& Third() override { return DSQ3; }
  db::TDataSource& Sixth() override { return DSQ6; }
  db::TDataSource& Observations() override { return DSobserva6; }
  void Open(db::TDataSet& dataSet) override { Reopen(dataSet); }
  void Close(db::TDataSet& dataSet) override { dataSet.Close(); }
  shell::DataSetFilter& Filter() override { return filter_; }
  std::vector<std::string> Groups(const std::string& curso) override { return CourseGroups(pupils_, curso); }
  void CloseReportTables() override {
    // These are the module's shared tables, not copies, so the coat of arms is closed for the
    // school report as well.
    escudo_.Close();
    temporal_.Close();
  }
  evaluation::SheetStore& ThirdYearSheets() override { return third_; }
  evaluation::SheetStore& SixthYearSheets() override { return sixth_; }
  shell::ReportTables* Printouts() override { return &printouts_; }

  TKMRQuery Q3, Q6;
  TKMRTable Observaciones6;
  db::TDataSource DSQ3, DSQ6, DSobserva6;

 private:
  TKMRTable& escudo_;
  TKMRTable& temporal_;
  shell::ReportTables& printouts_;
  evaluation::SheetStore& third_;
  evaluation::SheetStore& sixth_;
  shell::TextFilter filter_;
  TKMRTable pupils_;
};

// Owns the datasets and stores, and is itself the upload's view of the database. The stores are
// constructed in the initialiser list, before the body names the tables, so their constructors may
// keep references to those tables but must not open them.
struct TDMdatos::Parts : shell::EnvioDatabase {
  explicit Parts(TKMRDatabase& bdid)
      : bdid(bdid),
        transaction(bdid),
        schoolRecords(Tcentro),
        pupilImport(Talu, transaction),
        sixthYearSheets(transaction, RESPU2, Puntu2),
        thirdYearSheets(transaction, RESPU3, Puntu3),
        printouts{Qayu, Qayu2, Qayuzz, Qtemporal, TTemporal, Tescudo, transaction},
        schoolReport(Tescudo, printouts),
        pupilRegister(bdid, Talu, printouts),
        classLists(printouts, thirdYearSheets, sixthYearSheets) {
    // In the module's order. Puntu, respu, their two data sources (bound to no dataset),
    // Dsescudo and CDSinfor are held ready and used by nothing.
    Configure(Tusers, "Tusers", "usuarios");
    Configure(Puntu, "Puntu", "Puntuacion");
    Configure(respu, "respu", "Respuestas");
    // The sixth-year sheets work on this table and Puntu2, the third-year sheets on RESPU3 and
    // Puntu3; each pair goes to its TableSheetStore in the same order.
    Configure(RESPU2, "RESPU2", "Respuestas");
    Configure(Puntu2, "Puntu2", "Puntuacion");
    Configure(Tcentro, "Tcentro", "centro");
    Configure(RESPU3, "RESPU3", "Respu3");
    Configure(Puntu3, "Puntu3", "Puntu3");
    // The index alux sets the order of the rows for everyone who shares Talu, the register and the
    // import alike.
    Configure(Talu, "Talu", "alumnos", "alux");
    Configure(Tescudo, "Tescudo", "Escudo");
    Dsescudo.SetDataSet(&Tescudo);
    DefineInforRows(CDSinfor);
    Configure(TTemporal, "TTemporal", "Temporal");
    Configure(Qcentro, "Qcentro", "select codigo,deno from centro");
    // The scratch queries get no text here: whoever uses one puts in its own statement first.
    Configure(Qayu, "Qayu");
    Configure(Qayu2, "Qayu2");
    Configure(Qayuzz, "Qayuzz");
    Configure(Qtemporal, "Qtemporal", "SELECT cie,numero,norden,grupo FROM alumnos where curso='3' order by norden");
  }

  // The upload's view of the database.
  std::string SchoolCode() override {
    // "select codigo from centro where codigo is not null and codigo<>""": the last such row.
    Reopen(Tcentro);
    // Stays empty when no row has a code. Rows with null, "A", "" and "B" give "B".
    std::string code;
    for (Tcentro.First(); !Tcentro.Eof(); Tcentro.Next()) {
      const db::TField& codigo = Tcentro.FieldByName("codigo");
      if (!codigo.IsNull() && !codigo.AsString().empty()) code = codigo.AsString();
    }
    // Tcentro is also the school-record store's table, so it is closed after this call even if it
    // was open before.
    Tcentro.Close();
    return code;
  }
  void SetConnected(bool connected) override { bdid.SetConnected(connected); }
  // Disconnecting closes the datasets, so the users table has to be opened again after a
  // reconnection. The name is set while the table is closed.
  void ReopenUsers() override {
    Tusers.Close();
    Tusers.SetDatabaseName(kDatabaseName);
    Tusers.Open();
  }

  // Members are built in this order, whatever the initialiser list says, and destroyed in reverse.
  // So the datasets come before the stores that refer to them, transaction before the import and
  // the sheets, and printouts before the three stores that take it. A new store belongs after
  // everything it is given.
  TKMRDatabase& bdid;
  BdidTransaction transaction;
  TKMRTable Tusers, Puntu, respu, RESPU2, Puntu2, Tcentro, RESPU3, Puntu3, Talu, Tescudo, TTemporal;
  TKMRQuery Qcentro, Qayu, Qayu2, Qayuzz, Qtemporal;
  db::TDataSource DSRESPU, DSPUNTU, Dsescudo;
  db::TClientDataSet CDSinfor;
  shell::TableSchoolRecordStore schoolRecords;
  shell::TablePupilImportStore pupilImport;
  evaluation::TableSheetStore sixthYearSheets, thirdYearSheets;
  shell::ReportTables printouts;
  SchoolReportTables schoolReport;
  RegisterTables pupilRegister;
  ClassListTables classLists;
};

TDMdatos::TDMdatos() : bdid_(std::make_unique<TKMRDatabase>()) {
  TKMRDatabase& bdid = *bdid_;
  bdid.SetName("BDID");
  // DatabaseFile later returns this mapped path, not the constant.
  bdid.SetDatabaseFileName(os::MapPath(kDatabaseFile));
  bdid.SetDatabaseName(kDatabaseName);
  // The password and the settings below have to be in place before SetConnected opens the file.
  bdid.SetPassword(ProgramConfig().DatabasePassword);
  bdid.SetMaxConnections(100);
  bdid.SetMultiUser(false);
  bdid.SetExclusive(false);
  bdid.SetSessionName("Default");
  // Built while the database is still closed, so that the datasets are named and bound before the
  // connection is made. An error on opening leaves through this constructor, and no module comes
  // into being.
  parts_ = std::make_unique<Parts>(bdid);
  bdid.SetConnected(true);
}

// The datasets go before the database component they use.
TDMdatos::~TDMdatos() { parts_.reset(); }

// These accessors return the very components the stores use: moving, filtering or closing one is
// seen by the stores that share it. The references are valid only as long as the module lives.
TKMRTable& TDMdatos::Tcentro() { return parts_->Tcentro; }
TKMRTable& TDMdatos::Talu() { return parts_->Talu; }
TKMRTable& TDMdatos::RESPU2() { return parts_->RESPU2; }
TKMRTable& TDMdatos::Puntu() { return parts_->Puntu; }
TKMRTable& TDMdatos::respu() { return parts_->respu; }
db::TDataSource& TDMdatos::DSRESPU() { return parts_->DSRESPU; }
db::TDataSource& TDMdatos::DSPUNTU() { return parts_->DSPUNTU; }
db::TDataSource& TDMdatos::Dsescudo() { return parts_->Dsescudo; }
db::TClientDataSet& TDMdatos::CDSinfor() { return parts_->CDSinfor; }

std::string TDMdatos::DatabaseFile() { return bdid_->DatabaseFileName(); }

void TDMdatos::SetConnected(bool connected) { bdid_->SetConnected(connected); }

// Neither disconnects nor reconnects: the caller calls SetConnected(false) before and
// SetConnected(true) after, and then reopens the datasets it needs.
void TDMdatos::CompactDatabase() { bdid_->CompactDatabase(); }

// The school-record test counts the rows of Qcentro, which it leaves open.
int TDMdatos::Datoscentro() {
  // Running the query again lets the count include a school record added since the last call; 0
  // means there is none.
  Reopen(parts_->Qcentro);
  return parts_->Qcentro.RecordCount();
}

void TDMdatos::CloseSchoolQuery() { parts_->Qcentro.Close(); }
void TDMdatos::CloseSchoolTable() { parts_->Tcentro.Close(); }
// The class-list queries and the answer tables are given the database's name again (which they
// already have, so that changes nothing) and the two queries are closed.
void TDMdatos::ResetDatabaseNames() {
  for (TKMRQuery* query : {&parts_->classLists.Q6, &parts_->classLists.Q3}) {
    query->SetDatabaseName(kDatabaseName);
    query->Close();
  }
  for (TKMRTable* table : {&parts_->RESPU2, &parts_->Puntu2, &parts_->RESPU3, &parts_->Puntu3})
    table->SetDatabaseName(kDatabaseName);
}

shell::SchoolRecordStore& TDMdatos::SchoolRecords() { return parts_->schoolRecords; }
shell::PupilRegisterStore& TDMdatos::Register() { return parts_->pupilRegister; }
shell::PupilImportStore& TDMdatos::Import() { return parts_->pupilImport; }
// Parts implements the upload's interface itself, so the upload works on the module's own users
// and school tables.
shell::EnvioDatabase& TDMdatos::Upload() { return *parts_; }
evaluation::ClassListStore& TDMdatos::ClassLists() { return parts_->classLists; }
evaluation::SchoolReportStore& TDMdatos::SchoolReport() { return parts_->schoolReport; }
// This store and the next are the same objects that ClassLists hands out; they share one class and
// one transaction and differ in their tables.
evaluation::SheetStore& TDMdatos::SixthYearSheets() { return parts_->sixthYearSheets; }
evaluation::SheetStore& TDMdatos::ThirdYearSheets() { return parts_->thirdYearSheets; }

}  // namespace program
