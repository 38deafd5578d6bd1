// DateBox: a date edit with a calendar drop-down, in a numeric mask such as "dd/MM/yyyy" (day,
// month, year, hour, minute and second fields as digits, any other character shown as is). Placed
// with Place, it is never narrower than the widest date its mask allows needs with its font and
// style: every field of digits at the font's widest digit, so no date is cut or scrolled.
#pragma once

#include <QDateTimeEdit>
#include <QRect>
#include <QString>

namespace ui {

class DateBox : public QDateTimeEdit {
  Q_OBJECT

 public:
  DateBox(const QString& mask, QWidget* parent);

  // The smallest width that shows the widest date of the mask whole.
  int FittingWidth() const;
  // Places the box at the bounds, widened to FittingWidth when they are narrower.
  void Place(const QRect& bounds);
};

}  // namespace ui
