#include "engine/sql/components/KMRMain.h"

#include <memory>

#include "engine/sql/components/KMRSession.h"
#include "engine/sql/components/KMRSessionList.h"
#include "engine/storage/local/KMRDatabaseDataList.h"

namespace {

struct TKMRMainState {
  std::unique_ptr<TKMRSessionList> sessions;
  bool started = false;
};

TKMRMainState& State() {
  static TKMRMainState state;
  return state;
}

}  // namespace

void KMRMainStart() {
  TKMRMainState& s = State();
  if (s.started) return;
  // "MEMORY" and "TEMP" exist from the list's first use; after an End they are made again.
  TKMRDatabaseDataList& databases = DatabaseDataList();
  if (databases.MemoryDatabase() == nullptr) databases.Restart();
  s.sessions = std::make_unique<TKMRSessionList>();
  SetSessionListInstance(s.sessions.get());
  auto* defaultSession = new TKMRSession(nullptr);  // the first added: the default one
  defaultSession->SetSessionName("Default");
  s.started = true;
}

void KMRMainEnd() {
  TKMRMainState& s = State();
  if (!s.started) return;
  // Every session goes, closing or freeing its database components and with them their files.
  s.sessions.reset();
  SetSessionListInstance(nullptr);
  s.started = false;
  DatabaseDataList().Shutdown();
}

bool KMRMainStarted() { return State().started; }
