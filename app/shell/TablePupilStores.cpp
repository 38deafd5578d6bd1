/*
 * Reads and adds pupil rows through a dataset that the stores hold by reference and do not own.
 * Each read or insert first opens the table if it is closed, and leaves it open. Both Insert
 * methods hand a field-filling lambda to the same append helper but report a refusal differently:
 * the entry store lets the error through, while the import store turns a database error into an
 * InsertOutcome.
 */
#include "app/shell/TablePupilStores.h"

#include <functional>

#include "app/shell/DuplicateKey.h"
#include "app/shell/ReportTables.h"
#include "platform/data/DataSet.h"
#include "platform/data/Field.h"
#include "platform/rtl/OleVariant.h"

namespace shell {

namespace {

// An open table is left as it is, because closing and reopening it would lose the current row.
void EnsureOpen(db::TDataSet& table) {
  if (!table.Active()) table.Open();
}

// Appends a row filled by `fill` and posts it (ReportTables.h: AppendRow), opening the table
// first when it is closed.
void AppendOpenRow(db::TDataSet& table, const std::function<void(db::TDataSet&)>& fill) {
  EnsureOpen(table);
  AppendRow(table, fill);
}

}  // namespace

std::string LargestPupilNumber(db::TDataSet& pupils) {
  EnsureOpen(pupils);
  std::string largest;
  // The scan moves the cursor of a shared dataset, so the place is kept here and the attached
  // controls are held still meanwhile.
  const db::TBookmark here = pupils.GetBookmark();
  pupils.DisableControls();
  try {
    for (pupils.First(); !pupils.Eof(); pupils.Next()) {
      const db::TField& numero = pupils.FieldByName("numero");
      // Text is compared character by character, so "9" beats "10"; number order holds only among
      // numbers of equal length.
      if (!numero.IsNull() && numero.AsString() > largest) largest = numero.AsString();
    }
  } catch (...) {
    // Each DisableControls needs its EnableControls, or the attached controls would stay frozen
    // after the error.
    pupils.EnableControls();
    throw;
  }
  // Done before the controls wake up, so that they show the old row and not the end of the table.
  if (!here.empty()) pupils.GotoBookmark(here);
  pupils.EnableControls();
  return largest;
}

void TablePupilEntryStore::Insert(const NewPupil& pupil) {
  AppendOpenRow(pupils_, [&](db::TDataSet& table) {
    table.FieldByName("numero").SetAsString(pupil.numero);
    table.FieldByName("ape1").SetAsString(pupil.ape1);
    table.FieldByName("ape2").SetAsString(pupil.ape2);
    table.FieldByName("nomb").SetAsString(pupil.nomb);
    table.FieldByName("cie").SetAsString(pupil.cie);
    table.FieldByName("sexo").SetAsString(pupil.sexo);
    table.FieldByName("grupo").SetAsString(pupil.grupo);
    table.FieldByName("curso").SetAsString(pupil.curso);
    table.FieldByName("medidas").SetAsString(pupil.medidas);
  });
}

bool TablePupilImportStore::Exists(const std::string& ape1, const std::string& ape2, const std::string& nomb) {
  EnsureOpen(pupils_);
  // The values must stand in the same order as the field names; all three have to match.
  return pupils_.Locate("ape1;ape2;nomb",
                        rtl::OleVariant::ArrayOf({rtl::OleVariant::FromString(ape1), rtl::OleVariant::FromString(ape2),
                                                    rtl::OleVariant::FromString(nomb)}),
                        0);
}

InsertOutcome TablePupilImportStore::Insert(const ImportedPupil& row) {
  try {
    AppendOpenRow(pupils_, [&](db::TDataSet& table) {
      table.FieldByName("numero").SetAsString(row.numero);
      table.FieldByName("ape1").SetAsString(row.ape1);
      table.FieldByName("ape2").SetAsString(row.ape2);
      table.FieldByName("nomb").SetAsString(row.nomb);
      table.FieldByName("sexo").SetAsString(row.sexo);
      table.FieldByName("curso").SetAsString(row.curso);
      table.FieldByName("grupo").SetAsString(row.grupo);
      table.FieldByName("cie").SetAsString(row.cie);
      table.FieldByName("norden").SetAsInteger(row.norden);
    });
  } catch (const db::EDatabaseError& error) {
    // Both outcomes carry the error's message; errors of other types pass through to the caller.
    if (IsDuplicateKeyError(error)) return {InsertOutcome::DuplicateKey, error.what()};
    return {InsertOutcome::Failed, error.what()};
  }
  return {};
}

}  // namespace shell
