// The sixth-year answer sheet as a real window under the offscreen platform, opened modally as
// the class list opens it and driven key by key: what every box takes, where the focus and the
// caret go, the arrows, key release on the last boxes, clicks, list choices, the Tab order, the
// loading of a stored row and the save with its question, through a store of the test's own.
#include "app/evaluation/Calificar6.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/evaluation/Scoring.h"
#include "platform/ui/AnswerCell.h"
#include "platform/ui/MessagePresenter.h"
#include "platform/ui/QtMessageBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScoreSelector.h"
#include "platform/ui/ScriptedMessages.h"
#include "tests/app/evaluation/support/FakeSheetStore.h"
#include "tests/app/evaluation/support/SheetRun.h"
#include "tests/platform/ui/support/KeyInput.h"
#include "tests/platform/ui/support/MessagePrint.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace evaluation {
namespace {

using test::FakeSheetStore;
using test::FocusName;
using ui::test::ClickAt;
using ui::test::PressKey;
using ui::test::ReleaseKey;
using ui::test::TypeCharacter;

// The tables in these tests name an item by its control, while stored rows are keyed by field, and
// the two differ: the list ctx38 is stored under ct82. This lookup turns the control name into the
// key item that gives access to both.
const KeyItem& Item(std::string_view control) { return test::ItemOf(SixthYearKey(), control); }

// The last item of each competence.
const std::set<std::string, std::less<>> kLastBoxes = {"ct40", "cm35", "cl36", "lex17"};

// A stored row for every item: keyed items their key, open items "1", lists "0,5".
FakeSheetStore::Row FullAnswerRow() {
  // The two identity fields come first. With one field for each of the 128 items the row has 130
  // fields, the same size the save test expects of a stored row.
  FakeSheetStore::Row row{{"numero", test::kNumero}, {"cie", test::kCie}};
  for (const KeyItem& item : SixthYearKey().items)
    row[std::string(item.field)] = item.kind == ItemKind::Keyed ? std::string(1, item.key)
                                   : item.kind == ItemKind::Open ? "1"
                                                                 : "0,5";
  return row;
}

// Each test gets a fresh fixture, so neither stored rows nor recorded messages leak between tests.
// Within one test the store outlives Run, which lets a test change the rows and open the sheet a
// second time, or check the counters after the window has closed.
class Calificar6Test : public ::testing::Test {
 protected:
  // Qt needs the application object before the first widget exists, so it is obtained here, ahead
  // of any Run.
  void SetUp() override { ui::test::TheApplication(); }
  // The body runs while the sheet is open, and its reference to the sheet should not be kept
  // afterwards. A failing ASSERT inside the body leaves only that lambda, so statements after Run
  // still execute.
  void Run(const std::function<void(TFrmcalificar6&)>& body) { test::RunSheet(Frmcalificar6, store, body); }

  ui::InstalledScriptedMessages messages;
  FakeSheetStore store;
};

TEST_F(Calificar6Test, WindowCaptionsAndLayout) {
  Run([&](TFrmcalificar6& sheet) {
    EXPECT_EQ(Frmcalificar6, &sheet);
    // FromQString yields single-byte text, so accented letters are written as hex escapes: BA is
    // the ordinal sign after the 6.
    EXPECT_EQ(ui::FromQString(sheet.windowTitle()), "CALIFICAR  (ALUMNADO  6\xBA  PRIMARIA)");
    EXPECT_EQ(sheet.size(), QSize(1039, 730));
    EXPECT_FALSE(sheet.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(sheet.windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(ui::FromQString(sheet.Lalu6->text()), test::kCie);
    EXPECT_EQ(ui::FromQString(sheet.Lorden6->text()), test::kNorden);
    EXPECT_EQ(ui::FromQString(sheet.Lnumero6->text()), test::kNumero);
    EXPECT_EQ(ui::FromQString(sheet.Laviso1->text()),
              "Si en alguna de las competencias, faltara asignar a alguna de las preguntas su correspondiente "
              "respuesta, NO SE GRABAR\xC1N DATOS DE DICHA COMPETENCIA.");
    EXPECT_EQ(ui::FromQString(sheet.BtnGrabar6->text()), "GRABAR  DATOS");
    EXPECT_EQ(ui::FromQString(sheet.BtnSalir->text()), "SALIR");
    // Rectangles are x, y, width and height in the parent's coordinates, so BtnSalir starts at x
    // 864 and is 81 wide.
    struct Geometry {
      QWidget* widget;
      QRect rect;
    } geometries[] = {
        {sheet.Lalu6, {127, 8, 226, 25}},      {sheet.Lorden6, {607, 8, 39, 25}},
        {sheet.Lnumero6, {719, 8, 98, 25}},    {sheet.BtnSalir, {864, 2, 81, 39}},
        {sheet.Laviso1, {4, 43, 819, 41}},     {sheet.BtnGrabar6, {840, 51, 122, 36}},
        {sheet.RGCT6, {2, 91, 1012, 158}},     {sheet.RzGroupBox1, {1, 258, 1012, 109}},
        {sheet.RzGroupBox2, {2, 386, 1007, 149}}, {sheet.RzGroupBox3, {3, 570, 1010, 111}},
    };
    for (const Geometry& g : geometries) EXPECT_EQ(g.widget->geometry(), g.rect) << g.widget->objectName().toStdString();
    // The first caption is split after the escape CD because a hex escape takes in every hex digit
    // that follows it, and the A would be read as part of the number. D3 followed by N needs no
    // split, as N is not a hex digit.
    struct Banner {
      QWidget* panel;
      const char* caption;
    } banners[] = {
        {sheet.RGCT6, "COMPETENCIA  EN  CIENCIA  Y  TECNOLOG\xCD" "A"},
        {sheet.RzGroupBox1, "COMPETENCIA  MATEM\xC1TICA"},
        {sheet.RzGroupBox2, "COMPETENCIA  EN  COMUNICACI\xD3N LING\xDC\xCDSTICA   (COMPRENSI\xD3N)"},
        {sheet.RzGroupBox3, "COMPETENCIA  EN  COMUNICACI\xD3N LING\xDC\xCDSTICA   (EXPRESI\xD3N)"},
    };
    for (const Banner& b : banners) {
      // The banner is found by name, the panel's object name plus "Banner", so renaming a panel
      // without its label makes this lookup fail. The ASSERT stops the body before a null banner
      // is used.
      auto* banner = b.panel->findChild<QLabel*>(b.panel->objectName() + QStringLiteral("Banner"));
      ASSERT_NE(banner, nullptr);
      EXPECT_EQ(ui::FromQString(banner->text()), b.caption);
      EXPECT_EQ(banner->height(), 32);  // below the frame's line
    }
    // Controls by item: kind, place, size and caption, as the sheet draws them.
    struct Control {
      const char* name;
      QRect rect;
      bool list;
    } controls[] = {
        {"ct1", {3, 56, 29, 27}, false},    {"ct35", {954, 56, 29, 27}, false}, {"ct36", {4, 111, 29, 27}, false},
        {"ctx38", {67, 111, 50, 27}, true}, {"ct40", {151, 111, 29, 27}, false}, {"cm6", {143, 60, 29, 27}, false},
        {"cmx7", {173, 60, 50, 27}, true},  {"cm8", {224, 60, 29, 27}, false},  {"cm35", {979, 60, 29, 27}, false},
        {"cl9", {252, 57, 28, 27}, false},  {"cl15", {414, 57, 28, 27}, false}, {"clx16", {441, 57, 50, 27}, true},
        {"cl30", {878, 57, 29, 27}, false}, {"clx31", {5, 109, 50, 27}, true},  {"cl36", {196, 109, 29, 27}, false},
        {"lex1", {8, 58, 50, 27}, true},    {"lex2", {61, 58, 40, 28}, false},  {"lex14", {647, 58, 50, 27}, true},
        {"lex17", {778, 58, 40, 28}, false},
    };
    // A sample from each panel: both ends of its rows, the boxes around a list and the lists
    // themselves. The cast to ScoreSelector tells the two kinds apart, so a box built where a list
    // belongs fails even with the right geometry.
    for (const Control& c : controls) {
      QWidget* control = sheet.Items().Control(Item(c.name));
      EXPECT_EQ(control->objectName().toStdString(), c.name);
      EXPECT_EQ(control->geometry(), c.rect) << c.name;
      EXPECT_EQ(qobject_cast<ui::ScoreSelector*>(control) != nullptr, c.list) << c.name;
      EXPECT_EQ(control->font().pixelSize(), 16);
      EXPECT_TRUE(control->font().bold());
    }
    // Unlike the sample above, this goes through the whole key. The caption is a sibling of the
    // control, named after it plus "Caption", and shows the item number rather than the control or
    // field name.
    for (const KeyItem& item : SixthYearKey().items) {
      QWidget* control = sheet.Items().Control(item);
      auto* caption = control->parentWidget()->findChild<QLabel*>(control->objectName() + QStringLiteral("Caption"));
      ASSERT_NE(caption, nullptr) << item.control;
      EXPECT_EQ(caption->text().toStdString(), std::to_string(item.number));
      // QRect's bottom is the last row inside the rectangle, y + height - 1. Equality therefore
      // lets the caption share a single pixel row with its control, but no more.
      EXPECT_LE(caption->geometry().bottom(), control->geometry().top()) << item.control;
      if (auto* list = qobject_cast<ui::ScoreSelector*>(control)) {
        EXPECT_EQ(list->count(), 4);
        EXPECT_EQ(ui::FromQString(list->itemText(1)), "0,5");
        // The store holds no row for the pupil in this test, so a list must open without a choice
        // instead of on its first entry.
        EXPECT_FALSE(list->HasChoice());
      }
    }
    EXPECT_EQ(FocusName(), "BtnGrabar6") << "the first control of the Tab order";
  });
}

TEST_F(Calificar6Test, BoxesAndListsTurnWhileFocusedExceptExpressionListThree) {
  struct Case {
    const char* control;
    const char* focused;  // its colour with the focus
    const char* unfocused;
  } cases[] = {{"ct1", "#ffffff", "#fce4da"},   {"lex2", "#ffffff", "#fce4da"}, {"ctx38", "#ffffff", "#fdeed7"},
               {"lex4", "#ffffff", "#fdeed7"}, {"lex3", "#fdeed7", "#fdeed7"}};
  Run([&](TFrmcalificar6& sheet) {
    const QImage window = sheet.grab().toImage();
    // The lowest panel starts at y 570 and is 111 high, so it ends above 681. The point at y 700
    // is clear of it and still inside the 730 high window.
    EXPECT_EQ(window.pixelColor(5, 700).name().toStdString(), "#efddf2") << "the window's background";
    for (const Case& c : cases) {
      QWidget* control = sheet.Items().Control(Item(c.control));
      const QPoint inside(4, 4);  // within the frame, clear of the text
      // The focus is parked on the button first so that each case begins unfocused, whatever the
      // case before it left behind. For lex3 both expected colours are the same, which is how the
      // table states the exception.
      sheet.BtnGrabar6->setFocus();
      EXPECT_EQ(control->grab().toImage().pixelColor(inside).name().toStdString(), c.unfocused) << c.control;
      control->setFocus();
      EXPECT_EQ(control->grab().toImage().pixelColor(inside).name().toStdString(), c.focused) << c.control;
    }
  });
}

TEST_F(Calificar6Test, EveryBoxTakesTheCharactersOfItsKind) {
  Run([&](TFrmcalificar6& sheet) {
    const SheetItems& items = sheet.Items();
    const auto& all = SixthYearKey().items;
    // An index is used because the expected target is the following item. all[i + 1] is read only
    // for items outside kLastBoxes, so the lookup neither leaves the competence nor runs past the
    // end of the list.
    for (std::size_t i = 0; i < all.size(); ++i) {
      const KeyItem& item = all[i];
      if (item.kind == ItemKind::Graded) continue;
      ui::AnswerCell* box = items.Cell(item);
      // The next item by number within the competence, none after the last.
      const std::string next = kLastBoxes.contains(item.control) ? "" : std::string(all[i + 1].control);
      // The two kinds are near opposites: 0 and 1 are taken by open boxes and refused by keyed
      // ones, A to D the other way round, and X is taken by both. The comma is refused everywhere,
      // so a half point can only come from a list.
      const std::string accepted = item.kind == ItemKind::Keyed ? "AaBbCcDdXx" : "01Xx";
      const std::string refused = item.kind == ItemKind::Keyed ? "Ee01Z ,\b\r" : "2AaDd ,.\b\r";
      for (char c : accepted + refused) {
        // The focus is set anew for each character, since an accepted one has just moved it to the
        // next control.
        items.Focus(item);
        box->SetText("Z");  // a stored text no box takes; the caret after it
        TypeCharacter(c);
        const bool takes = accepted.find(c) != std::string::npos;
        const std::string where = std::string(item.control) + " typed '" + c + "'";
        // An accepted character replaces the whole text and is stored in upper case: over "Z",
        // typing 'a' gives "A", not "ZA" or "a". A refused one must leave "Z", which no typed
        // character could have produced.
        EXPECT_EQ(box->Text(), takes ? std::string(1, char(std::toupper(c))) : "Z") << where;
        if (!takes || next.empty()) {
          // Refused, or the last box (whose key release brings the caret back): the box keeps the focus.
          EXPECT_EQ(FocusName(), item.control) << where;
          EXPECT_EQ(box->cursorPosition(), 0) << where;
          EXPECT_FALSE(box->hasSelectedText()) << where;
        } else {
          EXPECT_EQ(FocusName(), next) << where;
          // The next control may be a list, as after ct37, where ctx38 takes the focus. A list has
          // no caret, so the cast gives null and only the focus is checked.
          if (auto* to = qobject_cast<ui::AnswerCell*>(QApplication::focusWidget())) {
            EXPECT_EQ(to->cursorPosition(), 0) << where;
            EXPECT_FALSE(to->hasSelectedText()) << where;
          }
        }
      }
    }
    // Delete is no character: with the caret at the start it empties the box.
    items.Focus(Item("ct2"));
    items.Cell(Item("ct2"))->SetText("A");
    // Delete removes what stands after the caret, and setting the text leaves the caret behind it,
    // so without this step the key would find nothing to remove.
    items.Cell(Item("ct2"))->CaretToStart();
    PressKey(Qt::Key_Delete);
    EXPECT_EQ(items.Cell(Item("ct2"))->Text(), "");
    EXPECT_EQ(FocusName(), "ct2");
  });
  // Enter, refused in every box, never pressed the save button.
  EXPECT_EQ(store.saves, 0);
  EXPECT_TRUE(messages.Requests().empty());
}

TEST_F(Calificar6Test, ArrowsMoveByItemNumberAndChangeNoValue) {
  // Every box needs one character for this test. In an empty box the caret cannot stand at 1, and
  // a move that failed to reset it would go unnoticed.
  store.answers[test::kNumero] = FullAnswerRow();
  Run([&](TFrmcalificar6& sheet) {
    const SheetItems& items = sheet.Items();
    struct Case {
      // A case with equal ends expects the focus to stay. That happens at the edges of a
      // competence, as with Left on ct1, and on lists such as ctx38, cmx7 and lex1, which do not
      // let an arrow out. The expression lists lex3 and lex14 do let Right through.
      const char* from;
      int key;
      const char* to;
    } cases[] = {
        {"ct1", Qt::Key_Left, "ct1"},     {"ct2", Qt::Key_Left, "ct1"},     {"ct1", Qt::Key_Right, "ct2"},
        {"ct35", Qt::Key_Right, "ct36"},  {"ct37", Qt::Key_Right, "ctx38"}, {"ctx38", Qt::Key_Right, "ctx38"},
        {"ctx38", Qt::Key_Left, "ctx38"}, {"ct39", Qt::Key_Left, "ctx38"},  {"ct40", Qt::Key_Right, "ct40"},
        {"ct40", Qt::Key_Left, "ct39"},   {"cm1", Qt::Key_Left, "cm1"},     {"cm6", Qt::Key_Right, "cmx7"},
        {"cmx7", Qt::Key_Right, "cmx7"},  {"cmx7", Qt::Key_Left, "cmx7"},   {"cm8", Qt::Key_Left, "cmx7"},
        {"cm35", Qt::Key_Right, "cm35"},  {"cl1", Qt::Key_Left, "cl1"},     {"cl7", Qt::Key_Right, "clx8"},
        {"clx8", Qt::Key_Right, "clx8"},  {"clx34", Qt::Key_Left, "clx34"}, {"cl26", Qt::Key_Right, "cl27"},
        {"cl27", Qt::Key_Left, "cl26"},   {"cl35", Qt::Key_Right, "cl36"},  {"cl36", Qt::Key_Left, "cl35"},
        {"cl36", Qt::Key_Right, "cl36"},  {"lex2", Qt::Key_Left, "lex1"},   {"lex1", Qt::Key_Right, "lex1"},
        {"lex1", Qt::Key_Left, "lex1"},   {"lex2", Qt::Key_Right, "lex3"},  {"lex3", Qt::Key_Right, "lex4"},
        {"lex4", Qt::Key_Left, "lex3"},   {"lex8", Qt::Key_Right, "lex9"},  {"lex10", Qt::Key_Left, "lex9"},
        {"lex14", Qt::Key_Right, "lex15"}, {"lex15", Qt::Key_Left, "lex14"}, {"lex17", Qt::Key_Right, "lex17"},
        {"lex17", Qt::Key_Left, "lex16"},
    };
    // Taken before any key is pressed, to be compared with the entries at the end.
    const SheetEntries before = items.Entries();
    for (const Case& c : cases) {
      // In a plain line edit Shift with an arrow extends the selection. Here it has to act exactly
      // like the bare arrow, so each case runs twice and also checks that nothing is selected.
      for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
        items.Focus(Item(c.from));
        // The caret goes to 1 only after Focus, so that focusing the control cannot undo it when
        // source and target are the same box. Cell gives null for a list, which has no caret to
        // place.
        if (ui::AnswerCell* target = items.Cell(Item(c.to))) target->setCursorPosition(1);
        PressKey(c.key, {}, modifiers);
        const std::string where = std::string(c.from) + (c.key == Qt::Key_Left ? " Left" : " Right") +
                                  (modifiers == Qt::ShiftModifier ? " with Shift" : "");
        EXPECT_EQ(FocusName(), c.to) << where;
        if (ui::AnswerCell* target = items.Cell(Item(c.to))) {
          // A move puts the caret at the start; an arrow that moves nothing leaves it, except on a
          // last box, where the key's release brings it to the start.
          const bool stays = std::string_view(c.from) == c.to && !kLastBoxes.contains(c.from);
          // Three outcomes: Left on ct1 goes nowhere and keeps 1, Left on ct2 moves to ct1 and
          // gives 0, and Right on ct40 goes nowhere yet gives 0 because of the key release.
          EXPECT_EQ(target->cursorPosition(), stays ? 1 : 0) << where;
          EXPECT_FALSE(target->hasSelectedText()) << where;
        }
      }
    }
    // Left from expression list 3 reaches box 2 with its caret where it stood.
    items.Focus(Item("lex2"));
    // This move is kept out of the table because the table expects a caret at 0 after every move.
    // The caret is placed while lex2 has the focus, and must survive both leaving the box and
    // coming back.
    items.Cell(Item("lex2"))->setCursorPosition(1);
    items.Focus(Item("lex3"));
    PressKey(Qt::Key_Left);
    EXPECT_EQ(FocusName(), "lex2");
    EXPECT_EQ(items.Cell(Item("lex2"))->cursorPosition(), 1);
    const SheetEntries after = items.Entries();
    // All items are compared, not only those in the table, so a list choice or a text changed by
    // an arrow along the way shows up too.
    for (const KeyItem& item : SixthYearKey().items) EXPECT_EQ(after.Entry(item), before.Entry(item)) << item.control;
  });
}

TEST_F(Calificar6Test, KeyReleaseOnTheLastBoxesBringsTheCaretToTheStart) {
  Run([&](TFrmcalificar6& sheet) {
    const SheetItems& items = sheet.Items();
    for (const KeyItem& item : SixthYearKey().items) {
      ui::AnswerCell* box = items.Cell(item);
      if (!box) continue;
      items.Focus(item);
      // The text comes first because position 1 exists only once there is a character.
      box->SetText("1");
      box->setCursorPosition(1);
      // Only the release is sent, without a press, and Shift types nothing by itself. Any caret
      // movement is therefore the work of the release handling alone.
      ReleaseKey(Qt::Key_Shift);
      EXPECT_EQ(FocusName(), item.control);
      EXPECT_EQ(box->cursorPosition(), kLastBoxes.contains(item.control) ? 0 : 1) << item.control;
    }
  });
}

TEST_F(Calificar6Test, ClickPutsTheCaretAtTheStartExceptOnSixExpressionBoxes) {
  const std::set<std::string, std::less<>> caretStays = {"lex5", "lex7", "lex9", "lex15", "lex16", "lex17"};
  Run([&](TFrmcalificar6& sheet) {
    for (const KeyItem& item : SixthYearKey().items) {
      ui::AnswerCell* box = sheet.Items().Cell(item);
      if (!box) continue;
      box->SetText("1");
      // Moving the focus away makes the click the event that brings it to the box, as when a user
      // comes from another control.
      sheet.BtnGrabar6->setFocus();
      // On ct1, 29 wide, the click lands at x 26, past the single character, where a plain line
      // edit would leave the caret at 1. A result of 0 thus shows that the box moved it, and 1
      // that it did not.
      ClickAt(box, QPoint(box->width() - 3, box->height() / 2));  // right of the character
      EXPECT_EQ(FocusName(), item.control);
      EXPECT_EQ(box->cursorPosition(), caretStays.contains(item.control) ? 1 : 0) << item.control;
      EXPECT_EQ(box->Text(), "1");
    }
  });
}

TEST_F(Calificar6Test, AChoiceByKeyboardOrMouseMovesOnExceptInExpression) {
  struct Case {
    const char* list;
    const char* next;  // "" : the focus stays
  } cases[] = {{"ctx38", "ct39"}, {"cmx7", "cm8"},   {"clx8", "cl9"},   {"clx16", "cl17"}, {"clx25", "cl26"},
               {"clx31", "cl32"}, {"clx34", "cl35"}, {"lex1", ""},      {"lex3", ""},      {"lex14", ""}};
  Run([&](TFrmcalificar6& sheet) {
    const SheetItems& items = sheet.Items();
    for (const Case& c : cases) {
      ui::ScoreSelector* list = items.List(Item(c.list));
      // An empty next stands for the list itself, since in expression a choice does not pass the
      // focus on.
      const std::string expected = *c.next ? c.next : c.list;
      // By keyboard: Down chooses the first entry.
      items.Focus(Item(c.list));
      PressKey(Qt::Key_Down);
      EXPECT_EQ(list->Value(), "0") << c.list;
      EXPECT_EQ(FocusName(), expected) << c.list << " by keyboard";
      // The caret is checked only where the choice moved the focus. For the expression lists the
      // focused widget is the list, and the cast gives null.
      if (ui::AnswerCell* box = qobject_cast<ui::AnswerCell*>(QApplication::focusWidget()); box && *c.next) {
        EXPECT_EQ(box->cursorPosition(), 0);
      }
      // By mouse: the drop-down opened and its third entry clicked.
      items.Focus(Item(c.list));
      list->showPopup();
      // Pending events are handled first so that the drop-down is up before the position of an
      // entry is asked for.
      QApplication::processEvents();
      QAbstractItemView* view = list->view();
      // Row 2 is the entry "1". It differs from the "0" chosen by keyboard, so the click makes a
      // real change and the value check cannot pass on the earlier choice.
      const QRect entry = view->visualRect(list->model()->index(2, 0));
      ClickAt(view->viewport(), QPoint(4, entry.center().y()));
      EXPECT_EQ(list->Value(), "1") << c.list;
      EXPECT_EQ(FocusName(), expected) << c.list << " by mouse";
    }
  });
}

TEST_F(Calificar6Test, LoadingShowsTheStoredRowAndMovesNothing) {
  FakeSheetStore::Row row = FullAnswerRow();
  row["ct11"] = "10";   // a stored text longer than a box takes shows whole
  row.erase("ct12");    // Null: empty box
  row["ct82"] = "0.5";  // no entry of the list: none chosen
  row.erase("ma22");    // Null list: none chosen
  row["lc53"] = "X";
  store.answers[test::kNumero] = row;
  // Its ct11 is "0", unlike the "10" stored for this pupil, so loading by the wrong number would
  // show in the very first box.
  store.answers["000999"] = FakeSheetStore::Row{{"ct11", "0"}};  // another pupil's row
  Run([&](TFrmcalificar6& sheet) {
    EXPECT_EQ(store.loads, 1);
    EXPECT_EQ(FocusName(), "BtnGrabar6");
    const SheetEntries shown = sheet.Items().Entries();
    for (const KeyItem& item : SixthYearKey().items) {
      // A field missing from the row stands for Null and must show as an empty entry, for boxes
      // and lists alike.
      std::string expected = row.contains(item.field) ? row.at(std::string(item.field)) : "";
      // The row does hold ct82, but its "0.5" has a point where the list entry has a comma. The
      // expectation taken from the row is therefore replaced by no choice.
      if (item.field == "ct82") expected = "";
      EXPECT_EQ(shown.Entry(item), expected) << item.control;
    }
    // The "X" stored in lc53 is the fourth entry of clx34, index 3; the order is 0, 0,5, 1, X.
    EXPECT_EQ(sheet.Items().List(Item("clx34"))->currentIndex(), 3);
    EXPECT_FALSE(sheet.Items().List(Item("cmx7"))->HasChoice());
  });
  // A pupil without a row: the sheet opens empty, without a message.
  store.answers.erase(test::kNumero);
  // The second opening uses the same store, now without this pupil's row, and nothing from the
  // first opening may remain in the entries.
  Run([&](TFrmcalificar6& sheet) {
    for (const KeyItem& item : SixthYearKey().items) EXPECT_EQ(sheet.Items().Entries().Entry(item), "");
  });
  EXPECT_TRUE(messages.Requests().empty());
}

TEST_F(Calificar6Test, TabFollowsThePanelsOrder) {
  std::vector<std::string> order = {"BtnGrabar6", "BtnSalir"};
  // Both ends are included: range("ct", 39, 40) adds two names.
  auto range = [&](const char* stem, int first, int last) {
    for (int k = first; k <= last; ++k) order.push_back(stem + std::to_string(k));
  };
  // The Tab order is not the item order. The list ctx38 comes after ct40 although its number lies
  // between ct37 and ct39, and cmx7 likewise closes its panel. The arrows, by contrast, go by
  // number.
  range("ct", 1, 37), range("ct", 39, 40), range("ctx", 38, 38);
  range("cm", 1, 6), range("cm", 8, 35), range("cmx", 7, 7);
  range("cl", 1, 7), range("cl", 9, 15), range("cl", 17, 24), range("cl", 27, 30), range("cl", 32, 33);
  range("cl", 35, 36);
  for (const char* name : {"clx8", "clx16", "clx25", "cl26", "clx31", "clx34", "lex2", "lex1", "lex3", "lex4", "lex6",
                           "lex8"})
    order.push_back(name);
  range("lex", 10, 14);
  for (const char* name : {"lex5", "lex7", "lex9", "lex15", "lex16", "lex17"}) order.push_back(name);
  // Two buttons and 40, 35, 36 and 17 items make 130. The count catches a slip in the ranges above
  // before it can be mistaken for a wrong Tab order.
  ASSERT_EQ(order.size(), 130u);
  // With text in every box the selection check below means something, as an empty box could never
  // have any selected.
  store.answers[test::kNumero] = FullAnswerRow();
  Run([&](TFrmcalificar6&) {
    // The starting control is recorded before the first key, so 130 presses give 131 names: the
    // whole order and the return to the save button.
    std::vector<std::string> visited{FocusName()};
    for (std::size_t i = 1; i <= order.size(); ++i) {
      PressKey(Qt::Key_Tab);
      visited.push_back(FocusName());
      // A box reached by Tab selects nothing: its caret stands at the start.
      if (auto* box = qobject_cast<ui::AnswerCell*>(QApplication::focusWidget())) {
        EXPECT_FALSE(box->hasSelectedText()) << visited.back();
        EXPECT_EQ(box->cursorPosition(), 0) << visited.back();
      }
    }
    std::vector<std::string> expected = order;
    expected.push_back("BtnGrabar6");  // round again
    EXPECT_EQ(visited, expected);
    std::vector<std::string> back{FocusName()};
    for (std::size_t i = 1; i <= 3; ++i) {
      // Qt reports Shift with Tab as the key Backtab, so both the key and the modifier are sent.
      // The first step back from the save button wraps round to lex17.
      PressKey(Qt::Key_Backtab, {}, Qt::ShiftModifier);
      back.push_back(FocusName());
    }
    EXPECT_EQ(back, (std::vector<std::string>{"BtnGrabar6", "lex17", "lex16", "lex15"}));
  });
}

// The save's question for each set of incomplete competences, written out from the lines a
// teacher reads.
std::string ExpectedQuestion(int incomplete) {
  // The first line is split after the escape ED because the following a is a hex digit and would
  // be read into the escape.
  const char* lines[] = {
      "Falta de corregir alguna pregunta de la competencia de ciencia y tecnolog\xED" "a",
      "Falta de corregir alguna pregunta de la competencia en matem\xE1tica",
      "Falta de corregir alguna pregunta de la competencia comunicaci\xF3n ling\xFC\xEDstica (COMUNICACI\xD3N)",
      "Falta de corregir alguna pregunta de la competencia comunicaci\xF3n ling\xFC\xEDstica (EXPRESI\xD3N)",
  };
  std::string text;
  // Bit c of the mask stands for line c, and every line ends in a carriage return. For 5, binary
  // 0101, the result is the science line, the COMUNICACIÓN line and then the question.
  for (int c = 0; c < 4; ++c)
    if (incomplete & (1 << c)) text += std::string(lines[c]) + "\r";
  return text + "\xBFGrabamos los datos?";
}

TEST_F(Calificar6Test, SaveAsksForEachCombinationOfIncompleteCompetences) {
  // The item left unanswered in each competence: an empty box, a list without a choice, a list
  // without a choice, a box of blanks.
  const char* gaps[] = {"ct5", "cmx7", "clx34", "lex17"};
  // Indexed like gaps and the mask bits, these are the first two letters of the stored field
  // names, which differ from the control names: cmx7 is stored under ma22.
  const char* prefixes[] = {"ct", "ma", "lc", "le"};
  Run([&](TFrmcalificar6& sheet) {
    const SheetItems& items = sheet.Items();
    for (int incomplete = 0; incomplete < 16; ++incomplete) {
      SCOPED_TRACE("incomplete competences " + std::to_string(incomplete));
      // Stored complete first.
      store.answers.clear(), store.points.clear();
      test::FillSixthYearSheet(items);
      messages.Clear();
      sheet.BtnGrabar6->click();
      // A complete sheet is saved without a question, so any request here means that the filled
      // sheet has a gap and the rest of the round would prove nothing.
      ASSERT_TRUE(messages.Requests().empty());
      ASSERT_EQ(store.answers[test::kNumero].size(), 130u);
      // Copies of both tables as stored from the complete sheet. They are taken before the gaps
      // are made, so that Cancel can be shown to leave the old rows as they were.
      const FakeSheetStore::Table answersBefore = store.answers, pointsBefore = store.points;
      const int savesBefore = store.saves;
      for (int c = 0; c < 4; ++c) {
        if (!(incomplete & (1 << c))) continue;
        if (ui::AnswerCell* box = items.Cell(Item(gaps[c]))) {
          // Two blanks in lex17 must count as unanswered just like the empty text in ct5.
          box->SetText(c == 3 ? "  " : "");
        } else {
          items.List(Item(gaps[c]))->SetValue("");
        }
      }
      const SheetEntries entries = items.Entries();
      // Cancel: nothing written, entries kept.
      messages.Answer(ui::MessageResult::Cancel);
      sheet.BtnGrabar6->click();
      // With mask 0 nothing is missing, so the click saves again without asking and the queued
      // Cancel goes unused. There is no question to compare, and the round ends here.
      if (incomplete == 0) {
        EXPECT_TRUE(messages.Requests().empty());
        EXPECT_EQ(store.saves, savesBefore + 1);
        messages.Clear();
        continue;
      }
      ASSERT_EQ(messages.Requests().size(), 1u);
      EXPECT_EQ(messages.Requests()[0], (ui::MessageRequest{ui::MessageKind::Box, "Grabar datos", ExpectedQuestion(incomplete),
                                                            ui::MessageIcon::Warning, ui::MessageButtons::OkCancel}));
      EXPECT_EQ(store.saves, savesBefore);
      EXPECT_EQ(store.answers, answersBefore);
      EXPECT_EQ(store.points, pointsBefore);
      for (const KeyItem& item : SixthYearKey().items) EXPECT_EQ(items.Entries().Entry(item), entries.Entry(item));
      // OK: the incomplete competences become Null in both rows, the others are stored.
      messages.Clear();
      messages.Answer(ui::MessageResult::Ok);
      sheet.BtnGrabar6->click();
      ASSERT_EQ(messages.Requests().size(), 1u);
      EXPECT_EQ(store.saves, savesBefore + 1);
      for (const FakeSheetStore::Table* table : {&store.answers, &store.points}) {
        const FakeSheetStore::Row& row = table->at(test::kNumero);
        EXPECT_EQ(row.at("numero"), test::kNumero);
        EXPECT_EQ(row.at("cie"), test::kCie);
        for (const KeyItem& item : SixthYearKey().items) {
          // The competence is found from the field's first two letters. The search has no end
          // test, so it relies on every field of the key beginning with one of the four prefixes.
          int c = 0;
          while (item.field.substr(0, 2) != prefixes[c]) ++c;
          EXPECT_EQ(row.contains(item.field), !(incomplete & (1 << c))) << item.field;
        }
      }
      // An incomplete science competence has no fields in the row, and at() would throw. When
      // complete, ct12 shows a key letter scored as "1", and ct82 a half point stored with the
      // same text in both tables.
      if (!(incomplete & 1)) {
        EXPECT_EQ(store.answers[test::kNumero].at("ct12"), "A");
        EXPECT_EQ(store.points[test::kNumero].at("ct12"), "1");
        EXPECT_EQ(store.answers[test::kNumero].at("ct82"), "0,5");
        EXPECT_EQ(store.points[test::kNumero].at("ct82"), "0,5");
      }
    }
  });
}

TEST_F(Calificar6Test, AFailedSaveIsShownAndKeepsTheEntries) {
  store.saveError = "Kenmora Engine Error # -1 Error adding record";
  Run([&](TFrmcalificar6& sheet) {
    test::FillSixthYearSheet(sheet.Items());
    // The filled sheet has "A" in ct12. The changed letter shows afterwards that the entries on
    // screen are the user's own and were not reset or loaded again.
    sheet.Items().Cell(Item("ct12"))->SetText("B");
    sheet.BtnGrabar6->click();
    ASSERT_EQ(messages.Requests().size(), 1u);
    EXPECT_EQ(messages.Requests()[0].kind, ui::MessageKind::DefaultError);
    // The text shown is the store's error with a full stop added at the end.
    EXPECT_EQ(messages.Requests()[0].text, "Kenmora Engine Error # -1 Error adding record.");
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.Items().Cell(Item("ct12"))->Text(), "B");
    EXPECT_EQ(sheet.Items().List(Item("lex1"))->Value(), "0,5");
  });
  // The fake store counts the attempt even though it fails, while neither table receives a row.
  EXPECT_EQ(store.saves, 1);
  EXPECT_TRUE(store.answers.empty());
  EXPECT_TRUE(store.points.empty());
}

TEST_F(Calificar6Test, TheQuestionIsARealMessageBoxAndScreenshots) {
  ui::QtMessagePresenter boxes;
  Run([&](TFrmcalificar6& sheet) {
    EXPECT_TRUE(test::SaveScreenshot(sheet, "calificar6_empty"));
    test::FillSixthYearSheet(sheet.Items());
    sheet.Items().Cell(Item("ct5"))->SetText("");
    sheet.Items().List(Item("clx34"))->SetValue("");
    sheet.Items().Cell(Item("cl26"))->SetText("B");
    sheet.Items().Focus(Item("cm9"));
    EXPECT_TRUE(test::SaveScreenshot(sheet, "calificar6_filled"));
    ui::MessageRequest shown;
    // This has to be set up before the click, since the click does not return until the real box
    // is answered. The box is read into shown before Cancel closes it, and compared afterwards.
    ui::WhenModal([&](QWidget& box) {
      shown = ui::ReadMessageBox(box);
      EXPECT_TRUE(test::SaveScreenshot(box, "calificar6_question"));
      ui::AnswerMessageBox(box, ui::MessageResult::Cancel);
    });
    // From here to the end of the body the real presenter stands in for the scripted one, so the
    // question opens as an actual window.
    ui::ScopedPresenter real(boxes);
    sheet.BtnGrabar6->click();
    // The gaps are ct5 and clx34, the first and third competences, hence bits 0 and 2.
    std::string lines = ExpectedQuestion(0b0101);  // shown with line feeds
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    EXPECT_EQ(shown, (ui::MessageRequest{ui::MessageKind::Box, "Grabar datos", lines, ui::MessageIcon::Warning,
                                         ui::MessageButtons::OkCancel}));
  });
  EXPECT_EQ(store.saves, 0);
}

}  // namespace
}  // namespace evaluation
