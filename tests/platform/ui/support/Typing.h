// Keyboard and mouse input for the control and form tests, as the window system delivers it: a
// key press and release to the widget with the focus, then the pending events run.
#pragma once

#include <QString>
#include <Qt>

class QWidget;

namespace ui::test {

// One key to the focused widget (a test failure when no widget has the focus).
void Key(int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Each character of the text as one key.
void Type(const QString& text);
// A left click in the middle of the widget.
void Click(QWidget& widget);
// Shows the window, makes it the active window and runs the pending events.
void ShowActive(QWidget& window);

}  // namespace ui::test
