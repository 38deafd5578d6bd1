// Qt's own dialogs and widgets speak Spanish once the application object exists: the file
// dialog's buttons and labels, the message box's standard buttons, and the calendar's month and
// day names with Monday first. The process locale stays as it was.
#include "platform/ui/SpanishWidgets.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <clocale>
#include <string>

#include "tests/platform/ui/support/TestApplication.h"

namespace ui {
namespace {

// The fixture only makes sure that the application object exists before a widget is built, since
// the widgets take their texts when they are constructed.
class SpanishWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override { test::TheApplication(); }
};

// Removes the '&' that marks a shortcut letter, so "&Abrir" compares equal to "Abrir". The text is
// taken by value because remove changes it in place.
QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

TEST_F(SpanishWidgetsTest, FileDialogButtonsAndLabels) {
  const struct {
    QFileDialog::AcceptMode mode;
    const char* accept;
  } cases[] = {{QFileDialog::AcceptOpen, "Abrir"}, {QFileDialog::AcceptSave, "Guardar"}};
  for (const auto& c : cases) {
    QFileDialog dialog;
    // A native dialog would have no Qt buttons or labels to search for.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(c.mode);
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QStringList texts;
    for (QAbstractButton* button : buttons->buttons()) texts << Plain(button->text());
    // On failure the texts actually found are printed, joined by '|'.
    EXPECT_TRUE(texts.contains(QString::fromLatin1(c.accept))) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Cancelar"))) << texts.join(QLatin1Char('|')).toStdString();
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>()) labels << Plain(label->text());
    EXPECT_TRUE(labels.contains(QStringLiteral("Ver en:"))) << labels.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(labels.contains(QStringLiteral("Nombre de fichero:")));
    // Qt's English source text must be gone, not merely joined by the Spanish one.
    EXPECT_FALSE(labels.contains(QStringLiteral("Look in:")));
  }
}

TEST_F(SpanishWidgetsTest, StandardMessageBoxButtons) {
  // The box is not shown: a standard button has its text as soon as it is added.
  QMessageBox box;
  const struct {
    QMessageBox::StandardButton button;
    const char* text;
  } cases[] = {{QMessageBox::Cancel, "Cancelar"}, {QMessageBox::Yes, "S\u00ED"}, {QMessageBox::Close, "Cerrar"}};
  for (const auto& c : cases) {
    QPushButton* button = box.addButton(c.button);
    EXPECT_EQ(Plain(button->text()), QString::fromUtf8(c.text));
  }
}

TEST_F(SpanishWidgetsTest, CalendarNamesMonthsAndDaysInSpanishFromMonday) {
  QCalendarWidget calendar;
  EXPECT_EQ(calendar.locale().language(), QLocale::Spanish);
  EXPECT_EQ(calendar.firstDayOfWeek(), Qt::Monday);
  const QLocale& locale = calendar.locale();
  // Qt numbers months from 1 and days from Monday as 1 to Sunday as 7.
  EXPECT_EQ(locale.standaloneMonthName(12), QStringLiteral("diciembre"));
  EXPECT_EQ(locale.standaloneMonthName(5), QStringLiteral("mayo"));
  EXPECT_EQ(locale.dayName(1), QStringLiteral("lunes"));
  EXPECT_EQ(locale.dayName(7), QStringLiteral("domingo"));
}

TEST_F(SpanishWidgetsTest, TheProcessLocaleIsLeftAlone) {
  // Copied into a string, because a later setlocale call may overwrite the buffer behind the
  // returned pointer.
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  ASSERT_TRUE(UseSpanishWidgets(*QCoreApplication::instance()));
  EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), before);
  // With a Spanish numeric locale the C functions would write 1.5 as "1,5" and stop reading "1.5"
  // at the point.
  EXPECT_EQ(std::localeconv()->decimal_point, std::string("."));
}

}  // namespace
}  // namespace ui
