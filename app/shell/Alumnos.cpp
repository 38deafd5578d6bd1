/*
 * Shows the pupils through one shared table and keeps the grid, the two radio groups and the
 * detail boxes on the same row. A hidden edit bound to the pupil number triggers numeroChange,
 * which copies the row into the unbound boxes. The course and group choices become filter
 * conditions in filtrado. Filtering, deleting and leaving can each first post a pending edit, so
 * they go through DroppingRefusedChange, which relies on the post-error handler installed by the
 * constructor. FormShow opens the table and BtnSalirClick removes the filter and closes it.
 */
#include "app/shell/Alumnos.h"

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "app/shell/DataSetFilter.h"
#include "app/shell/RegisterPrintouts.h"
#include "platform/data/DataSource.h"
#include "platform/data/DatabaseError.h"
#include "platform/data/Field.h"
#include "platform/rtl/Trim.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/EditBox.h"
#include "platform/ui/FocusSink.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Look.h"
#include "platform/ui/Messages.h"
#include "platform/ui/QtText.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/data/DBEdit.h"
#include "platform/ui/data/DBGrid.h"
#include "platform/ui/data/DBRadioGroup.h"

namespace shell {

TFrmalumnos* Frmalumnos = nullptr;

namespace {

const QColor kBackground(0xD3, 0xDD, 0xEF);
const QColor kPanelColor(0xFD, 0xF1, 0x9F);
const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kSelectionColor(0xFA, 0xE0, 0xDC);
const QColor kGroupColor(0xEA, 0xFE, 0xD3);
const QColor kLabelColor(0xFD, 0xF1, 0xEC);
const QColor kPrintColor(0xD2, 0xFD, 0xC8);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kButtonColor(0xF7, 0xEA, 0xCE);
const QColor kSalirColor(0xF3, 0xE6, 0x96);

// Runs an operation that begins with the table's browse check. When the check's post is refused,
// the error has been shown and the change dropped (the silent abort): the operation runs again.
template <class Fn>
void DroppingRefusedChange(const Fn& operation) {
  // The operation may run twice, so it must be repeatable from its start. Other exceptions pass
  // straight through, and an abort in the second run reaches the caller.
  try {
    operation();
  } catch (const db::EAbort&) {
    operation();
  }
}

// Course of the selection items 1 and 2.
std::string Course(int index) { return index == 1 ? "3" : "6"; }

}  // namespace

TFrmalumnos::TFrmalumnos(PupilRegisterStore& store, QWidget* parent) : Form(parent), store_(store) {
  setObjectName(QStringLiteral("Frmalumnos"));
  setWindowTitle(QStringLiteral("ALUMNADO"));
  setFixedSize(1010, 700);
  ui::SetBackground(*this, kBackground);
  const QFont font = ui::ArialFont(13, true);
  setFont(font);

  Galu = new ui::DBGrid(this);
  Galu->setObjectName(QStringLiteral("Galu"));
  Galu->setGeometry(8, 8, 994, 380);
  // Hidden, yet it still takes index 0. The columns are added in the order of the enum in the
  // class, and the cursor code relies on those indices matching.
  Galu->AddColumn("numero", "", 60).Visible = false;
  Galu->AddColumn("cie", "CIE", 140).ReadOnly = true;
  Galu->AddColumn("ape1", "1\xBA Apellido", 205).ReadOnly = true;
  Galu->AddColumn("ape2", "2\xBA Apellido", 205).ReadOnly = true;
  Galu->AddColumn("nomb", "Nombre", 205).ReadOnly = true;
  // Each entry gives field, title, width and whether the column is centred; only "grupo" keeps the
  // default alignment.
  for (auto [field, title, width, centred] : {std::tuple{"sexo", "Sexo", 30, true}, {"curso", "Curso", 38, true},
                                              {"grupo", "Grupo", 38, false}, {"medidas", "M.A.", 35, true}}) {
    ui::DBGridColumn& column = Galu->AddColumn(field, title, width);
    column.ReadOnly = true;
    if (centred) column.Alignment = Qt::AlignHCenter;
  }
  ui::DBGridColumn& orden = Galu->AddColumn("norden", "Orden", 45);
  orden.Alignment = Qt::AlignHCenter;
  // Offers the order numbers "1" to "35" as text.
  for (int i = 1; i <= 35; ++i) orden.PickList.push_back(std::to_string(i));
  orden.AlwaysShowEditButton = true;
  // An accepted order number: the cell cursor back to "CIE" and the focus to P4, which ends the
  // in-place editing; the grid writes the value into the row being edited.
  orden.OnUpdateData = [this](ui::DBGridColumn&, std::string&, bool&) {
    // The zero timer puts this off until control is back in the event loop, after the grid has
    // finished with the value; moving the cursor at once would interfere with the edit still in
    // progress. With the form as context, the call is dropped if the form is destroyed first.
    QTimer::singleShot(0, this, [this] {
      Galu->SetCurrentColumn(kCie);
      P4->Take();
    });
  };
  Galu->ColumnsChanged();
  Galu->SetEmptyText("NO HAY DATOS");
  // Clicks and column changes are both handled, so neither mouse nor keyboard leaves the cursor on
  // a display column.
  Galu->OnCellClick = [this](ui::DBGridColumn&) { KeepCursorOffDisplayColumns(); };
  Galu->OnColEnter = [this] { KeepCursorOffDisplayColumns(); };
  Galu->OnDrawColumnCell = [](ui::DBGrid::DrawCell& cell) {
    // The selection colours must be set before the test below, which copies the background. An "X"
    // in a selected row is thus drawn yellow on yellow, and in other rows in the row's own
    // background, so the cell looks blank in both cases.
    if (cell.selected) {
      cell.background = kYellow;
      cell.text = Qt::black;
    }
    if (cell.Column.FieldName == "medidas" && cell.Column.Field() != nullptr &&
        cell.Column.Field()->AsString() == "X")
      cell.text = cell.background;
  };

  // Course and group.
  SelBox = new QFrame(this);
  SelBox->setObjectName(QStringLiteral("SelBox"));
  SelBox->setGeometry(8, 396, 300, 150);
  ui::SetBackground(*SelBox, kSelectionColor);
  RGsel = new ui::RadioGroup(SelBox);
  RGsel->setObjectName(QStringLiteral("RGsel"));
  RGsel->SetCaption("SELECCIONAR");
  RGsel->SetItems({"Todos ", "3\xBA primaria", "6\xBA Primaria"});
  ui::SetBackground(*RGsel, kSelectionColor);
  RGsel->setGeometry(0, 0, 170, 150);
  // Chosen before the handler is installed: RGselChanging uses Cbgrupos, which does not exist yet
  // at this point.
  RGsel->SetItemIndex(0);
  RGsel->SetChangingHandler([this](int index) { return RGselChanging(index); });
  ui::MakeLabel(*SelBox, "Grupo", font, 186, 20);
  Cbgrupos = new ui::DropDownList(SelBox);
  Cbgrupos->setObjectName(QStringLiteral("Cbgrupos"));
  Cbgrupos->setGeometry(180, 44, 60, 26);
  // Groups belong to a course, so the list stays disabled until RGselChanging gets one.
  Cbgrupos->setEnabled(false);
  BtnBorrargrupo = ui::MakeButton(*SelBox, "B", QColor(0xD3, 0xF1, 0xD6), QColor(), QRect(250, 46, 25, 22));
  BtnBorrargrupo->setObjectName(QStringLiteral("BtnBorrargrupo"));

  // The current pupil.
  Datosalu = new QFrame(this);
  Datosalu->setObjectName(QStringLiteral("Datosalu"));
  Datosalu->setGeometry(320, 396, 480, 296);
  // The #Datosalu selector confines the border and background to this frame; without it the child
  // widgets would take them on too.
  Datosalu->setStyleSheet(
      QStringLiteral("QFrame#Datosalu { background-color: %1; border: 2px solid %2; }").arg(kPanelColor.name(), kMaroon.name()));
  const QString labelSheet =
      QStringLiteral("background-color: %1; border: 1px solid black; padding: 2px;").arg(kLabelColor.name());
  auto makeBox = [&](const char* name, const char* label, int top, int width) {
    QLabel* caption = ui::MakeLabel(*Datosalu, label, font, 10, top);
    caption->setStyleSheet(labelSheet);
    // Replaces the position MakeLabel gave with a fixed size, so that the four captions line up.
    caption->setGeometry(10, top, 96, 24);
    auto* box = new ui::EditBox(Datosalu);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(112, top, width, 24);
    box->setEnabled(false);
    return box;
  };
  ape1 = makeBox("ape1", "1\xBA Apellido", 10, 250);
  ape2 = makeBox("ape2", "2\xBA Apellido", 40, 250);
  nombre = makeBox("nombre", "Nombre", 70, 250);
  Grupo = makeBox("Grupo", "Grupo", 100, 40);
  db::TDataSource* pupils = &store_.Pupils();
  RGMedidas = new ui::DBRadioGroup(Datosalu);
  RGMedidas->setObjectName(QStringLiteral("RGMedidas"));
  RGMedidas->SetCaption("Medidas adoptadas (M.A.)");
  // Each pair is a caption and the code stored in the field. "X" is the value that the grid's
  // drawing code hides.
  RGMedidas->SetValueItems({{"SIN medidas", "X"},
                            {"Refuerzo educativo", "RE"},
                            {"Adaptaci\xF3n curricular significativa", "ACS"},
                            {"Desconocimiento de la Lengua castellana", "DLC"},
                            {"Adaptaci\xF3n de acceso", "AA"},
                            {"Programa de ampliaci\xF3n", "PA"}});
  RGMedidas->setGeometry(10, 130, 320, 156);
  RGsexo = new ui::DBRadioGroup(Datosalu);
  RGsexo->setObjectName(QStringLiteral("RGsexo"));
  RGsexo->SetCaption("Sexo");
  RGsexo->SetValueItems({{"Hombre", "H"}, {"Mujer", "M"}});
  RGsexo->setGeometry(340, 130, 130, 80);
  for (ui::DBRadioGroup* group : {RGMedidas, RGsexo}) {
    ui::SetBackground(*group, kGroupColor);
    // Disabled, so these groups only display the current row's values.
    group->setEnabled(false);
    group->SetDataSource(pupils);
  }
  RGMedidas->SetDataField("medidas");
  RGsexo->SetDataField("sexo");

  numero = new ui::DBEdit(this);
  numero->setObjectName(QStringLiteral("numero"));
  numero->hide();
  // Installed before the edit is bound, so that no change is missed. The boxes that numeroChange
  // fills are created above for the same reason.
  numero->OnChange = [this] { ui::RunGuarded([this] { numeroChange(); }); };
  numero->SetDataSource(pupils);
  numero->SetDataField("numero");
  P4 = new ui::FocusSink(this);
  P4->setObjectName(QStringLiteral("P4"));

  auto makeButton = [&](QWidget& parent, const char* name, const char* caption, const QColor& face,
                        const QColor& frame, const QRect& bounds) {
    QPushButton* button = ui::MakeButton(parent, caption, face, frame, bounds);
    button->setObjectName(QString::fromLatin1(name));
    button->setFont(font);
    return button;
  };
  BtnAlta = makeButton(*this, "BtnAlta", "ALTA", kButtonColor, QColor(), QRect(812, 396, 190, 36));
  BtnBorrar = makeButton(*this, "BtnBorrar", "BORRAR", kButtonColor, QColor(), QRect(812, 440, 190, 36));
  Btnacceder =
      makeButton(*this, "Btnacceder", "GRABAR MODIFICACIONES", kButtonColor, QColor(), QRect(812, 484, 190, 36));
  RzButton2 = makeButton(*this, "RzButton2", "TUTORES", kButtonColor, QColor(), QRect(812, 528, 190, 36));
  BtnSalir = makeButton(*this, "BtnSalir", "SALIR", kSalirColor, kMaroon, QRect(812, 648, 190, 40));

  Impresion = new QGroupBox(ui::ToQString("IDENTIFICACI\xD3N  ALUMNADO"), this);
  Impresion->setObjectName(QStringLiteral("Impresion"));
  Impresion->setGeometry(8, 552, 300, 140);
  ui::SetBackground(*Impresion, kPrintColor);
  RzButton1 = makeButton(*Impresion, "RzButton1", "IMPRIMIR ETIQUETAS ", kButtonColor, QColor(), QRect(10, 32, 280, 40));
  RzButton3 = makeButton(*Impresion, "RzButton3", "LISTADO POR GRUPOS", kButtonColor, QColor(), QRect(10, 84, 280, 40));

  Galu->SetDataSource(pupils);

  ui::OnClick(BtnSalir, [this] { BtnSalirClick(); });
  ui::OnClick(Btnacceder, [this] { BtnaccederClick(); });
  ui::OnClick(BtnBorrar, [this] { BtnBorrarClick(); });
  ui::OnClick(BtnAlta, [this] { BtnAltaClick(); });
  ui::OnClick(BtnBorrargrupo, [this] { BtnBorrargrupoClick(); });
  ui::OnClick(RzButton2, [this] { RzButton2Click(); });
  ui::OnClick(RzButton1, [this] { RzButton1Click(); });
  ui::OnClick(RzButton3, [this] { RzButton3Click(); });
  connect(Cbgrupos, &ui::DropDownList::Chosen, this, ui::Guarded([this] { CbgruposChange(); }));
  // Closing the list hands the focus to P4, whether or not an entry was chosen.
  connect(Cbgrupos, &ui::DropDownList::ClosedUp, this, [this] { P4->Take(); });

  // A post the table refuses: its error is shown and the pending change dropped, so that the
  // browse checks that follow (moving, filtering, leaving) do not run into it again.
  db::TDataSet& table = Talu();
  // The table belongs to the store and not to the form, so the handler found here is kept and the
  // destructor puts it back.
  previousPostError_ = table.OnPostError;
  // Captures nothing, so it does not depend on the form.
  table.OnPostError = [](db::TDataSet& dataSet, db::EDatabaseError& error, db::TDataAction& action) {
    ui::ShowException(error);
    dataSet.Cancel();
    // Ends the post with the silent EAbort that DroppingRefusedChange catches. As Cancel has
    // already dropped the change, the second run finds nothing left to post.
    action = db::TDataAction::daAbort;
  };
  PaintSelection(0, true);
}

TFrmalumnos::~TFrmalumnos() { Talu().OnPostError = previousPostError_; }

// The data source must already have its dataset when the form is constructed, since the
// constructor uses this reference.
db::TDataSet& TFrmalumnos::Talu() const { return *store_.Pupils().DataSet(); }

void TFrmalumnos::FormShow() {
  PaintSelection(0, true);
  store_.Open(Talu());
  // Called directly, so that the boxes and the panel's enabled state are right even if opening the
  // table brought no change event, as with an empty table.
  numeroChange();
}

void TFrmalumnos::PaintSelection(int index, bool selected) {
  QRadioButton* item = RGsel->Item(index);
  item->setBackgroundRole(QPalette::Window);  // a button fills with its Button colour otherwise
  ui::SetBackground(*item, selected ? kYellow : kSelectionColor);
}

// Runs while RGsel still holds the old index. That is why the old item can be found and unpainted
// here, and why the new index is handed to filtrado instead of being read from the group. The
// result is true in every case, so the choice is never turned down.
bool TFrmalumnos::RGselChanging(int newIndex) {
  if (RGsel->ItemIndex() >= 0) PaintSelection(RGsel->ItemIndex(), false);
  PaintSelection(newIndex, true);
  if (newIndex == 0) {
    Cbgrupos->SetEntries({});
    Cbgrupos->setEnabled(false);
    ui::RunGuarded([this] { DroppingRefusedChange([this] { store_.Filter().Remove(Talu()); }); });
  } else {
    Cbgrupos->setEnabled(true);
    ui::RunGuarded([&] {
      // Reloading the list first discards the old group, so that the new course is not filtered by
      // a group picked for the previous one.
      Buscargrupos(Course(newIndex));
      filtrado(newIndex);
    });
  }
  return true;
}

void TFrmalumnos::Buscargrupos(const std::string& curso) {
  // Emptied before the query, so that if reading the groups fails, those of the former course are
  // not left on offer.
  Cbgrupos->SetEntries({});
  Cbgrupos->SetEntries(store_.Groups(curso));
}

// Item 1 with group "B" gives curso = "3" and grupo = "B"; with no group chosen the course stands
// alone. The index must be 1 or 2.
void TFrmalumnos::filtrado(int index) {
  std::vector<FieldEquals> conditions{{"curso", Course(index)}};
  if (Cbgrupos->HasChoice()) conditions.push_back({"grupo", Cbgrupos->Value()});
  DroppingRefusedChange([&] { store_.Filter().Apply(Talu(), conditions); });
}

void TFrmalumnos::CbgruposChange() {
  if (RGsel->ItemIndex() == 1 || RGsel->ItemIndex() == 2) filtrado(RGsel->ItemIndex());
}

void TFrmalumnos::BtnBorrargrupoClick() {
  // With no choice, filtrado leaves the group condition out and the whole course shows again.
  Cbgrupos->setCurrentIndex(-1);
  CbgruposChange();
}

void TFrmalumnos::KeepCursorOffDisplayColumns() {
  const int column = Galu->CurrentColumn();
  // Indices 2 to 8 are sent back to 1, while "Orden" at 9 stays reachable. Column 1 is outside the
  // range, so a column event caused by this move does nothing more.
  if (column >= kApe1 && column <= kMedidas) Galu->SetCurrentColumn(kCie);
}

void TFrmalumnos::numeroChange() {
  db::TDataSet& table = Talu();
  // A closed or empty table has no row to read, so this returns before the first field access.
  if (!table.Active() || table.IsEmpty()) {
    Datosalu->setEnabled(false);
    return;
  }
  Datosalu->setEnabled(true);
  // The boxes hold copies of the row, not bindings, so any code that may change the current row
  // has to call this method again.
  nombre->SetText(table.FieldByName("nomb").AsString());
  ape1->SetText(table.FieldByName("ape1").AsString());
  ape2->SetText(table.FieldByName("ape2").AsString());
  Grupo->SetText(table.FieldByName("grupo").AsString());
}

void TFrmalumnos::BtnaccederClick() {
  db::TDataSet& table = Talu();
  if (table.IsEmpty()) return;
  // An order number picked but not yet stored belongs to the same row and goes out with the Post
  // below.
  table.Edit();
  auto writeName = [&](const ui::EditBox* box, const char* field) {
    // A blank box leaves the stored value as it is, so a name cannot be erased this way. Trimming
    // serves only the test: names are written as they stand in the box, whereas the group below is
    // written trimmed.
    if (!rtl::Trim(box->Text()).empty()) table.FieldByName(field).SetAsString(box->Text());
  };
  writeName(nombre, "nomb");
  writeName(ape1, "ape1");
  writeName(ape2, "ape2");
  const std::string group = rtl::Trim(Grupo->Text());
  if (!group.empty()) table.FieldByName("grupo").SetAsString(group);
  table.Post();
}

void TFrmalumnos::BtnAltaClick() {
  store_.EnterPupils();
  // Refreshes the copies, since the current row may be another one after pupils have been entered.
  numeroChange();
}

void TFrmalumnos::BtnBorrarClick() {
  db::TDataSet& table = Talu();
  if (table.IsEmpty()) return;
  const std::string question = "\xBFQuiere BORRAR todos los datos del alumno/a  " +
                               table.FieldByName("ape1").AsString() + " " + table.FieldByName("ape2").AsString() +
                               "," + table.FieldByName("nomb").AsString() + " ?";
  // Any answer but Ok leaves before anything is posted or deleted.
  if (ui::MessageBox(question, "Borrar profesor/a", ui::MessageIcon::Warning, ui::MessageButtons::OkCancel) !=
      ui::MessageResult::Ok)
    return;
  // An order number picked in this row is still pending: the row's buffer then differs from the
  // stored row, and deleting it would be taken for another program's change. It is posted first,
  // as leaving the row would (a refused post has been shown and dropped), so that the deletion
  // compares the row as stored and a failing deletion still keeps the number.
  DroppingRefusedChange([&table] { table.CheckBrowseMode(); });
  // Read now, while the row still exists, and quoted for use as an SQL text value: 123456 becomes
  // "123456" with its quotes.
  const std::string number = "\"" + table.FieldByName("numero").AsString() + "\"";
  const std::string course = table.FieldByName("curso").AsString();
  // The course decides which tables hold the pupil's results: three for "6", two for "3". With any
  // other course the list stays empty and only the pupil's own row is deleted.
  std::vector<std::string> tables;
  if (course == "6") tables = {"respuestas", "puntuacion", "observa6"};
  if (course == "3") tables = {"respu3", "puntu3"};

  // The pupil's rows and the pupil go together or not at all.
  store_.StartTransaction();
  try {
    for (const std::string& name : tables) store_.Execute("delete from " + name + " where numero=" + number);
    table.Delete();
    store_.Commit();
  } catch (...) {
    // The rollback and the refresh are guarded separately: a failure in one neither prevents the
    // other nor replaces the original error, which is thrown on at the end.
    ui::RunGuarded([this] { store_.Rollback(); });
    ui::RunGuarded([&table] { table.Refresh(); });
    throw;
  }
  // Comes after the commit and outside the try, so an error while rereading cannot lead to a
  // rollback of a finished deletion.
  table.Refresh();
  ui::ShowMessage("Datos borrados");
}

void TFrmalumnos::RzButton2Click() { ui::ShowMessage("En construcci\xF3n"); }

RegisterSelection TFrmalumnos::Selection() const {
  // An empty string stands for no group chosen.
  return SelectionOf(RGsel->ItemIndex(), Cbgrupos->HasChoice() ? Cbgrupos->Value() : std::string());
}

void TFrmalumnos::RzButton1Click() {
  ReportTables* tables = store_.Printouts();
  // Nothing is printed without report tables or without a pupil in the table as currently
  // filtered.
  if (tables == nullptr || Talu().IsEmpty()) return;
  PrintLabels(*tables, Selection());
}

void TFrmalumnos::RzButton3Click() {
  ReportTables* tables = store_.Printouts();
  if (tables == nullptr || Talu().IsEmpty()) return;
  PrintGroupLists(*tables, Selection());
}

void TFrmalumnos::BtnSalirClick() {
  db::TDataSet& table = Talu();
  // The filter goes first, while the table is still open, because removing it posts a pending
  // order number. If this or the closing of the table throws, Close is not reached and the form
  // stays open.
  DroppingRefusedChange([&] { store_.Filter().Remove(table); });
  store_.Close(table);
  Close();
}

}  // namespace shell
