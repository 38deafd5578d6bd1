/*
 * Feeds synthetic input to widgets by two routes. The key functions and ClickAt build Qt events
 * and send them straight to one widget, whose handlers run before the send returns; WindowClickAt
 * gives the click to the window and lets Qt choose the receiver. Each public function finishes by
 * running the event loop, so work that the handlers posted is done before the test looks at the
 * result.
 */
#include "tests/platform/ui/support/KeyInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <string_view>

#include "platform/ui/QtText.h"

namespace ui::test {
namespace {

void SendKey(QEvent::Type type, int key, const QString& text, Qt::KeyboardModifiers modifiers) {
  // The focus is looked up for each event, so when a press moves the focus, its release goes to
  // the newly focused widget.
  QWidget* target = QApplication::focusWidget();
  if (!target) return;
  QKeyEvent event(type, key, modifiers, text);
  QApplication::sendEvent(target, &event);
}

}  // namespace

void PressKey(int key, const QString& text, Qt::KeyboardModifiers modifiers) {
  SendKey(QEvent::KeyPress, key, text, modifiers);
  SendKey(QEvent::KeyRelease, key, text, modifiers);
  QApplication::processEvents();
}

void ReleaseKey(int key, Qt::KeyboardModifiers modifiers) {
  SendKey(QEvent::KeyRelease, key, {}, modifiers);
  QApplication::processEvents();
}

void TypeCharacter(char c) {
  // The unsigned step keeps characters above 0x7F positive: '\xF1' gives 241, not -15.
  int key = static_cast<unsigned char>(c);
  // Both cases of a letter share one key code: 'b' gives Qt::Key_A + 1, which is Qt::Key_B, and
  // the text stays "b".
  if (c >= 'a' && c <= 'z') key = Qt::Key_A + (c - 'a');
  if (c == '\b') key = Qt::Key_Backspace;
  if (c == '\r') key = Qt::Key_Return;
  PressKey(key, ToQString(std::string_view(&c, 1)));
}

void ClickAt(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers) {
  const QPointF local(at), global(widget->mapToGlobal(at));
  // The window system's press gives the focus to a widget that takes it by click; a sent press
  // does not.
  if (widget->focusPolicy() & Qt::ClickFocus) widget->setFocus(Qt::MouseFocusReason);
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, modifiers);
  QApplication::sendEvent(widget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, modifiers);
  QApplication::sendEvent(widget, &release);
  QApplication::processEvents();
}

void WindowClickAt(QWidget* widget, QPoint at) {
  // The window must have been shown or created before: until then windowHandle() is null.
  QWindow* window = widget->window()->windowHandle();
  const QPoint inWindow = window->mapFromGlobal(widget->mapToGlobal(at));
  QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, inWindow);
  // The last argument makes QTest wait 120 ms before it sends the release.
  QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, inWindow, 120);
  QApplication::processEvents();
}

}  // namespace ui::test
