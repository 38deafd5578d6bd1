// The date box shows every date its mask allows whole, in the font it is given: the line edit
// inside holds the text with its margins. Boxes placed wider than needed keep their width.
#include "platform/ui/DateBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QFontMetrics>
#include <QLineEdit>

#include "platform/ui/Look.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace ui {
namespace {

// A line edit draws its text two pixels in from each side and needs one more for the cursor.
constexpr int kTextRoom = 2 * 2 + 1;

class DateBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { test::TheApplication(); }
};

TEST_F(DateBoxTest, WidestDatesFitInEveryFont) {
  const struct {
    int pixels;
    bool bold;
    bool popup;
  } fonts[] = {{12, true, true}, {12, true, false}, {16, false, true}, {20, true, true}};
  const QDate dates[] = {QDate(2016, 5, 16), QDate(2088, 8, 28), QDate(2000, 11, 30), QDate(1999, 12, 31)};
  for (const auto& f : fonts) {
    SCOPED_TRACE(testing::Message() << f.pixels << (f.bold ? " bold" : "") << (f.popup ? " popup" : ""));
    QWidget window;
    window.resize(400, 100);
    DateBox box(QStringLiteral("dd/MM/yyyy"), &window);
    box.setFont(ArialFont(f.pixels, f.bold));
    box.setCalendarPopup(f.popup);
    box.Place(QRect(10, 10, 89, 23));
    window.show();
    QApplication::processEvents();
    EXPECT_GE(box.width(), 89);
    EXPECT_EQ(box.pos(), QPoint(10, 10));
    auto* edit = box.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const QFontMetrics metrics(edit->font());
    for (const QDate& date : dates) {
      box.setDate(date);
      QApplication::processEvents();
      EXPECT_LE(metrics.horizontalAdvance(edit->text()) + kTextRoom, edit->contentsRect().width())
          << edit->text().toStdString() << " in " << edit->width();
    }
  }
}

TEST_F(DateBoxTest, AWideEnoughBoxKeepsItsPlaceAndTheCalendarIsSpanish) {
  QWidget window;
  DateBox box(QStringLiteral("dd/MM/yyyy"), &window);
  box.setFont(ArialFont(8, false));
  box.Place(QRect(5, 6, 150, 23));
  EXPECT_EQ(box.geometry(), QRect(5, 6, 150, 23));
  EXPECT_TRUE(box.calendarPopup());
  ASSERT_NE(box.calendarWidget(), nullptr);
  EXPECT_EQ(box.calendarWidget()->locale().language(), QLocale::Spanish);
  EXPECT_EQ(box.calendarWidget()->firstDayOfWeek(), Qt::Monday);
}

}  // namespace
}  // namespace ui
