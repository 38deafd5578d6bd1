// TKMRDatabaseData: the storage engine's database object, one per open database in the process
// (a database file, "TEMP" or "MEMORY"), shared by every engine session attached to it. It owns
// the database lock (re-entrant; every table operation of the database runs under it), the list
// of attached sessions (not owned) and the table objects in memory (owned; a table object leaves
// the list when it is destroyed), finds or creates table objects for cursors, hands out object ids
// and dispatches commit and rollback.
//
// Table names are matched as the catalog matches them: ASCII letters upper-cased, nothing else,
// so one catalog entry is always one table object.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TKMRBaseSession;
class TKMRCursor;
class TKMRPageManager;
class TKMRTableData;

class TKMRDatabaseData {
 public:
  TKMRDatabaseData() : schemaGeneration_(NextSchemaGeneration()) {}
  // Frees the table objects; never throws.
  virtual ~TKMRDatabaseData();
  TKMRDatabaseData(const TKMRDatabaseData&) = delete;
  TKMRDatabaseData& operator=(const TKMRDatabaseData&) = delete;

  std::vector<TKMRBaseSession*> Sessions;  // attach order, not owned
  std::vector<TKMRTableData*> Tables;      // creation order, owned
  std::string FileName;
  TKMRPageManager* PageManager = nullptr;
  bool ReadOnly = false;
  bool MultiUser = false;
  std::string SessionName;

  // Slots in order.
  virtual void ConnectSession(TKMRBaseSession& session);       // 0: attach, SessionID 0
  virtual void DisconnectSession(TKMRBaseSession& session);    // 1
  // 2: true when no session is attached, the holder then frees the object.
  virtual bool FreeIfNoSessions();
  virtual void GetTableNames(std::vector<std::string>& list);  // 3: appends the table objects' names
  virtual void CreateDatabase() {}                              // 4
  virtual TKMRTableData* CreateTableData(TKMRCursor& cursor) = 0;  // 5
  virtual TKMRTableData* FindTableData(TKMRCursor& cursor);        // 6: nullptr when none
  virtual TKMRTableData* GetTableData(TKMRCursor& cursor);         // 7
  virtual int32_t GetNextObjectID() = 0;                            // 8
  virtual void Commit(int32_t sessionID, bool flush);               // 9
  virtual void Rollback(int32_t sessionID);                         // 10
  virtual void FlushBuffers() {}                                     // 11
  // 12: whether GetTableNames gives exactly the names of the table objects in Tables (a database
  // whose tables live only as table objects); TableExists then looks at them in place.
  virtual bool NamesAreTableObjects() const { return true; }

  // The schema's generation as this process knows it: advanced by every change of the list of
  // tables or of a table's definitions (fields, indexes, constraints) that this process makes, or
  // finds in the file when it reads them again (another connection's or process's: a table's open
  // reads both). A reader that took one value, and takes the same again after opening its tables,
  // knows that their definitions are the ones it saw. The values come from one counter of the
  // process, so that no two database objects, nor two states of one, ever show the same value.
  // Safe from any thread.
  uint64_t SchemaGeneration() const { return schemaGeneration_.load(std::memory_order_acquire); }
  void AdvanceSchemaGeneration() { schemaGeneration_.store(NextSchemaGeneration(), std::memory_order_release); }

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }
  std::recursive_mutex& LockObject() { return lock_; }
  bool TableExists(const std::string& name);
  // Called by a table object's destructor.
  void RemoveTableData(TKMRTableData* table);

 protected:
  // Appends a table object made by a subclass (under the lock).
  TKMRTableData* AddTableData(TKMRTableData* table);
  // Frees every table object (the first one each time; each leaves the list).
  void FreeTables();

 private:
  std::recursive_mutex lock_;
  static uint64_t NextSchemaGeneration();

  std::atomic<uint64_t> schemaGeneration_;
};

using TKMRDatabaseLock = std::lock_guard<std::recursive_mutex>;
