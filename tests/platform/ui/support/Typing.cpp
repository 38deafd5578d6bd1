/*
 * Sends key and mouse events directly to widgets and then runs the pending events, so that their
 * effects are there when a helper returns. Keys go to the focused widget, so a window has to be
 * active first, which ShowActive asks for.
 */
#include "tests/platform/ui/support/Typing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace ui::test {

void Key(int key, const QString& text, Qt::KeyboardModifiers modifiers) {
  QWidget* target = QApplication::focusWidget();
  // The assertion leaves only this function: the calling test records the failure and goes on.
  ASSERT_NE(target, nullptr) << "no widget has the focus";
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  // The release goes to the widget that got the press, even when the press moved the focus.
  QApplication::sendEvent(target, &release);
  QApplication::processEvents();
}

// For example, U+00F1 is sent with key code 0xD1, that of its capital, and with its own lower-case
// text.
void Type(const QString& text) {
  // Qt's key codes of the Latin-1 characters are their capitals' code points.
  for (QChar c : text) Key(c.toUpper().unicode(), QString(c));
}

void Click(QWidget& widget) {
  const QPointF middle(widget.width() / 2.0, widget.height() / 2.0);
  const QPointF global = widget.mapToGlobal(middle);
  QMouseEvent press(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&widget, &release);
  QApplication::processEvents();
}

void ShowActive(QWidget& window) {
  window.show();
  window.activateWindow();
  QApplication::processEvents();
}

}  // namespace ui::test
