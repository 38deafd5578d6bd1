/*
 * Runs the class list window: it shows the pupils of one course, narrows them by group and sends
 * the chosen pupil or rows to the answer sheets and printouts. SetMode records the course in the
 * hidden label Lcurso; FormShow and the handlers read it back through Course and List, so SetMode
 * must come before showing. The tables are reached through the ClassListStore, which has to
 * outlive the form. Observations pass through a data-bound memo, while eventFilter,
 * ObservationNewRecord and RzButton1Click tie each row to its pupil.
 */
#include "app/evaluation/Cali00.h"

#include <QDateTime>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "app/evaluation/Calificar3.h"
#include "app/evaluation/Calificar6.h"
#include "app/evaluation/GroupRecordSheet.h"
#include "app/evaluation/PupilReport.h"
#include "app/shell/DataSetFilter.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/rtl/OleVariant.h"
#include "platform/ui/DateBox.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Look.h"
#include "platform/ui/QtText.h"
#include "platform/ui/RunModal.h"
#include "platform/ui/data/DBGrid.h"
#include "platform/ui/data/DBMemo.h"

namespace evaluation {

TFrmCali00* FrmCali00 = nullptr;

namespace {

const QColor kBackground(0xEF, 0xDD, 0xF2);
const QColor kBoxColor(0xDF, 0xEB, 0xF7);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kLabelColor(0xFD, 0xF1, 0xEC);
// The escape \xBA ends at the space that follows; a hexadecimal digit put straight after it would
// be read as part of it.
const char* const kCaption6 = "ALUMNADO DE 6\xBA DE PRIMARIA";
const char* const kCaption3 = "ALUMNADO DE 3\xBA DE PRIMARIA";
constexpr int kMemoLimit = 400;

// A button of the list: #F7EACE, #F09B14 while the mouse is over it.
QPushButton* MakeHotButton(QWidget& parent, const char* name, const char* caption, const QRect& bounds) {
  QPushButton* button = ui::MakeButton(parent, caption, QColor(0xF7, 0xEA, 0xCE), QColor(), bounds);
  button->setObjectName(QString::fromLatin1(name));
  button->setFont(ui::ArialFont(12, true));
  button->setStyleSheet(QStringLiteral("QPushButton { background-color: #f7eace; }"
                                       " QPushButton:hover { background-color: #f09b14; }"));
  return button;
}

QGroupBox* MakeBox(QWidget& parent, const char* name, const char* caption, const QRect& bounds) {
  auto* box = new QGroupBox(ui::ToQString(caption), &parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(bounds);
  // The object name must be set before this, as the selector is built from it. Selecting by name
  // keeps border and background off the controls inside the box, and the margin leaves room for
  // the caption.
  box->setStyleSheet(QStringLiteral("QGroupBox#%1 { background-color: %2; border: 1px solid navy; margin-top: 8px; }"
                                    " QGroupBox#%1::title { subcontrol-origin: margin; left: 8px; }")
                         .arg(box->objectName(), kBoxColor.name()));
  return box;
}

}  // namespace

// Builds the controls as third-year grading needs them, which SetMode relies on, and hooks into
// the observation table until the destructor runs.
TFrmCali00::TFrmCali00(ClassListStore& store, QWidget* parent) : Form(parent), store_(store) {
  setObjectName(QStringLiteral("FrmCali00"));
  setWindowTitle(ui::ToQString(kCaption6));
  setFixedSize(1023, 734);
  ui::SetBackground(*this, kBackground);
  setFont(ui::ArialFont(12, true));

  Galu = new ui::DBGrid(this);
  Galu->setObjectName(QStringLiteral("Galu"));
  Galu->setGeometry(1, 7, 456, 674);
  // Columns are added in the order of the enum kNumero to kGrupo. This one is hidden; the handlers
  // read the pupil's number from the data set by field name.
  Galu->AddColumn("numero", "", 64).Visible = false;
  Galu->AddColumn("norden", "N\xBA. Orden", 65).Alignment = Qt::AlignHCenter;
  Galu->AddColumn("cie", "CIE  alumnado", 300).TitleFont = ui::ArialFont(13, true);
  Galu->AddColumn("grupo", "Grupo", 45).Alignment = Qt::AlignHCenter;
  Galu->ColumnsChanged();
  Galu->SetReadOnly(true);
  Galu->SetRowSelect(true);
  Galu->SetMultiSelect(true);
  Galu->SetShowTitles(true);
  Galu->SetShowIndicator(true);
  Galu->OnDrawColumnCell = [](ui::DBGrid::DrawCell& cell) {
    if (!cell.selected) return;
    cell.background = kYellow;
    cell.text = Qt::black;
  };

  RzGroupBox1 = new QFrame(this);
  RzGroupBox1->setObjectName(QStringLiteral("RzGroupBox1"));
  RzGroupBox1->setGeometry(464, 8, 329, 153);
  RzGroupBox1->setStyleSheet(
      QStringLiteral("QFrame#RzGroupBox1 { background-color: %1; border: 1px solid navy; }").arg(kBoxColor.name()));
  BtnCalificar = MakeHotButton(*RzGroupBox1, "BtnCalificar", "CALIFICAR\nALUMNO", QRect(8, 24, 105, 41));
  RzGroupBox2 = MakeBox(*RzGroupBox1, "RzGroupBox2", "FILTRO", QRect(120, 13, 162, 67));
  RzLabel6 = new QLabel(QStringLiteral("Grupo"), RzGroupBox2);
  RzLabel6->setObjectName(QStringLiteral("RzLabel6"));
  RzLabel6->setGeometry(13, 25, 52, 21);
  RzLabel6->setAlignment(Qt::AlignCenter);
  RzLabel6->setStyleSheet(QStringLiteral("background-color: %1; border: 1px solid black;").arg(kLabelColor.name()));
  Cbgruposx = new ui::DropDownList(RzGroupBox2);
  Cbgruposx->setObjectName(QStringLiteral("Cbgruposx"));
  Cbgruposx->setGeometry(69, 22, 52, 26);
  Cbgruposx->setFont(ui::ArialFont(15, true));
  Cbgruposx->SetFrameColor(Qt::gray);
  BtnBorrargrupo = ui::MakeButton(*RzGroupBox2, "B", QColor(0xD3, 0xF1, 0xD6), QColor(), QRect(128, 24, 25, 22));
  BtnBorrargrupo->setObjectName(QStringLiteral("BtnBorrargrupo"));
  BtnInforme = MakeHotButton(*RzGroupBox1, "BtnInforme", "INFORME\nALUMNOS", QRect(9, 100, 82, 41));
  Label4 = new QLabel(QStringLiteral("Fecha del informe"), RzGroupBox1);
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->setFont(ui::ArialFont(13, true));
  Label4->adjustSize();
  Label4->move(96, 100);
  auto* date = new ui::DateBox(QStringLiteral("dd/MM/yyyy"), RzGroupBox1);
  date->setObjectName(QStringLiteral("DTPFechaB"));
  // The form's font, which does not reach the box through the styled frame around it.
  date->setFont(ui::ArialFont(12, true));
  // Widened where the font needs it, so that no date of the mask is cut.
  date->Place(QRect(107, 118, 89, 23));
  DTPFechaB = date;
  BtnActa = MakeHotButton(*RzGroupBox1, "BtnActa", "IMPRIMIR\nACTA", QRect(224, 100, 80, 41));

  RGobserva = MakeBox(*this, "RGobserva", "OBSERVACIONES", QRect(464, 168, 534, 281));
  MEMO6 = new ui::DBMemo(RGobserva);
  MEMO6->setObjectName(QStringLiteral("MEMO6"));
  MEMO6->setGeometry(5, 24, 521, 193);
  MEMO6->SetMaxLength(kMemoLimit);
  MEMO6->SetDataSource(&store_.Observations());
  MEMO6->SetDataField("observa");
  MEMO6->installEventFilter(this);
  RzButton1 = MakeHotButton(*RGobserva, "RzButton1", "GRABAR", QRect(208, 232, 105, 38));

  BtnSalir = ui::MakeButton(*this, "SALIR", QColor(0xF3, 0xE6, 0x96), QColor(0x80, 0x00, 0x00), QRect(906, 10, 81, 39));
  BtnSalir->setObjectName(QStringLiteral("BtnSalir"));
  Lcurso = new QLabel(this);
  Lcurso->setObjectName(QStringLiteral("Lcurso"));
  Lcurso->setGeometry(848, 85, 57, 49);
  Lcurso->setFont(ui::ArialFont(24, true));
  Lcurso->hide();

  ui::OnClick(BtnCalificar, [this] { BtnCalificarClick(); });
  ui::OnClick(RzButton1, [this] { RzButton1Click(); });
  ui::OnClick(BtnBorrargrupo, [this] { BtnBorrargrupoClick(); });
  ui::OnClick(BtnSalir, [this] { BtnSalirClick(); });
  ui::OnClick(BtnInforme, [this] { BtnInformeClick(); });
  ui::OnClick(BtnActa, [this] { BtnActaClick(); });
  // The drop-down part closes before the choice is made: the filter reads it afterwards.
  connect(Cbgruposx, &ui::DropDownList::ClosedUp, this,
          [this] { QTimer::singleShot(0, this, [this] { ui::RunGuarded([this] { CbgruposxCloseUp(); }); }); });

  db::TDataSet& observations = Observations();
  // The data set outlives the form, so its earlier handler is kept, called from
  // ObservationNewRecord and put back by the destructor.
  previousNewRecord_ = observations.OnNewRecord;
  observations.OnNewRecord = [this](db::TDataSet& dataSet) { ObservationNewRecord(dataSet); };
}

// The handler installed by the constructor captures this; left in place, it would be called on a
// destroyed form at the next new row.
TFrmCali00::~TFrmCali00() { Observations().OnNewRecord = previousNewRecord_; }

void TFrmCali00::SetMode(ClassListMode mode) {
  const bool third = mode == ClassListMode::Grading3;
  const bool reports = mode == ClassListMode::Reports6;
  setWindowTitle(ui::ToQString(third ? kCaption3 : kCaption6));
  Lcurso->setText(third ? QStringLiteral("3") : QStringLiteral("6"));
  // Nothing is reset on this path, so third-year mode counts on a newly built form, not one
  // already switched to another mode.
  if (third) return;  // the form's defaults: everything shown, no check boxes
  BtnCalificar->setVisible(!reports);
  BtnCalificar->setEnabled(!reports);
  RGobserva->setVisible(!reports);
  for (QWidget* control : {static_cast<QWidget*>(BtnInforme), static_cast<QWidget*>(BtnActa),
                           static_cast<QWidget*>(DTPFechaB)}) {
    control->setVisible(reports);
    control->setEnabled(reports);
  }
  Label4->setVisible(reports);
  Galu->SetRowCheckBoxes(reports);
  Galu->resize(reports ? 470 : 456, Galu->height());
}

// Empty until SetMode has run; List then gives nullptr and the handlers that ask it leave the
// tables alone.
std::string TFrmCali00::Course() const { return ui::FromQString(Lcurso->text()); }

db::TDataSet* TFrmCali00::List() const {
  const std::string course = Course();
  if (course == "3") return store_.Third().DataSet();
  if (course == "6") return store_.Sixth().DataSet();
  return nullptr;
}

db::TDataSet& TFrmCali00::Pupils6() const { return *store_.Sixth().DataSet(); }

db::TDataSet& TFrmCali00::Observations() const { return *store_.Observations().DataSet(); }

// Closes both pupil lists and opens only that of the current course, so its rows are read again at
// each showing. An empty course opens nothing.
void TFrmCali00::FormShow() {
  DTPFechaB->setDateTime(QDateTime::currentDateTime());
  const std::string course = Course();
  db::TDataSet& third = *store_.Third().DataSet();
  if (course == "3") {
    store_.Close(Pupils6());
    store_.Close(third);
    store_.Open(third);
    Galu->SetDataSource(&store_.Third());
    // The observation box stays on the window, but no third-year pupil has an observation.
    MEMO6->SetDataSource(nullptr);
    FillGroups("3");
  } else if (course == "6") {
    store_.Close(third);
    store_.Close(Pupils6());
    store_.Open(Pupils6());
    Galu->SetDataSource(&store_.Sixth());
    MEMO6->SetDataSource(&store_.Observations());
    // Opened after the pupil list, whose current row supplies numero to a new observation.
    store_.Close(Observations());
    store_.Open(Observations());
    FillGroups("6");
  }
}

void TFrmCali00::FillGroups(const std::string& curso) {
  // Emptied first, so that a failure in Groups leaves no groups of the other course on offer.
  Cbgruposx->SetEntries({});
  Cbgruposx->SetEntries(store_.Groups(curso));
}

// The guard also covers a filter that leaves no pupil. The three values are copied into strings
// before the sheet opens, so the sheet doesn't depend on the list's cursor.
void TFrmCali00::BtnCalificarClick() {
  db::TDataSet* list = List();
  if (list == nullptr || !list->Active() || list->IsEmpty()) return;
  const std::string cie = list->FieldByName("cie").AsString();
  const std::string norden = list->FieldByName("norden").AsString();
  const std::string numero = list->FieldByName("numero").AsString();
  if (Course() == "3")
    ui::RunModal(Frmcalificar3, [&](TFrmcalificar3& sheet) { sheet.SetPupil(cie, norden, numero); },
                 store_.ThirdYearSheets());
  else
    ui::RunModal(Frmcalificar6, [&](TFrmcalificar6& sheet) { sheet.SetPupil(cie, norden, numero); },
                 store_.SixthYearSheets());
}

// Runs whenever the observation table starts a row, whether by typing or by GRABAR, and stamps it
// with the number of the pupil under the cursor at that moment. Without a current pupil numero is
// left as it is.
void TFrmCali00::ObservationNewRecord(db::TDataSet& observations) {
  db::TDataSet& pupils = Pupils6();
  if (pupils.Active() && !pupils.IsEmpty())
    observations.FieldByName("numero").SetAsString(pupils.FieldByName("numero").AsString());
  // Called last, the earlier handler finds numero already filled in.
  if (previousNewRecord_) previousNewRecord_(observations);
}

bool TFrmCali00::eventFilter(QObject* watched, QEvent* event) {
  // Typing into the memo of a pupil without an observation row starts that pupil's row (unless
  // the rows cannot be changed, as in a copy of the program that has the file read-only: then the
  // memo takes no typing, and GRABAR says why once).
  const bool typing = event->type() == QEvent::FocusIn ||
                      (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->text().isEmpty());
  // Only focus and keys that carry text count, so arrow keys start no row. After an insertion the
  // state is no longer dsBrowse, which keeps the next key presses from inserting again. An empty
  // observation table is taken to mean that the pupil has no row.
  if (watched == MEMO6 && typing && Course() == "6") {
    ui::RunGuarded([this] {
      db::TDataSet& observations = Observations();
      db::TDataSet& pupils = Pupils6();
      if (observations.Active() && observations.CanModify() && observations.State() == db::TDataSetState::dsBrowse &&
          observations.IsEmpty() && pupils.Active() && !pupils.IsEmpty())
        observations.Insert();
    });
  }
  // The event is handed on whether or not a row was started; this method never swallows it itself.
  return Form::eventFilter(watched, event);
}

void TFrmCali00::RzButton1Click() {
  if (Course() != "6") return;
  db::TDataSet& pupils = Pupils6();
  if (!pupils.Active() || pupils.IsEmpty()) return;
  const std::string numero = pupils.FieldByName("numero").AsString();
  // Read before Locate, Edit or Insert, as the memo is bound to this table and a change of row
  // could replace what was typed.
  const std::string text = MEMO6->StoredText();
  db::TDataSet& observations = Observations();
  // A pending row (typed, or started by the memo) is the current pupil's; otherwise the
  // pupil's one row is found, or inserted.
  if (observations.State() == db::TDataSetState::dsBrowse) {
    if (observations.Locate("numero", rtl::OleVariant::FromString(numero), 0))
      observations.Edit();
    else
      observations.Insert();
  }
  // For an inserted row ObservationNewRecord has set numero already; writing it here also covers
  // rows pending before the click.
  observations.FieldByName("numero").SetAsString(numero);
  observations.FieldByName("observa").SetAsString(text);
  observations.Post();
}

// Runs from a zero timer once the drop-down has closed. The old filter is removed first, so the
// new group is applied to the whole list.
void TFrmCali00::CbgruposxCloseUp() {
  db::TDataSet* list = List();
  if (list == nullptr) return;
  store_.Filter().Remove(*list);
  store_.Filter().Apply(*list, {{"grupo", Cbgruposx->Value()}});
}

void TFrmCali00::BtnBorrargrupoClick() {
  Cbgruposx->setCurrentIndex(-1);
  db::TDataSet* list = List();
  if (list == nullptr) return;
  // Without its filter the list is read again, and a read-only list is run anew from its first
  // row: the pupil the user stands on is found again by number.
  const std::string numero = list->Active() && !list->IsEmpty() ? list->FieldByName("numero").AsString() : "";
  // numero had to be read before this. With the cursor on 37 in a filtered list, 37 is noted, the
  // filter goes, and Locate returns to 37 in the full list. An empty list gives "" and no search.
  store_.Filter().Remove(*list);
  if (!numero.empty()) list->Locate("numero", rtl::OleVariant::FromString(numero), 0);
}

// Takes only the calendar date: FormShow fills the picker with date and time, and the time is
// dropped here.
rtl::TDateTime TFrmCali00::ReportDate() const {
  const QDate date = DTPFechaB->date();
  return rtl::EncodeDate(date.year(), date.month(), date.day());
}

void TFrmCali00::BtnInformeClick() {
  shell::ReportTables* tables = store_.Printouts();
  db::TDataSet* list = List();
  if (tables == nullptr || list == nullptr) return;
  // The selected rows are bookmarks of this list, so both must come from the same data set.
  PrintPupilReports(*tables, *list, Course(), Galu->SelectedRows(), ReportDate());
}

void TFrmCali00::BtnActaClick() {
  shell::ReportTables* tables = store_.Printouts();
  if (tables == nullptr) return;
  // The record sheet depends on the group chosen in the drop-down, not on selected rows; without a
  // choice the group is an empty string.
  PrintRecordSheet(*tables, Cbgruposx->HasChoice() ? Cbgruposx->Value() : std::string(), ReportDate());
}

// Handles both pupil lists, whichever course is shown. Each loses its filter before it is closed,
// so no group filter is left for the next opening. store_.Close closes a table, the bare Close at
// the end the form itself.
void TFrmCali00::BtnSalirClick() {
  for (db::TDataSet* list : {store_.Third().DataSet(), store_.Sixth().DataSet()}) {
    store_.Filter().Remove(*list);
    store_.Close(*list);
  }
  store_.CloseReportTables();
  store_.Close(Observations());
  Close();
}

}  // namespace evaluation
