// TKMRDatabase: the component through which the program connects to one database file. It owns
// one engine session (TKMRLocalSession) while connected, registers with one session component
// (TKMRSession, found by SessionName; empty means "Default"), which finds it by DatabaseName, and
// keeps the list of the datasets using it. Datasets that open while it is closed open it through
// their session and count a reference (RefCount); the last reference closes a database without
// KeepConnection. A Temporary component is made by a session for a name no component provides
// (the reserved "MEMORY" and "TEMP"); it needs no file.
//
// Opening asks, through the program's installed dialogs (db::EngineDialogs) and never while
// SilentMode is on: the password when the file rejects it (OnPassword first), whether to repair a
// file that was not closed properly (OnNeedRepair first), and tells of an old-format file before
// converting it; a repair inside an open asks nothing more (NoQuestions).
//
// Errors of the component itself are the framework's database error prefixed with its name;
// the engine's own errors (EKMRException) pass through. An open that fails leaves no engine
// session behind.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/Component.h"

class TKMRDataSet;
class TKMRLocalSession;
class TKMRSession;

namespace db {
class TWaitProgress;
}

class TKMRDatabase : public db::TComponent {
 public:
  using TNotifyEvent = std::function<void(TKMRDatabase&)>;
  using TKMRPasswordEvent = std::function<void(TKMRDatabase&, bool& continueOpen)>;
  using TKMRProgressEvent = std::function<void(TKMRDatabase&, int32_t percentDone, bool& continueWork)>;
  using TKMROnNeedRepairEvent = std::function<void(TKMRDatabase&, bool& doRepair)>;

  // The owner becomes the session when it is a TKMRSession, else the default session.
  explicit TKMRDatabase(db::TComponent* owner = nullptr);
  ~TKMRDatabase() override;

  // --- connection
  void OpenConnection();
  void CloseConnection();
  bool Connected() const { return engineSession_ != nullptr; }
  void SetConnected(bool value);
  void CreateDatabase();
  // CreateDatabase for a file its creator flushes itself before anyone relies on it (a copy
  // built under a name of its own and renamed into place): under a new name the file is built
  // where it is named, without journal and without any flush.
  void CreateUnflushedDatabase();
  // Raises while the file remains after the deletion.
  void DeleteDatabase();
  void TruncateFreeTail();

  // --- copying (compaction, repair and conversion; KMRDatabaseCopy.cpp)
  bool CompactDatabase();
  bool CompactDatabaseInto(const std::string& newFileName);
  void RepairDatabase(std::string& log);

  // --- transactions
  void StartTransaction();
  void Commit(bool flush = true);
  void Rollback();
  bool InTransaction() const;

  // --- tables
  // Connects for the call when closed; every failure inside yields an empty or partial list.
  void GetTableNames(std::vector<std::string>& list);
  // Like GetTableNames, but a failure raises (the copy engine lists tables strictly).
  void GetTableNamesStrict(std::vector<std::string>& list);
  // Connects when closed and stays connected.
  bool TableExists(const std::string& tableName);

  // --- datasets (registered by TKMRDataSet)
  int32_t DataSetCount() const { return static_cast<int32_t>(dataSets_.size()); }
  TKMRDataSet* DataSet(int32_t index) const { return dataSets_.at(static_cast<size_t>(index)); }
  void AddDataSet(TKMRDataSet& dataSet);
  void RemoveDataSet(TKMRDataSet& dataSet);

  // --- binding
  // Strict: an unknown SessionName raises 20002 and the session is made active.
  void BindSession(bool strict);
  void CheckDuplicateName(const std::string& name);
  TKMRSession& Session() const { return *session_; }
  TKMRLocalSession* EngineSession() const { return engineSession_; }

  // --- properties
  const std::string& CurrentVersion() const;
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& value);
  const std::string& DatabaseFileName() const { return databaseFileName_; }
  void SetDatabaseFileName(const std::string& value);
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& value);
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& value) { password_ = value; }
  bool KeepConnection() const { return keepConnection_; }
  void SetKeepConnection(bool value);
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool value) { temporary_ = value; }
  bool HandleShared() const { return handleShared_; }
  void SetHandleShared(bool value) { handleShared_ = value; }
  bool BorrowedHandle() const { return borrowedHandle_; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value) { exclusive_ = value; }
  bool MultiUser() const { return multiUser_; }
  void SetMultiUser(bool value) { multiUser_ = value; }
  int32_t MaxConnections() const { return maxConnections_; }
  void SetMaxConnections(int32_t value) { maxConnections_ = value; }
  bool SilentMode() const { return silentMode_; }
  void SetSilentMode(bool value) { silentMode_ = value; }
  bool DisableTempFiles() const { return disableTempFiles_; }
  void SetDisableTempFiles(bool value) { disableTempFiles_ = value; }
  uint8_t CryptoAlgorithm() const { return cryptoAlgorithm_; }
  void SetCryptoAlgorithm(uint8_t value) { cryptoAlgorithm_ = value; }
  uint32_t PageSize() const { return pageSize_; }
  void SetPageSize(uint32_t value) { pageSize_ = value; }
  uint32_t ExtentSize() const { return extentSize_; }
  void SetExtentSize(uint32_t value) { extentSize_ = value; }
  bool NoQuestions() const { return noQuestions_; }
  void SetNoQuestions(bool value) { noQuestions_ = value; }
  int32_t RefCount() const { return refCount_; }
  // True while CloseConnection runs (datasets closing inside it drop their references quietly).
  bool Closing() const { return closing_; }
  void SetRefCount(int32_t value) { refCount_ = value; }

  // --- events
  TKMRPasswordEvent OnPassword;
  TNotifyEvent BeforeRepair, AfterRepair;
  TKMRProgressEvent OnRepairProgress;
  TNotifyEvent BeforeCompact, AfterCompact;
  TKMRProgressEvent OnCompactProgress;
  TNotifyEvent BeforeChangePassword, AfterChangePassword;
  TKMRProgressEvent OnChangePasswordProgress;
  TNotifyEvent BeforeChangeDatabaseSettings, AfterChangeDatabaseSettings;
  TKMRProgressEvent OnChangeDatabaseSettingsProgress;
  TKMROnNeedRepairEvent OnNeedRepair;
  // The wait window shown during a compaction or repair; nil otherwise.
  std::unique_ptr<db::TWaitProgress> WaitWindow;

 protected:
  void Loaded() override;

 private:
  // CreateDatabase (durable) or CreateUnflushedDatabase.
  void CreateFile(bool durable);
  friend class TKMRSession;
  // A new engine session with this component's settings (not connected).
  std::unique_ptr<TKMRLocalSession> MakeEngineSession();
  // Connects `session`, answering the repair and old-format questions; may replace it.
  void ConnectEngineSession(std::unique_ptr<TKMRLocalSession>& session);
  bool AskPassword();
  void CheckDatabaseName() const;
  void CheckClosed() const;
  void CheckOpen() const;
  void FreeEngineSession();
  // Closes the datasets marked to close with the transaction (ClosesWithTransaction).
  void CloseTransactionDataSets();
  // The session this component was registered with goes: close, then belong to the default
  // session (or to none when the default session itself goes).
  void SessionGone(TKMRSession& session);

  TKMRSession* session_ = nullptr;
  std::vector<TKMRDataSet*> dataSets_;
  bool keepConnection_ = true;
  bool temporary_ = false;
  bool streamedConnected_ = false;
  bool borrowedHandle_ = false;
  bool handleShared_ = false;
  bool readOnly_ = false;
  bool exclusive_ = false;
  int32_t refCount_ = 0;
  TKMRLocalSession* engineSession_ = nullptr;  // owned unless borrowedHandle_
  std::string sessionName_;
  std::string databaseName_;
  std::string databaseFileName_;
  std::string password_;
  uint8_t cryptoAlgorithm_ = 0;
  uint32_t pageSize_ = 4096;
  uint32_t extentSize_ = 8;
  bool noQuestions_ = false;
  bool closing_ = false;
  bool silentMode_ = false;
  bool multiUser_ = false;
  int32_t maxConnections_ = 500;
  bool disableTempFiles_ = false;
};
