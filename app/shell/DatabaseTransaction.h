// The database's transaction as the stores use it: everything written between StartTransaction
// and Commit is stored together (Commit flushes it to the file), or, after Rollback, not at all.
// InTransaction runs a piece of work that way.
#pragma once

namespace shell {

class DatabaseTransaction {
 public:
  virtual ~DatabaseTransaction() = default;
  virtual void StartTransaction() = 0;
  virtual void Commit() = 0;
  virtual void Rollback() = 0;
};

// Starts a transaction, runs `work` and commits; when `work` or the commit raises, the transaction
// is rolled back and the error goes on. Not for a database already within a transaction (the
// start raises, and nothing is run).
template <class Work>
void InTransaction(DatabaseTransaction& transaction, Work&& work) {
  transaction.StartTransaction();
  try {
    work();
    transaction.Commit();
  } catch (...) {
    transaction.Rollback();
    throw;
  }
}

}  // namespace shell
