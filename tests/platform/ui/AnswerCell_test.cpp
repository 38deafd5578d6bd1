// The answer box and the score list, in a real window under the offscreen platform, driven by
// key events: one typed character at most, refused keys, Delete, Tab without selection, stored
// texts longer than the limit, arrows that belong to the sheet, Enter that never reaches the
// dialog's default button, and lists that start unchosen and signal only the user's choice.
#include "platform/ui/AnswerCell.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ScoreSelector.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace ui {
namespace {

// A sheet in miniature: box, box, list, box, as one competence, with the sheets' moves: an
// accepted character and a choice move to the next item, the arrows to the neighbours.
class MiniSheet : public QDialog {
 public:
  MiniSheet() {
    auto* layout = new QHBoxLayout(this);
    // The index in items is the position on the sheet, 0 to 3, and the moves below count in it.
    // The list is also kept under its own name, because it is wired differently from the boxes.
    items = {new AnswerCell(this), new AnswerCell(this), list = new ScoreSelector(this), new AnswerCell(this)};
    for (QWidget* item : items) layout->addWidget(item);
    save = new QPushButton("GRABAR", this);
    // As the default button, it would be clicked by an Enter that a box or the list let through to
    // the dialog; saves makes that visible.
    save->setDefault(true);
    layout->addWidget(save);
    connect(save, &QPushButton::clicked, this, [this] { ++saves; });
    list->SetEntries({"0", "0,5", "1", "X"});
    for (int i = 0; i < 4; ++i) {
      // Cell gives null for the list at index 2, so only the three boxes are wired here.
      if (auto* cell = Cell(i)) {
        // The filter returns the character to store, which may differ from the typed one ("x"
        // becomes "X"), or nullopt to refuse it.
        cell->SetFilter([](char typed) -> std::optional<char> {
          if (typed == 'x') typed = 'X';
          if (typed == '0' || typed == '1' || typed == 'X') return typed;
          return std::nullopt;
        });
        // From the last box this asks for item 4, which MoveTo ignores, so the focus stays there.
        connect(cell, &AnswerCell::Entered, this, [this, i](char) { MoveTo(i + 1); });
        cell->SetArrowHandler([this, i](int step) { MoveTo(i + step); });
      }
    }
    list->SetArrowHandler([this](int step) { MoveTo(2 + step); });
    connect(list, &ScoreSelector::Chosen, this, [this] { MoveTo(3); });
    show();
    activateWindow();
    // Lets the pending show and activation events run, since the tests read the focus right after
    // construction.
    QApplication::processEvents();
  }

  AnswerCell* Cell(int i) const { return qobject_cast<AnswerCell*>(items[i]); }
  // An index off either end is ignored and leaves the focus alone. Boxes also get their caret put
  // at the start, which the list has no need of.
  void MoveTo(int i) {
    if (i < 0 || i >= static_cast<int>(items.size())) return;
    items[i]->setFocus(Qt::OtherFocusReason);
    if (AnswerCell* cell = Cell(i)) cell->CaretToStart();
  }
  // Gives -1 when the focus is on none of the four items, for instance on the save button.
  int FocusIndex() const {
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i]->hasFocus()) return static_cast<int>(i);
    return -1;
  }

  // These pointers own nothing: the widgets are children of the dialog and are deleted with it.
  std::vector<QWidget*> items;
  ScoreSelector* list;
  QPushButton* save;
  int saves = 0;
};

// Sends the press and release straight to the focused widget. The release goes to the widget that
// got the press even when the press moved the focus, and pending events are run before the caller
// looks at the result. A failed assertion here leaves only this helper, not the calling test.
void Key(int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
  QApplication::processEvents();
}

// Qt has one key code for both cases of a letter, so "x" and "X" both give Key_A + 23, that is
// Key_X, and only the text tells them apart. For the digits, space and comma used here the key
// code equals the character code.
void Type(char c) {
  const int key = (c >= 'a' && c <= 'z') ? Qt::Key_A + (c - 'a') : (c >= 'A' && c <= 'Z') ? Qt::Key_A + (c - 'A') : c;
  Key(key, QString(QChar(c)));
}

class AnswerCellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The application object has to exist before a widget is built.
    test::TheApplication();
    sheet = std::make_unique<MiniSheet>();
    sheet->MoveTo(0);
    ASSERT_EQ(sheet->FocusIndex(), 0) << "the offscreen window took no focus";
  }
  std::unique_ptr<MiniSheet> sheet;
};

TEST_F(AnswerCellTest, TypedCharactersAcceptedOrRefused) {
  struct Case {
    const char* before;
    char typed;
    const char* after;
    int focus;  // item with the focus afterwards
  } cases[] = {
      {"", '1', "1", 1},  {"", 'x', "X", 1},   {"0", 'X', "X", 1}, {"1", '0', "0", 1},
      {"", '2', "", 0},   {"1", 'A', "1", 0},  {"1", ' ', "1", 0}, {"1", ',', "1", 0},
      {"10", '1', "1", 1},  // a stored longer text is replaced whole by the typed character
  };
  for (const Case& c : cases) {
    AnswerCell* first = sheet->Cell(0);
    first->SetText(c.before);
    sheet->MoveTo(0);
    first->setCursorPosition(first->text().size());  // wherever the caret stood before
    int entered = 0, refused = 0;
    auto e = QObject::connect(first, &AnswerCell::Entered, [&](char) { ++entered; });
    auto r = QObject::connect(first, &AnswerCell::Refused, [&] { ++refused; });
    Type(c.typed);
    // The handlers refer to counters that live for one turn of the loop, while the box lives on,
    // so they must be disconnected before the turn ends.
    QObject::disconnect(e);
    QObject::disconnect(r);
    EXPECT_EQ(first->Text(), c.after) << c.before << " + " << c.typed;
    EXPECT_EQ(sheet->FocusIndex(), c.focus) << c.before << " + " << c.typed;
    // A key gives exactly one of the two signals, so a refusal is reported and not just dropped.
    EXPECT_EQ(entered + refused, 1);
    if (c.focus == 0) {
      EXPECT_EQ(first->cursorPosition(), 0);
      EXPECT_FALSE(first->hasSelectedText());
    }
  }
}

TEST_F(AnswerCellTest, BackspaceAndEnterRefusedDeleteNot) {
  AnswerCell* first = sheet->Cell(0);
  first->SetText("1");
  sheet->MoveTo(0);
  Key(Qt::Key_Backspace, "\b");
  EXPECT_EQ(first->Text(), "1");
  Key(Qt::Key_Return, "\r");
  Key(Qt::Key_Enter, "\r");
  EXPECT_EQ(first->Text(), "1");
  EXPECT_EQ(sheet->saves, 0) << "Enter reached the default button";
  EXPECT_EQ(sheet->FocusIndex(), 0);
  Key(Qt::Key_Delete);
  EXPECT_EQ(first->Text(), "");
  EXPECT_EQ(sheet->FocusIndex(), 0);
}

TEST_F(AnswerCellTest, PasteAndControlCharactersNeverReachTheBox) {
  AnswerCell* first = sheet->Cell(0);
  first->SetText("1");
  // The clipboard holds only characters the filter accepts, so the filter alone would not explain
  // an unchanged box.
  QApplication::clipboard()->setText("0101");
  sheet->MoveTo(0);
  // Ctrl+V carries the control character 0x16 as its text; Shift+Insert is the other paste
  // shortcut and carries none.
  Key(Qt::Key_V, QString(QChar(0x16)), Qt::ControlModifier);
  Key(Qt::Key_Insert, {}, Qt::ShiftModifier);
  EXPECT_EQ(first->Text(), "1");
  EXPECT_EQ(first->contextMenuPolicy(), Qt::NoContextMenu);
  EXPECT_FALSE(first->acceptDrops());
}

TEST_F(AnswerCellTest, StoredTextLongerThanOneCharacterShowsWhole) {
  sheet->Cell(0)->SetText("10");
  EXPECT_EQ(sheet->Cell(0)->Text(), "10");
  // The literal is split because "A" is a hex digit and would otherwise be read as part of the
  // escape.
  sheet->Cell(0)->SetText("\xD1" "A");  // Windows-1252 text survives
  EXPECT_EQ(sheet->Cell(0)->Text(), "\xD1" "A");
}

TEST_F(AnswerCellTest, TabBringsTheCaretToTheStartWithNothingSelected) {
  sheet->Cell(1)->SetText("X");
  Key(Qt::Key_Tab);
  ASSERT_EQ(sheet->FocusIndex(), 1);
  EXPECT_FALSE(sheet->Cell(1)->hasSelectedText());
  EXPECT_EQ(sheet->Cell(1)->cursorPosition(), 0);
  Key(Qt::Key_Backtab, {}, Qt::ShiftModifier);
  ASSERT_EQ(sheet->FocusIndex(), 0);
  EXPECT_FALSE(sheet->Cell(0)->hasSelectedText());
}

TEST_F(AnswerCellTest, ArrowsBelongToTheSheetAndChangeNoValue) {
  sheet->Cell(0)->SetText("1");
  sheet->Cell(1)->SetText("0");
  sheet->list->SetValue("0,5");
  struct Case {
    int from, key;
    Qt::KeyboardModifiers modifiers;
    int to;
  } cases[] = {
      {0, Qt::Key_Right, Qt::NoModifier, 1},    {1, Qt::Key_Right, Qt::ShiftModifier, 2},
      {2, Qt::Key_Right, Qt::NoModifier, 3},    {3, Qt::Key_Left, Qt::NoModifier, 2},
      {2, Qt::Key_Left, Qt::ShiftModifier, 1},  {0, Qt::Key_Left, Qt::NoModifier, 0},
      {3, Qt::Key_Right, Qt::NoModifier, 3},
  };
  // The last two cases step off the ends: from 0 to -1 and from 3 to 4, both ignored by MoveTo, so
  // the focus stays. The values are compared after every step because an arrow would normally
  // change a combo box's entry.
  for (const Case& c : cases) {
    sheet->MoveTo(c.from);
    Key(c.key, {}, c.modifiers);
    EXPECT_EQ(sheet->FocusIndex(), c.to) << c.from;
    EXPECT_EQ(sheet->Cell(0)->Text(), "1");
    EXPECT_EQ(sheet->Cell(1)->Text(), "0");
    EXPECT_EQ(sheet->list->Value(), "0,5");
    EXPECT_FALSE(sheet->Cell(0)->hasSelectedText());
  }
}

TEST_F(AnswerCellTest, ClickSignalsTheSheet) {
  int clicks = 0;
  QObject::connect(sheet->Cell(1), &AnswerCell::Clicked, [&] { ++clicks; });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(sheet->Cell(1), &press);
  QApplication::sendEvent(sheet->Cell(1), &release);
  EXPECT_EQ(clicks, 1);
}

TEST_F(AnswerCellTest, ListStartsUnchosenAndLoadingSignalsNothing) {
  ScoreSelector* list = sheet->list;
  int chosen = 0, changed = 0;
  QObject::connect(list, &ScoreSelector::Chosen, [&] { ++chosen; });
  // Counts the combo box's own signal as well, so loading must keep that one quiet too, not only
  // Chosen.
  QObject::connect(list, &QComboBox::currentIndexChanged, [&] { ++changed; });
  EXPECT_EQ(list->currentIndex(), -1);
  EXPECT_FALSE(list->HasChoice());
  EXPECT_EQ(list->Value(), "");
  list->SetEntries({"0", "0,2", "0,4"});
  EXPECT_EQ(list->currentIndex(), -1);
  list->SetEntries({"0", "0,5", "1", "X"});
  struct Case {
    const char* stored;
    int index;
    const char* value;
  } cases[] = {{"0,5", 1, "0,5"}, {"X", 3, "X"}, {"", -1, ""}, {"7", -1, ""}, {"x", -1, ""}, {"1", 2, "1"}};
  // A stored value selects an entry only on an exact match: "7" is not in the list and "x" differs
  // in case from "X", so both clear the choice left by the case before.
  for (const Case& c : cases) {
    list->SetValue(c.stored);
    EXPECT_EQ(list->currentIndex(), c.index) << c.stored;
    EXPECT_EQ(list->Value(), c.value) << c.stored;
  }
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(sheet->FocusIndex(), 0) << "loading moved the focus";
}

TEST_F(AnswerCellTest, AChoiceByKeyboardMovesOnEnterDoesNotSave) {
  ScoreSelector* list = sheet->list;
  sheet->MoveTo(2);
  Key(Qt::Key_Return, "\r");
  EXPECT_EQ(sheet->saves, 0) << "Enter reached the default button";
  EXPECT_EQ(list->currentIndex(), -1);
  // With nothing chosen, Down goes from index -1 to the first entry, "0"; that counts as the
  // user's choice, so Chosen moves the focus on to item 3.
  Key(Qt::Key_Down);
  EXPECT_EQ(list->Value(), "0");
  EXPECT_EQ(sheet->FocusIndex(), 3);
  sheet->MoveTo(2);
  Key(Qt::Key_X, "x");  // the keyboard search finds "X"
  EXPECT_EQ(list->Value(), "X");
  EXPECT_EQ(sheet->FocusIndex(), 3);
}

}  // namespace
}  // namespace ui
