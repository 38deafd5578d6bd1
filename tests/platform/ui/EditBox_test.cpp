// The forms' text box under the offscreen platform, driven by typed keys and pasted text: the
// length limit (typing, pasting, a longer text set by the program), capitals of Windows-1252
// letters, characters Windows-1252 cannot hold, and Enter that never presses the form's button.
#include "platform/ui/EditBox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <memory>

#include "platform/ui/Look.h"
#include "platform/ui/QtText.h"
#include "tests/platform/ui/support/TestApplication.h"
#include "tests/platform/ui/support/Typing.h"

namespace ui {
namespace {

class EditBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TheApplication();
    window = std::make_unique<QDialog>();
    box = new EditBox(window.get());
    button = MakeButton(*window, "GRABAR", Qt::yellow, QColor(), QRect(0, 40, 80, 30));
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
    test::ShowActive(*window);
    box->setFocus();
    ASSERT_TRUE(box->hasFocus()) << "the offscreen window took no focus";
  }
  std::unique_ptr<QDialog> window;
  EditBox* box;
  QPushButton* button;
  int clicks = 0;
};

TEST_F(EditBoxTest, TypingKeepsToTheLimitAndCapitals) {
  struct Case {
    int limit;
    bool upper;
    const char* before;  // set by the program, caret at the end
    const char* typed;   // Windows-1252
    const char* after;
  } cases[] = {
      {8, true, "", "03ab12cd", "03AB12CD"},
      {8, true, "", "03ab12cdef", "03AB12CD"},           // two characters too many
      {1, true, "", "ab", "A"},
      {16, true, "", "\xF1\xE1\xFC\xE7\xFF\xE6 x", "\xD1\xC1\xDC\xC7\x9F\xC6 X"},  // ñáüçÿæ
      {16, true, "", "\xDF\xB5", "\xDF\xB5"},            // ß and µ have no Windows-1252 capital
      {30, false, "", "Mu\xF1oz de la Pe\xF1" "a", "Mu\xF1oz de la Pe\xF1" "a"},
      {3, false, "Gonz\xE1lez", "xy", "Gonz\xE1lez"},     // a longer stored text takes no more, keeps all
      {0, false, "", "sin l\xEDmite", "sin l\xEDmite"},
      {9, true, "", "\x80 \x8A", "\x80 \x8A"},            // € and Š kept
  };
  for (const Case& c : cases) {
    box->SetLimit(c.limit);
    box->SetUpperCase(c.upper);
    box->SetText(c.before);
    box->end(false);
    test::Type(ToQString(c.typed));
    EXPECT_EQ(box->Text(), c.after) << c.typed;
  }
}

TEST_F(EditBoxTest, CharactersOutsideWindows1252AreRefused) {
  box->SetLimit(10);
  test::Type(QStringLiteral("a\u0101b\u4E2D"));  // ā and 中
  EXPECT_EQ(box->text(), QStringLiteral("ab"));
}

TEST_F(EditBoxTest, PastedTextIsCutToTheRoomLeftAndCapitalised) {
  box->SetLimit(8);
  box->SetUpperCase(true);
  box->SetText("03");
  box->end(false);
  QApplication::clipboard()->setText(QStringLiteral("ñandúes y más"));
  box->paste();
  EXPECT_EQ(box->Text(), "03\xD1" "AND\xDA" "E");
  box->setCursorPosition(2);
  box->paste();
  EXPECT_EQ(box->Text(), "03\xD1" "AND\xDA" "E") << "a full box took more";
}

TEST_F(EditBoxTest, ProgramTextIsShownInCapitalsAndNeverCut) {
  box->SetLimit(2);
  box->SetText("abcdef");
  EXPECT_EQ(box->Text(), "abcdef");
  box->SetUpperCase(true);
  EXPECT_EQ(box->Text(), "ABCDEF");
  box->SetText("se\xF1or");
  EXPECT_EQ(box->Text(), "SE\xD1OR");
}

TEST_F(EditBoxTest, EnterDoesNotPressTheFormsButton) {
  test::Key(Qt::Key_Return, QStringLiteral("\r"));
  test::Key(Qt::Key_Enter, QStringLiteral("\r"));
  EXPECT_EQ(clicks, 0);
}

TEST_F(EditBoxTest, CaretToStartLeavesNothingSelected) {
  box->SetText("03001234");
  box->selectAll();
  box->CaretToStart();
  EXPECT_EQ(box->cursorPosition(), 0);
  EXPECT_FALSE(box->hasSelectedText());
}

}  // namespace
}  // namespace ui
