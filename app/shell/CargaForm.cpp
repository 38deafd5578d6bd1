/*
 * Lays out the import window and supplies its file dialog. A click on the import button runs
 * ChooseWorkbook and hands the result, a path or nullopt, to ImportarAlumnos together with the
 * store given to the constructor. The folder of the last choice sits in a function-local static,
 * so it outlasts the window and is lost when the process ends.
 */
#include "app/shell/CargaForm.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "app/shell/Carga.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Look.h"
#include "platform/ui/QtText.h"

namespace shell {

TFrmCarga* FrmCarga = nullptr;

namespace {

const QColor kBackground(0xD5, 0xE2, 0xF0);
const char* const kNotice =
    "IMPORTAR DATOS DEL ALUMNADO CON\nAYUDA DE UNA HOJA DE C\xC1LCULO EXCEL\n (Formato .XLS)";
const char* const kFilter = "Archivos de hoja de c\xE1lculo excel 2003 (*.xls)";

// The folder of the workbook chosen last in this run; empty before the first.
QString& LastFolder() {
  static QString folder;
  return folder;
}

// Where the dialog opens: the last folder used while it still exists, else the user's home (the
// process's current folder is wherever the program was started from).
QString StartFolder() {
  const QString& last = LastFolder();
  return !last.isEmpty() && QDir(last).exists() ? last : QDir::homePath();
}

}  // namespace

std::optional<std::string> ChooseWorkbook(QWidget* parent) {
  QFileDialog dialog(parent);
  // With Qt's own dialog, the directory filter set below is applied by Qt and does not depend on
  // what the platform's dialog supports.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setDirectory(StartFolder());
  // Without QDir::CaseSensitive among the filters, "*.xls" also matches "PUPILS.XLS".
  dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
  dialog.setNameFilter(ui::ToQString(kFilter));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString file = dialog.selectedFiles().front();
  // Recorded only after an accepted choice; a cancelled dialog leaves the earlier folder in place.
  LastFolder() = QFileInfo(file).absolutePath();
  // The path leaves as UTF-8, unlike the window's texts, which are single-byte literals that
  // ui::ToQString converts.
  return file.toStdString();
}

TFrmCarga::TFrmCarga(PupilImportStore& store, QWidget* parent) : Form(parent), store_(store) {
  setObjectName(QStringLiteral("FrmCarga"));
  setWindowTitle(ui::ToQString("CARGAR DATOS DE ALUMNOS"));
  setFixedSize(520, 250);
  ui::SetBackground(*this, kBackground);

  RzLabel1 = new QLabel(ui::ToQString(kNotice), this);
  RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
  RzLabel1->setFont(ui::ArialFont(19, false));
  RzLabel1->setAlignment(Qt::AlignCenter);
  RzLabel1->setAutoFillBackground(true);
  // Auto-fill paints the label in its palette's Window colour, so that role is given the Base
  // colour to set the notice off from the form.
  QPalette palette = RzLabel1->palette();
  palette.setColor(QPalette::Window, palette.color(QPalette::Base));
  RzLabel1->setPalette(palette);
  RzLabel1->setGeometry(20, 20, 480, 110);

  RzButton1 = ui::MakeButton(*this, "IMPORTAR", QColor(0xFA, 0xEF, 0xCB), QColor(), QRect(120, 170, 130, 40));
  BtnSalir = ui::MakeButton(*this, "SALIR", QColor(0xF3, 0xE6, 0x96), QColor(0x80, 0x00, 0x00), QRect(270, 170, 130, 40));
  RzButton1->setObjectName(QStringLiteral("RzButton1"));
  BtnSalir->setObjectName(QStringLiteral("BtnSalir"));
  for (QPushButton* button : {RzButton1, BtnSalir}) button->setFont(ui::ArialFont(16, true));
  setTabOrder(RzButton1, BtnSalir);

  ui::OnClick(RzButton1, [this] { RzButton1Click(); });
  ui::OnClick(BtnSalir, [this] { BtnSalirClick(); });
}

// The dialog has closed before the import starts. A cancelled one is passed on as nullopt, and
// ImportarAlumnos reports it.
void TFrmCarga::RzButton1Click() { ImportarAlumnos(ChooseWorkbook(this), store_); }

void TFrmCarga::BtnSalirClick() { Close(); }

}  // namespace shell
