// Where the school record lives: the one row of table `centro`. The school-record form reads and
// writes it only through this interface; the program's implementation works on the data module's
// table, tests give their own.
#pragma once

#include <optional>
#include <string>

namespace shell {

// The columns of `centro`, Windows-1252.
struct SchoolRecord {
  std::string codigo, deno, loca, provi, domi, telefono, correo;

  bool operator==(const SchoolRecord&) const = default;
};

class SchoolRecordStore {
 public:
  virtual ~SchoolRecordStore() = default;
  // The table's first row, or nullopt when it has none.
  virtual std::optional<SchoolRecord> Load() = 0;
  // Overwrites the first row with the record, or inserts it when the table has none. Either the
  // row is stored, or an error is raised and nothing is left pending: a refused change is
  // cancelled, so the next use starts afresh.
  virtual void Save(const SchoolRecord& record) = 0;
};

}  // namespace shell
