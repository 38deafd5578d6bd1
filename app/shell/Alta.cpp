/*
 * Lets the user type in one pupil after another and passes each to the store it was given. The
 * constructor lays out the boxes and wires the two buttons; showing the form works out the next
 * number and keeps it in a hidden label. GRABAR runs Validate, then Calcularnumero, then the
 * insert, and the pupil's number is taken from that label, so Calcularnumero has to come before
 * the insert. After an insert the number is worked out again and the boxes are emptied.
 */
#include "app/shell/Alta.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "app/shell/PupilNumber.h"
#include "platform/rtl/Trim.h"
#include "platform/ui/EditBox.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Look.h"
#include "platform/ui/Messages.h"
#include "platform/ui/QtText.h"
#include "platform/ui/RadioGroup.h"

namespace shell {

TFrmAlta* FrmAlta = nullptr;

namespace {

// Colours of the form, its text boxes and its two radio groups.
const QColor kBackground(0xD5, 0xF0, 0xDA);
const QColor kBoxColor(0xFD, 0xEA, 0xE1);
const QColor kGroupColor(0xFA, 0xE0, 0xDC);

// The escapes are single-byte accented letters, which is why the text goes through ui::ToQString
// before a label shows it.
const char* const kNotice =
    "METODO    NO  ACONSEJABLE     DE DAR DE ALTA A LOS ALUMNOS\n\n"
    " EN LAS PRUEBAS DE LA EVALUACI\xD3N QUORVELIZADA,\n\n"
    " POR LA DIFICULTAD EN LA TRANSCRIPCI\xD3N DEL CIE DEL ALUMNADO.";

// Validate and the insert both read the boxes through this, so the text checked is the text
// stored.
std::string Trimmed(const ui::EditBox* box) { return rtl::Trim(box->Text()); }

}  // namespace

TFrmAlta::TFrmAlta(PupilEntryStore& store, QWidget* parent) : Form(parent), store_(store) {
  setObjectName(QStringLiteral("FrmAlta"));
  setWindowTitle(ui::ToQString("ALTA DE ALUMNOS"));
  setFixedSize(720, 520);
  ui::SetBackground(*this, kBackground);
  const QFont labelFont = ui::ArialFont(16, true);
  const QFont boxFont = ui::ArialFont(16, true);
  const QString boxSheet = QStringLiteral("background-color: %1; border: 1px solid black;").arg(kBoxColor.name());

  // Puts a label and its box on one row; the label sits 4 pixels lower than the box, so a box at
  // 20 has its label at 24.
  auto makeBox = [&](const char* name, const char* label, int limit, int top, int width) {
    ui::MakeLabel(*this, label, labelFont, 24, top + 4);
    auto* box = new ui::EditBox(this);
    box->setObjectName(QString::fromLatin1(name));
    box->SetLimit(limit);
    box->setFont(boxFont);
    box->setStyleSheet(boxSheet);
    box->setGeometry(180, top, width, 28);
    return box;
  };
  ape1 = makeBox("ape1", "1\xBA APELLIDO", 30, 20, 380);
  ape2 = makeBox("ape2", "2\xBA APELLIDO", 30, 58, 380);
  nomb = makeBox("nomb", "NOMBRE", 30, 96, 380);
  grupo = makeBox("grupo", "GRUPO", 1, 134, 40);
  // Groups and CIEs are held in capitals however they are typed.
  grupo->SetUpperCase(true);
  grupo->setAlignment(Qt::AlignCenter);

  auto makeGroup = [&](const char* name, const char* caption, std::vector<std::string> items, int columns,
                       const QRect& bounds) {
    auto* group = new ui::RadioGroup(this);
    group->setObjectName(QString::fromLatin1(name));
    group->SetCaption(caption);
    group->setFont(labelFont);
    group->SetItems(items);
    group->SetColumns(columns);
    ui::SetBackground(*group, kGroupColor);
    group->setGeometry(bounds);
    return group;
  };
  RGcurso = makeGroup("RGcurso", "CURSO", {"3\xBA primaria", "6\xBA Primaria"}, 1, QRect(180, 176, 200, 86));
  RGsexo = makeGroup("RGsexo", "SEXO", {"HOMBRE", "MUJER"}, 2, QRect(400, 176, 260, 86));
  cie = makeBox("cie", "CIE", 16, 278, 240);
  cie->SetUpperCase(true);

  Aviso = new QLabel(ui::ToQString(kNotice), this);
  Aviso->setObjectName(QStringLiteral("Aviso"));
  Aviso->setFont(ui::ArialFont(14, true));
  Aviso->setAlignment(Qt::AlignCenter);
  // The system's window colour: that of a text box's background.
  const QColor windowColor = QApplication::palette().color(QPalette::Base);
  Aviso->setStyleSheet(QStringLiteral("background-color: %1; border: 2px solid navy;").arg(windowColor.name()));
  Aviso->setGeometry(24, 322, 672, 120);

  Lnumero = new QLabel(this);
  Lnumero->setObjectName(QStringLiteral("Lnumero"));
  Lnumero->hide();

  Btnacceder = ui::MakeButton(*this, "GRABAR", QColor(0xFC, 0xE6, 0xB6), QColor(), QRect(420, 462, 130, 36));
  BtnSalir = ui::MakeButton(*this, "SALIR", QColor(0xF3, 0xE6, 0x96), QColor(0x80, 0x00, 0x00), QRect(566, 462, 130, 36));
  Btnacceder->setObjectName(QStringLiteral("Btnacceder"));
  BtnSalir->setObjectName(QStringLiteral("BtnSalir"));
  for (QPushButton* button : {Btnacceder, BtnSalir}) button->setFont(labelFont);

  // The radio groups take part through their single buttons, so that Tab passes through each
  // option in turn.
  QWidget* order[] = {ape1, ape2, nomb, grupo, RGcurso->Item(0), RGcurso->Item(1), RGsexo->Item(0),
                      RGsexo->Item(1), cie, Btnacceder, BtnSalir};
  // Links neighbours in pairs: 11 widgets give 10 links, from ape1 to ape2 up to Btnacceder to
  // BtnSalir.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  ui::OnClick(Btnacceder, [this] { BtnaccederClick(); });
  ui::OnClick(BtnSalir, [this] { BtnSalirClick(); });
}

void TFrmAlta::FormShow() { Calcularnumero(); }

// With no number left, the label is emptied as well, so it cannot go on showing an earlier number.
bool TFrmAlta::Calcularnumero() {
  const std::optional<std::string> next = NextPupilNumber(store_.LargestNumber());
  Lnumero->setText(ui::ToQString(next.value_or("")));
  return next.has_value();
}

// The chain stops at the first failing rule, so one message is shown at a time. The second surname
// is not checked and may stay blank.
bool TFrmAlta::Validate() {
  const char* failed = nullptr;
  const std::string cieText = Trimmed(cie);
  if (Trimmed(ape1).empty()) {
    failed = "Falta el dato del 1\xBA apellido";
  } else if (Trimmed(nomb).empty()) {
    failed = "Falta el dato del nombre";
  } else if (cieText.empty()) {
    // The box takes at most 16 characters, but the length is measured after trimming: 15
    // characters and a trailing blank fill the box, count as 15 and are refused.
    failed = "Falta el dato del CIE";
  } else if (cieText.size() != 16) {
    // An index below 0 means that no option is chosen, the state Empty leaves behind.
    failed = "El dato del CIE debe tener 16 caracteres";
  } else if (RGcurso->ItemIndex() < 0) {
    failed = "Falta el dato del curso";
  } else if (Trimmed(grupo).empty()) {
    failed = "Falta el dato del grupo";
  } else if (RGsexo->ItemIndex() < 0) {
    failed = "Falta el dato del sexo";
  }
  if (failed) ui::ShowMessage(failed);
  return failed == nullptr;
}

void TFrmAlta::BtnaccederClick() {
  if (!Validate()) return;
  // The number shown may have been taken since it was read: read it again just before inserting.
  if (!Calcularnumero()) return ui::ShowMessage(kNoPupilNumberLeft);
  NewPupil pupil;
  pupil.numero = ui::FromQString(Lnumero->text());
  pupil.ape1 = Trimmed(ape1);
  pupil.ape2 = Trimmed(ape2);
  pupil.nomb = Trimmed(nomb);
  // Validate has ruled out an index below 0, so the two items map fully: 0 gives course "3" and 1
  // gives "6". The sex below works the same way, with "H" and "M".
  pupil.curso = RGcurso->ItemIndex() == 0 ? "3" : "6";
  pupil.sexo = RGsexo->ItemIndex() == 0 ? "H" : "M";
  pupil.grupo = Trimmed(grupo);
  pupil.cie = Trimmed(cie);
  // An exception here skips the two calls below, which is how the typed data survives a failed
  // insert.
  store_.Insert(pupil);
  Calcularnumero();
  Empty();
}

void TFrmAlta::Empty() {
  for (ui::EditBox* box : {ape1, ape2, nomb, grupo, cie}) box->SetText("");
  // -1 clears the choice, so the next pupil needs an explicit course and sex.
  RGcurso->SetItemIndex(-1);
  RGsexo->SetItemIndex(-1);
}

void TFrmAlta::BtnSalirClick() { Close(); }

}  // namespace shell
