// The pupil import: the pupils listed in the first worksheet of a workbook (".xls") are added to
// the register. Row 1 holds the headings APELLIDO1, APELLIDO2, NOMBRE, SEXO, CURSO, GRUPO, CIE
// and NORDEN in columns A to H (blanks around them and case do not matter); every later row is
// one pupil. A row is skipped silently when a required cell is empty, the sex is not H or M or
// the course is not 6 or 3, or when the register already has a pupil of the same surnames and
// name (each cut to 30 characters and upper-cased by the program's case mapping). A new pupil's
// number is one more than the register's largest (300000 when it is empty) plus its sheet row,
// so the first pupil of an empty register is 300002 and skipped rows leave gaps.
//
// Nothing is cut silently: a row whose group has more than 1 character or whose CIE has more
// than 16 is not inserted and is named in a message, and the import goes on. A pupil number
// beyond six digits, an order number that is not a small whole number and any error of the
// store end the import at that row with the error. The pupils go into the register in one
// transaction of the store, committed at the end, before the final message, and also when the
// import ends with an error: the pupils posted before that row stay, as they would with a commit
// per pupil; only a failed commit takes them back. A row the store refuses is cancelled inside the
// transaction and the import goes on. A workbook that cannot be read ends it before any
// pupil is written. The import never ends any process.
#pragma once

#include <optional>
#include <string>

#include "app/shell/PupilImportStore.h"
#include "platform/rtl/Exception.h"

namespace shell {

// A row the import cannot store and that ends the import.
class ECargaError : public rtl::Exception {
 public:
  using Exception::Exception;
};

// Runs the import of the chosen workbook (no file: the user cancelled the file dialog). Shows
// its messages through the program's message windows; errors that end the import are raised
// for the caller's default error message.
void ImportarAlumnos(const std::optional<std::string>& fileName, PupilImportStore& store);

}  // namespace shell
