// TKMRBaseSession: the abstract engine session between a database component and the storage
// engine. It carries the connection settings the component fills in before connecting, the
// session number the storage engine gives (SessionID: -1 until connected, 0 and up a connection
// slot, -2 the system session), the transaction state and the session's named objects. The
// storage engine's local session implements the slots; slots 9 to 12 (named objects) are the
// base's own, slots 5 and 6 are reserved and do nothing, every other slot raises the
// abstract-call error here.
//
// Named objects: AddNamedObject takes ownership; an object made by name (ObjectID -1) replaces an
// earlier object of the same name (upper-cased), any other an earlier object of the same
// ObjectID. Names are compared upper-cased by the program's case mapping. The list is used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/values/cursor/KMRBaseSessionNamedObject.h"

class TKMRBaseSession {
 public:
  std::string DatabaseName;
  std::string DatabaseFileName;
  int32_t SessionID = -1;
  bool InTransaction = false;
  bool ReadOnly = false;
  bool Exclusive = false;
  int32_t MaxConnections = 0;
  bool MultiUser = false;
  std::string SessionName;  // multi-user mode only
  // Set by the storage engine for the first connection to a file that was not closed properly
  // or is of the old format.
  bool NeedsRepair = false;

  TKMRBaseSession() = default;
  TKMRBaseSession(const TKMRBaseSession&) = delete;
  TKMRBaseSession& operator=(const TKMRBaseSession&) = delete;
  virtual ~TKMRBaseSession() = default;

  // Slots in order.
  virtual bool GetConnected();                                                   // 0
  virtual void SetConnected(bool value);                                         // 1
  virtual bool GetFileFlag();                                                    // 2
  virtual void SetFileFlag(bool value);                                          // 3
  virtual void CreateDatabase();                                                 // 4
  virtual void Reserved5() {}                                                    // 5
  virtual void Reserved6(const std::string& /*name*/) {}                         // 6
  virtual void GetTableNames(std::vector<std::string>& list);                    // 7
  virtual bool TableExists(const std::string& name);                             // 8
  virtual void AddNamedObject(std::unique_ptr<TKMRSessionNamedObject> object);  // 9
  virtual TKMRSessionNamedObject* FindNamedObjectByName(std::string_view name);  // 10
  virtual TKMRSessionNamedObject* FindNamedObjectByID(int32_t objectID);         // 11
  virtual void DeleteNamedObject(int32_t objectID);                              // 12
  virtual void StartTransaction();                                               // 13
  virtual void Commit(bool flush);                                               // 14
  virtual void Rollback();                                                       // 15
  virtual void Flush();                                                          // 16

  int32_t NamedObjectCount() const { return static_cast<int32_t>(namedObjects_.size()); }

 private:
  std::vector<std::unique_ptr<TKMRSessionNamedObject>> namedObjects_;
};
