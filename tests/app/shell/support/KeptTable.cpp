/*
 * Keeps a table's rows in kept_ while it is closed and enters them again, by Append and Post, when
 * it is opened. The transaction rests on this: it copies the rows of its tables at the start and,
 * on Rollback, hands the copies back through SetRows.
 */
#include "tests/app/shell/support/KeptTable.h"

#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"

namespace shell::test {

KeptTable::KeptTable(const std::string& name, const std::vector<std::pair<std::string, int>>& fields) {
  SetName(name);
  for (const auto& [field, size] : fields) FieldDefs().Add(field, size == 0 ? db::ftMemo : db::ftString, size);
  // While creating_ is set, SetActive goes straight to the base class, so that creating the table
  // is not taken for a reopening.
  creating_ = true;
  CreateDataSet();
  creating_ = false;
}

// Walks the table's own cursor and leaves it at the end, so calling Rows() on an open table moves
// its current row.
std::vector<KeptTable::Row> KeptTable::Read() {
  std::vector<Row> rows;
  for (First(); !Eof(); Next()) {
    Row row;
    for (int i = 0; i < Fields().Count(); ++i) {
      const db::TField& field = Fields()[i];
      row.push_back(field.IsNull() ? std::nullopt : std::optional<std::string>(field.AsString()));
    }
    rows.push_back(row);
  }
  return rows;
}

void KeptTable::SetActive(bool value) {
  if (creating_) return db::TClientDataSet::SetActive(value);
  if (value == Active()) return;
  if (!value) {
    // An unfinished insert or edit is dropped before the rows are read, so it is not kept.
    if (State() == db::TDataSetState::dsInsert || State() == db::TDataSetState::dsEdit) Cancel();
    kept_ = Read();
    ++closes;
    db::TClientDataSet::SetActive(false);
  } else {
    creating_ = true;
    try {
      CreateDataSet();
    } catch (...) {
      // Without this reset, later calls would bypass the keeping of rows.
      creating_ = false;
      throw;
    }
    creating_ = false;
    Fill(kept_);
    First();
    ++opens;
  }
}

std::vector<KeptTable::Row> KeptTable::Rows() { return Active() ? Read() : kept_; }

void KeptTable::SetRows(const std::vector<Row>& rows) {
  const bool wasActive = Active();
  // Closing comes first because it overwrites kept_ with the current rows. On an open table this
  // also raises both counters by one.
  if (wasActive) SetActive(false);
  kept_ = rows;
  if (wasActive) SetActive(true);
}

void KeptTable::Fill(const std::vector<Row>& rows) {
  // The forced refusal is lifted while kept rows are entered again, as they go through
  // InternalPost too.
  const bool wasRefusing = refusePost;
  refusePost = false;
  for (const Row& row : rows) {
    Append();
    for (size_t i = 0; i < row.size(); ++i)
      if (row[i]) Fields()[static_cast<int>(i)].SetAsString(*row[i]);
    Post();
  }
  refusePost = wasRefusing;
}

void KeptTable::InternalPost() {
  if (refusePost) throw db::EDatabaseError(refusal);
  db::TClientDataSet::InternalPost();
}

void KeptTransaction::StartTransaction() {
  log.push_back("start");
  saved_.clear();
  for (KeptTable* table : tables_) saved_.push_back(table->Rows());
}

void KeptTransaction::Commit() { log.push_back("commit"); }

void KeptTransaction::Rollback() {
  log.push_back("rollback");
  // saved_ runs parallel to tables_, so StartTransaction must have been called before.
  for (size_t i = 0; i < tables_.size(); ++i) tables_[i]->SetRows(saved_[i]);
}

}  // namespace shell::test
