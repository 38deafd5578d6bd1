/*
 * Keeps the sessions and table objects of one database under a single recursive mutex. Its methods
 * call each other with the mutex held, as GetTableData does with FindTableData, so the mutex has
 * to stay re-entrant. Commit lets the tables prepare before the page manager commits, while
 * Rollback goes to the page manager first and to the tables afterwards.
 */
#include "engine/storage/catalog/KMRDatabaseData.h"

#include <algorithm>

#include "engine/storage/catalog/KMRTableListFile.h"
#include "engine/storage/file/KMRPageManager.h"
#include "engine/storage/table/KMRTableData.h"
#include "engine/values/cursor/KMRBaseSession.h"
#include "engine/values/cursor/KMRCursor.h"

TKMRDatabaseData::~TKMRDatabaseData() { FreeTables(); }

uint64_t TKMRDatabaseData::NextSchemaGeneration() {
  static std::atomic<uint64_t> last{0};
  // Relaxed order is enough, since the counter itself only has to give distinct values; the first
  // one is 1.
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

void TKMRDatabaseData::FreeTables() {
  // The front is read afresh on each pass because a table's destructor changes the vector, which
  // would invalidate an iterator.
  while (!Tables.empty()) {
    TKMRTableData* t = Tables.front();
    delete t;
    // A table object leaves the list itself; one that did not is taken out here.
    if (!Tables.empty() && Tables.front() == t) Tables.erase(Tables.begin());
  }
}

void TKMRDatabaseData::ConnectSession(TKMRBaseSession& session) {
  TKMRDatabaseLock guard(lock_);
  Sessions.push_back(&session);
  session.SessionID = 0;
}

void TKMRDatabaseData::DisconnectSession(TKMRBaseSession& session) {
  TKMRDatabaseLock guard(lock_);
  auto it = std::find(Sessions.begin(), Sessions.end(), &session);
  if (it != Sessions.end()) Sessions.erase(it);
}

bool TKMRDatabaseData::FreeIfNoSessions() {
  // The count holds only for the moment it is taken. Whoever frees the object on true has to keep
  // new sessions from attaching in between.
  size_t n = 0;
  {
    TKMRDatabaseLock guard(lock_);
    n = Sessions.size();
  }
  return n == 0;
}

void TKMRDatabaseData::GetTableNames(std::vector<std::string>& list) {
  TKMRDatabaseLock guard(lock_);
  for (TKMRTableData* t : Tables) list.push_back(t->TableName);
}

TKMRTableData* TKMRDatabaseData::FindTableData(TKMRCursor& cursor) {
  TKMRDatabaseLock guard(lock_);
  for (TKMRTableData* t : Tables) {
    if (SameCatalogName(t->TableName, cursor.TableName)) return t;
  }
  return nullptr;
}

TKMRTableData* TKMRDatabaseData::GetTableData(TKMRCursor& cursor) {
  TKMRDatabaseLock guard(lock_);
  // Search and creation share one hold of the lock, so two sessions asking for the same table
  // cannot both create an object for it.
  TKMRTableData* t = FindTableData(cursor);
  return t ? t : CreateTableData(cursor);
}

void TKMRDatabaseData::Commit(int32_t sessionID, bool) {
  TKMRDatabaseLock guard(lock_);
  // What the tables kept back for the commit joins the session's pages first.
  for (TKMRTableData* table : Tables) table->PrepareCommit(sessionID);
  if (PageManager) PageManager->Commit(sessionID);
}

void TKMRDatabaseData::Rollback(int32_t sessionID) {
  TKMRDatabaseLock guard(lock_);
  // RollbackTable therefore runs when the session's pages are already rolled back.
  if (PageManager) PageManager->Rollback(sessionID);
  for (size_t i = 0; i < Tables.size(); ++i) Tables[i]->RollbackTable(sessionID);
}

bool TKMRDatabaseData::TableExists(const std::string& name) {
  TKMRDatabaseLock guard(lock_);
  if (NamesAreTableObjects())
    return std::any_of(Tables.begin(), Tables.end(),
                       [&](const TKMRTableData* t) { return SameCatalogName(t->TableName, name); });
  // The names come through the virtual GetTableNames, so a table that has no object in memory can
  // be found too.
  std::vector<std::string> names;
  GetTableNames(names);
  return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameCatalogName(n, name); });
}

void TKMRDatabaseData::RemoveTableData(TKMRTableData* table) {
  TKMRDatabaseLock guard(lock_);
  auto it = std::find(Tables.begin(), Tables.end(), table);
  // A table that is not in the list is no error.
  if (it != Tables.end()) Tables.erase(it);
}

TKMRTableData* TKMRDatabaseData::AddTableData(TKMRTableData* table) {
  TKMRDatabaseLock guard(lock_);
  Tables.push_back(table);
  return table;
}
