/*
 * Builds the sixth-year answer window and wires its keyboard behaviour. The constructor makes the
 * four panels, BuildItems fills them from the key with one box or list per item, and SetTabOrder
 * then finds those controls by object name. ConnectItem gives the controls their focus moves,
 * taken from the item's neighbours within the competence. SetPupil has to run before the window
 * shows, because FormShow and the save read the pupil back from the header labels. Answers stay in
 * items_ until BtnGrabar6Click hands them to the store.
 */
#include "app/evaluation/Calificar6.h"

#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <array>
#include <optional>

#include "app/evaluation/Completeness.h"
#include "app/evaluation/ResultWrites.h"
#include "app/evaluation/SheetLook.h"
#include "platform/ui/AnswerCell.h"
#include "platform/ui/Guard.h"
#include "platform/ui/Messages.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScoreSelector.h"

namespace evaluation {

TFrmcalificar6* Frmcalificar6 = nullptr;

namespace {

// The values must match the Competence enumerators: BuildItems uses one loop index for the cast to
// Competence, for the panel and for these layout helpers.
enum { kCT = 0, kMA = 1, kLCC = 2, kLCE = 3 };

// Boxes are one pixel wider than their usual step, so neighbours overlap by a pixel: 29 wide every
// 28 pixels, 28 wide every 27.
constexpr QSize kBox(29, 27), kNarrowBox(28, 27), kExpressionBox(40, 28), kList(50, 27);

// Where item `number` of a competence stands within its panel.
QPoint ItemPlace(int competence, int number) {
  auto spread = [](int first, int last, int from, int to, int k) {  // evenly from `from` to `to`
    // Adding half the divisor rounds to the nearest pixel. Science item 2 gives (951 + 17) / 34 =
    // 28, so x = 31, where plain division would give 27 and x = 30.
    return from + ((k - first) * (to - from) + (last - first) / 2) / (last - first);
  };
  switch (competence) {
    case kCT:
      if (number <= 35) return {spread(1, 35, 3, 954, number), 56};
      // Second row, indexed from item 36; the lookup is unchecked, so a science item 41 would need
      // a sixth entry here.
      return {std::array{4, 32, 67, 123, 151}[std::size_t(number - 36)], 111};
    case kMA:
      if (number <= 6) return {3 + 28 * (number - 1), 60};
      if (number == 7) return {173, 60};
      return {spread(8, 35, 224, 979, number), 60};
    case kLCC:
      if (number <= 7) return {3 + 28 * (number - 1), 57};
      // Items 8, 16 and 25 each leave room for the 50-pixel list width before the next box: 199 +
      // 50 = 249, and box 9 starts at 252.
      if (number == 8) return {199, 57};
      if (number <= 15) return {252 + 27 * (number - 9), 57};
      if (number == 16) return {441, 57};
      if (number <= 24) return {492 + 28 * (number - 17), 57};
      if (number == 25) return {715, 57};
      if (number <= 30) return {766 + 28 * (number - 26), 57};
      return {std::array{5, 57, 85, 117, 168, 196}[std::size_t(number - 31)], 109};
    default:
      // Item n takes entry n - 1, so the 17 entries cover items 1 to 17 and a further item needs
      // its own.
      return {std::array{8, 61, 104, 157, 210, 253, 306, 349, 401, 443, 494, 545, 596, 647, 700, 739, 778}
                  [std::size_t(number - 1)],
              58};
  }
}

QSize ItemSize(int competence, const KeyItem& item) {
  // The list test comes first because expression mixes lists and boxes; a list there is 50 by 27,
  // not 40 by 28.
  if (item.kind == ItemKind::Graded) return kList;
  if (competence == kLCE) return kExpressionBox;
  if (competence == kLCC && item.number >= 9 && item.number <= 15) return kNarrowBox;
  return kBox;
}

struct CaptionLook {
  QColor colour;
  int pixels;
  bool underline;
};

// The item number above each control tells the item's kind by its colour.
CaptionLook ItemCaptionLook(int competence, const KeyItem& item) {
  const bool list = item.kind == ItemKind::Graded;
  switch (competence) {
    case kCT: {
      if (item.number == 1) return {kPurple, 19, true};
      // Item 1 has already returned, so this size serves the others: item 35 gets 17 pixels, a box
      // numbered 36 gets 16.
      const int pixels = item.number >= 36 && !list ? 16 : 17;
      if (list) return {kMaroon, 17, false};
      if (item.kind == ItemKind::Keyed) return {Qt::black, pixels, false};
      return {kMaroon, pixels, true};
    }
    case kMA:
      if (item.kind == ItemKind::Keyed) return {Qt::black, 16, false};
      return {kPurple, 19, false};
    case kLCC:
      if (list) return {kMaroon, 17, false};
      return {Qt::black, 16, false};
    default:
      return {Qt::black, 19, false};
  }
}

// Expression boxes whose click leaves the caret where the click put it.
constexpr std::array<std::string_view, 6> kNoClickHandling = {"lex5", "lex7", "lex9", "lex15", "lex16", "lex17"};

// The Tab order of the item controls, panel by panel.
std::vector<std::string> ItemTabOrder() {
  std::vector<std::string> names;
  // These names must equal the object names of the controls, because SetTabOrder looks them up
  // with findChild, which gives a null pointer for a name without a match.
  auto add = [&](const char* stem, int number) { names.push_back(stem + std::to_string(number)); };
  for (int k = 1; k <= 40; ++k)
    if (k != 38) add("ct", k);
  add("ctx", 38);
  for (int k = 1; k <= 35; ++k)
    if (k != 7) add("cm", k);
  add("cmx", 7);
  for (int k = 1; k <= 36; ++k)
    if (k != 8 && k != 16 && k != 25 && k != 26 && k != 31 && k != 34) add("cl", k);
  // cl26 is held back from the loop with the clx names, so Tab goes from cl36 through clx8, clx16
  // and clx25 before reaching it.
  for (const char* name : {"clx8", "clx16", "clx25", "cl26", "clx31", "clx34"}) names.push_back(name);
  for (int k : {2, 1, 3, 4, 6, 8, 10, 11, 12, 13, 14, 5, 7, 9, 15, 16, 17}) add("lex", k);
  return names;
}

}  // namespace

TFrmcalificar6::TFrmcalificar6(SheetStore& store, QWidget* parent)
    : ui::Form(parent), store_(store), items_(SixthYearKey()) {
  setObjectName(QStringLiteral("Frmcalificar6"));
  setWindowTitle(ui::ToQString("CALIFICAR  (ALUMNADO  6\xBA  PRIMARIA)"));
  setFixedSize(1039, 730);
  StyleSheetWindow(*this, "lex3");

  const PupilLabels pupil = PupilHeader(this, '6', 520, 719);
  Lalu6 = pupil.cie;
  Lorden6 = pupil.norden;
  Lnumero6 = pupil.numero;
  BtnSalir = SalirButton(this, {864, 2, 81, 39});
  Laviso1 = new QLabel(ui::ToQString("Si en alguna de las competencias, faltara asignar a alguna de las preguntas su "
                                     "correspondiente respuesta, NO SE GRABAR\xC1N DATOS DE DICHA COMPETENCIA."),
                       this);
  Laviso1->setObjectName(QStringLiteral("Laviso1"));
  Laviso1->setGeometry(4, 43, 819, 41);
  Laviso1->setFont(SheetFont(16));
  Laviso1->setWordWrap(true);
  BtnGrabar6 = ColouredButton(this, "BtnGrabar6", "GRABAR  DATOS", "#FCE7D1", {840, 51, 122, 36});

  // The literal is split after the escape because the A that follows is a hex digit and would
  // otherwise be read as part of it.
  RGCT6 = BannerPanel(this, "RGCT6", "COMPETENCIA  EN  CIENCIA  Y  TECNOLOG\xCD" "A", {2, 91, 1012, 158});
  RzGroupBox1 = BannerPanel(this, "RzGroupBox1", kMathematicsCaption, {1, 258, 1012, 109});
  RzGroupBox2 = BannerPanel(this, "RzGroupBox2", kComprehensionCaption, {2, 386, 1007, 149});
  RzGroupBox3 = BannerPanel(this, "RzGroupBox3", kExpressionCaption, {3, 570, 1010, 111});
  // BuildItems reads the panel pointers, so the panels come first; SetTabOrder finds the controls
  // by name, so it comes after.
  BuildItems();
  SetTabOrder();

  ui::OnClick(BtnGrabar6, [this] { BtnGrabar6Click(); });
  ui::OnClick(BtnSalir, [this] { BtnSalirClick(); });
}

void TFrmcalificar6::SetPupil(std::string_view cie, std::string_view norden, std::string_view numero) {
  // The order matters: Lalu6 carries the cie, Lorden6 the norden and Lnumero6 the numero, as in
  // the constructor.
  PupilLabels{Lalu6, Lorden6, Lnumero6}.Set(cie, norden, numero);
}

void TFrmcalificar6::BuildItems() {
  const std::array<QFrame*, 4> panels{RGCT6, RzGroupBox1, RzGroupBox2, RzGroupBox3};
  for (int c = 0; c < kCompetenceCount; ++c) {
    for (const KeyItem& item : CompetenceItems(static_cast<Competence>(c))) {
      // Create must come before ConnectItem, which fetches the control back from items_ by its
      // item.
      QWidget* control = items_.Create(item, panels[std::size_t(c)], QRect(ItemPlace(c, item.number), ItemSize(c, item)));
      const CaptionLook look = ItemCaptionLook(c, item);
      ItemCaption(control, std::to_string(item.number), look.colour, look.pixels, look.underline);
      ConnectItem(item, c);
    }
  }
}

void TFrmcalificar6::ConnectItem(const KeyItem& item, int competence) {
  // Null on the competence's last item, whose box then gets the event filter in place of the
  // Entered connection.
  const KeyItem* next = items_.Neighbour(item, 1);
  // The handler keeps a reference to the key item, so the items must outlive the window's
  // controls. At either end Neighbour gives null and the arrow does nothing.
  auto moveBy = [this, &item](int step) {
    if (const KeyItem* to = items_.Neighbour(item, step)) items_.Focus(*to);
  };
  if (ui::AnswerCell* cell = items_.Cell(item)) {
    if (next) {
      connect(cell, &ui::AnswerCell::Entered, this, ui::Guarded([this, next] { items_.Focus(*next); }));
    } else {
      cell->installEventFilter(this);  // the last box of its competence
    }
    cell->SetArrowHandler(ui::Guarded(moveBy));
    if (std::find(kNoClickHandling.begin(), kNoClickHandling.end(), item.control) == kNoClickHandling.end())
      connect(cell, &ui::AnswerCell::Clicked, this, ui::Guarded([cell] { cell->CaretToStart(); }));
    return;
  }
  ui::ScoreSelector* list = items_.List(item);
  // The handler dereferences `next` without a test, so in science, mathematics and comprehension a
  // list must not be the last item.
  if (competence != kLCE) {
    // A choice moves on to the next item, always a box; the arrows do nothing here.
    connect(list, &ui::ScoreSelector::Chosen, this, ui::Guarded([this, next] { items_.Focus(*next); }));
  } else if (item.control == "lex3") {
    const KeyItem* previous = items_.Neighbour(item, -1);
    list->SetArrowHandler(ui::Guarded([this, previous, moveBy](int step) {
      if (step < 0) {
        items_.Focus(*previous, false);  // box 2 keeps its caret where it was
      } else {
        moveBy(step);
      }
    }));
  } else if (item.control != "lex1") {
    // Expression list 1 gets no handler at all, and no expression list connects Chosen, so a
    // choice there triggers no focus move.
    list->SetArrowHandler(ui::Guarded(moveBy));
  }
}

void TFrmcalificar6::SetTabOrder() {
  std::vector<QWidget*> chain{BtnGrabar6, BtnSalir};
  for (const std::string& name : ItemTabOrder()) chain.push_back(findChild<QWidget*>(QString::fromStdString(name)));
  // Each call links one neighbouring pair, so the chain runs from the save button to the exit
  // button, then ct1, ct2 and onwards.
  for (std::size_t i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
  // The window opens with the focus on the first control of the Tab order (a dialog would give
  // it to its first button).
  chain.front()->setFocus();
}

bool TFrmcalificar6::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyRelease) {
    if (auto* cell = qobject_cast<ui::AnswerCell*>(watched)) {
      // The release follows the key press that edited the text, so the caret is reset after the
      // change. The event is not consumed: it still goes on to the base class.
      ui::RunGuarded([cell] {
        cell->setFocus(Qt::OtherFocusReason);
        cell->CaretToStart();
      });
    }
  }
  return ui::Form::eventFilter(watched, event);
}

void TFrmcalificar6::FormShow() {
  // The load goes by numero alone, whereas the save sends numero and cie. With nothing stored, the
  // controls keep their present state.
  if (std::optional<SheetEntries> stored = store_.LoadSheet(items_.Key(), ui::FromQString(Lnumero6->text())))
    items_.Show(*stored);
}

void TFrmcalificar6::BtnGrabar6Click() {
  // One snapshot serves the check and both writes, so what is saved is exactly what was checked.
  const SheetEntries sheet = items_.Entries();
  const CompetenceStates states = CheckCompetences(sheet);
  const std::string question = SaveQuestionText(states);
  // An empty question short-circuits the test, so a complete sheet is saved without a box; any
  // result other than Ok leaves before the store is touched.
  if (!question.empty() && ui::MessageBox(question, kSaveQuestionCaption, ui::MessageIcon::Warning,
                                          ui::MessageButtons::OkCancel) != ui::MessageResult::Ok)
    return;
  // Both write lists get the same states, so the answer row and the point row agree on which
  // competences are incomplete.
  store_.SaveRows({ui::FromQString(Lnumero6->text()), ui::FromQString(Lalu6->text()), SixthYearAnswerWrites(sheet, states),
                   SixthYearPointWrites(sheet, states)});
}

}  // namespace evaluation
