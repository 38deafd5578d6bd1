// What the class list works on: the third- and sixth-year pupil lists (through their data
// sources), the observations of the sixth-year pupils (a detail of the sixth-year list on
// `numero`, so that it holds the current pupil's row or none), the scratch query for the group
// list, and the stores of the two answer sheets it opens. The program's implementation works on
// the data module; tests give in-memory tables.
#pragma once

#include <string>
#include <vector>

namespace db {
class TDataSet;
class TDataSource;
}  // namespace db

namespace shell {
class DataSetFilter;
}

namespace evaluation {

class SheetStore;

class ClassListStore {
 public:
  virtual ~ClassListStore() = default;

  virtual db::TDataSource& Third() = 0;         // DSQ3 over Q3
  virtual db::TDataSource& Sixth() = 0;         // DSQ6 over Q6
  virtual db::TDataSource& Observations() = 0;  // DSobserva6 over Observaciones6
  // Opens the dataset (closing it first when open); closes it.
  virtual void Open(db::TDataSet& dataSet) = 0;
  virtual void Close(db::TDataSet& dataSet) = 0;
  // Closes what the list's reports leave open (the coat of arms and the report rows).
  virtual void CloseReportTables() = 0;
  // How a pupil list is narrowed to one group.
  virtual shell::DataSetFilter& Filter() = 0;
  // The scratch query: the texts of `field` in the rows of a select, in the order returned.
  virtual std::vector<std::string> SelectColumn(const std::string& statement, const std::string& field) = 0;

  virtual SheetStore& ThirdYearSheets() = 0;
  virtual SheetStore& SixthYearSheets() = 0;
};

}  // namespace evaluation
