// TFrmCali00: the class list, from which the pupils of one course are graded and reported. It
// lists the third- or sixth-year pupils in their order numbers, narrows the list to one group
// (an empty group choice shows no pupil), opens the answer sheet of the pupil under the cursor,
// keeps a free-text observation per sixth-year pupil (at most 400 characters) and holds the
// buttons of the two sixth-year printouts. Several rows can be selected (Ctrl-click, and in the
// reports mode a check box per row); selected rows are painted yellow, and the selection is read
// as bookmarks of the course's list.
//
// The observation: "GRABAR" stores exactly the memo's text in the one `Observa6` row of the
// current pupil's `numero`, found or inserted; an observation typed for a pupil who has none
// yet is a new row with that pupil's `numero`, also when moving to another pupil posts it, so
// that a pupil never gets a second row or one without `numero`. In the third-year mode "GRABAR"
// does nothing.
//
// The report buttons and the date are switched by the mode: "INFORME ALUMNOS" prints the pupil
// reports of the selected rows (PupilReport.h), "IMPRIMIR ACTA" the record sheet of the group
// chosen in the group list (GroupRecordSheet.h), both dated with the date picker. Over tables
// that have no report rows they do nothing.
#pragma once

#include <string>

#include "app/evaluation/ClassListStore.h"
#include "platform/data/DataSet.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/Form.h"

class QDateTimeEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;

namespace db {
class TDataSet;
}

namespace ui {
class DBGrid;
class DBMemo;
class DropDownList;
}  // namespace ui

namespace evaluation {

// How the main window opens the list.
enum class ClassListMode { Grading3, Grading6, Reports6 };

class TFrmCali00 : public ui::Form {
  Q_OBJECT

 public:
  explicit TFrmCali00(ClassListStore& store, QWidget* parent = nullptr);
  ~TFrmCali00() override;

  // Caption, course and the controls the mode shows; set before the form is shown.
  void SetMode(ClassListMode mode);

  // Column indices of Galu.
  enum : int { kNumero, kNorden, kCie, kGrupo };

  ui::DBGrid* Galu;
  QFrame* RzGroupBox1;
  QPushButton* BtnCalificar;
  QGroupBox* RzGroupBox2;  // "FILTRO"
  QLabel* RzLabel6;
  ui::DropDownList* Cbgruposx;
  QPushButton* BtnBorrargrupo;
  QPushButton* BtnInforme;
  QLabel* Label4;
  QDateTimeEdit* DTPFechaB;
  QPushButton* BtnActa;
  QGroupBox* RGobserva;    // "OBSERVACIONES"
  ui::DBMemo* MEMO6;
  QPushButton* RzButton1;  // GRABAR
  QPushButton* BtnSalir;
  QLabel* Lcurso;          // hidden: "3" or "6"

  void BtnCalificarClick();
  void RzButton1Click();
  void CbgruposxCloseUp();
  void BtnBorrargrupoClick();
  void BtnSalirClick();
  void BtnInformeClick();
  void BtnActaClick();

 protected:
  void FormShow() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::string Course() const;
  rtl::TDateTime ReportDate() const;
  // The course's pupil list; nullptr for an empty course.
  db::TDataSet* List() const;
  db::TDataSet& Pupils6() const;
  db::TDataSet& Observations() const;
  void FillGroups(const std::string& curso);
  // A new observation row belongs to the current sixth-year pupil.
  void ObservationNewRecord(db::TDataSet& observations);

  ClassListStore& store_;
  db::TDataSet::TNotifyEvent previousNewRecord_;
};

// The class list while it is open.
extern TFrmCali00* FrmCali00;

}  // namespace evaluation
