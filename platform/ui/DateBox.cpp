#include "platform/ui/DateBox.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionSpinBox>
#include <algorithm>

namespace ui {
namespace {

// A line edit leaves this much room on each side of its text, and one pixel for the cursor.
constexpr int kLineEditMargin = 2;
constexpr int kCursorWidth = 1;
// A width at which every style gives the edit field its normal share.
constexpr int kProbeWidth = 200;

bool IsDigitField(QChar c) {
  return c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y') || c == QLatin1Char('h') ||
         c == QLatin1Char('H') || c == QLatin1Char('m') || c == QLatin1Char('s') || c == QLatin1Char('z');
}

}  // namespace

DateBox::DateBox(const QString& mask, QWidget* parent) : QDateTimeEdit(parent) {
  setDisplayFormat(mask);
  setCalendarPopup(true);
}

int DateBox::FittingWidth() const {
  ensurePolished();
  const QFontMetrics metrics(lineEdit()->font());
  QChar widestDigit = QLatin1Char('0');
  for (char c = '1'; c <= '9'; ++c) {
    const QChar digit = QLatin1Char(c);
    if (metrics.horizontalAdvance(digit) > metrics.horizontalAdvance(widestDigit)) widestDigit = digit;
  }
  QString widest = displayFormat();
  for (QChar& c : widest)
    if (IsDigitField(c)) c = widestDigit;
  const int text = metrics.horizontalAdvance(widest) + 2 * kLineEditMargin + kCursorWidth;

  // What the style keeps of the box's width for the frame and the button.
  QRect field;
  if (calendarPopup()) {
    QStyleOptionComboBox option;
    option.initFrom(this);
    option.rect = QRect(0, 0, kProbeWidth, height());
    option.editable = true;
    option.subControls = QStyle::SC_ComboBoxEditField;
    field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  } else {
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, kProbeWidth, height());
    field = style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, this);
  }
  const int margins = lineEdit()->textMargins().left() + lineEdit()->textMargins().right();
  return text + margins + (kProbeWidth - field.width());
}

void DateBox::Place(const QRect& bounds) {
  setGeometry(bounds);
  resize(std::max(bounds.width(), FittingWidth()), bounds.height());
}

}  // namespace ui
