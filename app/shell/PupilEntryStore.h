// Where a hand-entered pupil goes: table `alumnos`. The pupil-entry form reads the largest pupil
// number and inserts pupils only through this interface; the program's implementation works on
// the data module's datasets, tests give their own.
#pragma once

#include <string>

namespace shell {

// The row of a pupil entered by hand, Windows-1252, trimmed (an empty text, such as a missing
// second surname, is stored as Null); `codigo` and `norden` are not written and stay Null.
struct NewPupil {
  std::string numero, ape1, ape2, nomb, cie, sexo, grupo, curso;
  std::string medidas = "X";

  bool operator==(const NewPupil&) const = default;
};

class PupilEntryStore {
 public:
  virtual ~PupilEntryStore() = default;
  // The text of "select max(numero) as numero from alumnos": "" when the table has no pupil.
  virtual std::string LargestNumber() = 0;
  // Inserts the pupil. Either the row is stored, or an error is raised (a number already taken
  // is refused by the table's unique index) and the insert is cancelled.
  virtual void Insert(const NewPupil& pupil) = 0;
};

}  // namespace shell
