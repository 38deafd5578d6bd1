#include "app/program/Datos.h"

#include "app/shell/ProgramConfig.h"
#include "engine/sql/components/KMRDatabase.h"
#include "platform/data/DatabaseError.h"
#include "platform/os/Paths.h"

namespace program {

namespace {

const char* const kDatabaseFile = "C:\\quorvelia16\\qvel16.KMR";
const char* const kDatabaseName = "qvel16.kmr";

[[noreturn]] void NotBuilt(const char* what) {
  throw db::EDatabaseError(std::string("DMdatos: ") + what +
                           " needs the engine's table and query components, which this version does not have");
}

}  // namespace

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
  bdid.SetConnected(true);
}

TDMdatos::~TDMdatos() = default;

std::string TDMdatos::DatabaseFile() { return bdid_->DatabaseFileName(); }

void TDMdatos::SetConnected(bool connected) { bdid_->SetConnected(connected); }

void TDMdatos::CompactDatabase() { bdid_->CompactDatabase(); }

int TDMdatos::Datoscentro() { NotBuilt("The school-record query"); }
void TDMdatos::CloseSchoolQuery() {}
void TDMdatos::CloseSchoolTable() {}
void TDMdatos::ResetDatabaseNames() {}

shell::SchoolRecordStore& TDMdatos::SchoolRecords() { NotBuilt("The school record"); }
shell::PupilRegisterStore& TDMdatos::Register() { NotBuilt("The pupil register"); }
shell::PupilImportStore& TDMdatos::Import() { NotBuilt("The pupil import"); }
shell::EnvioDatabase& TDMdatos::Upload() { NotBuilt("The upload"); }
evaluation::ClassListStore& TDMdatos::ClassLists() { NotBuilt("The class list"); }
evaluation::SchoolReportStore& TDMdatos::SchoolReport() { NotBuilt("The school report"); }

}  // namespace program
