#include "app/program/Datos.h"

#include "app/evaluation/AnswerKeys.h"
#include "app/evaluation/ClassListStore.h"
#include "app/evaluation/SchoolReportStore.h"
#include "app/evaluation/SchoolReportTables.h"
#include "app/evaluation/TableSheetStore.h"
#include "app/shell/Alta.h"
#include "app/shell/DataSetFilter.h"
#include "app/shell/DatabaseTransaction.h"
#include "app/shell/PupilRegisterStore.h"
#include "app/shell/EnvioDatabase.h"
#include "app/shell/ProgramConfig.h"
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

void Configure(TKMRTable& table, const char* name, const char* tableName, const char* indexName = nullptr) {
  table.SetName(name);
  table.SetDatabaseName(kDatabaseName);
  table.SetTableName(tableName);
  if (indexName) table.SetIndexName(indexName);
}

void Configure(TKMRQuery& query, const char* name, const char* text = nullptr) {
  query.SetName(name);
  query.SetDatabaseName(kDatabaseName);
  if (text) query.SQL().Add(text);
}

// The stores' Open: the dataset closed when open, and opened.
void Reopen(db::TDataSet& dataSet) {
  dataSet.Close();
  dataSet.Open();
}

// The groups of a course read from the pupil table: each once, empty ones left out, in order.
std::vector<std::string> CourseGroups(TKMRTable& pupils, const std::string& curso) {
  std::vector<std::string> groups;
  Reopen(pupils);
  for (pupils.First(); !pupils.Eof(); pupils.Next()) {
    const std::string grupo = pupils.FieldByName("grupo").AsString();
    if (pupils.FieldByName("curso").AsString() == curso && !grupo.empty() &&
        std::find(groups.begin(), groups.end(), grupo) == groups.end())
      groups.push_back(grupo);
  }
  pupils.Close();
  std::sort(groups.begin(), groups.end());
  return groups;
}

}  // namespace

// The school report's data: its own observation table, the coat of arms, the in-memory tables, and
// the school, its groups and its sixth-year pupils with their point rows read from the tables.
class SchoolReportTables : public evaluation::SchoolReportStore {
 public:
  SchoolReportTables(TKMRTable& centro, TKMRTable& escudo, TKMRTable& points) : centro_(centro), escudo_(escudo), points_(points) {
    Configure(TObservacentro, "TObservacentro", "Observacentro");
    DSOC.SetDataSet(&TObservacentro);
    Configure(pupils_, "Qalumnos", "alumnos");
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
    Open(centro_);
    for (centro_.First(); !centro_.Eof(); centro_.Next())
      values = {centro_.FieldByName("deno").AsString(), centro_.FieldByName("loca").AsString(),
                centro_.FieldByName("codigo").AsString()};
    centro_.Close();
    return values;
  }

  std::vector<std::string> Groups() override { return CourseGroups(pupils_, "6"); }

  std::vector<evaluation::SixthYearPupil> PupilsWithPoints() override {
    std::vector<evaluation::SixthYearPupil> pupils;
    Open(points_);
    EachSixthYearPupil([&] {
      const db::TField& numero = pupils_.FieldByName("numero");
      const db::TField& cie = pupils_.FieldByName("cie");
      if (numero.IsNull() || cie.IsNull()) return;
      if (!points_.Locate("numero;cie",
                          rtl::OleVariant::ArrayOf({rtl::OleVariant::FromString(numero.AsString()),
                                                    rtl::OleVariant::FromString(cie.AsString())}),
                          0))
        return;
      evaluation::SixthYearPupil pupil;
      pupil.grupo = pupils_.FieldByName("grupo").AsString();
      const db::TField& medidas = pupils_.FieldByName("medidas");
      if (!medidas.IsNull()) pupil.medidas = medidas.AsString();
      for (const evaluation::KeyItem& item : evaluation::SixthYearKey().items) {
        const db::TField& point = points_.FieldByName(std::string(item.field));
        if (!point.IsNull()) pupil.points.SetText(item, point.AsString());
      }
      pupils.push_back(std::move(pupil));
    });
    points_.Close();
    return pupils;
  }

  TKMRTable TObservacentro;
  db::TDataSource DSOC;
  db::TClientDataSet CDScentro, CDScentrogrupo;

 private:
  // Runs `each` on every pupil of the sixth year, current in the pupils' table.
  template <class Each>
  void EachSixthYearPupil(Each each) {
    Open(pupils_);
    for (pupils_.First(); !pupils_.Eof(); pupils_.Next())
      if (pupils_.FieldByName("curso").AsString() == "6") each();
    pupils_.Close();
  }

  TKMRTable& centro_;
  TKMRTable& escudo_;
  TKMRTable& points_;
  TKMRTable pupils_;
};

// The pupil register on Talu: browsing, filters, order numbers, GRABAR MODIFICACIONES and the
// pupil entry work on the table; BORRAR's statements run one at a time on the scratch query Qayu,
// inside the register's transaction (which it rolls back when one fails).
class RegisterTables : public shell::PupilRegisterStore {
 public:
  RegisterTables(TKMRDatabase& database, TKMRTable& pupils) : database_(database), pupils_(pupils), entry_(pupils) {
    DSalu.SetDataSet(&pupils_);
    Configure(groupScan_, "Qgruposalu", "alumnos");
    Configure(Qayu, "Qayu");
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
    struct ClearAfter {
      TKMRQuery& query;
      ~ClearAfter() { query.SQL().Clear(); }
    } clear{Qayu};
    Qayu.SQL().Add(statement);
    Qayu.ExecSQL();
  }
  void StartTransaction() override { database_.StartTransaction(); }
  void Commit() override { database_.Commit(true); }
  void Rollback() override { database_.Rollback(); }
  void EnterPupils() override { ui::RunModal(shell::FrmAlta, [](shell::TFrmAlta&) {}, entry_); }

  db::TDataSource DSalu;
  TKMRQuery Qayu;

 private:
  TKMRDatabase& database_;
  TKMRTable& pupils_;
  shell::TablePupilEntryStore entry_;
  shell::TextFilter filter_;
  TKMRTable groupScan_;
};

// The class lists: Q3 and Q6 are the queries of the third- and sixth-year pupils in order numbers
// (Q6 read-only, with the pupil's whole name as `alumno`); a group filter narrows their rows. The
// observations follow Q6.
class ClassListTables : public evaluation::ClassListStore {
 public:
  ClassListTables(TKMRTable& escudo, TKMRTable& temporal, evaluation::SheetStore& third, evaluation::SheetStore& sixth)
      : escudo_(escudo), temporal_(temporal), third_(third), sixth_(sixth) {
    Configure(Q3, "Q3", "SELECT cie,numero,norden,grupo FROM alumnos where curso='3' order by norden");
    Configure(Q6, "Q6",
              "SELECT cie,numero,norden,grupo,sexo,nomb+' '+ape1+' '+ape2 as alumno FROM alumnos where curso='6' "
              "order by norden");
    Q6.SetReadOnly(true);
    DSQ3.SetDataSet(&Q3);
    DSQ6.SetDataSet(&Q6);
    Configure(Observaciones6, "Observaciones6", "Observa6", "numero");
    Observaciones6.SetMasterSource(&DSQ6);
    Observaciones6.SetMasterFields("numero");
    DSobserva6.SetDataSet(&Observaciones6);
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
    escudo_.Close();
    temporal_.Close();
  }
  evaluation::SheetStore& ThirdYearSheets() override { return third_; }
  evaluation::SheetStore& SixthYearSheets() override { return sixth_; }

  TKMRQuery Q3, Q6;
  TKMRTable Observaciones6;
  db::TDataSource DSQ3, DSQ6, DSobserva6;

 private:
  TKMRTable& escudo_;
  TKMRTable& temporal_;
  evaluation::SheetStore& third_;
  evaluation::SheetStore& sixth_;
  shell::TextFilter filter_;
  TKMRTable pupils_;
};

struct TDMdatos::Parts : shell::EnvioDatabase {
  explicit Parts(TKMRDatabase& bdid)
      : bdid(bdid),
        transaction(bdid),
        schoolRecords(Tcentro),
        pupilImport(Talu),
        sixthYearSheets(transaction, RESPU2, Puntu2),
        thirdYearSheets(transaction, RESPU3, Puntu3),
        schoolReport(Tcentro, Tescudo, Puntu2),
        pupilRegister(bdid, Talu),
        classLists(Tescudo, TTemporal, thirdYearSheets, sixthYearSheets) {
    // In the module's order.
    Configure(Tusers, "Tusers", "usuarios");
    Configure(RESPU2, "RESPU2", "Respuestas");
    Configure(Puntu2, "Puntu2", "Puntuacion");
    Configure(Tcentro, "Tcentro", "centro");
    Configure(RESPU3, "RESPU3", "Respu3");
    Configure(Puntu3, "Puntu3", "Puntu3");
    Configure(Talu, "Talu", "alumnos", "alux");
    Configure(Tescudo, "Tescudo", "Escudo");
    Configure(TTemporal, "TTemporal", "Temporal");
    Configure(Qcentro, "Qcentro", "select codigo,deno from centro");
  }

  // The upload's view of the database.
  std::string SchoolCode() override {
    // "select codigo from centro where codigo is not null and codigo<>""": the last such row.
    Reopen(Tcentro);
    std::string code;
    for (Tcentro.First(); !Tcentro.Eof(); Tcentro.Next()) {
      const db::TField& codigo = Tcentro.FieldByName("codigo");
      if (!codigo.IsNull() && !codigo.AsString().empty()) code = codigo.AsString();
    }
    Tcentro.Close();
    return code;
  }
  void SetConnected(bool connected) override { bdid.SetConnected(connected); }
  void ReopenUsers() override {
    Tusers.Close();
    Tusers.SetDatabaseName(kDatabaseName);
    Tusers.Open();
  }

  TKMRDatabase& bdid;
  BdidTransaction transaction;
  TKMRTable Tusers, RESPU2, Puntu2, Tcentro, RESPU3, Puntu3, Talu, Tescudo, TTemporal;
  TKMRQuery Qcentro;
  shell::TableSchoolRecordStore schoolRecords;
  shell::TablePupilImportStore pupilImport;
  evaluation::TableSheetStore sixthYearSheets, thirdYearSheets;
  SchoolReportTables schoolReport;
  RegisterTables pupilRegister;
  ClassListTables classLists;
};

TDMdatos::TDMdatos() : bdid_(std::make_unique<TKMRDatabase>()) {
  TKMRDatabase& bdid = *bdid_;
  bdid.SetName("BDID");
  bdid.SetDatabaseFileName(os::MapPath(kDatabaseFile));
  bdid.SetDatabaseName(kDatabaseName);
  bdid.SetPassword(ProgramConfig().DatabasePassword);
  bdid.SetMaxConnections(100);
  bdid.SetMultiUser(false);
  bdid.SetExclusive(false);
  bdid.SetSessionName("Default");
  parts_ = std::make_unique<Parts>(bdid);
  bdid.SetConnected(true);
}

// The datasets go before the database component they use.
TDMdatos::~TDMdatos() { parts_.reset(); }

TKMRTable& TDMdatos::Tcentro() { return parts_->Tcentro; }
TKMRTable& TDMdatos::Talu() { return parts_->Talu; }
TKMRTable& TDMdatos::RESPU2() { return parts_->RESPU2; }

std::string TDMdatos::DatabaseFile() { return bdid_->DatabaseFileName(); }

void TDMdatos::SetConnected(bool connected) { bdid_->SetConnected(connected); }

void TDMdatos::CompactDatabase() { bdid_->CompactDatabase(); }

// The school-record test counts the rows of Qcentro, which it leaves open.
int TDMdatos::Datoscentro() {
  Reopen(parts_->Qcentro);
  return parts_->Qcentro.RecordCount();
}

void TDMdatos::CloseSchoolQuery() { parts_->Qcentro.Close(); }
void TDMdatos::CloseSchoolTable() { parts_->Tcentro.Close(); }
// Every table already has the database's name; setting it again changes nothing.
void TDMdatos::ResetDatabaseNames() {}

shell::SchoolRecordStore& TDMdatos::SchoolRecords() { return parts_->schoolRecords; }
shell::PupilRegisterStore& TDMdatos::Register() { return parts_->pupilRegister; }
shell::PupilImportStore& TDMdatos::Import() { return parts_->pupilImport; }
shell::EnvioDatabase& TDMdatos::Upload() { return *parts_; }
evaluation::ClassListStore& TDMdatos::ClassLists() { return parts_->classLists; }
evaluation::SchoolReportStore& TDMdatos::SchoolReport() { return parts_->schoolReport; }
evaluation::SheetStore& TDMdatos::SixthYearSheets() { return parts_->sixthYearSheets; }
evaluation::SheetStore& TDMdatos::ThirdYearSheets() { return parts_->thirdYearSheets; }

}  // namespace program
