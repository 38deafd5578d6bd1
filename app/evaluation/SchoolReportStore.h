// What the school-report window works on: its own observation table (`Observacentro`, one row
// per course, by `id`, through its data source), the coat of arms, the school's data, the
// sixth-year groups, the point rows a mark statement selects (INFOCENUU.h), and the two in-memory
// tables the report is printed from. The program's implementation runs the statements on the
// data module's scratch queries; tests give their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/evaluation/PointRow.h"
#include "app/evaluation/reports/FrxCentro6.h"

namespace db {
class TClientDataSet;
class TDataSet;
class TDataSource;
}  // namespace db

namespace evaluation {

class SchoolReportStore {
 public:
  virtual ~SchoolReportStore() = default;

  // Opens the dataset, closing it first when it is open; closes it.
  virtual void Open(db::TDataSet& dataSet) = 0;
  virtual void Close(db::TDataSet& dataSet) = 0;

  // DSOC over TObservacentro (table `Observacentro`: `id`, `observacen`).
  virtual db::TDataSource& Observations() = 0;
  // Tescudo (table `Escudo`: `brel`, the picture).
  virtual db::TDataSet& Escudo() = 0;
  // CDScentro and CDScentrogrupo of the data module, with their field definitions.
  virtual db::TClientDataSet& CentroRows() = 0;
  virtual db::TClientDataSet& CentroGroupRows() = 0;

  // deno, loca and codigo of "select codigo,deno,loca,provi from centro" (a later row
  // overwrites); empty texts when the table has no row.
  virtual reports::FrxCentro6Values School() = 0;
  // The sixth-year groups, each once, empty ones left out ("select distinct grupo from alumnos
  // where curso="6" and grupo<>"" and grupo is not null"); their order numbers the groups.
  virtual std::vector<std::string> Groups() = 0;
  // The point rows of the mark statement (its lines; the parameter "pgrupo" set to the group when
  // one is given), in the statement's order.
  virtual std::vector<PointRow> PointRows(const std::vector<std::string>& statement,
                                          const std::optional<std::string>& pgrupo) = 0;
};

}  // namespace evaluation
