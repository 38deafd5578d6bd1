/*
 * Builds the fonts, backgrounds, labels and buttons of forms laid out by pixel coordinates. Labels
 * and buttons become children of the given parent, which deletes them.
 */
#include "platform/ui/Look.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

#include "platform/ui/QtText.h"

namespace ui {

QFont ArialFont(int pixels, bool bold) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

void SetBackground(QWidget& widget, const QColor& color) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, color);
  widget.setPalette(palette);
  // Without this a child widget leaves its background unpainted and the parent shows through.
  widget.setAutoFillBackground(true);
}

QLabel* MakeLabel(QWidget& parent, const std::string& text, const QFont& font, int left, int top) {
  auto* label = new QLabel(ToQString(text), &parent);
  label->setFont(font);
  // No layout sizes the label, so it is fitted to its text here, after the font is set.
  label->adjustSize();
  label->move(left, top);
  return label;
}

QPushButton* MakeButton(QWidget& parent, const std::string& caption, const QColor& face, const QColor& frame,
                        const QRect& bounds) {
  auto* button = new QPushButton(ToQString(caption), &parent);
  button->setAutoDefault(false);
  button->setDefault(false);
  button->setGeometry(bounds);
  QString sheet = QStringLiteral("QPushButton { background-color: %1; ").arg(face.name());
  // An invalid colour, such as a default-constructed QColor, gives no border rule; either branch
  // closes the brace.
  sheet += frame.isValid() ? QStringLiteral("border: 2px solid %1; }").arg(frame.name()) : QStringLiteral("}");
  button->setStyleSheet(sheet);
  return button;
}

}  // namespace ui
