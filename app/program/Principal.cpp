/*
 * Builds the main window's controls in code and decides when its buttons can be used. The
 * constructor creates the toolbar from one table, wires the clicks either to a local handler or to
 * services_.Run, and ends with FormCreate. On activation, FormActivate checks the file, connects
 * and counts the school records before EnableToolbar releases the tasks, which work on that
 * connection. The count from Datoscentro is the shared condition: it decides whether the
 * school-record form opens by itself and how many buttons are enabled.
 */
#include "app/program/Principal.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

#include "app/shell/Centro.h"
#include "app/shell/ProgramConfig.h"
#include "platform/os/Folders.h"
#include "platform/os/Paths.h"
#include "platform/rtl/Exception.h"
#include "platform/ui/Guard.h"
#include "platform/ui/IconTheme.h"
#include "platform/ui/Look.h"
#include "platform/ui/Messages.h"
#include "platform/ui/QtText.h"
#include "platform/ui/RunModal.h"

namespace program {

// Not owned. RunProgram points it at its local window, and ProgramServices::Upload raises while it
// is null.
TFrmPrincipal* FrmPrincipal = nullptr;

namespace {

constexpr int kWidth = 1023;
constexpr int kHeight = 740;
const QColor kBackground(0xEF, 0xDD, 0xF2);
// The literal is split after \xCD because a hex escape takes in every hex digit that follows:
// written together with the A it would be read as the single value 0xCDA.
const char* const kTitle = "CONSEJER\xCD" "A DE EDUCACI\xD3N DE NORVALIA.  EVALUACI\xD3N QUORVELIZADA";
const char* const kNotice = "VERSI\xD3N PROVISIONAL. EL LUNES 16 DE MAYO DE 2016 EST\xC1RA LA VERSI\xD3N DEFINITIVA";
const char* const kContact = "CORREO ELECTR\xD3NICO PARA CONSULTAS SOBRE EL PROGRAMA: ";
const char* const kScratchFolder = "C:\\Tempqorvin";

// The picture of a button without its theme icon: a disc of the button's colour with its initial.
QPixmap Picture(const QColor& color, QChar initial) {
  QPixmap picture(32, 32);
  // A new pixmap's contents are undefined, so the corners outside the disc have to be cleared
  // first.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(color);
  painter.setPen(color.darker(150));
  // The disc spans 1.5 to 30.5, so its outline, one pixel wide, reaches from 1 to 31 and is not
  // cut off by the 32-pixel picture.
  painter.drawEllipse(QRectF(1.5, 1.5, 29, 29));
  painter.setPen(Qt::white);
  painter.setFont(ui::ArialFont(16, true));
  painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QString(initial));
  return picture;
}

}  // namespace

void XDelete(const std::string& windowsPath) {
  try {
    // The path mapping is inside the try as well, so an rtl::Exception from either step is
    // dropped; exceptions of other types still reach the caller.
    os::ShellDelete(os::MapPath(windowsPath));
  } catch (const rtl::Exception&) {
    // The shell's answer is not looked at: a leftover that stays does no harm.
  }
}

// The services are kept by reference and must outlive the window.
TFrmPrincipal::TFrmPrincipal(PrincipalServices& services, QWidget* parent) : Form(parent), services_(services) {
  setObjectName(QStringLiteral("FrmPrincipal"));
  setWindowTitle(ui::ToQString(kTitle));
  setFixedSize(kWidth, kHeight);
  ui::SetBackground(*this, kBackground);
  setFont(ui::ArialFont(12, true));

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setMovable(false);
  ToolBar1->setIconSize(QSize(32, 32));
  ToolBar1->setGeometry(0, 0, kWidth, 59);
  // The first field is the address of a window member, so the loop below both creates each button
  // and fills its member. The rows' order is the toolbar's order.
  struct Spec {
    QToolButton** button;
    const char* name;
    const char* caption;
    const char* hint;
    const char* icon;  // freedesktop name
    QColor color;
  } specs[] = {
      {&TBcentro, "TBcentro", "Centro", "Datos del centro", "go-home", QColor(0x2E, 0x6D, 0xB4)},
      {&TBalu, "TBalu", "Alumnos", "Ver datos de los alumnos para su modificaci\xF3n", "document-open",
       QColor(0x3A, 0x9A, 0x5B)},
      {&TBverdatos, "TBverdatos", "VER  DATOS", nullptr, "system-users", QColor(0x8E, 0x5B, 0xB0)},
      {&TBCAL3, "TBCAL3", "CALIFICAR  3\xBA", nullptr, "accessories-text-editor", QColor(0xD9, 0x7B, 0x29)},
      {&TBCAL6, "TBCAL6", "CALIFICAR  6\xBA", nullptr, "tools-check-spelling", QColor(0xC0, 0x39, 0x2B)},
      {&TBY3, "TBY3", "Informes 3\xBA", nullptr, "document-print-preview", QColor(0x16, 0xA0, 0x85)},
      {&TBY6, "TBY6", "Informes 6\xBA", nullptr, "document-print", QColor(0x27, 0x80, 0xB9)},
      {&TB9, "TB9", "Informe CEN", nullptr, "emblem-documents", QColor(0x7F, 0x8C, 0x8D)},
      {&TBenviar, "TBenviar", "Enviar", nullptr, "document-send", QColor(0xB8, 0x86, 0x0B)},
      {&TBsalir, "TBsalir", "SALIR", nullptr, "application-exit", QColor(0x80, 0x00, 0x00)},
  };
  for (const Spec& spec : specs) {
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(QString::fromLatin1(spec.name));
    button->setText(ui::ToQString(spec.caption));
    if (spec.hint) button->setToolTip(ui::ToQString(spec.hint));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The fallback picture takes its initial from the button's text, so setText must come first
    // and a caption must not be empty: "Centro" gives a C.
    button->setIcon(ui::ThemeIcon(spec.icon, QIcon(Picture(spec.color, button->text().at(0)))));
    button->setIconSize(QSize(32, 32));
    button->setFixedSize(81, 53);
    button->setFont(ui::ArialFont(11, true));
    button->setEnabled(false);
    ToolBar1->addWidget(button);
    *spec.button = button;
  }

  RzLabel1 = new QLabel(ui::ToQString(kNotice), this);
  RzLabel1->setObjectName(QStringLiteral("RzLabel1"));
  RzLabel1->setAlignment(Qt::AlignCenter);
  // The label's top is 740 - 22 - 34 = 684 and its bottom 714, which leaves 4 pixels above the
  // status bar at 718.
  RzLabel1->setGeometry(0, kHeight - 22 - 34, kWidth, 30);

  StatusBar1 = new QFrame(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setGeometry(0, kHeight - 22, kWidth, 22);
  // One width for each entry of StatusPanels; a further panel needs a further width. The panels
  // start at 0, 100, 250, 900 and 940 and end at 980, short of the window's 1023.
  const int widths[] = {100, 150, 650, 40, 40};
  int left = 0;
  for (size_t i = 0; i < StatusPanels.size(); ++i) {
    auto* panel = new QLabel(StatusBar1);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(left, 0, widths[i], 22);
    panel->setFont(ui::ArialFont(11, false));
    left += widths[i];
    StatusPanels[i] = panel;
  }
  StatusPanels[2]->setText(ui::ToQString(kContact + ProgramConfig().SupportAddress));

  Lavison = new QLabel(ui::ToQString("Se est\xE1 realizando la copia."), this);
  Lavison->setObjectName(QStringLiteral("Lavison"));
  Lavison->setFont(ui::ArialFont(21, true));
  Lavison->setStyleSheet(QStringLiteral("color: red;"));
  // The label has to take the size of its text in the new font before its width is used to centre
  // it.
  Lavison->adjustSize();
  Lavison->move((kWidth - Lavison->width()) / 2, 300);
  AbMeter = new QProgressBar(this);
  AbMeter->setObjectName(QStringLiteral("AbMeter"));
  AbMeter->setGeometry(312, 350, 400, 24);
  PB1 = new QProgressBar(this);
  PB1->setObjectName(QStringLiteral("PB1"));
  PB1->setGeometry(312, 390, 400, 20);
  // The casts give the braced list a single element type; three different pointer types could not
  // be deduced.
  for (QWidget* upload : {static_cast<QWidget*>(Lavison), static_cast<QWidget*>(AbMeter), static_cast<QWidget*>(PB1)})
    upload->hide();

  ui::OnClick(TBcentro, [this] { TBcentroClick(); });
  ui::OnClick(TBalu, [this] { services_.Run(Task::Import); });
  ui::OnClick(TBverdatos, [this] { services_.Run(Task::Register); });
  ui::OnClick(TBCAL3, [this] { services_.Run(Task::Grade3); });
  ui::OnClick(TBCAL6, [this] { services_.Run(Task::Grade6); });
  // "Informes 3º" has no action.
  ui::OnClick(TBY6, [this] { services_.Run(Task::Report6); });
  ui::OnClick(TB9, [this] { services_.Run(Task::SchoolReport); });
  ui::OnClick(TBenviar, [this] { services_.Run(Task::Upload); });
  ui::OnClick(TBsalir, [this] { TBsalirClick(); });

  FormCreate();
}

// Repeats the order of the table in the constructor. A button left out here would stay disabled,
// since EnableToolbar goes through this list.
std::array<QToolButton*, 10> TFrmPrincipal::Buttons() const {
  return {TBcentro, TBalu, TBverdatos, TBCAL3, TBCAL6, TBY3, TBY6, TB9, TBenviar, TBsalir};
}

// The file name is appended directly, so this relies on ProgramFolder ending in a separator.
void TFrmPrincipal::FormCreate() { XDelete(os::ProgramFolder() + "interno.exe"); }

void TFrmPrincipal::showEvent(QShowEvent* event) {
  // Centred on the desktop.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  Form::showEvent(event);
}

// Deletes the contents first and then the folder itself; when the folder does not exist, nothing
// is asked for.
void TFrmPrincipal::FormShow() {
  if (os::FolderExists(os::MapPath(kScratchFolder))) {
    XDelete(std::string(kScratchFolder) + "\\*.*");
    XDelete(kScratchFolder);
  }
}

int TFrmPrincipal::Datoscentro() { return services_.Datoscentro(); }

void TFrmPrincipal::FormActivate() {
  // Checked before connecting, so that a missing file gives this message instead of a connection
  // error.
  if (!services_.DatabaseFileExists()) {
    ui::ShowMessage("No se encuentra el archivo de datos " + services_.DatabaseFile() + ". El programa se cerrar\xE1.");
    Close(1);
    return;
  }
  try {
    services_.Connect();
    // The count leaves its query open, so it is closed before the form works on the record.
    // EnableToolbar counts again afterwards, so a record entered in the form enables the whole
    // toolbar in this same activation.
    if (Datoscentro() == 0) {
      services_.CloseSchoolQuery();
      OpenSchoolRecord();
    }
  } catch (...) {
    // Without a close box, SALIR is the only way out.
    TBsalir->setEnabled(true);
    throw;
  }
  EnableToolbar();
  services_.CloseSchoolTable();
  services_.ResetDatabaseNames();
}

void TFrmPrincipal::EnableToolbar() {
  // Counts afresh because the school-record form may just have added the record: with 0 two
  // buttons are enabled, with 1 all ten.
  if (Datoscentro() > 0) {
    for (QToolButton* button : Buttons()) button->setEnabled(true);
  } else {
    TBcentro->setEnabled(true);
    TBsalir->setEnabled(true);
  }
}

// The empty function is the form's setup step, which this form does not need.
void TFrmPrincipal::OpenSchoolRecord() { ui::RunModal(shell::Frmcentro, [](shell::TFrmcentro&) {}, services_.SchoolRecords()); }

void TFrmPrincipal::TBcentroClick() {
  OpenSchoolRecord();
  EnableToolbar();
  services_.CloseSchoolTable();
}

// Closes without giving an exit code, unlike the missing-file case, which passes 1.
void TFrmPrincipal::TBsalirClick() { Close(); }

}  // namespace program
