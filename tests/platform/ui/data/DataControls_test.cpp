// The single-field data-aware controls in a real window under the offscreen platform, over an
// in-memory table: each shows the current row's value (Null as empty or nothing chosen), follows
// row changes, and writes what the user types or chooses back into the field through its link.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QRadioButton>
#include <memory>
#include <string>

#include "platform/ui/data/DBComboBox.h"
#include "platform/ui/data/DBEdit.h"
#include "platform/ui/data/DBLabel.h"
#include "platform/ui/data/DBMemo.h"
#include "platform/ui/data/DBRadioGroup.h"
#include "tests/platform/ui/data/support/PupilTable.h"
#include "tests/platform/ui/support/KeyInput.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace ui {
namespace {


void Type(QWidget* target, const std::string& text) {
  target->setFocus(Qt::OtherFocusReason);
  for (char c : text) test::TypeCharacter(c);
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TheApplication();
    window = std::make_unique<QWidget>();
    window->resize(400, 400);
    other = new QLineEdit(window.get());
    other->setGeometry(0, 370, 100, 25);
    t.Add(1, "PRIMERO", "6", "ACS");
    t.Add(2, "SEGUNDO", "3", "X");
    t.ds.Append();  // a row of Nulls
    t.F("numero").SetAsInteger(3);
    t.ds.Post();
    t.ds.First();
  }
  void Show(QWidget* control) {
    control->setParent(window.get());
    control->setGeometry(0, 0, 380, 200);
    window->show();
    window->activateWindow();
    control->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }

  test::PupilTable t;
  std::unique_ptr<QWidget> window;
  QLineEdit* other = nullptr;
};

TEST_F(ControlsTest, EditFollowsRowsRaisesChangeAndWritesTypedText) {
  auto* edit = new DBEdit;
  int changes = 0;
  edit->OnChange = [&] { ++changes; };
  edit->SetDataSource(&t.source);
  edit->SetDataField("CIE");
  Show(edit);
  EXPECT_EQ(edit->text(), "PRIMERO");
  EXPECT_EQ(edit->Limit(), 20);
  changes = 0;
  t.ds.Next();
  EXPECT_EQ(edit->text(), "SEGUNDO");
  t.ds.Next();
  EXPECT_EQ(edit->text(), "") << "Null";
  EXPECT_EQ(changes, 2) << "one change event per row change";
  edit->hide();
  t.ds.First();
  EXPECT_EQ(changes, 3) << "also while hidden";
  edit->show();

  // Typing edits the dataset; the text reaches the field when the box loses the focus.
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
  Type(edit, "NUEVO");
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsEdit);
  EXPECT_EQ(t.F("cie").AsString(), "PRIMERO");
  other->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(t.F("cie").AsString(), "NUEVO");
  t.ds.Post();

  // Pending text is written when the dataset posts; an empty box writes Null.
  edit->setFocus(Qt::OtherFocusReason);
  edit->selectAll();
  test::PressKey(Qt::Key_Delete);
  t.ds.Post();
  EXPECT_TRUE(t.F("cie").IsNull());

  // Escape restores the field's value.
  Type(edit, "ABC");
  test::PressKey(Qt::Key_Escape);
  EXPECT_EQ(edit->text(), "");
  t.ds.Cancel();

  // Upper-case typing reaches the field as capitals.
  edit->SetUpperCase(true);
  edit->selectAll();
  Type(edit, "n\xF1");
  t.ds.Post();
  EXPECT_EQ(t.F("cie").AsString(), "N\xD1");

  // A read-only field takes no typing and leaves the dataset browsing.
  t.F("cie").ReadOnly = true;
  t.ds.Next();
  Type(edit, "Z");
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(edit->text(), "SEGUNDO");
}

TEST_F(ControlsTest, LabelShowsTheCurrentRowsValue) {
  auto* label = new DBLabel;
  label->SetDataSource(&t.source);
  label->SetDataField("medidas");
  Show(label);
  EXPECT_EQ(label->text(), "ACS");
  t.ds.Next();
  EXPECT_EQ(label->text(), "X");
  t.ds.Edit();
  t.F("medidas").SetAsString("RE");
  EXPECT_EQ(label->text(), "RE");
  t.ds.Next();
  EXPECT_EQ(label->text(), "");
  t.ds.Close();
  EXPECT_EQ(label->text(), "");
}

TEST_F(ControlsTest, DropDownListSelectsTheMatchingEntryAndWritesTheChoice) {
  auto* list = new DBComboBox;
  list->SetDataSource(&t.source);
  list->SetDataField("medidas");
  list->SetItems({"X", "RE", "ACS"});
  Show(list);
  EXPECT_FALSE(list->isEditable());
  EXPECT_EQ(list->currentIndex(), 2);
  t.ds.Next();
  EXPECT_EQ(list->currentIndex(), 0);
  t.ds.Next();
  EXPECT_EQ(list->currentIndex(), -1) << "Null";
  t.ds.Edit();
  t.F("medidas").SetAsString("ZZ");
  EXPECT_EQ(list->currentIndex(), -1) << "no entry of that value";
  t.ds.Cancel();

  list->setCurrentIndex(1);
  emit list->activated(1);
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsEdit);
  EXPECT_EQ(t.F("medidas").AsString(), "RE");
  t.ds.Post();

  t.ds.ReadOnly = true;
  t.ds.First();
  list->setCurrentIndex(0);
  emit list->activated(0);
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(list->currentIndex(), 2) << "the refused choice is undone";
}

TEST_F(ControlsTest, RadioGroupChecksTheItemOfTheValueOrNone) {
  auto* group = new DBRadioGroup;
  group->SetCaption("Medidas adoptadas (M.A.)");
  group->SetColumns(2);
  group->SetValueItems({{"SIN medidas", "X"}, {"Refuerzo educativo", "RE"}, {"Adaptaci\xF3n curricular significativa", "ACS"}});
  group->SetDataSource(&t.source);
  group->SetDataField("medidas");
  Show(group);
  EXPECT_EQ(group->ItemIndex(), 2);
  t.ds.Next();
  EXPECT_EQ(group->ItemIndex(), 0);
  t.ds.Next();
  EXPECT_EQ(group->ItemIndex(), -1) << "Null";
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(group->Item(i)->isChecked());
  t.ds.Prior();
  t.ds.Edit();
  t.F("medidas").SetAsString("PA");
  EXPECT_EQ(group->ItemIndex(), -1) << "no item of that value";
  t.ds.Cancel();
  EXPECT_EQ(group->ItemIndex(), 0);

  group->Item(1)->click();
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsEdit);
  EXPECT_EQ(t.F("medidas").AsString(), "RE");
  t.ds.Post();
  group->grab().save(test::ArtifactPath("radio_group"));

  t.F("medidas").ReadOnly = true;
  group->Item(2)->click();
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(group->ItemIndex(), 1) << "the refused click is undone";
}

TEST_F(ControlsTest, MemoKeepsWithinItsLengthAndWindows1252) {
  auto* memo = new DBMemo;
  memo->SetMaxLength(10);
  memo->SetDataSource(&t.source);
  memo->SetDataField("observa");
  Show(memo);
  EXPECT_EQ(memo->toPlainText(), "");
  t.ds.Edit();
  t.F("observa").SetAsString("ab\r\ncd");
  t.ds.Post();
  EXPECT_EQ(memo->toPlainText(), "ab\ncd") << "one line per stored line";

  memo->setFocus(Qt::OtherFocusReason);
  memo->moveCursor(QTextCursor::End);
  Type(memo, "efg");
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsEdit);
  Type(memo, "hij");  // "ab" CR LF "cdefg" is 9 characters stored: one more fits
  EXPECT_EQ(memo->toPlainText(), "ab\ncdefgh");
  test::PressKey(Qt::Key_Backspace);
  test::PressKey(Qt::Key_Return);  // a line end takes two
  EXPECT_EQ(memo->toPlainText(), "ab\ncdefg");
  t.ds.Post();
  EXPECT_EQ(t.F("observa").AsString(), "ab\r\ncdefg");

  struct Case {
    const char16_t* pasted;
    const char* stored;  // after the paste replaced everything
  } cases[] = {
      {u"€ñÑ", "\x80\xF1\xD1"},       // Windows-1252 holds them
      {u"aΩb文c", "abc"},             // it holds neither the Greek nor the Chinese letter
      {u"0123456789XYZ", "0123456789"},  // cut to the room left
      {u"12345678\n9", "12345678\r\n"},  // a line end counts two
      {u"😀?", "?"},                    // a surrogate pair is refused, the question mark kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    memo->selectAll();
    QApplication::clipboard()->setText(QString::fromUtf16(c.pasted));
    test::PressKey(Qt::Key_V, {}, Qt::ControlModifier);
    t.ds.Post();
    EXPECT_EQ(t.F("observa").AsString(), c.stored);
    EXPECT_EQ(memo->StoredText(), c.stored);
  }

  // Emptied, the memo writes Null; the Null row shows an empty memo.
  memo->selectAll();
  test::PressKey(Qt::Key_Delete);
  t.ds.Post();
  EXPECT_TRUE(t.F("observa").IsNull());
  t.ds.Edit();
  t.F("observa").SetAsString("x");
  t.ds.Post();
  t.ds.Last();
  EXPECT_EQ(memo->toPlainText(), "");
}

TEST_F(ControlsTest, MemoOfTheClassListHoldsFourHundredCharacters) {
  auto* memo = new DBMemo;
  memo->SetMaxLength(400);
  memo->SetDataSource(&t.source);
  memo->SetDataField("observa");
  Show(memo);
  QApplication::clipboard()->setText(QString(450, QChar('a')));
  test::PressKey(Qt::Key_V, {}, Qt::ControlModifier);
  Type(memo, "b");
  t.ds.Post();
  EXPECT_EQ(t.F("observa").AsString(), std::string(400, 'a'));
  memo->grab().save(test::ArtifactPath("memo"));
}

}  // namespace
}  // namespace ui
