// The database's transaction as the stores use it: everything written between StartTransaction
// and Commit is stored together (Commit flushes it to the file), or, after Rollback, not at all.
#pragma once

namespace shell {

class DatabaseTransaction {
 public:
  virtual ~DatabaseTransaction() = default;
  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
};

}  // namespace shell
