// What the class list works on: the third- and sixth-year pupil lists (through their data
// sources), the observations of the sixth-year pupils (a detail of the sixth-year list on
// `numero`, so that it holds the current pupil's row or none), the groups of a course, and the
// stores of the two answer sheets it opens. The program's implementation works on
// the data module; tests give in-memory tables.
#pragma once

#include "app/shell/FormDataAccess.h"
#include "app/shell/ReportTables.h"

namespace db {
class TDataSource;
}  // namespace db

namespace evaluation {

class SheetStore;

class ClassListStore : public shell::FormDataAccess {
 public:
  virtual db::TDataSource& Third() = 0;         // DSQ3 over Q3
  virtual db::TDataSource& Sixth() = 0;         // DSQ6 over Q6
  virtual db::TDataSource& Observations() = 0;  // DSobserva6 over Observaciones6
  // Closes what the list's reports leave open (the coat of arms and the report rows).
  virtual void CloseReportTables() = 0;

  virtual SheetStore& ThirdYearSheets() = 0;
  virtual SheetStore& SixthYearSheets() = 0;

  // The tables the pupil reports and the record sheet are printed from; none over tables kept in
  // memory, which print nothing.
  virtual shell::ReportTables* Printouts() { return nullptr; }
};

}  // namespace evaluation
