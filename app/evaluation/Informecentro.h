// TFrmInformeCentro: the school-report window. "IMPRMIR" computes the sixth-year averages of the
// school and of each group (INFOCENUU.h), puts them into the data module's two in-memory tables
// and shows the report FrxCentro6 over them; the course choice does not change the report, which
// is always the sixth year's. The window also keeps one observation per course in its table
// `Observacentro`: the course choice moves to that course's row (a course without a row gets
// one, with its `id`, so that "GRABAR" never saves into the other course's row) and "GRABAR"
// posts the memo's text into it. "SALIR" closes the table and the window, which has no close box.
#pragma once

#include "app/evaluation/SchoolReportStore.h"
#include "app/evaluation/reports/FrxCentro6.h"
#include "platform/ui/Form.h"

class QGroupBox;
class QLabel;
class QPushButton;

namespace ui {
class DBMemo;
class RadioGroup;
}  // namespace ui

namespace evaluation {

class TFrmInformeCentro : public ui::Form {
  Q_OBJECT

 public:
  explicit TFrmInformeCentro(SchoolReportStore& store, QWidget* parent = nullptr);

  ui::RadioGroup* RGcursos;  // "CURSO": 3º, 6º
  QLabel* lavisox;           // "Procesando los datos", shown while the report is computed
  QPushButton* BtnInfocentro;  // "IMPRMIR"
  QPushButton* BtnSalir;
  QGroupBox* RzGroupBox3;    // "OBSERVACIONES INFORME DE CENTRO"
  ui::DBMemo* RzDBMemo1;
  QPushButton* RzButton2;    // "GRABAR"

  void BtnInfocentroClick();
  void RzButton2Click();
  void BtnSalirClick();

  // The values the report asks the window for: the school's name, town and code.
  const reports::FrxCentro6Values& Values() const { return values_; }

 protected:
  void FormShow() override;

 private:
  bool RGcursosChanging(int newIndex);
  // Makes the course's observation row current, inserting it with its id when it is missing.
  void MoveToCourse(const char* id);
  void FillTables();

  SchoolReportStore& store_;
  reports::FrxCentro6Values values_;
};

// The school-report window while it is open.
extern TFrmInformeCentro* FrmInformeCentro;

}  // namespace evaluation
