#include "app/shell/Carga.h"

#include <array>
#include <string_view>

#include "app/shell/PupilNumber.h"
#include "platform/rtl/CaseMapping.h"
#include "platform/rtl/NumberText.h"
#include "platform/ui/Application.h"
#include "platform/ui/Messages.h"
#include "platform/xls/Workbook.h"

namespace shell {

namespace {

constexpr std::array<std::string_view, 8> kHeadings = {"APELLIDO1", "APELLIDO2", "NOMBRE", "SEXO",
                                                       "CURSO",     "GRUPO",     "CIE",    "NORDEN"};
enum Column { A = 1, B, C, D, E, F, G, H };

constexpr size_t kNameLength = 30;
constexpr size_t kGrupoLength = 1;
constexpr size_t kCieLength = 16;
constexpr int kFirstBase = 300000;

const char* const kCaptionGrabacion = "Grabaci\xF3n de datos";

// The blanks and control characters around a text removed.
std::string Trimmed(std::string_view text) {
  size_t first = 0;
  size_t last = text.size();
  while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
  return std::string(text.substr(first, last - first));
}

// Upper case of the letters a to z only.
std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A surname or name as the register keeps it: trimmed, cut to 30 characters, upper case.
std::string NameKey(const std::string& cell) {
  return rtl::AnsiUpperCase(Trimmed(cell).substr(0, kNameLength));
}

bool HeadingsAreRight(const xls::Workbook& book) {
  for (size_t i = 0; i < kHeadings.size(); ++i)
    if (rtl::AnsiUpperCase(Trimmed(book.Cell(1, static_cast<int>(i) + 1))) != kHeadings[i]) return false;
  return true;
}

// The row test: required cells present, sex H or M, course 6 or 3.
bool RowIsValid(const xls::Workbook& book, int r) {
  for (int column : {A, C, F, G})
    if (Trimmed(book.Cell(r, column)).empty()) return false;
  const std::string sexo = AsciiUpper(Trimmed(book.Cell(r, D)));
  const std::string curso = AsciiUpper(Trimmed(book.Cell(r, E)));
  return (sexo == "H" || sexo == "M") && (curso == "6" || curso == "3");
}

// The order number: 1 for an empty cell, else the cell's whole number, which must fit the
// small-integer column.
int16_t OrderNumber(const std::string& cell) {
  if (cell.empty()) return 1;
  const int32_t value = rtl::StrToInt(cell);  // "'3,5' is not a valid integer value"
  if (value < INT16_MIN || value > INT16_MAX)
    throw rtl::EConvertError("'" + cell + "' is not a valid value for field 'norden'. The allowed range is -32768 to 32767");
  return static_cast<int16_t>(value);
}

int64_t BaseNumber(PupilImportStore& store) {
  const std::string largest = Trimmed(store.LargestNumber());
  return largest.empty() ? kFirstBase : rtl::StrToInt64(largest) + 1;
}

// The message of a row that is not inserted because a field would not fit.
void ReportTooLong(int r, const char* field, size_t limit) {
  ui::ShowMessage("La fila " + std::to_string(r) + " no se ha importado: el campo " + field + " tiene m\xE1s de " +
                  std::to_string(limit) + " caracteres");
}

// Imports row r (already found valid); the row is skipped with a message when a field is too long
// or the store refuses it.
void ImportRow(const xls::Workbook& book, int r, int64_t base, PupilImportStore& store) {
  ImportedPupil row;
  row.ape1 = NameKey(book.Cell(r, A));
  row.ape2 = NameKey(book.Cell(r, B));
  row.nomb = NameKey(book.Cell(r, C));
  if (store.Exists(row.ape1, row.ape2, row.nomb)) return;

  row.sexo = AsciiUpper(Trimmed(book.Cell(r, D)));
  row.curso = AsciiUpper(Trimmed(book.Cell(r, E)));
  row.grupo = AsciiUpper(Trimmed(book.Cell(r, F)));
  row.cie = AsciiUpper(Trimmed(book.Cell(r, G)));
  if (row.grupo.size() > kGrupoLength) return ReportTooLong(r, "GRUPO", kGrupoLength);
  if (row.cie.size() > kCieLength) return ReportTooLong(r, "CIE", kCieLength);
  row.norden = OrderNumber(Trimmed(book.Cell(r, H)));
  const int64_t numero = base + r;
  if (numero > kLastPupilNumber)
    throw ECargaError("La fila " + std::to_string(r) + " no se ha importado: el n\xFAmero de alumno " +
                      std::to_string(numero) + " tiene m\xE1s de 6 cifras");
  row.numero = std::to_string(numero);

  const InsertOutcome outcome = store.Insert(row);
  if (outcome.kind == InsertOutcome::DuplicateKey)
    ui::MessageBox("Ya existe un alumno con los mismos apellidos, nombre.", kCaptionGrabacion,
                   ui::MessageIcon::Information);
  else if (outcome.kind == InsertOutcome::Failed)
    ui::MessageBox(outcome.text, kCaptionGrabacion, ui::MessageIcon::Error);
}

// Runs `work` in one transaction and commits it, also when `work` raises: the rows posted before
// the error stay, as they would with a commit per row, and the error goes on. Only a failed
// commit takes the rows back.
template <class Work>
void KeepingWhatWasPosted(DatabaseTransaction& transaction, Work&& work) {
  transaction.StartTransaction();
  try {
    work();
  } catch (...) {
    try {
      transaction.Commit();
    } catch (...) {
      transaction.Rollback();
    }
    throw;
  }
  try {
    transaction.Commit();
  } catch (...) {
    transaction.Rollback();
    throw;
  }
}

}  // namespace

void ImportarAlumnos(const std::optional<std::string>& fileName, PupilImportStore& store) {
  if (!fileName) {
    ui::ShowMessage("Operaci\xF3n cancelada por el usuario");
    return;
  }
  ui::ProcessMessages();
  const xls::Workbook book(*fileName);
  if (!HeadingsAreRight(book)) {
    ui::ShowMessage("Los textos de las cabeceras de la hoja de c\xE1lculo no son correctas");
    return;
  }
  // One transaction for the whole sheet; an error that ends the import still keeps the pupils
  // posted before it.
  KeepingWhatWasPosted(store, [&] {
    const int64_t base = BaseNumber(store);
    for (int r = 2; r <= book.LastRow(); ++r)
      if (RowIsValid(book, r)) ImportRow(book, r, base, store);
  });
  ui::MessageBox("Finalizado el proceso de importaci\xF3n.", "Importaci\xF3n desde hoja de c\xE1lculo",
                 ui::MessageIcon::Information);
}

}  // namespace shell
