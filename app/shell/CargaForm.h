// TFrmCarga: the pupil import window, "CARGAR DATOS DE ALUMNOS". "IMPORTAR" asks for a workbook
// (".xls", matched without regard to case, starting in the folder of the workbook chosen last in
// this run, or in the user's home; the file must exist) and runs the import (Carga.h) into the
// store; "SALIR" closes the window, which has no close box. The window keeps nothing between
// imports.
#pragma once

#include <optional>
#include <string>

#include "app/shell/PupilImportStore.h"
#include "platform/ui/Form.h"

class QLabel;
class QPushButton;

namespace shell {

class TFrmCarga : public ui::Form {
  Q_OBJECT

 public:
  explicit TFrmCarga(PupilImportStore& store, QWidget* parent = nullptr);

  QLabel* RzLabel1;  // the notice, three lines
  QPushButton* RzButton1;  // IMPORTAR
  QPushButton* BtnSalir;

  void RzButton1Click();
  void BtnSalirClick();

 private:
  PupilImportStore& store_;
};

// The import window while it is open.
extern TFrmCarga* FrmCarga;

// The file-open dialog of the import: the chosen workbook's path, or nullopt when cancelled.
std::optional<std::string> ChooseWorkbook(QWidget* parent);

}  // namespace shell
