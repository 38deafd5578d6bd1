/*
 * Joins a session to the shared database object for its DatabaseName and passes table-name,
 * transaction and flush calls on to it. SetConnected takes the lock of DatabaseDataList and runs
 * Connect or Disconnect under it; Connect finds or creates the object, attaches to it and copies
 * its settings back into the session. The lock spans lookup, creation, attachment and release, so
 * no other thread using it can free an object between being found and being joined. It is
 * recursive because these steps call methods that take it again.
 */
#include "engine/storage/local/KMRLocalSession.h"

#include <mutex>

#include "engine/foundation/KMRExcept.h"
#include "engine/foundation/KMRReservedCodes.h"
#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/local/KMRDatabaseDataList.h"
#include "engine/storage/memory/KMRMemoryDatabaseData.h"
#include "engine/storage/temp/KMRTemporaryDatabaseData.h"
#include "platform/os/File.h"
#include "platform/rtl/CaseMapping.h"

namespace {

using ListLock = std::lock_guard<std::recursive_mutex>;

constexpr const char* kMemoryName = "MEMORY";
constexpr const char* kTemporaryName = "TEMP";

}  // namespace

TKMRLocalSession::~TKMRLocalSession() {
  try {
    SetConnected(false);
  } catch (...) {
    // A destructor cannot report; the database object has closed itself.
  }
}

// Null both while disconnected and while attached to MEMORY or TEMP, so one test in a caller
// covers both cases.
TKMRDiskDatabaseData* TKMRLocalSession::Disk() const { return dynamic_cast<TKMRDiskDatabaseData*>(database_); }

// The name decides the kind first; for MEMORY and TEMP the object's class alone makes the match,
// and canonicalFileName is not read. For a file, FileName must hold the same canonical form,
// because the two are compared as plain strings.
bool TKMRLocalSession::MatchesDatabaseData(TKMRDatabaseData& database, const std::string& canonicalFileName) {
  if (DatabaseName == kMemoryName) return dynamic_cast<TKMRMemoryDatabaseData*>(&database) != nullptr;
  if (DatabaseName == kTemporaryName) return dynamic_cast<TKMRTemporaryDatabaseData*>(&database) != nullptr;
  if (!dynamic_cast<TKMRDiskDatabaseData*>(&database)) return false;
  return database.FileName == canonicalFileName && rtl::AnsiSameText(database.SessionName, SessionName);
}

TKMRDatabaseData* TKMRLocalSession::FindDatabaseData() {
  // Resolved once for the whole list (each resolution asks the file system for every folder).
  const bool onDisk = DatabaseName != kMemoryName && DatabaseName != kTemporaryName;
  const std::string canonical = onDisk ? os::CanonicalPath(DatabaseFileName) : std::string();
  ListLock guard(DatabaseDataList().LockObject());
  for (TKMRDatabaseData* d : DatabaseDataList().Items()) {
    if (MatchesDatabaseData(*d, canonical)) return d;
  }
  return nullptr;
}

// Adds without looking for a duplicate, so callers search first under the same lock.
TKMRDiskDatabaseData* TKMRLocalSession::CreateDatabaseData() {
  auto* d = new TKMRDiskDatabaseData(DatabaseFileName, Password, MaxConnections, PageSize, ExtentSize);
  d->ReadOnly = ReadOnly;
  // Set before the object enters the list, because MatchesDatabaseData compares it.
  d->SessionName = SessionName;
  ListLock guard(DatabaseDataList().LockObject());
  DatabaseDataList().Add(d);
  return d;
}

TKMRDatabaseData* TKMRLocalSession::GetDatabaseData() {
  // Held over both lookup and creation; otherwise two threads opening one file could both miss and
  // add an object each.
  ListLock guard(DatabaseDataList().LockObject());
  TKMRDatabaseData* d = FindDatabaseData();
  if (d) return d;
  // "MEMORY" and "TEMP" are never files: after the engine's shutdown they are simply gone.
  if (DatabaseName == kMemoryName || DatabaseName == kTemporaryName) {
    RaiseKMR(kEngineShutDownCode, "Database %s is not available: the engine was shut down", {DatabaseName});
  }
  return CreateDatabaseData();
}

// Call with the list's lock held, as it takes none itself. The cast comes first, so MEMORY and
// TEMP objects are never freed here.
void TKMRLocalSession::FreeIfUnused(TKMRDatabaseData* database) {
  if (!dynamic_cast<TKMRDiskDatabaseData*>(database) || !database->FreeIfNoSessions()) return;
  DatabaseDataList().Remove(database);
  delete database;
}

void TKMRLocalSession::SetConnected(bool value) {
  // Connecting twice does nothing, so a changed Password takes effect only at the next real
  // connect.
  if (value == GetConnected()) return;
  ListLock guard(DatabaseDataList().LockObject());
  if (value) {
    Connect();
  } else {
    Disconnect();
  }
}

void TKMRLocalSession::Connect() {
  TKMRDatabaseData* d = GetDatabaseData();
  // Tells a refused ConnectSession, which needs no detach, from a later failure, which does.
  bool attached = false;
  try {
    d->ConnectSession(*this);
    attached = true;
    database_ = d;
    ReadOnly = d->ReadOnly;
    if (TKMRDiskDatabaseData* disk = Disk()) {
      // Matters when an earlier session made the object; a new one was built from this session's
      // Password.
      if (disk->IsEncrypted() && !disk->Password.Password.empty() && disk->Password.Password != Password.Password) {
        RaiseKMR(20298, "Database password is invalid.");
      }
      Password = disk->Password;
      // The open object's values win: a session set to 4096 that joins an object with 8192 reads
      // 8192 afterwards.
      PageSize = disk->PageSize;
      ExtentSize = disk->ExtentSize;
      MaxConnections = disk->MaxConnections;
    }
  } catch (...) {
    // Nothing of the failed connect stays: not the attachment, not an object holding the
    // rejected password that every retry would find and fail on.
    database_ = nullptr;
    // A failing detach is swallowed so that the rethrow below still reports the original error.
    try {
      if (attached) d->DisconnectSession(*this);
    } catch (...) {
    }
    SessionID = -1;
    FreeIfUnused(d);
    throw;
  }
}

void TKMRLocalSession::Disconnect() {
  // Kept in a local because the member is cleared before the object may be freed.
  TKMRDatabaseData* d = database_;
  try {
    d->DisconnectSession(*this);
  } catch (...) {
    database_ = nullptr;
    SessionID = -1;
    FreeIfUnused(d);
    throw;
  }
  database_ = nullptr;
  SessionID = -1;
  FreeIfUnused(d);
}

bool TKMRLocalSession::GetFileFlag() {
  TKMRDiskDatabaseData* disk = Disk();
  return disk ? disk->GetIgnorePageOwner() : false;
}

void TKMRLocalSession::SetFileFlag(bool value) {
  if (TKMRDiskDatabaseData* disk = Disk()) disk->SetIgnorePageOwner(value);
}

void TKMRLocalSession::CreateDatabase() { CreateFile(true); }

void TKMRLocalSession::CreateUnflushedDatabase() { CreateFile(false); }

// The session is not attached by this: the object lives only for the creation, and a later connect
// opens the file anew.
void TKMRLocalSession::CreateFile(bool durable) {
  ListLock guard(DatabaseDataList().LockObject());
  if (FindDatabaseData()) RaiseKMR(20092, "Cannot create database. Database is already open");
  TKMRDiskDatabaseData* d = CreateDatabaseData();
  try {
    if (durable)
      d->CreateDatabase();
    else
      d->CreateUnflushedDatabase();
  } catch (...) {
    FreeIfUnused(d);
    throw;
  }
  FreeIfUnused(d);
}

// Lets names be read without connecting if another session has the database open; otherwise the
// list stays untouched and TableExists answers false.
TKMRDatabaseData* TKMRLocalSession::ObjectForNames() {
  if (database_) return database_;
  ListLock guard(DatabaseDataList().LockObject());
  return FindDatabaseData();
}

void TKMRLocalSession::GetTableNames(std::vector<std::string>& list) {
  if (TKMRDatabaseData* d = ObjectForNames()) d->GetTableNames(list);
}

bool TKMRLocalSession::TableExists(const std::string& name) {
  TKMRDatabaseData* d = ObjectForNames();
  return d && d->TableExists(name);
}

void TKMRLocalSession::Commit(bool flush) {
  if (!InTransaction) RaiseKMR(20229, "Database is not within a transaction. Cannot perform operation");
  if (database_) database_->Commit(SessionID, flush);
  // Reached only when the object's Commit returned; after an exception the flag stays set, so
  // Rollback is still accepted.
  InTransaction = false;
}

void TKMRLocalSession::Rollback() {
  if (!InTransaction) RaiseKMR(20229, "Database is not within a transaction. Cannot perform operation");
  if (database_) database_->Rollback(SessionID);
  InTransaction = false;
}

void TKMRLocalSession::Flush() {
  if (database_) database_->FlushBuffers();
}

void TKMRLocalSession::TruncateFreeTail() {
  if (TKMRDiskDatabaseData* disk = Disk()) disk->TruncateFreeTail();
}
