// TKMRLocalSession: the engine session of this process's storage engine. Connecting finds the
// database object of its database in DatabaseDataList (or makes a disk database object and adds
// it) and attaches to it; all sessions naming one database share one object. It carries the
// transaction flag and dispatches transactions, table names and flushing to the object.
//
// Identity of a database: "MEMORY" and "TEMP" (exactly so) as DatabaseName select the process-wide
// databases; any other name is a file, identified by its canonical path (names differing in case
// are two files) and, in multi-user mode, the session name (compared upper-cased). A disk
// session never matches "MEMORY" or "TEMP".
//
// A failed connect leaves nothing behind: the session is detached (SessionID -1) and a disk
// object left without sessions is taken out of the list and freed, so a retry with another
// password opens the file afresh.
//
// Errors: 20298 "Database password is invalid." (another password than the open object's),
// 20092 "Cannot create database. Database is already open", 20229 "Database is not within a
// transaction. Cannot perform operation"; the database object's open errors pass through.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/KMRSecurity.h"
#include "engine/values/cursor/KMRBaseSession.h"

class TKMRDatabaseData;
class TKMRDiskDatabaseData;

class TKMRLocalSession : public TKMRBaseSession {
 public:
  TKMRLocalSession() = default;
  // Disconnects when still connected.
  ~TKMRLocalSession() override;

  TKMRPassword Password;
  int32_t PageSize = 4096;
  int32_t ExtentSize = 8;

  bool GetConnected() override { return database_ != nullptr; }
  void SetConnected(bool value) override;
  bool GetFileFlag() override;
  void SetFileFlag(bool value) override;
  void CreateDatabase() override;
  // CreateDatabase through TKMRDiskDatabaseData::CreateUnflushedDatabase.
  void CreateUnflushedDatabase();
  void GetTableNames(std::vector<std::string>& list) override;
  bool TableExists(const std::string& name) override;
  void StartTransaction() override { InTransaction = true; }
  void Commit(bool flush) override;
  void Rollback() override;
  void Flush() override;

  // canonicalFileName: DatabaseFileName resolved (os::CanonicalPath).
  bool MatchesDatabaseData(TKMRDatabaseData& database, const std::string& canonicalFileName);
  // Under the list's lock: the first matching object, nil when none.
  TKMRDatabaseData* FindDatabaseData();
  // A new disk database object with the session's settings, added to the list.
  TKMRDiskDatabaseData* CreateDatabaseData();
  TKMRDatabaseData* GetDatabaseData();
  void TruncateFreeTail();
  TKMRPassword* PasswordRecord() { return &Password; }
  // The attached object (nil while disconnected).
  TKMRDatabaseData* DatabaseData() const { return database_; }

 private:
  // CreateDatabase (durable) or CreateUnflushedDatabase.
  void CreateFile(bool durable);
  void Connect();
  void Disconnect();
  // Takes a disk object without sessions out of the list and frees it.
  static void FreeIfUnused(TKMRDatabaseData* database);
  TKMRDiskDatabaseData* Disk() const;
  // The object for table names: the session's own, else an open one of the same database.
  TKMRDatabaseData* ObjectForNames();

  TKMRDatabaseData* database_ = nullptr;
};
