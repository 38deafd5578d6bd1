// The school-record form: shows and saves the one row of table `centro` (school code, name, town,
// province, address, telephone, e-mail). Opened modally by the main window; SALIR closes it
// without saving; GRABAR checks the boxes in a fixed order, shows the first failing rule's
// message and writes nothing, or writes the record and says "Datos grabados".
//
// The code is only checked for its length and its first two characters: any eight characters
// with a known prefix pass (letters, blanks, '.', '/'), so whoever builds a file name or a path
// from the stored code must not trust it.
#pragma once

#include "app/shell/SchoolRecordStore.h"
#include "platform/ui/Form.h"

class QPushButton;

namespace ui {
class DropDownList;
class EditBox;
class FocusSink;
}  // namespace ui

namespace shell {

class TFrmcentro : public ui::Form {
  Q_OBJECT

 public:
  explicit TFrmcentro(SchoolRecordStore& store, QWidget* parent = nullptr);
  ~TFrmcentro() override;

  // The boxes, in tab order.
  ui::EditBox* codigo;
  ui::EditBox* deno;
  ui::EditBox* loca;
  ui::DropDownList* cbprov;
  ui::EditBox* Direc;
  ui::EditBox* Telefono;
  ui::EditBox* correo;
  QPushButton* Btnacceder;  // GRABAR
  QPushButton* BtnSalir;
  // Takes the focus from the province list once an entry is chosen.
  ui::FocusSink* Panel;

  void BtnaccederClick();
  void BtnSalirClick();

 protected:
  void FormShow() override;

 private:
  void cbprovEnter();
  void cbprovExit();
  void cbprovCloseUp();
  // The first failing rule's message, shown; false when one failed.
  bool Validate();

  SchoolRecordStore& store_;
};

// The form while it is open.
extern TFrmcentro* Frmcentro;

}  // namespace shell
