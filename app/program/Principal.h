// The main window: the program's hub, a toolbar of ten buttons, each opening one task modally.
// All buttons start disabled. Each time the window becomes active (at start, and whenever a form
// it opened has closed) it checks that the database file is there, connects, opens the school
// record form at once when no school record exists, and enables the toolbar: every button when
// the record exists, else only "Centro" and "SALIR". Buttons are only ever enabled. SALIR closes
// the window, which ends the program.
//
// When the database file has gone, the window says so, naming the file, and closes with exit
// code 1. When an activation fails before the toolbar is enabled (connection refused, school
// record unreadable), SALIR is enabled all the same, so that the program can still be left.
#pragma once

#include <array>
#include <string>

#include "app/program/PrincipalServices.h"
#include "platform/ui/Form.h"

class QLabel;
class QProgressBar;
class QToolBar;
class QToolButton;
class QWidget;

namespace program {

class TFrmPrincipal : public ui::Form {
  Q_OBJECT

 public:
  explicit TFrmPrincipal(PrincipalServices& services, QWidget* parent = nullptr);

  QToolBar* ToolBar1;
  QToolButton* TBcentro;
  QToolButton* TBalu;
  QToolButton* TBverdatos;
  QToolButton* TBCAL3;
  QToolButton* TBCAL6;
  QToolButton* TBY3;
  QToolButton* TBY6;
  QToolButton* TB9;
  QToolButton* TBenviar;
  QToolButton* TBsalir;
  // The ten buttons in toolbar order.
  std::array<QToolButton*, 10> Buttons() const;

  QLabel* RzLabel1;      // the notice across the bottom
  QWidget* StatusBar1;   // five panels
  std::array<QLabel*, 5> StatusPanels;
  // The upload's feedback, hidden until the upload shows it.
  QLabel* Lavison;
  QProgressBar* AbMeter;
  QProgressBar* PB1;

  // The number of school records (0 or 1); the school-record query is left open.
  int Datoscentro();

 protected:
  void FormShow() override;
  void FormActivate() override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void EnableToolbar();
  void TBcentroClick();
  void TBsalirClick();
  void OpenSchoolRecord();

  PrincipalServices& services_;
};

// The main window while the program runs.
extern TFrmPrincipal* FrmPrincipal;

// Asks for the file, the files a mask picks or the folder given as a Windows path to be deleted
// with everything in it, without confirmation. Leftovers only: whatever cannot be deleted is left
// in place and the program goes on.
void XDelete(const std::string& windowsPath);

}  // namespace program
