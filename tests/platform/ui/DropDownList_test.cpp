// The drop-down list and the focus sink under the offscreen platform: no entry chosen at first,
// values found with or without regard to case, the user's choice signalled and the program's not,
// focus entered and left (not when the drop-down part opens), the close-up, and a sink that takes
// the focus although it has no size and Tab never reaches it.
#include "platform/ui/DropDownList.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QAbstractItemView>
#include <QLineEdit>
#include <memory>

#include "platform/ui/FocusSink.h"
#include "tests/platform/ui/support/TestApplication.h"
#include "tests/platform/ui/support/Typing.h"

namespace ui {
namespace {

class DropDownListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TheApplication();
    window = std::make_unique<QDialog>();
    before = new QLineEdit(window.get());
    list = new DropDownList(window.get());
    sink = new FocusSink(window.get());
    after = new QLineEdit(window.get());
    list->move(0, 30);
    after->move(0, 60);
    list->SetEntries({"ALBERQUE", "DUR\xC1NTEZ", "MORL\xC1N"});
    QObject::connect(list, &DropDownList::Chosen, [this] { events.push_back("chosen"); });
    QObject::connect(list, &DropDownList::ClosedUp, [this] { events.push_back("closedup"); });
    QObject::connect(list, &DropDownList::Entered, [this] { events.push_back("entered"); });
    QObject::connect(list, &DropDownList::Exited, [this] { events.push_back("exited"); });
    test::ShowActive(*window);
    before->setFocus();
  }
  std::vector<std::string> events;  // outlives the window
  std::unique_ptr<QDialog> window;
  QLineEdit* before;
  DropDownList* list;
  FocusSink* sink;
  QLineEdit* after;
};

TEST_F(DropDownListTest, ValuesFoundByTextWithOrWithoutCase) {
  EXPECT_FALSE(list->HasChoice());
  struct Case {
    const char* stored;
    bool ignoreCase;
    const char* value;
  } cases[] = {{"MORL\xC1N", false, "MORL\xC1N"}, {"morl\xE1n", false, ""},      {"morl\xE1n", true, "MORL\xC1N"},
               {"Dur\xE1ntez", true, "DUR\xC1NTEZ"}, {"", true, ""},              {"SORIA", true, ""},
               {"ALBERQUE ", true, ""}};
  for (const Case& c : cases) {
    list->SetValue(c.stored, c.ignoreCase);
    EXPECT_EQ(list->Value(), c.value) << c.stored;
    EXPECT_EQ(list->HasChoice(), *c.value != '\0') << c.stored;
  }
  list->SetEntries({"A", "B"});
  EXPECT_FALSE(list->HasChoice());
  EXPECT_TRUE(events.empty());
}

TEST_F(DropDownListTest, FocusChoiceAndCloseUp) {
  test::Key(Qt::Key_Tab);
  ASSERT_TRUE(list->hasFocus());
  list->showPopup();
  QApplication::processEvents();
  list->view()->setCurrentIndex(list->model()->index(2, 0));
  test::Key(Qt::Key_Return, QStringLiteral("\r"));
  EXPECT_EQ(list->Value(), "MORL\xC1N");
  EXPECT_TRUE(list->hasFocus());
  sink->Take();
  EXPECT_TRUE(sink->hasFocus());
  EXPECT_EQ(events, (std::vector<std::string>{"entered", "closedup", "chosen", "exited"}));
  test::Key(Qt::Key_Tab);  // from the sink the chain goes on, and never stops at it
  before->setFocus();
  for (int i = 0; i < 4; ++i) {
    test::Key(Qt::Key_Tab);
    EXPECT_FALSE(sink->hasFocus());
  }
}

TEST_F(DropDownListTest, SinkIsShownButHasNoSize) {
  EXPECT_TRUE(sink->isVisible());
  EXPECT_EQ(sink->size(), QSize(0, 0));
  EXPECT_EQ(sink->focusPolicy(), Qt::NoFocus);
}

TEST_F(DropDownListTest, ColourIsKept) {
  list->SetColor(QColor(0xFD, 0xEA, 0xE1));
  EXPECT_EQ(list->Color(), QColor(0xFD, 0xEA, 0xE1));
  list->SetColor(Qt::white);
  EXPECT_EQ(list->Color(), QColor(Qt::white));
}

}  // namespace
}  // namespace ui
