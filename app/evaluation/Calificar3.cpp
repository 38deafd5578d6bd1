/*
 * Builds and runs the third-year answer sheet, generating its item controls from ThirdYearKey
 * instead of placing them one by one. The caller names the pupil with SetPupil, FormShow loads the
 * stored sheet by the number in the label, and GRABAR writes answers and points back. The form
 * keeps the pupil's data only in the three header labels, so SetPupil has to run before the window
 * is shown.
 */
#include "app/evaluation/Calificar3.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <optional>
#include <string>

#include "app/evaluation/ResultWrites.h"
#include "app/evaluation/SheetLook.h"
#include "platform/ui/AnswerCell.h"
#include "platform/ui/Guard.h"
#include "platform/ui/QtText.h"

namespace evaluation {

TFrmcalificar3* Frmcalificar3 = nullptr;

namespace {

constexpr QSize kBox(29, 27), kList(50, 27);
constexpr int kBoxStep = 34, kListStep = 54;

// The sections of the third-year key, in its order.
enum { kMA = 0, kCL = 1, kDictation = 2, kKnowledge = 3, kWritten = 4 };

// The first six mathematics boxes move the focus on after an accepted character.
constexpr int kMovingBoxes = 6;

}  // namespace

TFrmcalificar3::TFrmcalificar3(SheetStore& store, QWidget* parent)
    : ui::Form(parent), store_(store), items_(ThirdYearKey()) {
  setObjectName(QStringLiteral("Frmcalificar3"));
  setWindowTitle(ui::ToQString("CALIFICAR  (ALUMNADO  3\xBA  PRIMARIA)"));
  setFixedSize(892, 504);
  StyleSheetWindow(*this);

  const PupilLabels pupil = PupilHeader(this, '3', 380, 530);
  Lalu3 = pupil.cie;
  Lorden3 = pupil.norden;
  Lnumero3 = pupil.numero;
  BtnSalir = SalirButton(this, {790, 2, 81, 39});
  BtnGrabar6 = ColouredButton(this, "BtnGrabar6", "GRABAR  DATOS", "#FCE7D1", {749, 46, 122, 36});

  RzGroupBox1 = BannerPanel(this, "RzGroupBox1", kMathematicsCaption, {4, 90, 884, 100});
  RzGroupBox2 = BannerPanel(this, "RzGroupBox2", kComprehensionCaption, {4, 198, 884, 100});
  RzGroupBox3 = BannerPanel(this, "RzGroupBox3", kExpressionCaption, {4, 306, 884, 190});
  RGdictado = BannerPanel(RzGroupBox3, "RGdictado", "DICTADO", {8, 42, 282, 138}, 24, 13);
  RGconocimiento = BannerPanel(RzGroupBox3, "RGconocimiento", "CONOCIMIENTO DE LA LENGUA", {298, 42, 288, 138}, 24, 13);
  RGescrito = BannerPanel(RzGroupBox3, "RGescrito", "COMPRENSI\xD3N ESCRITA", {594, 42, 282, 138}, 24, 13);
  // BuildItems needs the five panels above, and SetTabOrder needs the controls it creates as well
  // as both buttons.
  BuildItems();
  SetTabOrder();

  ui::OnClick(BtnGrabar6, [this] { BtnGrabar6Click(); });
  ui::OnClick(BtnSalir, [this] { BtnSalirClick(); });
}

void TFrmcalificar3::SetPupil(std::string_view cie, std::string_view norden, std::string_view numero) {
  PupilLabels{Lalu3, Lorden3, Lnumero3}.Set(cie, norden, numero);
}

void TFrmcalificar3::BuildItems() {
  const AnswerKey& key = items_.Key();
  // One panel per section, in the order of the key's sections, since s indexes both.
  QFrame* const panels[] = {RzGroupBox1, RzGroupBox2, RGdictado, RGconocimiento, RGescrito};
  for (int s = 0; s < int(key.sections.size()); ++s) {
    for (const KeyItem& item : key.sections[std::size_t(s)].items) {
      const bool list = item.kind == ItemKind::Graded;
      const int position = item.number - 1;
      const int top = s == kMA || s == kCL ? 60 : 72;
      // Mathematics item 3 has position 2 and stands at x = 14 + 34 * 2 = 82; dictation item 3, a
      // list, at 8 + 54 * 2 = 116.
      const QPoint place = list ? QPoint(8 + kListStep * position, top) : QPoint(14 + kBoxStep * position, top);
      QWidget* control = items_.Create(item, panels[s], QRect(place, list ? kList : kBox));
      // Lists are captioned A to E, boxes by their number.
      ItemCaption(control, list ? std::string(1, char('A' + position)) : std::to_string(item.number), Qt::black, 16);
      if (ui::AnswerCell* cell = items_.Cell(item)) {
        connect(cell, &ui::AnswerCell::Clicked, this, ui::Guarded([cell] { cell->CaretToStart(); }));
        if (s == kMA && item.number <= kMovingBoxes) {
          // Item 6 moves on to item 7, so a next item exists for all six boxes. The pointer is
          // captured by value and leads into the static key.
          const KeyItem* next = items_.Neighbour(item, 1);
          connect(cell, &ui::AnswerCell::Entered, this, ui::Guarded([this, next] { items_.Focus(*next); }));
        }
      }
    }
  }
}

void TFrmcalificar3::SetTabOrder() {
  const AnswerKey& key = items_.Key();
  std::vector<QWidget*> chain;
  // The written part comes before dictation here, unlike in the key. The 59 items and two buttons
  // give 61 controls and 60 links.
  for (int s : {kMA, kCL, kKnowledge, kWritten, kDictation})
    for (const KeyItem& item : key.sections[std::size_t(s)].items) chain.push_back(items_.Control(item));
  chain.push_back(BtnSalir);
  chain.push_back(BtnGrabar6);
  for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
  // The window opens with the focus on the first control of the Tab order (a dialog would give
  // it to its first button).
  chain.front()->setFocus();
}

void TFrmcalificar3::FormShow() {
  // Without a stored sheet the optional is empty and the controls keep the state they already
  // have.
  if (std::optional<SheetEntries> stored = store_.LoadSheet(items_.Key(), ui::FromQString(Lnumero3->text())))
    items_.Show(*stored);
}

void TFrmcalificar3::BtnGrabar6Click() {
  // Read once, so that answers and points come from the same entries; both go to the store in one
  // call with numero and cie.
  const SheetEntries sheet = items_.Entries();
  store_.SaveRows({ui::FromQString(Lnumero3->text()), ui::FromQString(Lalu3->text()), ThirdYearAnswerWrites(sheet),
                   ThirdYearPointWrites(sheet)});
}

}  // namespace evaluation
