// Tables of text fields that behave, for the stores' tests, as database tables do: their rows
// stay when they are closed and are there again when they are opened (the framework's in-memory
// table drops them), and a transaction over several of them that puts back, on Rollback, every
// row as it was at StartTransaction. A refused post can be forced per table.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/shell/DatabaseTransaction.h"
#include "platform/data/ClientDataSet.h"

namespace shell::test {

class KeptTable : public db::TClientDataSet {
 public:
  using Row = std::vector<std::optional<std::string>>;  // in field order; nullopt: Null

  // Text fields of the sizes given (0: a memo); created open and empty.
  KeptTable(const std::string& name, const std::vector<std::pair<std::string, int>>& fields);

  void SetActive(bool value) override;
  // Every row, open or closed, in table order.
  std::vector<Row> Rows();
  void SetRows(const std::vector<Row>& rows);

  // The next posts raise the engine's refusal, with this text.
  bool refusePost = false;
  std::string refusal = "Kenmora Engine Error # -2 Error updating record";
  // Opens and closes, counted.
  int opens = 0, closes = 0;

 protected:
  void InternalPost() override;

 private:
  std::vector<Row> Read();
  void Fill(const std::vector<Row>& rows);
  std::vector<Row> kept_;
  bool creating_ = false;
};

class KeptTransaction : public shell::DatabaseTransaction {
 public:
  explicit KeptTransaction(std::vector<KeptTable*> tables) : tables_(std::move(tables)) {}
  void StartTransaction() override;
  void Commit() override;
  void Rollback() override;

  std::vector<std::string> log;

 private:
  std::vector<KeptTable*> tables_;
  std::vector<std::vector<KeptTable::Row>> saved_;
};

}  // namespace shell::test
