/*
 * Prints the record sheet of one group. PrintRecordSheet gathers everything in one values object:
 * the school's data first, then the counts that Acta_Grabar_alumnos adds while it writes the rows,
 * then the not-presented counts. The report takes its lines from the temporary table and its
 * totals from that object through a callback, so both must be finished before it is shown. The
 * helper queries are used nested, one for the pupils and the other for the lookup on each pupil,
 * so the two levels must stay on different queries.
 */
#include "app/evaluation/GroupRecordSheet.h"

#include "app/evaluation/NotasAlumno.h"
#include "app/evaluation/ReadPointRow.h"
#include "app/evaluation/ReportDateLine.h"
#include "engine/sql/components/KMRQuery.h"
#include "engine/sql/components/KMRTable.h"
#include "platform/data/Field.h"
#include "platform/report/DataSetAdapter.h"
#include "platform/report/Output.h"
#include "platform/ui/Messages.h"

namespace evaluation {

namespace {

// A minimum, not a limit: a group of 32 gets all its 32 rows and no filler line.
constexpr int kLines = 30;

// The counter of a support measure and sex; none for "X", other measures and other sexes.
unsigned* MeasureCounter(reports::Frxacta6Values& v, const std::string& medidas, const std::string& sexo,
                         bool notPresented) {
  // Each entry points into the caller's values: measure RE with sex H gives HRE, or HNPRE when
  // notPresented is set. A known measure with another sex matches no later entry and ends at null.
  struct Pair {
    const char* measure;
    unsigned *h, *m, *hnp, *mnp;
  };
  const Pair pairs[] = {{"RE", &v.HRE, &v.MRE, &v.HNPRE, &v.MNPRE},
                        {"ACS", &v.HACS, &v.MACS, &v.HNPACS, &v.MNPACS},
                        {"DLC", &v.HDLC, &v.MDLC, &v.HNPDLC, &v.MNPDLC},
                        {"PA", &v.HPA, &v.MPA, &v.HNPPA, &v.MNPPA},
                        {"AA", &v.HAA, &v.MAA, &v.HNPAA, &v.MNPAA}};
  for (const Pair& pair : pairs) {
    if (medidas != pair.measure) continue;
    if (sexo == "H") return notPresented ? pair.hnp : pair.h;
    if (sexo == "M") return notPresented ? pair.mnp : pair.m;
  }
  return nullptr;
}

// Null is the ordinary result for a pupil without a counted measure, so it is simply skipped.
void Count(unsigned* counter) {
  if (counter) ++*counter;
}

// A mark without a value does not pass; exactly 5 does.
bool Passed(const Mark& mark) { return mark.value && *mark.value >= 5; }

// One pupil's marks, grade words and pass counts, into his row being inserted.
void Acta_calcular_CALIFICACION(shell::ReportTables& tables, const std::string& cie, const std::string& numero,
                                db::TDataSet& row, reports::Frxacta6Values& values) {
  // Runs on Qayuzz because the caller is still stepping through its pupils on Qayu.
  shell::Scratch query(tables.Qayuzz);
  db::TDataSet& points =
      query.Open({"select * from puntuacion where numero=:pnumero and cie=:pcie"}, {{"pnumero", numero}, {"pcie", cie}});
  std::optional<PointRow> last;
  // With several point rows the last one read wins; with none, NotasAlumno receives a null
  // pointer.
  for (points.First(); !points.Eof(); points.Next()) last = ReadPointRow(points);
  const PupilMarks marks = NotasAlumno(last ? &*last : nullptr);
  // Each name serves two columns: cl takes the mark and cl_literal its grade word.
  for (auto [field, mark] : {std::pair{"cl", &marks.CL}, {"cm", &marks.CM}, {"cct", &marks.CCT}, {"cali", &marks.CALI}}) {
    row.FieldByName(field).SetAsString(mark->Text());
    row.FieldByName(std::string(field) + "_literal").SetAsString(mark->GradeWord());
  }
  // Leaving here ties the competence counts to the final mark: a pupil with CCT 7 but CALI 4 adds
  // to none of the four.
  if (!Passed(marks.CALI)) return;
  ++values.caliFinal;
  if (Passed(marks.CCT)) ++values.caliCCT;
  if (Passed(marks.CM)) ++values.caliCM;
  if (Passed(marks.CL)) ++values.caliCL;
}

reports::Frxacta6Values SchoolValues(shell::ReportTables& tables) {
  reports::Frxacta6Values values;
  shell::Scratch query(tables.Qayu);
  db::TDataSet& centro = query.Open({"select codigo,deno,loca,provi from centro"});
  // If centro holds more than one row the last one stays; with no row the fields keep their
  // initial values.
  for (centro.First(); !centro.Eof(); centro.Next()) {
    values.deno = centro.FieldByName("deno").AsString();
    values.loca = centro.FieldByName("loca").AsString();
    values.provi = centro.FieldByName("provi").AsString();
    values.codi = centro.FieldByName("codigo").AsString();
  }
  return values;
}

}  // namespace

void Acta_Grabar_alumnos(shell::ReportTables& tables, const std::string& curso, const std::string& grupo,
                         reports::Frxacta6Values& values) {
  shell::Scratch query(tables.Qayu);
  db::TDataSet& pupils = query.Open(
      {"select numero,ape1+\" \"+ape2+\", \"+nomb as alumno, cie,sexo,grupo,medidas from alumnos where",
       " ape1 is not null and ape1<>\"\" and cie is not null and cie<>\"\" and curso=:pcurso and grupo=:pgrupo order "
       "by alumno"},
      {{"pcurso", curso}, {"pgrupo", grupo}});
  const int n = pupils.RecordCount();
  int orden = 0;
  for (pupils.First(); !pupils.Eof(); pupils.Next()) {
    ++orden;
    const std::string numero = pupils.FieldByName("numero").AsString();
    const std::string cie = pupils.FieldByName("cie").AsString();
    const std::string medidas = pupils.FieldByName("medidas").AsString();
    // The marks are worked out while the row is still being inserted, so they go into the same
    // record as the pupil's own data.
    shell::AppendRow(tables.TTemporal, [&](db::TDataSet& row) {
      row.FieldByName("orden").SetAsInteger(orden);
      for (const char* field : {"alumno", "numero", "cie"})
        row.FieldByName(field).SetAsString(pupils.FieldByName(field).AsString());
      // X leaves the column unset, and MeasureCounter has no entry for it either.
      if (medidas != "X") row.FieldByName("medidas").SetAsString(medidas);
      Acta_calcular_CALIFICACION(tables, cie, numero, row, values);
    });
    Count(MeasureCounter(values, medidas, pupils.FieldByName("sexo").AsString(), false));
  }
  for (int filler = n + 1; filler <= kLines; ++filler)
    shell::AppendRow(tables.TTemporal, [&](db::TDataSet& row) { row.FieldByName("orden").SetAsInteger(filler); });
}

void Acta_calcular_NO_presentados(shell::ReportTables& tables, const std::string& curso, const std::string& grupo,
                                  reports::Frxacta6Values& values) {
  // The roles are the reverse of those in Acta_Grabar_alumnos: the pupils on Qayuzz, each pupil's
  // answers on Qayu.
  shell::Scratch query(tables.Qayuzz);
  db::TDataSet& pupils = query.Open({"select sexo,medidas,numero,cie,curso,grupo from alumnos a where cie is not null "
                                     "and cie<>\"\" and curso=:pcurso and grupo=:pgrupo"},
                                    {{"pcurso", curso}, {"pgrupo", grupo}});
  for (pupils.First(); !pupils.Eof(); pupils.Next()) {
    const std::string sexo = pupils.FieldByName("sexo").AsString();
    if (sexo == "H") ++values.TH;
    if (sexo == "M") ++values.TM;
    shell::Scratch answersQuery(tables.Qayu);
    // One null or empty field among ct11, ma11, lc11 and le11 is enough for a row to match.
    db::TDataSet& answers = answersQuery.Open(
        {"select cie,ct11,ma11,lc11,le11 from respuestas p where cie=:pcie and (ct11 is null or ct11=\"\" or ma11 is "
         "null or ma11=\"\" or lc11 is null or lc11=\"\" or le11 is null or le11=\"\")"},
        {{"pcie", pupils.FieldByName("cie").AsString()}});
    // A match adds the pupil once, however many of the four fields are blank.
    if (answers.Eof()) continue;
    if (sexo == "H") ++values.THNP;
    if (sexo == "M") ++values.TMNP;
    Count(MeasureCounter(values, pupils.FieldByName("medidas").AsString(), sexo, true));
  }
}

void PrintRecordSheet(shell::ReportTables& tables, const std::string& grupo, rtl::TDateTime date) {
  if (grupo.empty()) {
    ui::ShowMessage("Falta el grupo");
    return;
  }
  // Closed first so that Open reads the table afresh even if it was left open.
  tables.Tescudo.Close();
  tables.Tescudo.Open();
  // Each printout starts from new values, because the later steps only add to the counters. The
  // date line below needs loca, so this comes before it.
  reports::Frxacta6Values values = SchoolValues(tables);
  values.grupo = grupo;
  values.fecha = ReportDateLine(values.loca, date);

  shell::FillTemporal(tables, [&] { Acta_Grabar_alumnos(tables, "6", grupo, values); });
  Acta_calcular_NO_presentados(tables, "6", grupo, values);

  report::DataSetAdapter rows(shell::OpenReportRows(tables, "select * from temporal order by orden"));
  report::DataSetAdapter escudo(tables.Tescudo);
  // The callback refers to the local values, so it must not be kept beyond this function.
  report::ShowReport(reports::Frxacta6(rows, escudo, [&values](const std::string& name) {
    return reports::frxacta6GetValue(values, name);
  }));
  tables.Tescudo.Close();
  shell::CloseReportRows(tables);
}

}  // namespace evaluation
