/*
 * Turns a selection of pupils into rows of Temporal and shows a report over them. The selection is
 * made into a statement and its parameter, the rows are written inside FillTemporal, and
 * ShowAndEmpty then reads them back through Qtemporal. The source queries sit in an inner block,
 * so they are closed and cleared before the report opens. A running `orden` carries the writing
 * order over to the report's own query.
 */
#include "app/shell/RegisterPrintouts.h"

#include "app/shell/reports/FrxEtiqueta.h"
#include "app/shell/reports/FrxListado.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "platform/report/DataSetAdapter.h"
#include "platform/report/Output.h"

namespace shell {

namespace {

const char* const kReportRows = "select * from temporal order by curso,grupo,orden";

// Lines of a statement narrowed by the selection: the first line, the course, the group.
std::vector<std::string> Narrowed(const RegisterSelection& selection, const std::string& all,
                                  const std::string& first) {
  // The full statement brings its own "order by"; the narrowed ones get theirs with the last line,
  // after the conditions.
  if (selection.mode == '1') return {all};
  // The course is written into the text as one of two fixed literals: anything but "3" selects
  // course "6".
  std::vector<std::string> lines{first, selection.curso == "3" ? " and curso=\"3\"" : " and curso=\"6\""};
  // The group is a parameter, so a quote in its text cannot break the statement.
  lines.push_back(selection.mode == '3' ? " and grupo=:pgrupo order by curso,grupo" : " order by curso,grupo");
  return lines;
}

// Must agree with Narrowed: only the mode '3' statement names :pgrupo, so the other modes pass no
// parameter.
QueryParams GroupParam(const RegisterSelection& selection) {
  if (selection.mode == '3') return {{"pgrupo", selection.grupo}};
  return {};
}

// An integer field copied, Null staying Null.
void CopyInteger(db::TDataSet& to, const char* field, const db::TDataSet& from) {
  const db::TField& source = from.FieldByName(field);
  // A Null source leaves the new row's field unset; copying it as an integer would lose the
  // difference between Null and a number.
  if (!source.IsNull()) to.FieldByName(field).SetAsInteger(source.AsInteger());
}

void CopyText(db::TDataSet& to, const char* field, const db::TDataSet& from) {
  to.FieldByName(field).SetAsString(from.FieldByName(field).AsString());
}

// The rows are written: the report is shown over them, and Temporal emptied after it.
template <class MakeReport>
void ShowAndEmpty(ReportTables& tables, const MakeReport& makeReport) {
  // The adapter reads from the open Qtemporal, so the query is closed and the table emptied only
  // after ShowReport returns.
  report::DataSetAdapter rows(OpenReportRows(tables, kReportRows));
  report::ShowReport(makeReport(rows));
  CloseReportRows(tables);
  EmptyTemporal(tables);
}

}  // namespace

// Mode and course are separate codes that share the character 3: index 2 with group "B" gives mode
// '3', course "6", group "B", while index 1 without a group gives mode '2', course "3". An index
// of 0 or below ignores the group.
RegisterSelection SelectionOf(int courseIndex, const std::string& grupo) {
  if (courseIndex <= 0) return {};
  const std::string curso = courseIndex == 1 ? "3" : "6";
  if (!grupo.empty()) return {'3', curso, grupo};
  return {'2', curso, ""};
}

// The two tables are joined without a condition, so each pupil is paired with each row of
// `centro`; one row there gives one result row per pupil.
std::vector<std::string> LabelStatement(const RegisterSelection& selection) {
  return Narrowed(selection,
                  "SELECT c.codigo,a.cie,a.grupo,a.curso,a.numero,a.norden FROM alumnos a, centro c where "
                  "a.curso<>\"\" and a.curso is not null and a.grupo<>\"\" and a.grupo is not null order by curso,grupo",
                  "SELECT c.codigo,a.cie,a.grupo,a.curso,a.numero,a.norden FROM alumnos a, centro c where curso<>\"\" "
                  "and curso is not null and grupo<>\"\" and grupo is not null");
}

std::vector<std::string> GroupStatement(const RegisterSelection& selection) {
  return Narrowed(selection,
                  "Select distinct curso, grupo from alumnos where curso<>\"\" and curso is not null and grupo<>\"\" "
                  "and grupo is not null order by curso,grupo",
                  "Select distinct curso, grupo from alumnos where curso<>\"\" and curso is not null and grupo<>\"\" "
                  "and grupo is not null");
}

void PrintLabels(ReportTables& tables, const RegisterSelection& selection) {
  TKMRQuery Qetiqueta;
  Qetiqueta.SetName("Qetiqueta");
  // A query made here has no database of its own yet; it takes the one the scratch queries work
  // on.
  Qetiqueta.SetDatabaseName(tables.Qayu.DatabaseName());
  Qetiqueta.SetReadOnly(true);
  {
    Scratch query(Qetiqueta);
    db::TDataSet& pupils = query.Open(LabelStatement(selection), GroupParam(selection));
    FillTemporal(tables, [&] {
      int orden = 0;
      for (pupils.First(); !pupils.Eof(); pupils.Next()) {
        // Four rows per pupil, with `orden` running on across pupils: the first pupil gets 1 to 4,
        // the second 5 to 8. Sorting by it keeps a pupil's copies together and in sequence.
        for (int copy = 1; copy <= 4; ++copy) {
          ++orden;
          PostReportRow(tables.TTemporal, [&](db::TDataSet& row) {
            row.FieldByName("orden").SetAsInteger(orden);
            CopyInteger(row, "norden", pupils);
            for (const char* field : {"codigo", "cie", "curso", "grupo"}) CopyText(row, field, pupils);
            row.FieldByName("Prueba").SetAsString(std::to_string(copy) + " de 4");
          });
        }
      }
    });
  }
  ShowAndEmpty(tables, [](report::DataSet& rows) { return reports::FrxEtiqueta(rows); });
}

void PrintGroupLists(ReportTables& tables, const RegisterSelection& selection) {
  {
    // Two queries are needed because the group rows stay open while the pupils of each group are
    // read; Qayuzz is left free for the emptying in FillTemporal.
    Scratch groups(tables.Qayu);
    Scratch pupilsQuery(tables.Qayu2);
    FillTemporal(tables, [&] {
      db::TDataSet& group = groups.Open(GroupStatement(selection), GroupParam(selection));
      int orden = 0;
      for (group.First(); !group.Eof(); group.Next()) {
        // Each pass reopens the same query with the next course and group, which closes the
        // previous group's pupils.
        db::TDataSet& pupils = pupilsQuery.Open(
            {"SELECT ape1+\" \"+ape2+\", \"+nomb as alumno,cie,curso,grupo,numero,norden FROM alumnos where "
             "curso=:pcurso and grupo=:pgrupo order by curso,grupo,norden"},
            {{"pcurso", group.FieldByName("curso").AsString()}, {"pgrupo", group.FieldByName("grupo").AsString()}});
        // Taken before the loop so that the last pupil can be recognised: in a group of 25, rows 1
        // to 24 get `control` "0" and row 25 gets "1".
        const int count = pupils.RecordCount();
        int number = 0;
        for (pupils.First(); !pupils.Eof(); pupils.Next()) {
          ++number;
          // Unlike `number`, this is not reset per group, so it stays unique over the whole
          // printout.
          ++orden;
          PostReportRow(tables.TTemporal, [&](db::TDataSet& row) {
            row.FieldByName("orden").SetAsInteger(orden);
            CopyInteger(row, "norden", pupils);
            for (const char* field : {"alumno", "cie", "curso", "grupo"}) CopyText(row, field, pupils);
            row.FieldByName("control").SetAsString(number == count ? "1" : "0");
          });
        }
      }
    });
  }
  ShowAndEmpty(tables, [](report::DataSet& rows) { return reports::FrxListado(rows); });
}

}  // namespace shell
