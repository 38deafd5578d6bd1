// Compaction, repair and conversion of the database component by copying (TKMRDatabaseCopier).
#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRDatabaseCopier.h"
#include "platform/data/DatabaseError.h"
#include "platform/os/DurableReplace.h"
#include "platform/os/File.h"
#include "platform/rtl/Format.h"

namespace {

// Opens and closes the database once: the whole open path runs (password, repair question)
// and the file's cipher, page size, pages per extent and connections are read back.
void OpenAndCloseOnce(TKMRDatabase& database) {
  database.OpenConnection();
  database.CloseConnection();
}

bool Compact(TKMRDatabase& database, const std::string& newFileName, bool replace) {
  database.BindSession(true);
  if (database.Connected()) db::DatabaseError(kKMRDatabaseOpen, &database);
  OpenAndCloseOnce(database);
  std::string log;
  if (!TKMRDatabaseCopier(database, false).Run(newFileName, log, replace))
    RaiseKMR(30456, "Operation %s failed: %s", {std::string("CompactDatabase"), log});
  return true;
}

}  // namespace

bool TKMRDatabase::CompactDatabase() { return Compact(*this, DatabaseFileName() + ".tmp", true); }

bool TKMRDatabase::CompactDatabaseInto(const std::string& newFileName) { return Compact(*this, newFileName, false); }

void TKMRDatabase::RepairDatabase(std::string& log) {
  log.clear();
  TKMRDatabaseCopier::CheckNotInUse(DatabaseFileName());
  const std::string backup = DatabaseFileName() + ".bak";
  if (const int e = os::CopyFileDurably(DatabaseFileName(), backup))
    RaiseKMR(kCopyBackupCode, "Cannot keep a copy of the database file in '%s': %s", {backup, os::ErrorText(e)});
  BindSession(true);
  OpenAndCloseOnce(*this);
  const bool repaired = TKMRDatabaseCopier(*this, true).Run(DatabaseFileName() + ".tmp", log, true);
  if (!repaired && log.empty()) log = "Unknown error";
  log += rtl::Format("\r\nThe database file as it was before the repair is kept in '%s'.", {backup});
}
