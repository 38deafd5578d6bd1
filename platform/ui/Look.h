// The look the program's forms share: fonts by name and pixel size, background colours, and the
// plain push buttons of the forms (GRABAR, SALIR), which Enter never presses from another control.
#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <string>

class QLabel;
class QPushButton;
class QWidget;

namespace ui {

// "Arial" (RegisterFonts gives its metrics) at a size in pixels.
QFont ArialFont(int pixels, bool bold);
// Fills the widget's background with the colour.
void SetBackground(QWidget& widget, const QColor& color);
// A label with the text (Windows-1252) at the given place.
QLabel* MakeLabel(QWidget& parent, const std::string& text, const QFont& font, int left, int top);
// A push button with the caption (Windows-1252), its face colour and, when given, a frame colour,
// at the given place; it is never the dialog's default button.
QPushButton* MakeButton(QWidget& parent, const std::string& caption, const QColor& face, const QColor& frame,
                        const QRect& bounds);

}  // namespace ui
