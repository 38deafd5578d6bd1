// Keyboard and mouse input for tests of real windows: events sent through the application object,
// as the window system delivers them, followed by the events they post.
#pragma once

#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;

namespace ui::test {

// Presses and releases `key` on the widget with the focus (nothing happens when none has it).
void PressKey(int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Releases `key` on the widget with the focus, without a press.
void ReleaseKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types one Windows-1252 character: its key and its text; Backspace and Enter as their keys.
void TypeCharacter(char c);
// A left click (press and release) at `at` in the widget's coordinates, with the modifier keys
// held; a widget that takes the focus by click gets it first, as with the window system's click.
void ClickAt(QWidget* widget, QPoint at, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// A left click at `at` in the widget's coordinates as the window system delivers it: the press
// and, a user's short moment later, the release both reach the widget's window and go where the
// application routes them, so that a popup the press opened receives the release.
void WindowClickAt(QWidget* widget, QPoint at);

}  // namespace ui::test
