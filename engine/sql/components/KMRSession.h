// TKMRSession: a session component. It groups database components by name: every database
// component registers with one session, and datasets find their database through the session
// their SessionName names. A session is active while it holds a handle
// (TKMRSessionComponentManager); it becomes active on the first Lock (every database open and
// every dataset bind enters it) or when Active is set. Deactivating frees the temporary database
// components registered with it and closes the others, from the last to the first.
//
// Errors are the framework's database error prefixed with the component's name, except the
// strict lookup's 20002 (TKMRSessionList).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/Component.h"

class TKMRDatabase;
class TKMRSessionComponentManager;

class TKMRSession : public db::TComponent {
 public:
  using TNotifyEvent = std::function<void(TKMRSession&)>;
  // 0 opened, 1 closing, 2 added, 3 removed.
  using TDatabaseNotifyEvent = std::function<void(int event, TKMRDatabase& database)>;

  // Registers with the session list, inactive. Raises "Cannot add a session to the form or
  // data-module while session '%s' has AutoSessionName enabled" when a session of the same owner
  // has automatic naming on.
  explicit TKMRSession(db::TComponent* owner = nullptr);
  ~TKMRSession() override;

  bool Active() const { return handle_ != nullptr; }
  void SetActive(bool value);
  bool AutoSessionName() const { return autoSessionName_; }
  void SetAutoSessionName(bool value);
  bool KeepConnections() const { return keepConnections_; }
  void SetKeepConnections(bool value) { keepConnections_ = value; }
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& value);
  bool IsDefault() const { return isDefault_; }
  int32_t AutoNumber() const { return autoNumber_; }
  TKMRSessionComponentManager* Handle() const { return handle_; }
  TNotifyEvent OnStartup;
  TDatabaseNotifyEvent OnDatabaseNotify;

  // Enters the session lock and makes the session current (activating it when inactive; a
  // failed activation leaves the lock again before the error passes on).
  void Lock();
  void Unlock();

  TKMRDatabase* FindDatabase(const std::string& name);
  TKMRDatabase* FindDatabaseForOwner(const std::string& name, db::TComponent* owner);
  // Finds (or makes a temporary, silent component for) the database, opens it and counts a
  // reference.
  TKMRDatabase& OpenDatabase(const std::string& name, db::TComponent* owner);
  // Drops a reference; the last one closes (or frees, when temporary) a database without
  // KeepConnection.
  void CloseDatabase(TKMRDatabase& database);
  void AddDatabase(TKMRDatabase& database);
  void RemoveDatabase(TKMRDatabase& database);
  int32_t DatabaseCount() const { return static_cast<int32_t>(databases_.size()); }
  TKMRDatabase* Database(int32_t index) const { return databases_.at(static_cast<size_t>(index)); }

  void NotifyDatabase(int event, TKMRDatabase& database);

 protected:
  void Loaded() override;

 private:
  friend class TKMRSessionList;
  void Activate();
  void Deactivate();
  void WriteAutoName();
  void SetIsDefault() { isDefault_ = true; }
  // FindDatabase and FindDatabaseForOwner for a caller that holds the session lock already.
  TKMRDatabase* FindDatabaseLocked(const std::string& name) const;
  TKMRDatabase* FindDatabaseForOwnerLocked(const std::string& name, db::TComponent* owner) const;

  TKMRSessionComponentManager* handle_ = nullptr;
  std::unique_ptr<TKMRSessionComponentManager> ownHandle_;  // sessions other than the default
  std::vector<TKMRDatabase*> databases_;
  bool streamedActive_ = false;
  bool keepConnections_ = true;
  bool isDefault_ = false;
  bool autoSessionName_ = false;
  bool settingAutoName_ = false;
  std::string sessionName_;
  int32_t autoNumber_ = -1;
};
