/*
 * Builds the school-record form, fills it from the store when it is shown and writes it back when
 * its contents are valid. The constructor creates the edit boxes and the province list from
 * parallel arrays; FormShow loads the record into them, Validate judges them, and BtnaccederClick
 * gathers them into a SchoolRecord for the store. Nothing is saved before that click, so closing
 * the form drops the edits.
 */
#include "app/shell/Centro.h"

#include <QPushButton>
#include <algorithm>

#include "app/shell/ProgramConfig.h"
#include "platform/rtl/Trim.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/EditBox.h"
#include "platform/ui/FocusSink.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Look.h"
#include "platform/ui/Messages.h"
#include "platform/ui/QtText.h"

namespace shell {

TFrmcentro* Frmcentro = nullptr;

namespace {

const QColor kBackground(0xDF, 0xE4, 0xE6);
const QColor kBoxColor(0xFD, 0xEA, 0xE1);
const char* const kCaption = "Datos del centro";
// The literal is split because a hex escape takes every hex digit after it: unsplit, the d of
// "digo" would be read as part of \xF3.
const char* const kMissingSchool = "No hay datos del c\xF3" "digo oficial/denominaci\xF3n/localidad/provincia.";
const char* const kMissingContact = "No hay datos del Tel\xE9" "fono/correo electr\xF3nico.";
const char* const kShortCode = "El c\xF3" "digo del centro debe tener 8 n\xFAmeros.";
const char* const kForeignCode = "El c\xF3" "digo de centro no se corresponde con un centro de Norvalia.";

QString BoxSheet(const QColor& color) {
  return QStringLiteral("background-color: %1; border: 1px solid black;").arg(color.name());
}

// A box that holds only blanks counts as empty, in line with the trimmed texts that
// BtnaccederClick stores.
bool Blank(const ui::EditBox* box) { return rtl::Trim(box->Text()).empty(); }

}  // namespace

TFrmcentro::TFrmcentro(SchoolRecordStore& store, QWidget* parent) : Form(parent), store_(store) {
  setObjectName(QStringLiteral("Frmcentro"));
  setWindowTitle(ui::ToQString("DATOS  DEL  CENTRO"));
  setFixedSize(801, 303);
  ui::SetBackground(*this, kBackground);
  const QFont labelFont = ui::ArialFont(16, true);

  struct Row {
    const char* label;
    int width;
  };
  const Row rows[] = {{"C\xF3" "digo oficial", 110}, {"Denominaci\xF3n", 540}, {"Localidad", 440},
                      {"Provincia", 240},           {"Direcci\xF3n", 570},   {"Tel\xE9" "fono", 120},
                      {"Correo electr\xF3nico", 570}};
  // These arrays run parallel to rows, so a new row needs an entry in each. The boxes are given as
  // addresses of the members, which lets the loop fill them; nullptr marks the province row, whose
  // limit of 0 is not used.
  ui::EditBox** boxes[] = {&codigo, &deno, &loca, nullptr, &Direc, &Telefono, &correo};
  const int limits[] = {8, 50, 40, 0, 60, 9, 60};
  const char* names[] = {"codigo", "deno", "loca", "cbprov", "Direc", "Telefono", "correo"};
  QWidget* order[7];
  for (int i = 0; i < 7; ++i) {
    // Rows are 34 apart and controls 28 high: row 0 starts at 14, row 6 at 14 + 6 * 34 = 218 and
    // ends at 246, above the buttons at 258.
    const int top = 14 + i * 34;
    ui::MakeLabel(*this, rows[i].label, labelFont, 16, top + 4);
    QWidget* control;
    if (boxes[i]) {
      auto* box = new ui::EditBox(this);
      box->SetLimit(limits[i]);
      box->setFont(ui::ArialFont(i == 0 || i == 5 ? 16 : 15, true));
      box->setStyleSheet(BoxSheet(kBoxColor));
      *boxes[i] = box;
      control = box;
    } else {
      cbprov = new ui::DropDownList(this);
      cbprov->setFont(ui::ArialFont(15, true));
      cbprov->SetEntries(ProgramConfig().Provinces);
      cbprov->SetColor(kBoxColor);
      cbprov->SetFrameColor(Qt::black);
      control = cbprov;
    }
    control->setObjectName(QString::fromLatin1(names[i]));
    control->setGeometry(210, top, rows[i].width, 28);
    order[i] = control;
  }
  codigo->SetUpperCase(true);
  Telefono->SetUpperCase(true);

  Btnacceder = ui::MakeButton(*this, "GRABAR", QColor(0xFC, 0xE6, 0xB6), QColor(), QRect(500, 258, 130, 34));
  BtnSalir = ui::MakeButton(*this, "SALIR", QColor(0xF3, 0xE6, 0x96), QColor(0x80, 0x00, 0x00), QRect(650, 258, 130, 34));
  Btnacceder->setObjectName(QStringLiteral("Btnacceder"));
  BtnSalir->setObjectName(QStringLiteral("BtnSalir"));
  for (QPushButton* button : {Btnacceder, BtnSalir}) button->setFont(ui::ArialFont(16, true));
  Panel = new ui::FocusSink(this);
  Panel->setObjectName(QStringLiteral("Panel"));

  // Each call links one pair, so the chain has to be built from front to back. It ends at correo,
  // the last entry of order, from where the next two calls lead to the buttons.
  for (int i = 1; i < 7; ++i) setTabOrder(order[i - 1], order[i]);
  setTabOrder(correo, Btnacceder);
  setTabOrder(Btnacceder, BtnSalir);

  ui::OnClick(Btnacceder, [this] { BtnaccederClick(); });
  ui::OnClick(BtnSalir, [this] { BtnSalirClick(); });
  connect(cbprov, &ui::DropDownList::Entered, this, ui::Guarded([this] { cbprovEnter(); }));
  connect(cbprov, &ui::DropDownList::Exited, this, ui::Guarded([this] { cbprovExit(); }));
  connect(cbprov, &ui::DropDownList::ClosedUp, this, ui::Guarded([this] { cbprovCloseUp(); }));
}

// Hiding the window while it is destroyed takes the focus from the list: its handlers must not
// run on a form that is half gone.
TFrmcentro::~TFrmcentro() { cbprov->disconnect(this); }

void TFrmcentro::FormShow() {
  const std::optional<SchoolRecord> record = store_.Load();
  // Without a stored record a default SchoolRecord is shown, so the boxes do not keep texts from
  // an earlier showing.
  const SchoolRecord shown = record.value_or(SchoolRecord{});
  codigo->SetText(shown.codigo);
  deno->SetText(shown.deno);
  loca->SetText(shown.loca);
  // Case is ignored so that a stored province written in other case than the list's entry is still
  // found.
  cbprov->SetValue(shown.provi, /*ignoreCase=*/true);
  Direc->SetText(shown.domi);
  Telefono->SetText(shown.telefono);
  correo->SetText(shown.correo);
}

// Tests the rules in order and stops at the first that fails. The address is not required. Only
// the prefix rule also moves the focus, back to the start of the code, and so it returns on its
// own; the other rules share the message box at the end.
bool TFrmcentro::Validate() {
  const char* failed = nullptr;
  if (Blank(codigo) || Blank(deno) || Blank(loca) || !cbprov->HasChoice()) {
    failed = kMissingSchool;
  } else if (Blank(Telefono) || Blank(correo)) {
    // A trimmed code of 7 characters fails and one of 8 passes. For text within the box's limit of
    // 8, passing also means that there are no outer blanks, which is why the prefix below can be
    // cut from the untrimmed text.
    failed = kMissingContact;
  } else if (rtl::Trim(codigo->Text()).size() <= 7) {
    failed = kShortCode;
  } else {
    const std::string prefix = codigo->Text().substr(0, 2);
    const std::vector<std::string>& prefixes = ProgramConfig().SchoolCodePrefixes;
    if (std::find(prefixes.begin(), prefixes.end(), prefix) == prefixes.end()) {
      ui::MessageBox(kForeignCode, kCaption, ui::MessageIcon::Information);
      codigo->setFocus(Qt::OtherFocusReason);
      codigo->CaretToStart();
      return false;
    }
  }
  if (failed) ui::MessageBox(failed, kCaption, ui::MessageIcon::Information);
  return failed == nullptr;
}

void TFrmcentro::BtnaccederClick() {
  if (!Validate()) return;
  SchoolRecord record;
  record.codigo = rtl::Trim(codigo->Text());
  record.deno = rtl::Trim(deno->Text());
  record.loca = rtl::Trim(loca->Text());
  record.provi = cbprov->Value();
  record.domi = rtl::Trim(Direc->Text());
  record.telefono = rtl::Trim(Telefono->Text());
  record.correo = rtl::Trim(correo->Text());
  // When saving raises, the error leaves the handler here and the success message is not shown.
  store_.Save(record);
  ui::ShowMessage("Datos grabados");
}

void TFrmcentro::BtnSalirClick() { Close(); }

// White marks the list while it has the focus; cbprovExit puts the common box colour back.
void TFrmcentro::cbprovEnter() { cbprov->SetColor(Qt::white); }

void TFrmcentro::cbprovExit() { cbprov->SetColor(kBoxColor); }

void TFrmcentro::cbprovCloseUp() { Panel->Take(); }

}  // namespace shell
