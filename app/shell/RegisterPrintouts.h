// The pupil register's two printouts, for the pupils it has selected (all, one course, or one
// course and group): the label sheets (four labels per pupil with a course and a group, "1 de 4"
// to "4 de 4", each printed under both page designs of FrxEtiqueta) and the group lists (one list
// per course and group, each starting on a page of its own, FrxListado). Both write their rows
// into `Temporal` (emptied first), show the report over "select * from temporal order by
// curso,grupo,orden" and empty `Temporal` again when the report is done. Every row's `orden` is
// its running number, so that within a course and group the rows print in the order they were
// written (the pupils' order numbers for the lists, the label query's order for the labels) and
// never in the engine's order of equal keys.
#pragma once

#include <string>
#include <vector>

#include "app/shell/ReportTables.h"

namespace shell {

// What the register has selected.
struct RegisterSelection {
  // "1" every pupil; "2" one course; "3" one course and group.
  char mode = '1';
  std::string curso;  // "3" or "6" (modes "2" and "3")
  std::string grupo;  // mode "3"
};

// The selection mode of the register's choice: item 0 ("Todos ") is mode "1"; a course with a
// group of non-empty text is "3"; a course alone "2".
RegisterSelection SelectionOf(int courseIndex, const std::string& grupo);

// The statements of the printouts, as lines.
std::vector<std::string> LabelStatement(const RegisterSelection& selection);
std::vector<std::string> GroupStatement(const RegisterSelection& selection);

// The label sheets; the form's own query `Qetiqueta` selects the pupils.
void PrintLabels(ReportTables& tables, const RegisterSelection& selection);
// The group lists.
void PrintGroupLists(ReportTables& tables, const RegisterSelection& selection);

}  // namespace shell
