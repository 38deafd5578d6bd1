#include "app/evaluation/TableSheetStore.h"

#include "app/evaluation/SheetLoading.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/data/Fields.h"
#include "platform/data/NameText.h"
#include "platform/rtl/OleVariant.h"

namespace evaluation {

namespace {

// Drops the table's pending insert or edit. Runs while another error is on its way (or in a
// destructor): a failure here must not replace that error, and the next open starts afresh anyway.
void CancelPending(db::TDataSet& table) noexcept {
  try {
    if (table.State() == db::TDataSetState::dsInsert || table.State() == db::TDataSetState::dsEdit) table.Cancel();
  } catch (...) {
  }
}

// The table closed when the scope is left by an error, its pending change dropped first (the
// normal path closes it itself, so that an error of that close is raised).
struct ClosedAtEnd {
  db::TDataSet& table;
  ~ClosedAtEnd() {
    CancelPending(table);
    try {
      table.Close();
    } catch (...) {
      // As above: the error that ended the operation, if any, is the one the caller sees.
    }
  }
};

void Reopen(db::TDataSet& table) {
  table.Close();
  table.Open();
}

// Moves to the pupil's row for editing, or starts a new one.
void EditPupilRow(db::TDataSet& table, const std::string& numero) {
  if (table.Locate("numero", rtl::OleVariant::FromString(numero), 0))
    table.Edit();
  else
    table.Insert();
}

// The open table's fields by name, as FieldByName finds them (a dataset's field names are unique).
// A save names them in the table's order, so the field after the one found last is tried first
// and the search is the exception.
class FieldsInOrder {
 public:
  explicit FieldsInOrder(db::TDataSet& table) : table_(table) {}

  db::TField& operator()(std::string_view name) {
    db::TFields& fields = table_.Fields();
    if (next_ < fields.Count() && db::SameName(fields[next_].FieldName(), name)) return fields[next_++];
    db::TField& field = table_.FieldByName(std::string(name));
    next_ = fields.IndexOf(&field) + 1;
    return field;
  }

 private:
  db::TDataSet& table_;
  int32_t next_ = 0;
};

void Write(db::TDataSet& table, const SheetRows& rows, const std::vector<FieldWrite>& writes) {
  EditPupilRow(table, rows.numero);
  FieldsInOrder fieldByName(table);
  fieldByName("numero").SetAsString(rows.numero);
  fieldByName("cie").SetAsString(rows.cie);
  for (const FieldWrite& write : writes) {
    db::TField& field = fieldByName(write.field);
    if (write.text)
      field.SetAsString(*write.text);
    else
      field.Clear();
  }
  table.Post();
}

}  // namespace

std::optional<SheetEntries> TableSheetStore::LoadSheet(const AnswerKey& key, std::string_view numero) {
  ClosedAtEnd closed{answers_};
  Reopen(answers_);
  std::optional<SheetEntries> sheet;
  if (answers_.Locate("numero", rtl::OleVariant::FromString(std::string(numero)), 0))
    sheet = LoadedSheet(key, [this](std::string_view name) -> std::optional<std::string> {
      const db::TField& field = answers_.FieldByName(std::string(name));
      if (field.IsNull()) return std::nullopt;
      return field.AsString();
    });
  answers_.Close();
  return sheet;
}

void TableSheetStore::SaveRows(const SheetRows& rows) {
  ClosedAtEnd answersClosed{answers_};
  ClosedAtEnd pointsClosed{points_};
  transaction_.StartTransaction();
  try {
    Reopen(answers_);
    Write(answers_, rows, rows.answers);
    Reopen(points_);
    Write(points_, rows, rows.points);
    transaction_.Commit();
    answers_.Close();
    points_.Close();
  } catch (...) {
    CancelPending(answers_);
    CancelPending(points_);
    transaction_.Rollback();
    throw;
  }
}

}  // namespace evaluation
