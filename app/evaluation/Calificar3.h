// TFrmcalificar3: the third-year answer sheet, the modal window in which one pupil's answers to
// the 59 items (mathematics 25, comprehension 16, and the expression part: dictation 5, knowledge
// of the language 8, written part 5) are typed, loaded from and saved to the pupil's rows
// through a SheetStore.
// - Every box takes one character of its item's kind (keyed A, B, C and X, open 0, 1 and X, small
//   letters as capitals; mathematics 6 is keyed C), which replaces its text; any other character
//   is dropped and the box keeps the focus with its caret at the start. Only the first six
//   mathematics boxes move the focus on, to the next mathematics box, caret at the start.
// - A click into a box puts its caret at the start; the arrows move nothing and change nothing.
// - Lists start unchosen; a stored Null shows the entry "0"; a choice moves no focus.
// "GRABAR  DATOS" saves both rows at once, every field, with no question: an empty box as Null,
// a list without a choice as "0". "SALIR" closes without saving.
#pragma once

#include <string_view>

#include "app/evaluation/SheetItems.h"
#include "app/evaluation/SheetStore.h"
#include "platform/ui/Form.h"

class QFrame;
class QLabel;
class QPushButton;

namespace evaluation {

class TFrmcalificar3 : public ui::Form {
  Q_OBJECT

 public:
  explicit TFrmcalificar3(SheetStore& store, QWidget* parent = nullptr);

  // The pupil, as the class list passes it (texts of the list's current row, Windows-1252).
  void SetPupil(std::string_view cie, std::string_view norden, std::string_view numero);

  const SheetItems& Items() const { return items_; }

  // "GRABAR  DATOS" and "SALIR".
  void BtnGrabar6Click();
  void BtnSalirClick() { Close(); }

  QLabel* Lalu3;
  QLabel* Lorden3;
  QLabel* Lnumero3;
  QPushButton* BtnSalir;
  QPushButton* BtnGrabar6;
  QFrame* RzGroupBox1;  // mathematics
  QFrame* RzGroupBox2;  // comprehension
  QFrame* RzGroupBox3;  // expression, holding the next three
  QFrame* RGdictado;
  QFrame* RGconocimiento;
  QFrame* RGescrito;

 protected:
  // Loads the pupil's stored answers.
  void FormShow() override;

 private:
  void BuildItems();
  void SetTabOrder();

  SheetStore& store_;
  SheetItems items_;
};

// The sheet while the class list shows it.
extern TFrmcalificar3* Frmcalificar3;

}  // namespace evaluation
