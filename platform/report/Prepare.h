// Preparing a report: its template laid out into pages of output with the rows of its data sets,
// texts and pictures resolved and the bands' hooks run. Every preparation starts anew from the
// template as designed (hooks change a copy) and from the first row of every data set.
//
// Layout, per page design in turn: the first page of output starts with the report title, then
// the page header; each data band prints once per row of its data set (in columns when it has
// them), followed by its child band; a band that does not fit above the page footer goes to a new
// page (a band taller than a fresh page is printed there anyway, cut off at the paper's edge);
// the report summary follows the last row; each page of output ends with the page footer at its
// bottom and each new page starts with the page header.
#pragma once

#include "platform/report/Document.h"
#include "platform/report/Report.h"

namespace report {

// Errors: a data band or picture naming a data set the report lacks, a child band that does not
// exist, and whatever a data set or a hook raises.
Document Prepare(const Report& report);

}  // namespace report
