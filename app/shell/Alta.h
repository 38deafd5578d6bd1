// The pupil-entry form: adds pupils to table `alumnos` one at a time, typed by hand, until SALIR.
// GRABAR checks the boxes in a fixed order and shows the first failing rule's message, writing
// nothing; otherwise it reads the largest pupil number again just before inserting, so that the
// pupil gets the next free number even when another pupil took the one shown, inserts the pupil
// and empties the form for the next one. When no number is left (past 999999) it says so and
// writes nothing. A refused insert shows its error and keeps the boxes as they were.
#pragma once

#include "app/shell/PupilEntryStore.h"
#include "platform/ui/Form.h"

class QLabel;
class QPushButton;

namespace ui {
class EditBox;
class RadioGroup;
}  // namespace ui

namespace shell {

class TFrmAlta : public ui::Form {
  Q_OBJECT

 public:
  explicit TFrmAlta(PupilEntryStore& store, QWidget* parent = nullptr);

  // The boxes, in tab order.
  ui::EditBox* ape1;
  ui::EditBox* ape2;
  ui::EditBox* nomb;
  ui::EditBox* grupo;
  ui::RadioGroup* RGcurso;
  ui::RadioGroup* RGsexo;
  ui::EditBox* cie;
  QPushButton* Btnacceder;  // GRABAR
  QPushButton* BtnSalir;
  // Hidden: the number the next pupil gets, "" when none is left.
  QLabel* Lnumero;
  QLabel* Aviso;  // the notice against entering pupils by hand

  // Reads the largest number and puts the next one in Lnumero; false when none is left.
  bool Calcularnumero();
  void BtnaccederClick();
  void BtnSalirClick();

 protected:
  void FormShow() override;

 private:
  bool Validate();
  void Empty();

  PupilEntryStore& store_;
};

// The form while it is open.
extern TFrmAlta* FrmAlta;

}  // namespace shell
