/*
 * Seeds answers for a sheet and types them through real focus, key and mouse events. Entries match
 * keys by index, and TypeSheet writes back the picked choice and the shown text, so the caller can
 * score from them. Activation and focus arrive as events, so every step waits for them through
 * WaitActive before any input is sent.
 */
#include "tests/app/program/support/SheetTyping.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "app/evaluation/SheetItems.h"
#include "platform/ui/AnswerCell.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScoreSelector.h"
#include "tests/platform/ui/support/KeyInput.h"
#include "tests/platform/ui/support/Typing.h"

namespace program::test {

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

bool WaitActive(QWidget& window, const std::function<bool()>& done) {
  const QDeadlineTimer deadline(10000);
  while (!done() && !deadline.hasExpired()) {
    // Asked again on each turn, as one request may be lost while events are still being processed.
    if (QApplication::activeWindow() != &window) window.activateWindow();
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return done();
}

void Activate(QWidget& window) {
  window.activateWindow();
  ASSERT_TRUE(WaitActive(window, [&] { return QApplication::activeWindow() == &window; }))
      << "the window did not become active";
  QApplication::processEvents();
}

void Focus(QWidget& widget) {
  widget.setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(WaitActive(*widget.window(), [&] { return QApplication::focusWidget() == &widget; }))
      << "no focus on " << widget.objectName().toStdString();
}

std::vector<SheetEntry> SeededEntries(const std::vector<evaltest::IndependentItem>& keys,
                                      const std::string& keyedLetters, std::mt19937& random, int gaps) {
  std::vector<SheetEntry> entries(keys.size());
  auto pick = [&](const std::string& from) { return from[random() % from.size()]; };
  for (size_t i = 0; i < keys.size(); ++i) {
    // Lower-case x is drawn too, so the box's change to upper case is exercised.
    if (keys[i].kind == 'K') entries[i].typed = pick(keyedLetters + "xX");
    // Each character is drawn by position, so 0, 1 and X come up two times in six each.
    if (keys[i].kind == 'O') entries[i].typed = pick("0011xX");
    if (keys[i].kind == 'G') entries[i].choice = -2;
  }
  // The same entry can be drawn twice, so `gaps` is the largest number of blanks added, not an
  // exact count: with 3 gaps drawn at 4, 9 and 4, two entries are emptied.
  for (int g = 0; g < gaps; ++g) {
    SheetEntry& e = entries[random() % entries.size()];
    e.typed = 0;
    e.choice = -1;
  }
  return entries;
}

void TypeSheet(const evaluation::SheetItems& items, const std::vector<evaltest::IndependentItem>& keys,
               std::vector<SheetEntry>& entries, std::mt19937& random) {
  for (size_t i = 0; i < keys.size(); ++i) {
    const evaluation::KeyItem* item = items.Key().FindField(keys[i].field);
    ASSERT_NE(item, nullptr) << keys[i].field;
    SheetEntry& entry = entries[i];
    if (ui::AnswerCell* cell = items.Cell(*item)) {
      if (entry.typed == 0) continue;
      // The sheet is told of the item before its control gets the Qt focus, for boxes and lists
      // alike.
      items.Focus(*item);
      Focus(*cell);
      if (::testing::Test::HasFatalFailure()) return;
      ui::test::TypeCharacter(entry.typed);
      entry.shown = ui::FromQString(cell->text());
      // The typed character is compared in upper case: 'd' must show as "D".
      ASSERT_EQ(entry.shown, std::string(1, Upper(entry.typed))) << keys[i].field;
    } else {
      ui::ScoreSelector* list = items.List(*item);
      ASSERT_NE(list, nullptr) << keys[i].field;
      // Stored back into the entry, so the caller learns which one was picked; a choice fixed
      // beforehand draws nothing from `random`.
      if (entry.choice == -2) entry.choice = int(random() % unsigned(list->count()));
      if (entry.choice < 0) continue;
      items.Focus(*item);
      Focus(*list);
      if (::testing::Test::HasFatalFailure()) return;
      list->showPopup();
      // Lets the opened drop-down be laid out before the position of its row is read.
      QApplication::processEvents();
      QAbstractItemView* view = list->view();
      const QRect rect = view->visualRect(list->model()->index(entry.choice, 0));
      // Clicks 4 pixels from the left edge, at the middle height of the chosen row.
      ui::test::ClickAt(view->viewport(), QPoint(4, rect.center().y()));
      entry.shown = list->Value();
      ASSERT_EQ(entry.shown, ui::FromQString(list->itemText(entry.choice))) << keys[i].field;
    }
  }
}

}  // namespace program::test
