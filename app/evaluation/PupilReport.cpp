/*
 * Prints the reports of the selected pupils by way of the `Temporal` table. PrintPupilReports
 * gathers the school's values, moves the list to each bookmark and has Grabardatos666 write that
 * pupil's row, then opens the sorted rows, shows the report and empties the table. The list's
 * current row is shared state: Grabardatos666 reads the pupil from it.
 */
#include "app/evaluation/PupilReport.h"

#include "app/evaluation/NotasAlumno.h"
#include "app/evaluation/ReadPointRow.h"
#include "app/evaluation/ReportDateLine.h"
#include "app/evaluation/reports/Frxinfor6.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "platform/report/DataSetAdapter.h"
#include "platform/report/Output.h"
#include "platform/ui/Application.h"
#include "platform/ui/Messages.h"

namespace evaluation {

namespace {

void WriteMarks(db::TDataSet& row, const PupilMarks& marks) {
  row.FieldByName("cl").SetAsString(marks.CL.Text());
  row.FieldByName("clc").SetAsString(marks.CLC.Text());
  row.FieldByName("cle").SetAsString(marks.CLE.Text());
  row.FieldByName("cm").SetAsString(marks.CM.Text());
  row.FieldByName("cct").SetAsString(marks.CCT.Text());
  row.FieldByName("cali").SetAsString(marks.CALI.Text());
}

// Without a row in `centro` the texts keep their defaults; with several rows the last one read
// stands.
reports::Frxinfor6Values SchoolValues(shell::ReportTables& tables) {
  reports::Frxinfor6Values values;
  shell::Scratch query(tables.Qayu);
  db::TDataSet& centro = query.Open({"select deno,loca,provi from centro"});
  for (centro.First(); !centro.Eof(); centro.Next()) {
    values.centro = centro.FieldByName("deno").AsString();
    values.localidad = centro.FieldByName("loca").AsString();
  }
  return values;
}

}  // namespace

// Fills the new row in steps: identity from the list, marks from the point row, then the
// observation. `numero` selects the points, while the observation is looked up by the list's
// current row, so both must mean the same pupil.
void Grabardatos666(shell::ReportTables& tables, db::TDataSet& list, const std::string& numero) {
  shell::AppendRow(tables.TTemporal, [&](db::TDataSet& row) {
    for (const char* field : {"alumno", "sexo", "cie"})
      row.FieldByName(field).SetAsString(list.FieldByName(field).AsString());
    shell::Scratch pointsQuery(tables.Qayu);
    db::TDataSet& points = pointsQuery.Open({"select * from puntuacion where numero=:pnumero"}, {{"pnumero", numero}});
    if (points.Eof()) {
      // A null row yields marks without value, so each mark field gets "---".
      WriteMarks(row, NotasAlumno(nullptr));
      return;
    }
    for (points.First(); !points.Eof(); points.Next()) {
      const PointRow pointRow = ReadPointRow(points);
      WriteMarks(row, NotasAlumno(&pointRow));
      // Uses the second query component because the first still holds the point rows this loop is
      // walking through.
      shell::Scratch observationQuery(tables.Qayu2);
      db::TDataSet& observations = observationQuery.Open(
          {"select * from observa6 where numero=\"" + list.FieldByName("numero").AsString() + "\""});
      for (observations.First(); !observations.Eof(); observations.Next()) {
        const db::TField& observa = observations.FieldByName("observa");
        // A Null or empty observation is passed over, so it cannot overwrite a text already placed
        // in the row.
        if (!observa.IsNull() && !observa.AsString().empty()) row.FieldByName("observa").SetAsString(observa.AsString());
      }
    }
  });
}

void PrintPupilReports(shell::ReportTables& tables, db::TDataSet& list, const std::string& curso,
                       const std::vector<db::TBookmark>& selected, rtl::TDateTime date) {
  tables.Tescudo.Close();
  tables.Tescudo.Open();
  reports::Frxinfor6Values values = SchoolValues(tables);
  // Needs the town, so SchoolValues has to come first.
  values.fecha = ReportDateLine(values.localidad, date);

  list.DisableControls();
  list.First();
  ui::ProcessMessages();
  if (selected.empty()) {
    ui::ShowMessage("No hay alumnos seleccionados");
    list.EnableControls();
    return;
  }
  list.EnableControls();
  list.First();
  list.DisableControls();
  struct EnableAfter {
    db::TDataSet& list;
    ~EnableAfter() { list.EnableControls(); }
  } enableAfter{list};

  shell::FillTemporal(tables, [&] {
    ui::ProcessMessages();
    for (const db::TBookmark& bookmark : selected) {
      ui::ProcessMessages();
      // Makes the selected pupil current; the row written next is taken from there.
      list.GotoBookmark(bookmark);
      if (curso == "3")
        ui::ShowMessage("En preparaci\xF3n");
      else if (curso == "6")
        Grabardatos666(tables, list, list.FieldByName("numero").AsString());
    }
  });
  list.EnableControls();
  db::TDataSet& rows = shell::OpenReportRows(tables, "select * from temporal order by curso,grupo,alumno");
  // Only the sixth year has a report to show, but the closing and emptying below run for either
  // course.
  if (curso == "6") {
    report::DataSetAdapter pupilRows(rows);
    report::DataSetAdapter escudo(tables.Tescudo);
    report::ShowReport(reports::Frxinfor6(pupilRows, escudo, [&values](const std::string& name) {
      return reports::Frxinfor6GetValue(values, name);
    }));
  }
  // Done after the report has been shown, because its adapters read both datasets; the rows are
  // closed before `Temporal` is emptied.
  tables.Tescudo.Close();
  shell::CloseReportRows(tables);
  shell::EmptyTemporal(tables);
}

}  // namespace evaluation
