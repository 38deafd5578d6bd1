// TFrmcalificar6: the sixth-year answer sheet, the modal window in which one pupil's answers to
// the 128 items of the four competences are typed, loaded from and saved to the pupil's rows
// through a SheetStore. Built for the keyboard:
// - a box takes one character of its item's kind (keyed A-D and X, open 0, 1 and X, small letters
//   as capitals); an accepted character replaces the box's text and moves the focus to the next
//   item of the competence (a box with its caret at the start), except on the competence's last
//   item; any other character is dropped and the box keeps the focus, caret at the start;
// - Left and Right move to the previous and next item of the competence from every box and from
//   expression lists 3, 4, 6, 8 and 10 to 14 (Left of list 3 leaves box 2's caret where it is);
//   they do nothing on the first and last items, on expression list 1 and on the lists of the
//   other competences. An arrow never changes a value;
// - a key released on the last box of a competence puts its caret back at the start;
// - a click into a box puts the caret at the start, except on expression boxes 5, 7, 9, 15-17;
// - a choice in a list of science, mathematics or comprehension, by mouse or keyboard, moves the
//   focus to the next item; loading a sheet chooses nothing and moves nothing.
// "GRABAR  DATOS" checks each competence, asks "Grabar datos" when any is incomplete (Cancel
// writes nothing) and saves both rows at once, an incomplete competence as Nulls. "SALIR" closes.
#pragma once

#include <string>
#include <string_view>

#include "app/evaluation/SheetItems.h"
#include "app/evaluation/SheetStore.h"
#include "platform/ui/Form.h"

class QFrame;
class QLabel;
class QPushButton;

namespace evaluation {

class TFrmcalificar6 : public ui::Form {
  Q_OBJECT

 public:
  explicit TFrmcalificar6(SheetStore& store, QWidget* parent = nullptr);

  // The pupil, as the class list passes it (texts of the list's current row, Windows-1252).
  void SetPupil(std::string_view cie, std::string_view norden, std::string_view numero);

  const SheetItems& Items() const { return items_; }

  // "GRABAR  DATOS" and "SALIR".
  void BtnGrabar6Click();
  void BtnSalirClick() { Close(); }

  QLabel* Lalu6;
  QLabel* Lorden6;
  QLabel* Lnumero6;
  QLabel* Laviso1;
  QPushButton* BtnGrabar6;
  QPushButton* BtnSalir;
  QFrame* RGCT6;        // science and technology
  QFrame* RzGroupBox1;  // mathematics
  QFrame* RzGroupBox2;  // comprehension
  QFrame* RzGroupBox3;  // expression

 protected:
  // Loads the pupil's stored answers.
  void FormShow() override;
  // Key release on the last box of a competence.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildItems();
  void ConnectItem(const KeyItem& item, int competence);
  void SetTabOrder();

  SheetStore& store_;
  SheetItems items_;
};

// The sheet while the class list shows it.
extern TFrmcalificar6* Frmcalificar6;

}  // namespace evaluation
