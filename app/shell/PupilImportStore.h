// Where the pupil import writes: the pupil table as the import sees it. The import asks for the
// largest pupil number, tests whether a pupil is already in the register, and inserts rows; the
// database components implement it over the data module's pupil table and scratch query, and
// its transaction (DatabaseTransaction) holds an import's inserts together. Texts are
// Windows-1252.
#pragma once

#include <cstdint>
#include <string>

#include "app/shell/DatabaseTransaction.h"

namespace shell {

// One pupil row as the import writes it; `codigo` and `medidas` are left empty.
struct ImportedPupil {
  std::string numero;
  std::string ape1;
  std::string ape2;
  std::string nomb;
  std::string sexo;
  std::string curso;
  std::string grupo;
  std::string cie;
  int16_t norden = 1;
};

// What became of an insert. On any failure the row's insertion has been cancelled before the
// store answers, so the table is back in browse mode and the next insert starts afresh.
struct InsertOutcome {
  enum Kind { Inserted, DuplicateKey, Failed };
  Kind kind = Inserted;
  // For Failed: the error's own message.
  std::string text;
};

class PupilImportStore : public DatabaseTransaction {
 public:
  virtual ~PupilImportStore() = default;

  // The largest `numero` in the register as text (column `zelto` of
  // "SELECT MAX(NUMERO) as zelto FROM ALUMNOS"); empty when the register is empty.
  virtual std::string LargestNumber() = 0;
  // True when a row has exactly these `ape1`, `ape2` and `nomb` (case-sensitive, whole values).
  virtual bool Exists(const std::string& ape1, const std::string& ape2, const std::string& nomb) = 0;
  // Inserts and posts the row. A row the table refuses because its key is already there
  // (IsDuplicateKeyError) answers DuplicateKey; any other refusal answers Failed with the error's
  // message. Errors that are not about the row (a lost database) are raised.
  virtual InsertOutcome Insert(const ImportedPupil& row) = 0;
};

}  // namespace shell
