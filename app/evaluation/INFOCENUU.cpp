#include "app/evaluation/INFOCENUU.h"

namespace evaluation {

namespace {

const char* const kJoinA =
    "select a.numero,a.cie,a.medidas,a.grupo,x.* from alumnos a, puntuacion x where a.curso=\"6\" and "
    "a.numero=x.numero and a.cie=x.cie";
const char* const kJoinB =
    "select a.numero,a.cie,a.medidas,x.* from alumnos a, puntuacion x where a.curso=\"6\" and a.numero=x.numero and "
    "a.cie=x.cie";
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
  return {join == MarkJoin::A ? kJoinA : kJoinB, condition};
}

SetSums SetSumsOf(SchoolReportStore& store, MarkJoin join, MarkSet set, const std::optional<std::string>& grupo) {
  SetSums all;
  for (const PointRow& row : store.PointRows(MarkStatement(join, set, grupo.has_value()), grupo)) all.Add(row);
  SetSums sums;
  AddSet(sums, all, set);
  return sums;
}

SetMarks NotasCentro6(SchoolReportStore& store, const std::optional<std::string>& grupo) {
  // The global mark first for a group, after the competences for the school, as the report runs
  // them; the statements read the same rows either way.
  auto global = [&] {
    SetSums sums;
    for (MarkSet set : kSets) AddSet(sums, SetSumsOf(store, MarkJoin::A, set, grupo), set);
    return NotasConjunto(sums).global;
  };
  SetMarks marks;
  if (grupo) marks.global = global();
  SetSums sums;
  for (MarkSet set : kSets) AddSet(sums, SetSumsOf(store, MarkJoin::B, set, grupo), set);
  const SetMarks competences = NotasConjunto(sums);
  marks.mathematics = competences.mathematics;
  marks.science = competences.science;
  marks.comprehension = competences.comprehension;
  marks.expression = competences.expression;
  marks.language = competences.language;
  if (!grupo) marks.global = global();
  return marks;
}

}  // namespace evaluation
