// DatabaseDataList: the process's database objects, one per open database, in the order they
// were added. It is made on first use holding the two process-wide databases, "MEMORY" and
// "TEMP", which stay in it until the engine is shut down explicitly (Shutdown); disk database
// objects are added by the sessions that open them and taken out (and freed) by the session that
// leaves one without sessions. Its lock guards the list and is held around whole connects and
// disconnects; a database object's own lock is taken inside it, never the other way round.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

class TKMRDatabaseData;
class TKMRMemoryDatabaseData;
class TKMRTemporaryDatabaseData;

class TKMRDatabaseDataList {
 public:
  TKMRDatabaseDataList();
  ~TKMRDatabaseDataList();
  TKMRDatabaseDataList(const TKMRDatabaseDataList&) = delete;
  TKMRDatabaseDataList& operator=(const TKMRDatabaseDataList&) = delete;

  std::recursive_mutex& LockObject() { return lock_; }
  // Under the lock.
  const std::vector<TKMRDatabaseData*>& Items() const { return items_; }
  void Add(TKMRDatabaseData* database);
  // Takes the object out of the list (it is not freed).
  void Remove(TKMRDatabaseData* database);

  // The process-wide databases; nil after Shutdown.
  TKMRMemoryDatabaseData* MemoryDatabase() const { return memory_.get(); }
  TKMRTemporaryDatabaseData* TemporaryDatabase() const { return temporary_.get(); }
  // Frees "MEMORY" and "TEMP" with their tables and empties the list (objects still in it belong
  // to their sessions and are not freed).
  void Shutdown();
  // Makes "MEMORY" and "TEMP" again after a Shutdown.
  void Restart();

 private:
  std::recursive_mutex lock_;
  std::vector<TKMRDatabaseData*> items_;
  std::unique_ptr<TKMRMemoryDatabaseData> memory_;
  std::unique_ptr<TKMRTemporaryDatabaseData> temporary_;
};

// The one list of the process.
TKMRDatabaseDataList& DatabaseDataList();
