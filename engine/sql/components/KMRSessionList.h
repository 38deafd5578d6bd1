// TKMRSessionList: the process's session components, in creation order; the first one added is
// the default session ("Default"). It also hands out the numbers of automatic session names and
// keeps the process-wide session lock, which every database open and create, every session
// activation and deactivation, every database lookup in a session and every bind and unbind of a
// dataset holds. The lock is re-entrant for the owning thread.
//
// The one list exists between KMRMainStart and KMRMainEnd (KMRMain.h); SessionList() outside
// that span raises 20007 "Database Engine is not initialized".
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TKMRSession;
class TKMRSessionComponentManager;

class TKMRSessionList {
 public:
  TKMRSessionList();
  // Frees every session from the last to the first (each deactivates, closing or freeing its
  // databases).
  ~TKMRSessionList();
  TKMRSessionList(const TKMRSessionList&) = delete;
  TKMRSessionList& operator=(const TKMRSessionList&) = delete;

  // Empty name: the default session; else FindSessionNoError, and none raises 20002
  // "Invalid session name '%s'".
  TKMRSession& FindSession(const std::string& name);
  // Empty name: the default session; else the first session of that name (case-insensitive).
  TKMRSession* FindSessionNoError(const std::string& name);
  // A session added to an empty list becomes the default one.
  void AddSession(TKMRSession* session);
  void RemoveSession(TKMRSession* session);
  TKMRSession* DefaultSession() const;
  int32_t Count() const;
  TKMRSession* Session(int32_t index) const;

  // Automatic session names: the lowest free number, marked taken; Release frees it again.
  int32_t TakeAutoNumber();
  void ReleaseAutoNumber(int32_t number);

  // The process-wide session lock.
  std::recursive_mutex& SessionLock() { return sessionLock_; }

  // The process-wide handle; made when the default session first becomes active.
  TKMRSessionComponentManager* ComponentManager() const { return componentManager_; }
  void SetComponentManager(TKMRSessionComponentManager* handle) { componentManager_ = handle; }

 private:
  mutable std::recursive_mutex listLock_;
  std::recursive_mutex sessionLock_;
  std::vector<TKMRSession*> sessions_;
  // The default session (the first one added) while it is in the list: every dataset bound to
  // the default session reads it, without the list's lock.
  std::atomic<TKMRSession*> default_{nullptr};
  std::vector<bool> autoNumbers_;
  TKMRSessionComponentManager* componentManager_ = nullptr;
};

// The process's list; 20007 "Database Engine is not initialized" outside KMRMainStart/End.
TKMRSessionList& SessionList();
// Installs (or, with nil, removes) the process's list: KMRMainStart and KMRMainEnd only.
void SetSessionListInstance(TKMRSessionList* list);
// The default session ("Default"); 20007 outside KMRMainStart/End.
TKMRSession& DefaultSession();
// The process-wide handle of the default session; 20007 before the default session was active.
TKMRSessionComponentManager& GetSessionComponentManager();
