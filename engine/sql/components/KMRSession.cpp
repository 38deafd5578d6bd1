/*
 * Opens, shares and closes the databases of a session under the process-wide session lock.
 * OpenDatabase enters Lock, which activates an inactive session, then finds or makes a component
 * and counts a reference; CloseDatabase drops that reference and may close or free the component.
 * Activating any other session activates the default one first, and the list's component manager
 * falls back to the default's handle when such a session deactivates. databases_ can shrink while
 * its components are freed, so the loops that free them walk a copy or recheck the index.
 */
#include "engine/sql/components/KMRSession.h"

#include <algorithm>

#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMRDataSet.h"
#include "engine/sql/components/KMRDatabase.h"
#include "engine/sql/components/KMRSessionComponentManager.h"
#include "engine/sql/components/KMRSessionList.h"
#include "platform/data/DatabaseError.h"
#include "platform/rtl/CaseMapping.h"

namespace {


// The lock is entered for a scope and left on every way out.
class TSessionLockGuard {
 public:
  TSessionLockGuard() : lock_(SessionList().SessionLock()) { lock_.lock(); }
  ~TSessionLockGuard() { lock_.unlock(); }
  TSessionLockGuard(const TSessionLockGuard&) = delete;
  TSessionLockGuard& operator=(const TSessionLockGuard&) = delete;

 private:
  std::recursive_mutex& lock_;
};

}  // namespace

TKMRSession::TKMRSession(db::TComponent* owner) : db::TComponent(owner) {
  TKMRSessionList& list = SessionList();
  // A refusal leaves before AddSession, so the list never holds a pointer to a half-built session.
  if (owner != nullptr) {
    for (int i = 0; i < owner->ComponentCount(); ++i) {
      auto* other = dynamic_cast<TKMRSession*>(owner->Component(i));
      if (other != nullptr && other != this && other->autoSessionName_) {
        db::DatabaseErrorFmt(kKMRAutoSessionExists, {other->Name()});
      }
    }
  }
  list.AddSession(this);
}

TKMRSession::~TKMRSession() {
  BeginDestroy();
  try {
    SetActive(false);
  } catch (...) {
    // A database that fails to close while its session goes has nothing left to report to.
  }
  if (autoNumber_ >= 0) SessionList().ReleaseAutoNumber(autoNumber_);
  // Leaving the list also clears its default pointer when this is the default session, so the
  // databases handed on below no longer find it there.
  SessionList().RemoveSession(this);
  // Owned components go now, while this session can still hear them unregister; the others
  // move to the default session (or to none when the default session goes).
  for (TKMRDatabase* database : std::vector<TKMRDatabase*>(databases_)) {
    if (database->Owner() == this)
      delete database;
    else
      database->SessionGone(*this);
  }
  databases_.clear();
}

void TKMRSession::SetActive(bool value) {
  // While the component is being loaded the wish is only kept; Loaded carries it out.
  if (Loading()) {
    streamedActive_ = value;
    return;
  }
  if (value == Active()) return;
  TSessionLockGuard guard;
  if (value)
    Activate();
  else
    Deactivate();
}

void TKMRSession::Activate() {
  // Runs before the name check and while handle_ is still nil, so a handler can still give a
  // session without automatic naming its name.
  if (OnStartup) OnStartup(*this);
  if (sessionName_.empty()) db::DatabaseError(kKMRSessionNameMissing, this);
  TKMRSessionList& list = SessionList();
  if (!isDefault_) {
    // Goes one level deep at most: the default session takes the other branch, and an active one
    // returns at once.
    DefaultSession().SetActive(true);
    ownHandle_ = std::make_unique<TKMRSessionComponentManager>();
    handle_ = ownHandle_.get();
  } else {
    if (list.ComponentManager() == nullptr) {
      ownHandle_ = std::make_unique<TKMRSessionComponentManager>();
      list.SetComponentManager(ownHandle_.get());
    }
    handle_ = list.ComponentManager();
  }
}

// handle_ is cleared last, so the session counts as active while its databases close, and still
// does when closing one raises.
void TKMRSession::Deactivate() {
  TKMRSessionList& list = SessionList();
  list.SetComponentManager(isDefault_ ? handle_ : list.ComponentManager());
  for (size_t i = databases_.size(); i-- > 0;) {
    // One step may remove several databases. With three, if handling index 2 leaves one, index 1
    // is skipped and index 0 is still handled.
    if (i >= databases_.size()) continue;
    TKMRDatabase* database = databases_[i];
    if (database->Temporary())
      delete database;
    else
      database->CloseConnection();
  }
  if (isDefault_) {
    list.SetComponentManager(nullptr);
  } else {
    TKMRSession* def = list.DefaultSession();
    list.SetComponentManager(def != nullptr ? def->handle_ : nullptr);
  }
  // The list no longer points to this handle, so freeing it leaves no dangling current one.
  ownHandle_.reset();
  handle_ = nullptr;
}

void TKMRSession::SetAutoSessionName(bool value) {
  if (value == autoSessionName_) return;
  if (value) {
    if (Active()) db::DatabaseError(kKMRSessionActive, this);
    if (Owner() != nullptr) {
      for (int i = 0; i < Owner()->ComponentCount(); ++i) {
        auto* other = dynamic_cast<TKMRSession*>(Owner()->Component(i));
        if (other != nullptr && other != this) db::DatabaseError(kKMRAutoSessionTooMany, this);
      }
    }
    autoNumber_ = SessionList().TakeAutoNumber();
    autoSessionName_ = true;
    WriteAutoName();
  } else {
    // Only the number goes back; sessionName_ keeps its last automatic value and can be set by
    // hand again.
    SessionList().ReleaseAutoNumber(autoNumber_);
    autoNumber_ = -1;
    autoSessionName_ = false;
  }
}

void TKMRSession::WriteAutoName() {
  // Lets SetSessionName past its refusal of names set by hand; the flag must fall on both ways
  // out.
  settingAutoName_ = true;
  try {
    // The number counts from 0 and the name from 1: a component named "Session" with number 0
    // becomes "Session_1".
    SetSessionName(Name() + "_" + std::to_string(autoNumber_ + 1));
  } catch (...) {
    settingAutoName_ = false;
    throw;
  }
  settingAutoName_ = false;
  if (Owner() == nullptr) return;
  // Databases and datasets of the same owner follow the new name, so they keep finding this
  // session.
  for (int i = 0; i < Owner()->ComponentCount(); ++i) {
    db::TComponent* c = Owner()->Component(i);
    if (auto* database = dynamic_cast<TKMRDatabase*>(c); database != nullptr && database->SessionName() != sessionName_)
      database->SetSessionName(sessionName_);
    if (auto* dataSet = dynamic_cast<TKMRDataSet*>(c); dataSet != nullptr && dataSet->SessionName() != sessionName_)
      dataSet->SetSessionName(sessionName_);
  }
}

void TKMRSession::SetSessionName(const std::string& value) {
  if (autoSessionName_ && !settingAutoName_) db::DatabaseError(kKMRSessionNameAuto, this);
  if (value == sessionName_) return;
  if (Active()) db::DatabaseError(kKMRSessionActive, this);
  // An empty name skips the search, which would answer the default session for it; Activate
  // refuses it later. The test against this lets a session change just the case of its own name.
  if (!value.empty()) {
    TKMRSession* other = SessionList().FindSessionNoError(value);
    if (other != nullptr && other != this) db::DatabaseErrorFmt(kKMRDuplicateSessionName, {value}, this);
  }
  sessionName_ = value;
}

void TKMRSession::Loaded() {
  db::TComponent::Loaded();
  // Naming comes before activation, because SetSessionName refuses an active session.
  if (autoSessionName_) WriteAutoName();
  if (streamedActive_) SetActive(true);
}

void TKMRSession::Lock() {
  TKMRSessionList& list = SessionList();
  std::recursive_mutex& lock = list.SessionLock();
  // Still held on return: each successful Lock needs its own Unlock on the same thread, and nested
  // pairs count.
  lock.lock();
  try {
    if (handle_ != nullptr)
      list.SetComponentManager(handle_);
    else
      SetActive(true);
  } catch (...) {
    lock.unlock();
    throw;
  }
}

void TKMRSession::Unlock() { SessionList().SessionLock().unlock(); }

TKMRDatabase* TKMRSession::FindDatabase(const std::string& name) {
  TSessionLockGuard guard;
  return FindDatabaseLocked(name);
}

TKMRDatabase* TKMRSession::FindDatabaseLocked(const std::string& name) const {
  // Unnamed databases are passed over unless temporary; among equal names the one registered first
  // wins.
  for (TKMRDatabase* database : databases_)
    if ((!database->DatabaseName().empty() || database->Temporary()) && rtl::AnsiSameText(database->DatabaseName(), name))
      return database;
  return nullptr;
}

TKMRDatabase* TKMRSession::FindDatabaseForOwner(const std::string& name, db::TComponent* owner) {
  TSessionLockGuard guard;
  return FindDatabaseForOwnerLocked(name, owner);
}

TKMRDatabase* TKMRSession::FindDatabaseForOwnerLocked(const std::string& name, db::TComponent* owner) const {
  if (owner == nullptr) return FindDatabaseLocked(name);
  // One pass: the owner's shared database of that name comes first wherever it stands; else the
  // first database of that name, as FindDatabaseLocked finds it. Each name is compared once.
  TKMRDatabase* first = nullptr;
  for (TKMRDatabase* database : databases_) {
    const bool owned = database->Owner() == owner && database->HandleShared();
    // Once a first match is known, only the owner's shared databases are still compared. With an
    // unowned "db" before an owned, shared "DB", the second is answered.
    if (!owned && (first != nullptr || (database->DatabaseName().empty() && !database->Temporary()))) continue;
    if (!rtl::AnsiSameText(database->DatabaseName(), name)) continue;
    if (owned) return database;
    first = database;
  }
  return first;
}

TKMRDatabase& TKMRSession::OpenDatabase(const std::string& name, db::TComponent* owner) {
  Lock();
  // Leaves the lock on every way out, including an error from the search or the opening.
  struct Unlocker {
    TKMRSession* s;
    ~Unlocker() { s->Unlock(); }
  } unlocker{this};
  TKMRDatabase* database = FindDatabaseForOwnerLocked(name, owner);
  bool made = false;
  if (database == nullptr) {
    // Owned by this session, so the destructor frees it if nothing did before.
    database = new TKMRDatabase(this);
    made = true;
    database->SetDatabaseName(name);
    database->SetKeepConnection(keepConnections_);
    database->SetTemporary(true);
    database->SetSilentMode(true);
  }
  try {
    database->OpenConnection();
  } catch (...) {
    // Only a component made by this call is freed; one found stays registered.
    if (made) delete database;
    throw;
  }
  // Counted after the opening succeeded, so a failed call leaves no reference to drop.
  database->SetRefCount(database->RefCount() + 1);
  return *database;
}

void TKMRSession::CloseDatabase(TKMRDatabase& database) {
  if (database.RefCount() > 0) database.SetRefCount(database.RefCount() - 1);
  // A database that is closing its datasets itself is neither closed nor freed from inside.
  if (database.Closing()) return;
  // After two opens the first close leaves the count at 1 and the database open; the second
  // reaches 0 and closes it, unless KeepConnection holds it.
  if (database.RefCount() == 0 && !database.KeepConnection()) {
    if (database.Temporary()) {
      // One already in its destructor must not be deleted twice. After this delete the caller's
      // reference is dangling.
      if (!database.Destroying()) delete &database;
    } else {
      database.CloseConnection();
    }
  }
}

void TKMRSession::AddDatabase(TKMRDatabase& database) {
  {
    TSessionLockGuard guard;
    databases_.push_back(&database);
    FreeNotification(&database);
  }
  // Sent after the guard's scope ends, so the handler runs under the session lock only if the
  // caller holds it.
  NotifyDatabase(2, database);
}

void TKMRSession::RemoveDatabase(TKMRDatabase& database) {
  {
    TSessionLockGuard guard;
    databases_.erase(std::remove(databases_.begin(), databases_.end(), &database), databases_.end());
    RemoveFreeNotification(&database);
  }
  NotifyDatabase(3, database);
}

void TKMRSession::NotifyDatabase(int event, TKMRDatabase& database) {
  // Calling an empty std::function would throw, so an unset handler is skipped.
  if (OnDatabaseNotify) OnDatabaseNotify(event, database);
}
