// The pupil register: the pupils of table `alumnos` in a grid, in surname order, narrowed by
// course and group; the order number of each pupil in the group is the one value the user edits
// (picked in the grid, stored when the row is left, the filter changes, GRABAR MODIFICACIONES is
// pressed or the form is left). ALTA opens the pupil-entry form; BORRAR deletes the current pupil
// with all the pupil's answers, points and observation in one transaction: on any failure
// everything is rolled back, the table is read again and the error is shown. A post the table
// refuses is shown and its pending change dropped, so that the next browse check (and SALIR)
// works again. The two print buttons print the label sheets and the group lists of the pupils
// selected (RegisterPrintouts.h); with an empty register, or over tables that have no report
// rows, they do nothing.
#pragma once

#include <string>

#include "app/shell/PupilRegisterStore.h"
#include "app/shell/RegisterPrintouts.h"
#include "platform/data/DataSet.h"
#include "platform/ui/Form.h"

class QFrame;
class QGroupBox;
class QPushButton;

namespace db {
class TDataSet;
}

namespace ui {
class DBEdit;
class DBGrid;
class DBRadioGroup;
class DropDownList;
class EditBox;
class FocusSink;
class RadioGroup;
}  // namespace ui

namespace shell {

class TFrmalumnos : public ui::Form {
  Q_OBJECT

 public:
  explicit TFrmalumnos(PupilRegisterStore& store, QWidget* parent = nullptr);
  ~TFrmalumnos() override;

  // Column indices of Galu.
  enum : int { kNumero, kCie, kApe1, kApe2, kNomb, kSexo, kCurso, kGrupo, kMedidas, kNorden };

  ui::DBGrid* Galu;
  QFrame* SelBox;              // holds the course choice, the group list and "B"
  ui::RadioGroup* RGsel;       // "SELECCIONAR"
  ui::DropDownList* Cbgrupos;
  QPushButton* BtnBorrargrupo;
  QFrame* Datosalu;            // the current pupil, display only
  ui::EditBox* ape1;
  ui::EditBox* ape2;
  ui::EditBox* nombre;
  ui::EditBox* Grupo;
  ui::DBRadioGroup* RGMedidas;
  ui::DBRadioGroup* RGsexo;
  ui::DBEdit* numero;          // hidden: its change event follows the current row
  ui::FocusSink* P4;
  QPushButton* BtnAlta;
  QPushButton* BtnBorrar;
  QPushButton* Btnacceder;     // GRABAR MODIFICACIONES
  QPushButton* RzButton2;      // TUTORES
  QPushButton* BtnSalir;
  QGroupBox* Impresion;        // "IDENTIFICACIÓN  ALUMNADO"
  QPushButton* RzButton1;      // IMPRIMIR ETIQUETAS
  QPushButton* RzButton3;      // LISTADO POR GRUPOS

  void BtnSalirClick();
  void BtnaccederClick();
  void BtnBorrarClick();
  void BtnAltaClick();
  void BtnBorrargrupoClick();
  void RzButton2Click();
  void RzButton1Click();  // IMPRIMIR ETIQUETAS
  void RzButton3Click();  // LISTADO POR GRUPOS
  void numeroChange();

 protected:
  void FormShow() override;

 private:
  db::TDataSet& Talu() const;
  RegisterSelection Selection() const;
  bool RGselChanging(int newIndex);
  void Buscargrupos(const std::string& curso);
  void filtrado(int index);
  void CbgruposChange();
  void KeepCursorOffDisplayColumns();
  void PaintSelection(int index, bool selected);

  PupilRegisterStore& store_;
  db::TDataSet::TErrorEvent previousPostError_;
};

// The form while it is open.
extern TFrmalumnos* Frmalumnos;

}  // namespace shell
