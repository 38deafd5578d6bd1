/*
 * Keeps the installed list of sessions, finds them by name and hands out automatic numbers. The
 * first session added to an empty list becomes the default and is published through an atomic
 * pointer, so reading it takes no lock. listLock_ guards sessions_, while sessionLock_ guards the
 * numbers and is the lock sessions hold for their own work.
 */
#include "engine/sql/components/KMRSessionList.h"

#include <algorithm>
#include <memory>

#include "engine/foundation/KMRExcept.h"
#include "engine/sql/components/KMRComponentTexts.h"
#include "engine/sql/components/KMRSession.h"
#include "platform/rtl/CaseMapping.h"

namespace {

// Set by KMRMainStart / KMRMainEnd (KMRMain.cpp).
TKMRSessionList*& TheList() {
  static TKMRSessionList* list = nullptr;
  return list;
}

}  // namespace

// Swaps the pointer only; a list installed before is not freed here.
void SetSessionListInstance(TKMRSessionList* list) { TheList() = list; }

TKMRSessionList::TKMRSessionList() = default;

// Must run while this list is still installed, because the session destructor reaches it through
// SessionList().
TKMRSessionList::~TKMRSessionList() {
  // Each session removes itself from the list as it goes.
  while (true) {
    TKMRSession* last = nullptr;
    {
      std::lock_guard guard(listLock_);
      if (sessions_.empty()) break;
      last = sessions_.back();
    }
    // Outside listLock_, since the session's destructor takes the session lock and may close
    // databases.
    delete last;
  }
}

TKMRSession& TKMRSessionList::FindSession(const std::string& name) {
  TKMRSession* session = FindSessionNoError(name);
  if (session == nullptr) RaiseKMR(kKMRInvalidSessionNameCode, kKMRInvalidSessionName, {name});
  return *session;
}

TKMRSession* TKMRSessionList::FindSessionNoError(const std::string& name) {
  if (name.empty()) return DefaultSession();
  std::lock_guard guard(listLock_);
  const std::string upper = rtl::AnsiUpperCase(name);
  for (TKMRSession* s : sessions_)
    if (rtl::AnsiUpperCase(s->SessionName()) == upper) return s;
  return nullptr;
}

void TKMRSessionList::AddSession(TKMRSession* session) {
  std::lock_guard guard(listLock_);
  if (sessions_.empty()) {
    session->SetIsDefault();
    // The release store pairs with the acquire load in DefaultSession: a thread that sees the
    // pointer also sees isDefault_ set.
    default_.store(session, std::memory_order_release);
  }
  sessions_.push_back(session);
}

void TKMRSessionList::RemoveSession(TKMRSession* session) {
  std::lock_guard guard(listLock_);
  sessions_.erase(std::remove(sessions_.begin(), sessions_.end(), session), sessions_.end());
  // No remaining session inherits the role; only an addition to an empty list gives it again.
  if (default_.load(std::memory_order_relaxed) == session) default_.store(nullptr, std::memory_order_release);
}

TKMRSession* TKMRSessionList::DefaultSession() const { return default_.load(std::memory_order_acquire); }

int32_t TKMRSessionList::Count() const {
  std::lock_guard guard(listLock_);
  return static_cast<int32_t>(sessions_.size());
}

TKMRSession* TKMRSessionList::Session(int32_t index) const {
  std::lock_guard guard(listLock_);
  return sessions_.at(static_cast<size_t>(index));
}

int32_t TKMRSessionList::TakeAutoNumber() {
  std::lock_guard guard(sessionLock_);
  // With numbers 0 and 2 taken the answer is 1; with 0 to 2 all taken the vector grows and the
  // answer is 3.
  auto free = std::find(autoNumbers_.begin(), autoNumbers_.end(), false);
  if (free == autoNumbers_.end()) {
    autoNumbers_.push_back(true);
    return static_cast<int32_t>(autoNumbers_.size() - 1);
  }
  *free = true;
  return static_cast<int32_t>(free - autoNumbers_.begin());
}

void TKMRSessionList::ReleaseAutoNumber(int32_t number) {
  std::lock_guard guard(sessionLock_);
  // Numbers never handed out, such as the -1 of a session without one, are ignored.
  if (number >= 0 && static_cast<size_t>(number) < autoNumbers_.size()) autoNumbers_[static_cast<size_t>(number)] = false;
}

TKMRSessionList& SessionList() {
  if (TheList() == nullptr) throw EKMRException(kKMREngineNotInitializedCode, kKMREngineNotInitialized);
  return *TheList();
}

TKMRSession& DefaultSession() {
  TKMRSession* session = SessionList().DefaultSession();
  if (session == nullptr) throw EKMRException(kKMREngineNotInitializedCode, kKMREngineNotInitialized);
  return *session;
}

TKMRSessionComponentManager& GetSessionComponentManager() {
  // Nil before the default session is first active and again after it deactivates.
  TKMRSessionComponentManager* handle = TheList() == nullptr ? nullptr : TheList()->ComponentManager();
  if (handle == nullptr) throw EKMRException(kKMREngineNotInitializedCode, kKMREngineNotInitialized);
  return *handle;
}
