/*
 * Connects a component to one database file through a single engine session and keeps that
 * connection in step with the component session it is registered with and the datasets using it.
 * An open binds the session, builds an engine session from the component's settings, connects it
 * with password retries and an optional repair, and only then stores it in engineSession_, so a
 * null pointer there means closed. A close runs the other way: datasets first, then the engine
 * session. Creating, deleting and truncating require a closed database, while the transaction
 * calls require an open one.
 */
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRTable.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMRDataSet.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRSession.h"
#include "engine/sql/components/KMRSessionList.h"
#include "engine/storage/catalog/KMRDiskDatabaseData.h"
#include "engine/storage/local/KMRLocalSession.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/EngineDialogs.h"
#include "platform/rtl/CaseMapping.h"

namespace {


// An empty path counts as missing without asking the system, and so does a path that stat cannot
// reach.
bool FileExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

// Files older than this version are converted when opened.
constexpr double kOldFormatVersion = 2.99;

// Unlocks on every way out, which matters because database errors are raised while the lock is
// held. Copying is disabled because a second copy would unlock the session twice.
class TSessionLockScope {
 public:
  explicit TSessionLockScope(TKMRSession& session) : session_(session) { session_.Lock(); }
  ~TSessionLockScope() { session_.Unlock(); }
  TSessionLockScope(const TSessionLockScope&) = delete;
  TSessionLockScope& operator=(const TSessionLockScope&) = delete;

 private:
  TKMRSession& session_;
};

}  // namespace

TKMRDatabase::TKMRDatabase(db::TComponent* owner) : db::TComponent(owner) {
  auto* ownerSession = dynamic_cast<TKMRSession*>(owner);
  session_ = ownerSession != nullptr ? ownerSession : &DefaultSession();
  sessionName_ = session_->SessionName();
  session_->AddDatabase(*this);
}

TKMRDatabase::~TKMRDatabase() {
  BeginDestroy();
  // An exception leaving a destructor would end the program, so a failed close is swallowed here.
  try {
    CloseConnection();
  } catch (...) {
    // The component goes whatever its engine session answered; nothing is left to report to.
  }
  dataSets_.clear();
  if (session_ != nullptr && KMRMainStarted()) session_->RemoveDatabase(*this);
}

const std::string& TKMRDatabase::CurrentVersion() const {
  static const std::string version = kKMRCurrentVersion;
  return version;
}

// ---- binding

void TKMRDatabase::BindSession(bool strict) {
  // A strict lookup raises for an unknown session name. The lenient one returns null, and the
  // component then keeps its present session until a strict bind, such as the one in
  // OpenConnection.
  TKMRSession* found =
      strict ? &SessionList().FindSession(sessionName_) : SessionList().FindSessionNoError(sessionName_);
  if (found != nullptr && found != session_) {
    if (session_ != nullptr) session_->RemoveDatabase(*this);
    found->AddDatabase(*this);
    session_ = found;
    try {
      // The check looks in session_, so it must run after the move to the new session. On a clash
      // the component stays in the new session but loses its name, so two databases there do not
      // answer to the same one.
      CheckDuplicateName(databaseName_);
    } catch (...) {
      databaseName_.clear();
      throw;
    }
  }
  if (strict && session_ != nullptr) session_->SetActive(true);
}

// Unnamed components never clash, and two components may share a name when both have HandleShared
// set. A temporary database that nobody references gives way and is deleted, so a pointer to it
// must not be kept across this call. With any other holder of the name the call raises.
void TKMRDatabase::CheckDuplicateName(const std::string& name) {
  if (name.empty() || session_ == nullptr) return;
  TSessionLockScope lock(*session_);
  TKMRDatabase* other = session_->FindDatabase(name);
  if (other == nullptr || other == this || (other->handleShared_ && handleShared_)) return;
  if (other->temporary_ && other->refCount_ == 0) {
    delete other;
    return;
  }
  db::DatabaseErrorFmt(kKMRDuplicateDatabaseName, {name}, this);
}

void TKMRDatabase::SessionGone(TKMRSession& session) {
  // A notice from a session this component no longer belongs to is ignored.
  if (session_ != &session) return;
  try {
    CloseConnection();
  } catch (...) {
    // The session is going; its databases close as far as they can.
  }
  session_ = nullptr;
  if (session.IsDefault()) return;
  // The name is cleared along with the move to the default session; otherwise a later BindSession
  // would look for the session that has gone.
  sessionName_.clear();
  session_ = &DefaultSession();
  session_->AddDatabase(*this);
}

// ---- properties

void TKMRDatabase::SetDatabaseName(const std::string& value) {
  // While properties are being loaded the value is only stored, because the session to check it
  // against may not be bound until Loaded runs.
  if (Loading()) {
    databaseName_ = value;
    return;
  }
  if (value == databaseName_) return;
  if (Connected()) db::DatabaseError(kKMRDatabaseOpen, this);
  CheckDuplicateName(value);
  databaseName_ = value;
}

void TKMRDatabase::SetDatabaseFileName(const std::string& value) {
  if (Loading()) {
    databaseFileName_ = value;
    return;
  }
  if (value == databaseFileName_) return;
  // Unlike a change of DatabaseName, which raises on an open database, a new file name closes the
  // connection first.
  SetConnected(false);
  databaseFileName_ = value;
}

void TKMRDatabase::SetSessionName(const std::string& value) {
  if (Loading()) {
    sessionName_ = value;
    return;
  }
  if (Connected()) db::DatabaseError(kKMRDatabaseOpen, this);
  if (value == sessionName_) return;
  sessionName_ = value;
  if (!Destroying()) BindSession(false);
}

void TKMRDatabase::SetKeepConnection(bool value) {
  if (value == keepConnection_) return;
  keepConnection_ = value;
  // RefCount counts datasets only, so a connection opened directly, with no dataset on it, is
  // closed here at once.
  if (!value && refCount_ == 0) CloseConnection();
}

void TKMRDatabase::SetConnected(bool value) {
  if (Loading()) {
    streamedConnected_ = value;
    return;
  }
  if (value == Connected()) return;
  if (value)
    OpenConnection();
  else
    CloseConnection();
}

void TKMRDatabase::Loaded() {
  db::TComponent::Loaded();
  // The connection waits until loading is complete because it needs the file name, password and
  // session name together, in whatever order they were read.
  if (streamedConnected_)
    OpenConnection();
  else
    BindSession(false);
}

// ---- checks

void TKMRDatabase::CheckDatabaseName() const {
  if (databaseName_.empty() && !temporary_) db::DatabaseError(kKMRDatabaseNameMissing, this);
}

void TKMRDatabase::CheckClosed() const {
  if (Connected()) db::DatabaseError(kKMRDatabaseOpen, this);
}

void TKMRDatabase::CheckOpen() const {
  if (!Connected()) db::DatabaseError(kKMRDatabaseClosed, this);
}

// ---- opening and closing

std::unique_ptr<TKMRLocalSession> TKMRDatabase::MakeEngineSession() {
  auto session = std::make_unique<TKMRLocalSession>();
  // The process-wide databases answer to their reserved names in any case.
  const std::string upper = rtl::AnsiUpperCase(databaseName_);
  // For example, "Memory" is passed on as "MEMORY", while "Orders" keeps its spelling.
  session->DatabaseName = upper == "MEMORY" || upper == "TEMP" ? upper : databaseName_;
  session->DatabaseFileName = databaseFileName_;
  session->Password.Password = password_;
  session->Password.CryptoAlgorithm = static_cast<TKMRCryptoAlgorithm>(cryptoAlgorithm_);
  session->PageSize = static_cast<int32_t>(pageSize_);
  session->ExtentSize = static_cast<int32_t>(extentSize_);
  session->MaxConnections = maxConnections_;
  session->ReadOnly = readOnly_;
  session->Exclusive = exclusive_;
  session->MultiUser = multiUser_;
  if (multiUser_) session->SessionName = sessionName_;
  return session;
}

void TKMRDatabase::ConnectEngineSession(std::unique_ptr<TKMRLocalSession>& session) {
  session->SetConnected(true);
  const db::TEngineDialogs& dialogs = db::EngineDialogs();
  // In silent mode a file that needs repair stays connected as it is, and the caller is not told
  // here.
  if (!session->NeedsRepair || silentMode_) return;
  try {
    bool repair = false;
    if (!noQuestions_) {
      double version = 0;
      // The version stays 0 when there is no disk page manager to read it from, and 0 is below
      // 2.99, so that case takes the old-format branch. A file of version 2.98 is converted after
      // a message, whereas one of version 3.0 leaves the choice to the handler or, without one, to
      // the dialog.
      if (auto* disk = dynamic_cast<TKMRDiskDatabaseData*>(session->DatabaseData()))
        if (disk->DiskPageManager) version = disk->DiskPageManager->Header.Version;
      if (version < kOldFormatVersion) {
        if (dialogs.ShowMessage) dialogs.ShowMessage(db::TEngineMessageKind::Information, kKMROldFormat);
        repair = true;
      } else if (OnNeedRepair) {
        OnNeedRepair(*this, repair);
      } else if (dialogs.ShowMessage) {
        repair = dialogs.ShowMessage(db::TEngineMessageKind::Confirmation, kKMRAskRepair);
      }
    }
    // Without consent the connected session is kept and the open goes on with the unrepaired file.
    if (!repair) return;
    // The repair opens the file itself and wants it exclusively, so this session must let go of it
    // first. engineSession_ is still null at this point, which is why the component counts as
    // closed for the repair.
    session->SetConnected(false);
    session.reset();
    const bool oldNoQuestions = noQuestions_;
    // The repair opens this same component again; with the flag set, that inner open leaves repair
    // false and does not start another repair.
    noQuestions_ = true;
    std::string log;
    try {
      RepairDatabase(log);
    } catch (...) {
      noQuestions_ = oldNoQuestions;
      throw EKMRException(kKMRConvertFailedCode, kKMRConvertFailed);
    }
    noQuestions_ = oldNoQuestions;
    if (!log.empty() && dialogs.ShowMessage) dialogs.ShowMessage(db::TEngineMessageKind::Warning, log);
    // The earlier session was freed before the repair, so a new one is built from the component's
    // current settings.
    session = MakeEngineSession();
    session->SetConnected(true);
  } catch (...) {
    // The session is null here when the error came after the reset above, as with a failed repair.
    if (session) {
      try {
        session->SetConnected(false);
      } catch (...) {
        // The first error is the one to report.
      }
      session.reset();
    }
    throw;
  }
}

void TKMRDatabase::OpenConnection() {
  if (engineSession_ != nullptr) return;
  CheckDatabaseName();
  BindSession(true);
  if (handleShared_) {
    for (int32_t i = 0; i < session_->DatabaseCount(); ++i) {
      TKMRDatabase* other = session_->Database(i);
      // Only databases of the same session are candidates, and names match in any case. The engine
      // session found stays the property of the other component, which borrowedHandle_ records for
      // CloseConnection.
      if (other != this && other->Connected() && other->handleShared_ && rtl::AnsiSameText(other->databaseName_, databaseName_)) {
        engineSession_ = other->engineSession_;
        borrowedHandle_ = true;
        return;
      }
    }
  }
  // Held until the open ends, including any password prompt and repair.
  TSessionLockScope lock(*session_);
  if (!temporary_ && !FileExists(databaseFileName_))
    db::DatabaseErrorFmt(kKMRDatabaseFileMissing, {databaseFileName_}, this);
  while (true) {
    try {
      // Each attempt needs a new engine session because the password is copied in when it is
      // built. After a rejected password and a successful AskPassword, the next pass picks up the
      // new password_; any other error leaves the loop.
      std::unique_ptr<TKMRLocalSession> session = MakeEngineSession();
      ConnectEngineSession(session);
      // Ownership passes to the raw pointer only after the connect succeeded, so a failed attempt
      // is freed by the unique_ptr and the component stays closed.
      engineSession_ = session.release();
      borrowedHandle_ = false;
      break;
    } catch (const EKMRException& e) {
      if (e.NativeError() != kKMRWrongPasswordCode || !AskPassword()) throw;
    }
  }
  // The engine session's values replace the requested ones, since an open can end read-only
  // without being asked to. The database copier relies on this when it tests ReadOnly after
  // opening its source.
  readOnly_ = engineSession_->ReadOnly;
  cryptoAlgorithm_ = static_cast<uint8_t>(engineSession_->Password.CryptoAlgorithm);
  pageSize_ = static_cast<uint32_t>(engineSession_->PageSize);
  extentSize_ = static_cast<uint32_t>(engineSession_->ExtentSize);
  maxConnections_ = engineSession_->MaxConnections;
  if (!readOnly_ && !temporary_) {
    try {
      // Runs once engineSession_ is set, because it works through the open component, and is
      // skipped when the file cannot be written. A failure closes the database again.
      TKMRTable::RecoverRestructures(*this);
    } catch (...) {
      CloseConnection();
      throw;
    }
  }
  session_->NotifyDatabase(0, *this);
}

bool TKMRDatabase::AskPassword() {
  if (OnPassword) {
    bool continueOpen = false;
    // The handler must store the new password itself with SetPassword; returning true only asks
    // for another attempt.
    OnPassword(*this, continueOpen);
    return continueOpen;
  }
  if (silentMode_) return false;
  const db::TEngineDialogs& dialogs = db::EngineDialogs();
  if (!dialogs.AskPassword) return false;
  std::string typed = password_;
  if (!dialogs.AskPassword("", typed)) return false;
  password_ = typed;
  return true;
}

void TKMRDatabase::CloseConnection() {
  // The closing_ test stops a second close from starting when a dataset, while disconnecting,
  // calls back into this component.
  if (engineSession_ == nullptr || closing_) return;
  closing_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{closing_};
  if (session_ != nullptr) session_->NotifyDatabase(1, *this);
  // Each dataset is closed once, queries first, then the others from the last to the first. A
  // dataset that stays registered after closing (a flag still set) is detached.
  std::vector<TKMRDataSet*> queries, others;
  // With table A, query Q1, table B and query Q2 registered in that order, the closing order is
  // Q1, Q2, B, A.
  for (TKMRDataSet* ds : dataSets_) (ds->ClosesFirst() ? queries : others).push_back(ds);
  std::reverse(others.begin(), others.end());
  for (auto* list : {&queries, &others}) {
    for (TKMRDataSet* ds : *list) {
      // Disconnecting one dataset can take others off the list, so each pointer is looked up again
      // before it is used.
      if (std::find(dataSets_.begin(), dataSets_.end(), ds) == dataSets_.end()) continue;
      ds->Disconnect();
    }
  }
  for (TKMRDataSet* ds : std::vector<TKMRDataSet*>(dataSets_)) ds->DetachDatabase();
  dataSets_.clear();
  TKMRLocalSession* session = engineSession_;
  // Cleared before the disconnect, so the component already counts as closed even if the engine
  // session raises while disconnecting.
  engineSession_ = nullptr;
  refCount_ = 0;
  // A borrowed engine session is only forgotten; disconnecting it is left to the component that
  // owns it.
  if (borrowedHandle_) {
    borrowedHandle_ = false;
  } else {
    std::unique_ptr<TKMRLocalSession> owned(session);
    owned->SetConnected(false);
  }
}

void TKMRDatabase::AddDataSet(TKMRDataSet& dataSet) {
  // Registering a dataset twice has no effect, so a single RemoveDataSet is enough to take it off.
  if (std::find(dataSets_.begin(), dataSets_.end(), &dataSet) == dataSets_.end()) dataSets_.push_back(&dataSet);
}

void TKMRDatabase::RemoveDataSet(TKMRDataSet& dataSet) {
  dataSets_.erase(std::remove(dataSets_.begin(), dataSets_.end(), &dataSet), dataSets_.end());
}

// ---- files

void TKMRDatabase::CreateDatabase() { CreateFile(true); }

void TKMRDatabase::CreateUnflushedDatabase() { CreateFile(false); }

void TKMRDatabase::CreateFile(bool durable) {
  CheckDatabaseName();
  BindSession(true);
  CheckClosed();
  TSessionLockScope lock(*session_);
  // This engine session lives only for the call, so the component is still closed afterwards and
  // needs OpenConnection before use.
  std::unique_ptr<TKMRLocalSession> session = MakeEngineSession();
  if (!session) db::DatabaseError(kKMRCannotCreateDatabase, this);
  if (durable)
    session->CreateDatabase();
  else
    session->CreateUnflushedDatabase();
}

void TKMRDatabase::DeleteDatabase() {
  CheckDatabaseName();
  BindSession(true);
  CheckClosed();
  // A file that was already gone is not an error; only one that remains raises.
  if (::unlink(databaseFileName_.c_str()) != 0 && FileExists(databaseFileName_)) {
    const int error = errno;
    db::DatabaseErrorFmt(kKMRDeleteFailed, {databaseFileName_, std::string(std::strerror(error))}, this);
  }
}

void TKMRDatabase::TruncateFreeTail() {
  CheckDatabaseName();
  BindSession(true);
  CheckClosed();
  const bool exclusive = exclusive_;
  OpenConnection();
  try {
    engineSession_->TruncateFreeTail();
  } catch (...) {
    CloseConnection();
    exclusive_ = exclusive;
    throw;
  }
  CloseConnection();
  exclusive_ = exclusive;
}

// ---- transactions

void TKMRDatabase::StartTransaction() {
  CheckOpen();
  if (engineSession_->InTransaction) db::DatabaseError(kKMRInTransaction);
  engineSession_->StartTransaction();
}

void TKMRDatabase::Commit(bool flush) {
  CheckOpen();
  engineSession_->Commit(flush);
  // Reached only when the engine has committed; if that raises, the marked datasets stay open.
  CloseTransactionDataSets();
}

void TKMRDatabase::Rollback() {
  CheckOpen();
  engineSession_->Rollback();
  CloseTransactionDataSets();
}

void TKMRDatabase::CloseTransactionDataSets() {
  // Each close may leave the list (the last reference to the database among them).
  for (TKMRDataSet* ds : std::vector<TKMRDataSet*>(dataSets_)) {
    if (std::find(dataSets_.begin(), dataSets_.end(), ds) == dataSets_.end() || !ds->ClosesWithTransaction) continue;
    // Cleared before the close so that a close that raises does not leave the dataset marked for
    // the next transaction.
    ds->ClosesWithTransaction = false;
    ds->Close();
  }
}

bool TKMRDatabase::InTransaction() const { return engineSession_ != nullptr && engineSession_->InTransaction; }

// ---- tables

void TKMRDatabase::GetTableNamesStrict(std::vector<std::string>& list) {
  list.clear();
  // The earlier state decides the ending: a connection opened for this call is closed again on
  // success and on failure, and one that was already open is left alone.
  const bool wasOpen = Connected();
  if (!wasOpen) OpenConnection();
  try {
    engineSession_->GetTableNames(list);
  } catch (...) {
    if (!wasOpen) CloseConnection();
    throw;
  }
  if (!wasOpen) CloseConnection();
}

void TKMRDatabase::GetTableNames(std::vector<std::string>& list) {
  try {
    GetTableNamesStrict(list);
  } catch (...) {
    // As the program expects: a database that cannot be read lists what it could.
  }
}

bool TKMRDatabase::TableExists(const std::string& tableName) {
  // A failed open raises from here rather than answering false.
  if (!Connected()) OpenConnection();
  return engineSession_ != nullptr && engineSession_->TableExists(tableName);
}
