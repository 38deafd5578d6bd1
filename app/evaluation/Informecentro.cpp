/*
 * Runs the school-report window. Printing reopens the shield dataset, has FillTables turn the
 * results of NotasCentro6 into rows of the store's two in-memory tables, and lays report adapters
 * over those tables. The observations dataset is shared by the memo, the course choice and
 * "GRABAR": FormShow opens it, MoveToCourse decides which row is current, and the save posts that
 * row. Nothing may move or edit the observations before FormShow has opened them.
 */
#include "app/evaluation/Informecentro.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <string>
#include <vector>

#include "app/evaluation/INFOCENUU.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/report/DataSetAdapter.h"
#include "platform/report/Output.h"
#include "platform/rtl/OleVariant.h"
#include "platform/ui/Application.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Look.h"
#include "platform/ui/Messages.h"
#include "platform/ui/QtText.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/data/DBMemo.h"

namespace evaluation {

TFrmInformeCentro* FrmInformeCentro = nullptr;

namespace {

const QColor kBackground(0xEF, 0xDD, 0xF2);
const QColor kCourseColor(0xD2, 0xF2, 0xD5);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kNavy(0x00, 0x00, 0x80);
constexpr int kMemoLimit = 400;
// The school's single row has numbered group fields for this many groups only; further groups go
// just into the group table.
constexpr int kGroupsOnPageOne = 8;
// Indexed by the radio button's position, so the order must match the captions given to SetItems:
// 0 is "3", 1 is "6".
const char* const kCourseIds[] = {"3", "6"};


// Repaints one radio button only, so a change of course takes two calls, one for the button left
// and one for the button chosen.
void PaintItem(ui::RadioGroup& group, int index, bool selected) {
  QRadioButton* item = group.Item(index);
  item->setBackgroundRole(QPalette::Window);
  ui::SetBackground(*item, selected ? kYellow : kCourseColor);
}

// Serves both the school's row and a group's row, which share these five field names. The global
// mark is left to the caller because its field differs between the two tables. The row must
// already be in insert or edit state.
void WriteMarks(db::TDataSet& row, const SetMarks& marks) {
  row.FieldByName("CMAT").SetAsString(marks.mathematics.Text());
  row.FieldByName("CCT").SetAsString(marks.science.Text());
  row.FieldByName("CCLCOM").SetAsString(marks.comprehension.Text());
  row.FieldByName("CCLEXP").SetAsString(marks.expression.Text());
  row.FieldByName("CLGLOBAL").SetAsString(marks.language.Text());
}

// Creates the table empty from its definitions when it is closed, and empties it.
void Emptied(db::TClientDataSet& table) {
  if (!table.Active()) table.CreateDataSet();
  table.EmptyDataSet();
}

}  // namespace

// Builds the controls and binds the memo, but opens no data; that waits for FormShow.
TFrmInformeCentro::TFrmInformeCentro(SchoolReportStore& store, QWidget* parent) : Form(parent), store_(store) {
  setObjectName(QStringLiteral("FrmInformeCentro"));
  setWindowTitle(QStringLiteral("INFORME DE CENTRO"));
  setFixedSize(636, 444);
  ui::SetBackground(*this, kBackground);
  setFont(ui::ArialFont(12, true));

  RGcursos = new ui::RadioGroup(this);
  RGcursos->setObjectName(QStringLiteral("RGcursos"));
  RGcursos->SetCaption("CURSO");
  RGcursos->SetItems({"3\xBA de Primaria", "6\xBA de Primaria"});
  RGcursos->setFont(ui::ArialFont(16, true));
  // The "#RGcursos" selector keeps the border on the group box itself; a plain rule would also
  // reach the radio buttons inside it.
  RGcursos->setStyleSheet(QStringLiteral("QGroupBox#RGcursos { border: 1px solid %1; margin-top: 8px; } "
                                         "QGroupBox#RGcursos::title { subcontrol-origin: margin; left: 8px; }")
                              .arg(kNavy.name()));
  ui::SetBackground(*RGcursos, kCourseColor);
  RGcursos->setGeometry(8, 8, 153, 89);
  // Chosen before the changing handler is attached, so this first selection cannot reach
  // MoveToCourse while the observations are still unopened.
  RGcursos->SetItemIndex(1);
  RGcursos->SetChangingHandler([this](int index) { return RGcursosChanging(index); });

  lavisox = new QLabel(ui::ToQString("Procesando los datos"), this);
  lavisox->setObjectName(QStringLiteral("lavisox"));
  lavisox->setFont(ui::ArialFont(24, true));
  lavisox->setAlignment(Qt::AlignCenter);
  lavisox->setStyleSheet(QStringLiteral("color: white;"));
  lavisox->setGeometry(208, 72, 297, 33);
  lavisox->hide();

  BtnInfocentro = ui::MakeButton(*this, "IMPRMIR", QColor(0xF7, 0xEA, 0xCE), QColor(), QRect(419, 20, 81, 41));
  BtnInfocentro->setObjectName(QStringLiteral("BtnInfocentro"));
  // setStyleSheet replaces the whole sheet, so the hover rule is appended to the one MakeButton
  // left on the button.
  BtnInfocentro->setStyleSheet(BtnInfocentro->styleSheet() +
                               QStringLiteral(" QPushButton:hover { background-color: #F09B14; }"));
  BtnSalir = ui::MakeButton(*this, "SALIR", QColor(0xF3, 0xE6, 0x96), QColor(0x80, 0x00, 0x00), QRect(514, 21, 81, 39));
  BtnSalir->setObjectName(QStringLiteral("BtnSalir"));

  RzGroupBox3 = new QGroupBox(ui::ToQString("OBSERVACIONES INFORME DE CENTRO"), this);
  RzGroupBox3->setObjectName(QStringLiteral("RzGroupBox3"));
  RzGroupBox3->setStyleSheet(QStringLiteral("QGroupBox#RzGroupBox3 { background-color: #DFEBF7; border: 1px solid %1; "
                                            "margin-top: 8px; } QGroupBox#RzGroupBox3::title { subcontrol-origin: "
                                            "margin; left: 8px; }")
                                 .arg(kNavy.name()));
  RzGroupBox3->setGeometry(8, 109, 601, 297);
  RzDBMemo1 = new ui::DBMemo(RzGroupBox3);
  RzDBMemo1->setObjectName(QStringLiteral("RzDBMemo1"));
  RzDBMemo1->setGeometry(5, 24, 580, 209);
  RzDBMemo1->SetMaxLength(kMemoLimit);
  RzDBMemo1->SetDataSource(&store_.Observations());
  // The memo follows the current row of the observations, so moving to another course's row is
  // what changes the text shown.
  RzDBMemo1->SetDataField("observacen");
  RzButton2 = ui::MakeButton(*RzGroupBox3, "GRABAR", QColor(0xFC, 0xE6, 0xB6), QColor(), QRect(224, 248, 105, 38));
  RzButton2->setObjectName(QStringLiteral("RzButton2"));

  setTabOrder(RGcursos, BtnInfocentro);
  setTabOrder(BtnInfocentro, BtnSalir);
  setTabOrder(BtnSalir, RzDBMemo1);
  setTabOrder(RzDBMemo1, RzButton2);

  ui::OnClick(BtnInfocentro, [this] { BtnInfocentroClick(); });
  ui::OnClick(RzButton2, [this] { RzButton2Click(); });
  ui::OnClick(BtnSalir, [this] { BtnSalirClick(); });
}

// Brings the colours and the current row into line with the sixth year, the constructor's default
// choice. Closing before opening makes the table be read afresh, and MoveToCourse needs it open.
void TFrmInformeCentro::FormShow() {
  PaintItem(*RGcursos, 0, false);
  PaintItem(*RGcursos, 1, true);
  db::TDataSet& observations = *store_.Observations().DataSet();
  store_.Close(observations);
  store_.Open(observations);
  MoveToCourse("6");
}

void TFrmInformeCentro::MoveToCourse(const char* id) {
  db::TDataSet& observations = *store_.Observations().DataSet();
  if (observations.Locate("id", rtl::OleVariant::FromString(id), 0)) return;
  // The new row is only begun here: it stays in insert state, holding its id, until a Post stores
  // it.
  observations.Insert();
  observations.FieldByName("id").SetAsString(id);
}

// Called while ItemIndex still holds the old choice, which is how the button being left is found;
// a negative index means there is none to repaint. Returning true lets the change go through.
bool TFrmInformeCentro::RGcursosChanging(int newIndex) {
  if (RGcursos->ItemIndex() >= 0) PaintItem(*RGcursos, RGcursos->ItemIndex(), false);
  PaintItem(*RGcursos, newIndex, true);
  ui::RunGuarded([&] { MoveToCourse(kCourseIds[newIndex]); });
  return true;
}

void TFrmInformeCentro::RzButton2Click() {
  db::TDataSet& observations = *store_.Observations().DataSet();
  // Post needs a dataset in edit or insert state. A row just begun by MoveToCourse is already
  // being inserted, so only a browsed row is switched to editing.
  if (observations.State() == db::TDataSetState::dsBrowse) observations.Edit();
  observations.Post();
}

void TFrmInformeCentro::BtnSalirClick() {
  store_.Close(*store_.Observations().DataSet());
  Close();
}

// Writes the school's row first and then goes through the groups, each of which adds its global
// mark to that same row and a full row of its own to the group table. Both tables are emptied
// first, so a second print does not pile up rows.
void TFrmInformeCentro::FillTables() {
  const SetMarks school = NotasCentro6(store_, std::nullopt);

  db::TClientDataSet& centro = store_.CentroRows();
  Emptied(centro);
  centro.Insert();
  // A fixed key for the only row of this table; the loop below locates the row by it.
  centro.FieldByName("id").SetAsString("22");
  WriteMarks(centro, school);
  centro.FieldByName("globalcentro").SetAsString(school.global.Text());
  centro.Post();

  db::TClientDataSet& groups = store_.CentroGroupRows();
  Emptied(groups);
  // This runs at every print, so the old definitions are cleared before "yomo" is added again. The
  // index on `orden` hands the groups to the report in the order of store_.Groups().
  groups.IndexDefs().Clear();
  groups.IndexDefs().Add("yomo", "orden");
  groups.SetIndexName("yomo");

  int k = 0;
  for (const std::string& grupo : store_.Groups()) {
    ++k;
    const SetMarks marks = NotasCentro6(store_, grupo);
    centro.Locate("id", rtl::OleVariant::FromString("22"), 0);
    centro.Edit();
    // The third group fills global_3 with its letter and nota_g3 with its mark; a ninth group
    // skips this block and appears in the group table alone.
    if (k <= kGroupsOnPageOne) {
      centro.FieldByName(k == 1 ? "Global_1" : "global_" + std::to_string(k)).SetAsString(grupo);
      centro.FieldByName("nota_g" + std::to_string(k)).SetAsString(marks.global.Text());
    }
    centro.Post();
    groups.Insert();
    groups.FieldByName("orden").SetAsInteger(k);
    groups.FieldByName("GRUPO").SetAsString(grupo);
    WriteMarks(groups, marks);
    groups.Post();
  }
}

void TFrmInformeCentro::BtnInfocentroClick() {
  if (RGcursos->ItemIndex() < 0) {
    ui::ShowMessage("Falta el curso");
    return;
  }
  lavisox->show();
  // The computation below blocks the event loop, so pending events are handled now to get the
  // notice painted.
  ui::ProcessMessages();
  db::TDataSet& escudo = store_.Escudo();
  store_.Close(escudo);
  store_.Open(escudo);
  // Kept in a member because the report asks for these values by name, through the callback, while
  // it is being shown.
  values_ = store_.School();
  FillTables();
  lavisox->hide();
  ui::ProcessMessages();

  report::DataSetAdapter schoolRow(store_.CentroRows());
  report::DataSetAdapter groupRows(store_.CentroGroupRows());
  report::DataSetAdapter escudoRows(escudo);
  report::ShowReport(reports::FrxCentro6(schoolRow, groupRows, escudoRows, [this](const std::string& name) {
    return reports::FrxCentro6GetValue(values_, name);
  }));
  // Closed only after ShowReport, since escudoRows reads from this dataset.
  store_.Close(escudo);
}

}  // namespace evaluation
