// SheetStore: where an answer sheet reads and writes its pupil's rows: the answer table and the
// point table of its year (Respuestas and Puntuacion, Respu3 and Puntu3), each holding at most one
// row per pupil, found by `numero`. The sheets call only this; the database behind it is the
// store's concern, and tests give the sheets a store of their own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/evaluation/ResultWrites.h"
#include "app/evaluation/SheetEntries.h"

namespace evaluation {

// What one save writes: the pupil's `numero` and `cie` into both rows, and the item fields of the
// answer row and of the point row (ResultWrites.h). Texts are Windows-1252.
struct SheetRows {
  std::string numero;
  std::string cie;
  std::vector<FieldWrite> answers;
  std::vector<FieldWrite> points;
};

class SheetStore {
 public:
  virtual ~SheetStore() = default;

  // The pupil's answer row, the one whose `numero` equals `numero` (whole value, exact), read as
  // LoadedSheet (SheetLoading.h) reads it for `key`; nullopt when the table has no such row. The
  // table is open only during the call.
  virtual std::optional<SheetEntries> LoadSheet(const AnswerKey& key, std::string_view numero) = 0;

  // Writes both rows as one: in each table the row whose `numero` equals rows.numero is edited,
  // or a new row inserted when there is none; it gets `numero`, `cie` and every write's field
  // (found without regard to case; nullopt and an empty text are stored as Null), and the fields
  // the writes leave out keep their values. Both rows are posted inside one transaction,
  // committed with a flush to the file. On any error the transaction is rolled back, both tables
  // are left as they were and closed, and the error is raised: never an answer row without its
  // point row.
  virtual void SaveRows(const SheetRows& rows) = 0;
};

}  // namespace evaluation
