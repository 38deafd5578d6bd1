#include "app/evaluation/INFOCENUU.h"

namespace evaluation {

namespace {

const char* const kColumnsA = "select a.numero,a.cie,a.medidas,a.grupo";
const char* const kColumnsB = "select a.numero,a.cie,a.medidas";
const char* const kJoin = " from alumnos a, puntuacion x where a.curso=\"6\" and a.numero=x.numero and a.cie=x.cie";
// A pupil without a recorded measure counts: "not in" alone would leave his row out as unknown.
const char* const kCounted = " and (a.medidas is null or a.medidas not in(\"ACS\",\"DLC\"))";

const char* Presented(MarkSet set) {
  switch (set) {
    case MarkSet::Mathematics:
      return " and ma11<>\"\" and ma11 is not null";
    case MarkSet::Science:
      return " and ct11<>\"\" and ct11 is not null";
    case MarkSet::Language:
      break;
  }
  return " and lc11<>\"\" and lc11 is not null and le11<>\"\" and le11 is not null";
}

// The competences whose items a set's sums read.
std::vector<Competence> Competences(MarkSet set) {
  switch (set) {
    case MarkSet::Mathematics:
      return {Competence::MA};
    case MarkSet::Science:
      return {Competence::CT};
    case MarkSet::Language:
      break;
  }
  return {Competence::LCC, Competence::LCE};
}

// The join's first line: its columns, the set's items of the point row, the tables.
std::string JoinLine(MarkJoin join, MarkSet set) {
  std::string line = join == MarkJoin::A ? kColumnsA : kColumnsB;
  for (Competence competence : Competences(set))
    for (const KeyItem& item : CompetenceItems(competence)) line += ",x." + std::string(item.field);
  return line + kJoin;
}

// Adds the part of `from` that belongs to the set.
void AddSet(SetSums& to, const SetSums& from, MarkSet set) {
  switch (set) {
    case MarkSet::Mathematics:
      to.MA = from.MA, to.a = from.a;
      break;
    case MarkSet::Science:
      to.CT = from.CT, to.b = from.b;
      break;
    case MarkSet::Language:
      to.LC = from.LC, to.LE = from.LE, to.c = from.c;
      break;
  }
}

constexpr MarkSet kSets[] = {MarkSet::Mathematics, MarkSet::Science, MarkSet::Language};

}  // namespace

std::vector<std::string> MarkStatement(MarkJoin join, MarkSet set, bool forGroup) {
  std::string condition = std::string(kCounted) + Presented(set);
  if (forGroup) condition += " and a.grupo=:pgrupo";
  return {JoinLine(join, set), condition};
}

SetSums SetSumsOf(SchoolReportStore& store, MarkJoin join, MarkSet set, const std::optional<std::string>& grupo) {
  SetSums all;
  for (const PointRow& row : store.PointRows(MarkStatement(join, set, grupo.has_value()), grupo)) all.Add(row);
  SetSums sums;
  AddSet(sums, all, set);
  return sums;
}

SetMarks NotasCentro6(SchoolReportStore& store, const std::optional<std::string>& grupo) {
  SetSums sums;
  for (MarkSet set : kSets) AddSet(sums, SetSumsOf(store, MarkJoin::B, set, grupo), set);
  return NotasConjunto(sums);
}

}  // namespace evaluation
