// What the main window asks of the rest of the program: the database file and its connection,
// the school-record query and table of the data module, and the tasks its toolbar opens. The
// program's implementation works on the data module; tests give their own. Every operation may
// raise; the main window lets the error reach the default error message.
#pragma once

#include <string>

namespace shell {
class SchoolRecordStore;
}

namespace program {

// The toolbar's tasks other than the school record and SALIR.
enum class Task {
  Import,        // "Alumnos": the pupil import form
  Register,      // "VER  DATOS": the pupil register, then the compaction of the database file
  Grade3,        // "CALIFICAR  3º": the class list, third year, grading mode
  Grade6,        // "CALIFICAR  6º": the class list, sixth year, grading mode
  Report6,       // "Informes 6º": the class list, sixth year, report mode
  SchoolReport,  // "Informe CEN": the school report form
  Upload,        // "Enviar": the upload of the results
};

class PrincipalServices {
 public:
  virtual ~PrincipalServices() = default;

  // The database file, as this system names it, and whether it is there.
  virtual std::string DatabaseFile() = 0;
  virtual bool DatabaseFileExists() = 0;
  // Opens the database connection (nothing when it is open).
  virtual void Connect() = 0;
  // Closes and reopens the school-record query ("select codigo,deno from centro") and returns its
  // record count: 0 when no school record exists. The query is left open.
  virtual int Datoscentro() = 0;
  virtual void CloseSchoolQuery() = 0;
  virtual void CloseSchoolTable() = 0;
  // Gives the class-list queries and the answer tables the database's name again (closing the
  // queries).
  virtual void ResetDatabaseNames() = 0;

  // The school record, for the school-record form.
  virtual shell::SchoolRecordStore& SchoolRecords() = 0;
  // Runs one of the toolbar's tasks: its forms shown modally and freed.
  virtual void Run(Task task) = 0;
};

}  // namespace program
