// The radio group under the offscreen platform: none chosen at first and after clearing, items
// laid out in columns, a user's choice by click, Space or arrow that the changing handler may
// refuse, the program's choice that signals nothing, and a colour per item.
#include "platform/ui/RadioGroup.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QRadioButton>
#include <memory>

#include "tests/platform/ui/support/TestApplication.h"
#include "tests/platform/ui/support/Typing.h"

namespace ui {
namespace {

class RadioGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TheApplication();
    window = std::make_unique<QDialog>();
    group = new RadioGroup(window.get());
    group->SetCaption("SEXO");
    group->SetItems({"HOMBRE", "MUJER", "OTRO"});
    QObject::connect(group, &RadioGroup::Changed, [this](int index) { changes.push_back(index); });
    group->SetChangingHandler([this](int index) {
      asked.push_back(index);
      return index != refused;
    });
    test::ShowActive(*window);
  }
  int Checked() const {
    int checked = -1, count = 0;
    for (int i = 0; i < group->Count(); ++i)
      if (group->Item(i)->isChecked()) checked = i, ++count;
    return count > 1 ? -2 : checked;
  }
  std::vector<int> changes, asked;  // outlive the window
  std::unique_ptr<QDialog> window;
  RadioGroup* group;
  int refused = -1;
};

TEST_F(RadioGroupTest, StartsWithNoneAndTheProgramChoosesSilently) {
  EXPECT_EQ(group->ItemIndex(), -1);
  EXPECT_EQ(Checked(), -1);
  for (int index : {1, 2, -1, 0, 7}) {
    group->SetItemIndex(index);
    const int expected = index >= 0 && index < 3 ? index : -1;
    EXPECT_EQ(group->ItemIndex(), expected) << index;
    EXPECT_EQ(Checked(), expected) << index;
  }
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(asked.empty());
}

TEST_F(RadioGroupTest, UserChoicesAskFirstAndMayBeRefused) {
  refused = 2;
  test::Click(*group->Item(1));
  EXPECT_EQ(group->ItemIndex(), 1);
  test::Click(*group->Item(2));  // refused: 1 stays chosen
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_EQ(Checked(), 1);
  test::Click(*group->Item(1));  // already chosen: nothing to ask
  group->Item(0)->setFocus();
  test::Key(Qt::Key_Space, QStringLiteral(" "));
  EXPECT_EQ(group->ItemIndex(), 0);
  test::Key(Qt::Key_Down);  // to the next item, choosing it
  EXPECT_EQ(group->ItemIndex(), 1);
  EXPECT_TRUE(group->Item(1)->hasFocus());
  test::Key(Qt::Key_Up);
  test::Key(Qt::Key_Up);  // nothing above the first
  EXPECT_EQ(group->ItemIndex(), 0);
  EXPECT_EQ(Checked(), 0);
  EXPECT_EQ(asked, (std::vector<int>{1, 2, 0, 1, 0}));
  EXPECT_EQ(changes, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(RadioGroupTest, ItemsFillColumnsTopToBottom) {
  group->SetItems({"a", "b", "c", "d", "e"});
  group->SetColumns(2);
  window->adjustSize();
  QApplication::processEvents();
  auto at = [&](int i) { return group->Item(i)->geometry(); };
  EXPECT_EQ(at(0).x(), at(2).x());
  EXPECT_LT(at(0).y(), at(1).y());
  EXPECT_LT(at(1).y(), at(2).y());
  EXPECT_GT(at(3).x(), at(0).x());
  EXPECT_EQ(at(3).y(), at(0).y());
  EXPECT_EQ(group->ItemIndex(), -1) << "new items start unchosen";
}

TEST_F(RadioGroupTest, EachItemHasItsColour) {
  group->SetItemColor(0, QColor(Qt::blue));
  group->SetItemColor(2, QColor(0x80, 0, 0));
  EXPECT_EQ(group->ItemColor(0), QColor(Qt::blue));
  EXPECT_EQ(group->ItemColor(2), QColor(0x80, 0, 0));
  EXPECT_NE(group->ItemColor(1), QColor(Qt::blue));
}

}  // namespace
}  // namespace ui
