/*
 * Serves the data module's stores from memory. One private object implements the school-record,
 * register, import and upload stores and holds the class-list and school-report stores as members.
 * They append the operations they note to the module's single log, in call order, so a test can
 * check a sequence that crosses stores. Besides the log they share the module's school record:
 * once it is saved, Load, SchoolCode and Datoscentro answer from it. Statements and imported
 * pupils are noted but leave the in-memory tables unchanged.
 */
#include "tests/app/program/support/MemoryDataModule.h"

#include "app/evaluation/ClassListStore.h"
#include "app/evaluation/SchoolReportStore.h"
#include "app/evaluation/SchoolReportTables.h"
#include "app/evaluation/SheetStore.h"
#include "app/shell/DataSetFilter.h"
#include "app/shell/EnvioDatabase.h"
#include "app/shell/PupilImportStore.h"
#include "app/shell/PupilRegisterStore.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/rtl/Exception.h"

namespace program::test {

namespace {

// An in-memory table with the fields given (texts of their size; size 0: small integer).
void Define(db::TClientDataSet& table, const std::string& name,
            std::initializer_list<std::pair<const char*, int>> fields) {
  table.SetName(name);
  // A positive size makes a string field of that length, 0 a small integer and a negative size a
  // memo. For example {"cie", 16} is a string of 16, {"norden", 0} a small integer and {"observa",
  // -1} a memo added with size 0.
  for (auto [field, size] : fields)
    table.FieldDefs().Add(field, size == 0 ? db::ftSmallint : size < 0 ? db::ftMemo : db::ftString, size > 0 ? size : 0);
  // The fields must be defined by now, since the dataset is created from them; it starts without
  // rows.
  table.CreateDataSet();
}

// Opening and closing only noted: in-memory tables lose their rows when closed.
template <class Base>
class Noted : public Base {
 public:
  // Keeps a reference to the module's log, not a copy, so entries from different stores interleave
  // in the order of the calls.
  explicit Noted(std::vector<std::string>& log) : log_(log) {}
  void Open(db::TDataSet& ds) override { log_.push_back("open " + ds.Name()); }
  void Close(db::TDataSet& ds) override { log_.push_back("close " + ds.Name()); }
  shell::DataSetFilter& Filter() override { return filter_; }
  std::vector<std::string> Groups(const std::string& curso) override {
    log_.push_back("groups " + curso);
    return {};
  }

 protected:
  std::vector<std::string>& log_;
  shell::RecordFilter filter_;
};

// Answers every load with no stored sheet and drops what is saved, so a sheet saved here cannot be
// loaded again.
class NoSheets : public evaluation::SheetStore {
 public:
  std::optional<evaluation::SheetEntries> LoadSheet(const evaluation::AnswerKey&, std::string_view) override {
    return std::nullopt;
  }
  void SaveRows(const evaluation::SheetRows&) override {}
};

}  // namespace

// Noted supplies log_ and the open, close and group entries for the register, while the other
// three interfaces are implemented directly. A single object can therefore be handed out under
// four interface types.
struct MemoryDataModule::Stores : shell::SchoolRecordStore,
                                  Noted<shell::PupilRegisterStore>,
                                  shell::PupilImportStore,
                                  shell::EnvioDatabase {
  // Runs while the module itself is still being constructed. That works because the module
  // declares its record and log before stores_, so both already exist when the references are
  // taken, and they outlive the stores on destruction.
  explicit Stores(MemoryDataModule& module)
      : Noted<shell::PupilRegisterStore>(module.log), module_(module), classLists(module.log), schoolReport(module.log) {
    Define(talu, "Talu", {{"numero", 6}, {"ape1", 30}, {"ape2", 30}, {"nomb", 30}, {"cie", 16}, {"sexo", 1},
                          {"grupo", 1}, {"curso", 1}, {"codigo", 8}, {"medidas", 3}, {"norden", 0}});
    dsalu.SetDataSet(&talu);
  }

  // The school record.
  std::optional<shell::SchoolRecord> Load() override { return module_.record; }
  // Written to the module's public field, so a test can read what was saved, or set the record
  // beforehand for Load to find.
  void Save(const shell::SchoolRecord& record) override { module_.record = record; }

  // The register.
  db::TDataSource& Pupils() override { return dsalu; }
  void Execute(const std::string& statement) override { log_.push_back(statement); }
  void StartTransaction() override { log_.push_back("start"); }
  void Commit() override { log_.push_back("commit"); }
  void Rollback() override { log_.push_back("rollback"); }
  void EnterPupils() override { log_.push_back("enter pupils"); }

  // The import.
  std::string LargestNumber() override { return ""; }
  // No pupil counts as already present and the largest number is empty, so an import always starts
  // as if from an empty register.
  bool Exists(const std::string&, const std::string&, const std::string&) override { return false; }
  // Only the pupil's number reaches the log: a pupil numbered 12 gives "import 12". The default
  // outcome is returned for each row.
  shell::InsertOutcome Insert(const shell::ImportedPupil& row) override {
    log_.push_back("import " + row.numero);
    return {};
  }

  // The upload.
  std::string SchoolCode() override { return module_.record ? module_.record->codigo : ""; }
  // Forwarded to the module, so connections asked for by the upload and by the program give the
  // same "connect" and "disconnect" entries.
  void SetConnected(bool connected) override { module_.SetConnected(connected); }
  void ReopenUsers() override { log_.push_back("reopen Tusers"); }

  struct ClassLists : Noted<evaluation::ClassListStore> {
    explicit ClassLists(std::vector<std::string>& log) : Noted(log) {
      // Both year lists get the same four fields; comparing the address picks the name, which is
      // what the "open" and "close" entries later show.
      for (auto* list : {&q3, &q6})
        Define(*list, list == &q3 ? "Q3" : "Q6", {{"cie", 16}, {"numero", 6}, {"norden", 0}, {"grupo", 1}});
      Define(observa, "Observaciones6", {{"numero", 6}, {"observa", -1}});
      dsq3.SetDataSet(&q3);
      dsq6.SetDataSet(&q6);
      dsobserva.SetDataSet(&observa);
    }
    db::TDataSource& Third() override { return dsq3; }
    db::TDataSource& Sixth() override { return dsq6; }
    db::TDataSource& Observations() override { return dsobserva; }
    void CloseReportTables() override { log_.push_back("close report tables"); }
    evaluation::SheetStore& ThirdYearSheets() override { return sheets; }
    evaluation::SheetStore& SixthYearSheets() override { return sheets; }
    db::TClientDataSet q3, q6, observa;
    // Declared after the datasets they point to, so they are destroyed first and never refer to a
    // destroyed dataset.
    db::TDataSource dsq3, dsq6, dsobserva;
    NoSheets sheets;
  };

  struct SchoolReport : evaluation::SchoolReportStore {
    explicit SchoolReport(std::vector<std::string>& log) : log_(log) {
      Define(observacentro, "TObservacentro", {{"id", 2}, {"observacen", -1}});
      dsoc.SetDataSet(&observacentro);
      escudo.SetName("Tescudo");
      // Built by hand because Define has no size that stands for a blob field.
      escudo.FieldDefs().Add("brel", db::ftBlob);
      escudo.CreateDataSet();
      evaluation::DefineCentroRows(centro);
      evaluation::DefineCentroGroupRows(centroGrupo);
    }
    db::TDataSource& Observations() override { return dsoc; }
    db::TDataSet& Escudo() override { return escudo; }
    db::TClientDataSet& CentroRows() override { return centro; }
    db::TClientDataSet& CentroGroupRows() override { return centroGrupo; }
    evaluation::reports::FrxCentro6Values School() override { return {}; }
    // Noted is not used as the base here because this store's Groups takes no course and it has no
    // filter, so opening and closing are noted again.
    void Open(db::TDataSet& ds) override { log_.push_back("open " + ds.Name()); }
    void Close(db::TDataSet& ds) override { log_.push_back("close " + ds.Name()); }
    std::vector<std::string> Groups() override { return {}; }
    std::vector<evaluation::PointRow> PointRows(const std::vector<std::string>&,
                                                const std::optional<std::string>&) override {
      return {};
    }
    std::vector<std::string>& log_;
    db::TClientDataSet observacentro, escudo, centro, centroGrupo;
    db::TDataSource dsoc;
  };

  MemoryDataModule& module_;
  db::TClientDataSet talu;
  db::TDataSource dsalu;
  ClassLists classLists;
  SchoolReport schoolReport;
};

MemoryDataModule::MemoryDataModule(std::string databaseFile)
    : databaseFile_(std::move(databaseFile)), stores_(std::make_unique<Stores>(*this)) {}

// Defined here, where Stores is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
MemoryDataModule::~MemoryDataModule() = default;

void MemoryDataModule::SetConnected(bool connected) { log.push_back(connected ? "connect" : "disconnect"); }

void MemoryDataModule::CompactDatabase() {
  // Noted before the possible throw, so a compaction that fails still appears in the log.
  log.push_back("compact");
  if (!compactionError.empty()) throw rtl::Exception(compactionError);
}

int MemoryDataModule::Datoscentro() {
  log.push_back("Datoscentro");
  return record ? 1 : 0;
}

// The same object is returned by the first four accessors, and the module keeps ownership; the
// references are valid only while the module lives.
shell::SchoolRecordStore& MemoryDataModule::SchoolRecords() { return *stores_; }
shell::PupilRegisterStore& MemoryDataModule::Register() { return *stores_; }
shell::PupilImportStore& MemoryDataModule::Import() { return *stores_; }
shell::EnvioDatabase& MemoryDataModule::Upload() { return *stores_; }
evaluation::ClassListStore& MemoryDataModule::ClassLists() { return stores_->classLists; }
evaluation::SchoolReportStore& MemoryDataModule::SchoolReport() { return stores_->schoolReport; }

}  // namespace program::test
