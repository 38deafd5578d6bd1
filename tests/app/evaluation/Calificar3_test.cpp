// The third-year answer sheet as a real window under the offscreen platform, opened modally as
// the class list opens it and driven key by key: every box filtered by its item's kind, only the
// first six mathematics boxes moving on, arrows and list choices that move nothing, clicks, the
// Tab order, loading (a Null list shows "0") and the save of every field through a store of the
// test's own.
#include "app/evaluation/Calificar3.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <string>
#include <vector>

#include "app/evaluation/ValueLists.h"
#include "platform/ui/AnswerCell.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ScoreSelector.h"
#include "platform/ui/ScriptedMessages.h"
#include "tests/app/evaluation/support/FakeSheetStore.h"
#include "tests/app/evaluation/support/SheetRun.h"
#include "tests/platform/ui/support/KeyInput.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace evaluation {
namespace {

using test::FakeSheetStore;
using test::FocusName;
using ui::test::ClickAt;
using ui::test::PressKey;
using ui::test::TypeCharacter;

// Finds an item by the name of its control. Controls and stored fields are named apart: the box
// ma1 belongs to the field ma11, and the list xx1 to le31. Tests address the screen by the first
// name and the store's rows by the second.
const KeyItem& Item(std::string_view control) { return test::ItemOf(ThirdYearKey(), control); }

class Calificar3Test : public ::testing::Test {
 protected:
  void SetUp() override { ui::test::TheApplication(); }
  void Run(const std::function<void(TFrmcalificar3&)>& body) { test::RunSheet(Frmcalificar3, store, body); }

  ui::InstalledScriptedMessages messages;
  FakeSheetStore store;
};

// The banner is a label found by its object name, the panel's own name followed by "Banner". When
// there is none, the fixed text makes the comparison fail with a readable reason instead of
// following a null pointer.
std::string Caption(QWidget* panel) {
  auto* banner = panel->findChild<QLabel*>(panel->objectName() + QStringLiteral("Banner"));
  return banner ? ui::FromQString(banner->text()) : "(no banner)";
}

TEST_F(Calificar3Test, WindowCaptionsAndLayout) {
  Run([&](TFrmcalificar3& sheet) {
    EXPECT_EQ(Frmcalificar3, &sheet);
    EXPECT_EQ(ui::FromQString(sheet.windowTitle()), "CALIFICAR  (ALUMNADO  3\xBA  PRIMARIA)");
    EXPECT_EQ(sheet.size(), QSize(892, 504));
    EXPECT_FALSE(sheet.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(ui::FromQString(sheet.Lalu3->text()), test::kCie);
    EXPECT_EQ(ui::FromQString(sheet.Lorden3->text()), test::kNorden);
    EXPECT_EQ(ui::FromQString(sheet.Lnumero3->text()), test::kNumero);
    EXPECT_EQ(ui::FromQString(sheet.BtnSalir->text()), "SALIR");
    EXPECT_EQ(ui::FromQString(sheet.BtnGrabar6->text()), "GRABAR  DATOS");
    EXPECT_GT(sheet.BtnGrabar6->y(), sheet.BtnSalir->y()) << "GRABAR below SALIR";
    EXPECT_EQ(Caption(sheet.RzGroupBox1), "COMPETENCIA  MATEM\xC1TICA");
    // The captions are one-byte Latin-1 text. A hex escape takes in every hex digit after it, so a
    // letter from A to F must not directly follow one in the same literal; here N, S or another
    // escape does.
    EXPECT_EQ(Caption(sheet.RzGroupBox2), "COMPETENCIA  EN  COMUNICACI\xD3N LING\xDC\xCDSTICA   (COMPRENSI\xD3N)");
    EXPECT_EQ(Caption(sheet.RzGroupBox3), "COMPETENCIA  EN  COMUNICACI\xD3N LING\xDC\xCDSTICA   (EXPRESI\xD3N)");
    EXPECT_EQ(Caption(sheet.RGdictado), "DICTADO");
    EXPECT_EQ(Caption(sheet.RGconocimiento), "CONOCIMIENTO DE LA LENGUA");
    EXPECT_EQ(Caption(sheet.RGescrito), "COMPRENSI\xD3N ESCRITA");
    EXPECT_LT(sheet.RGdictado->x(), sheet.RGconocimiento->x());
    EXPECT_LT(sheet.RGconocimiento->x(), sheet.RGescrito->x());
    // Panels with the stem and number of their controls: 25 + 16 + 5 + 8 + 5 make the 59 items of
    // the key. The lists flag tells panels of drop-down lists, captioned A to E, from panels of
    // numbered boxes.
    struct Section {
      QWidget* panel;
      const char* stem;
      int count;
      bool lists;
    } sections[] = {{sheet.RzGroupBox1, "ma", 25, false}, {sheet.RzGroupBox2, "cl", 16, false},
                    {sheet.RGdictado, "xx", 5, true},     {sheet.RGconocimiento, "le", 8, false},
                    {sheet.RGescrito, "yy", 5, true}};
    for (const Section& s : sections) {
      int left = -1;
      for (int k = 1; k <= s.count; ++k) {
        const std::string name = s.stem + std::to_string(k);
        QWidget* control = sheet.Items().Control(Item(name));
        EXPECT_EQ(control->parentWidget(), s.panel) << name;
        EXPECT_GT(control->x(), left) << name << ": left to right in one row";
        left = control->x();
        EXPECT_LE(control->geometry().right(), s.panel->width()) << name;
        auto* caption = s.panel->findChild<QLabel*>(control->objectName() + QStringLiteral("Caption"));
        ASSERT_NE(caption, nullptr) << name;
        EXPECT_EQ(caption->text().toStdString(), s.lists ? std::string(1, char('A' + k - 1)) : std::to_string(k));
        if (s.lists) {
          auto* list = qobject_cast<ui::ScoreSelector*>(control);
          ASSERT_NE(list, nullptr) << name;
          EXPECT_FALSE(list->HasChoice()) << name;
        } else {
          EXPECT_NE(qobject_cast<ui::AnswerCell*>(control), nullptr) << name;
        }
      }
    }
    // The count includes the entry at index 0, while second is the text at index 1. Count, second
    // and last together pin down the step: 0 to 2 by 0,1 gives 21 entries, 0 to 1 by 0,2 gives 6,
    // and 0 to 2 by 0,5 gives 5.
    struct Entries {
      const char* list;
      int count;
      const char* second, *last;
    } entries[] = {{"xx1", 6, "0,2", "1"}, {"xx4", 6, "0,2", "1"}, {"xx5", 21, "0,1", "2"},
                   {"yy1", 21, "0,1", "2"}, {"yy4", 21, "0,1", "2"}, {"yy5", 5, "0,5", "2"}};
    for (const Entries& e : entries) {
      ui::ScoreSelector* list = sheet.Items().List(Item(e.list));
      EXPECT_EQ(list->count(), e.count) << e.list;
      EXPECT_EQ(ui::FromQString(list->itemText(1)), e.second) << e.list;
      EXPECT_EQ(ui::FromQString(list->itemText(list->count() - 1)), e.last) << e.list;
    }
    EXPECT_EQ(FocusName(), "ma1") << "the first control of the Tab order";
  });
}

TEST_F(Calificar3Test, EveryBoxIsFilteredByItsKindAndOnlyTheFirstSixMathematicsBoxesMoveOn) {
  Run([&](TFrmcalificar3& sheet) {
    const SheetItems& items = sheet.Items();
    for (const KeyItem& item : ThirdYearKey().items) {
      ui::AnswerCell* box = items.Cell(item);
      if (!box) continue;
      // ma1 to ma6 move to ma2 to ma7; no other box moves the focus.
      std::string next(item.control);
      if (item.control.starts_with("ma") && item.number <= 6) next = "ma" + std::to_string(item.number + 1);
      // Keyed boxes take A, B, C and X in either case, the other boxes 0, 1 and X. Backspace and
      // Return are among the refused characters, so neither may empty the box or move on.
      const std::string accepted = item.kind == ItemKind::Keyed ? "AaBbCcXx" : "01Xx";
      const std::string refused = item.kind == ItemKind::Keyed ? "Dd01E7 ,\b\r" : "2AaCc7 ,\b\r";
      for (char c : accepted + refused) {
        // Focus is set anew for each character, as one accepted in ma1 to ma6 carries it away. Z
        // is in neither accepted set, so it shows whether the character replaced the content or
        // was dropped: typing b in a keyed box gives "B", not "ZB".
        items.Focus(item);
        box->SetText("Z");
        TypeCharacter(c);
        const bool takes = accepted.find(c) != std::string::npos;
        const std::string where = std::string(item.control) + " typed '" + c + "'";
        EXPECT_EQ(box->Text(), takes ? std::string(1, char(std::toupper(c))) : "Z") << where;
        // Three outcomes: a refused character leaves the focus in place and the caret at 0; one
        // taken in ma1 to ma6 leads to the next box, caret at its start; one taken in another box
        // stays there with the caret behind it.
        if (!takes) {
          EXPECT_EQ(FocusName(), item.control) << where;
          EXPECT_EQ(box->cursorPosition(), 0) << where;
        } else if (next != item.control) {
          EXPECT_EQ(FocusName(), next) << where;
          EXPECT_EQ(items.Cell(Item(next))->cursorPosition(), 0) << where;
        } else {
          EXPECT_EQ(FocusName(), item.control) << where;
          EXPECT_EQ(box->cursorPosition(), 1) << where << ": the caret after the character";
        }
        EXPECT_FALSE(box->hasSelectedText()) << where;
      }
    }
  });
}

TEST_F(Calificar3Test, ArrowsAndChoicesMoveNothingClicksBringTheCaretToTheStart) {
  Run([&](TFrmcalificar3& sheet) {
    const SheetItems& items = sheet.Items();
    // The value 1 is set directly, even in the keyed boxes that refuse it from the keyboard, and
    // it is an entry of each list. With no item left empty, a value lost to the keys and clicks
    // below shows in the comparison.
    for (const KeyItem& item : ThirdYearKey().items) {
      if (ui::AnswerCell* box = items.Cell(item)) {
        box->SetText("1");
      } else {
        items.List(item)->SetValue("1");
      }
    }
    const SheetEntries before = items.Entries();
    for (const KeyItem& item : ThirdYearKey().items) {
      for (int key : {Qt::Key_Left, Qt::Key_Right}) {
        for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ShiftModifier}) {
          items.Focus(item);
          PressKey(key, {}, modifiers);
          EXPECT_EQ(FocusName(), item.control);
        }
      }
      if (ui::AnswerCell* box = items.Cell(item)) {
        // Focus is taken away first, so that the click has to bring it back. The click lands near
        // the right edge, behind the "1", where a plain line edit would put the caret at 1;
        // position 0 therefore comes from the box itself.
        sheet.BtnGrabar6->setFocus();
        ClickAt(box, QPoint(box->width() - 3, box->height() / 2));
        EXPECT_EQ(FocusName(), item.control);
        EXPECT_EQ(box->cursorPosition(), 0) << item.control;
      }
    }
    const SheetEntries after = items.Entries();
    for (const KeyItem& item : ThirdYearKey().items) EXPECT_EQ(after.Entry(item), before.Entry(item)) << item.control;
    // A choice in a list, by keyboard or by mouse, moves no focus.
    for (const char* name : {"xx1", "xx5", "yy5"}) {
      ui::ScoreSelector* list = items.List(Item(name));
      list->SetValue("");
      items.Focus(Item(name));
      PressKey(Qt::Key_Down);
      EXPECT_EQ(list->Value(), "0") << name;
      EXPECT_EQ(FocusName(), name);
      list->showPopup();
      QApplication::processEvents();
      // The entry's place is known once the popup is laid out, hence the events processed just
      // before. Index 2 is the third entry: "0,4" in xx1, "0,2" in xx5 and "1" in yy5.
      const QRect entry = list->view()->visualRect(list->model()->index(2, 0));
      ClickAt(list->view()->viewport(), QPoint(4, entry.center().y()));
      EXPECT_EQ(list->currentIndex(), 2) << name;
      EXPECT_EQ(FocusName(), name);
    }
  });
}

TEST_F(Calificar3Test, TabFollowsTheGroupsThenSalirThenGrabar) {
  std::vector<std::string> order;
  auto range = [&](const char* stem, int last) {
    for (int k = 1; k <= last; ++k) order.push_back(stem + std::to_string(k));
  };
  // The comma operator runs its operands from left to right, so the groups are appended in this
  // order. The xx lists come last although their panel stands leftmost of the three language
  // panels: Tab order and screen position differ.
  range("ma", 25), range("cl", 16), range("le", 8), range("yy", 5), range("xx", 5);
  order.push_back("BtnSalir");
  order.push_back("BtnGrabar6");
  Run([&](TFrmcalificar3&) {
    std::vector<std::string> visited{FocusName()};
    // 59 controls and 2 buttons make 61 stops, and the 61st Tab wraps round to ma1. The initial
    // focus is recorded first, so 62 names are compared.
    for (std::size_t i = 1; i <= order.size(); ++i) {
      PressKey(Qt::Key_Tab);
      visited.push_back(FocusName());
    }
    std::vector<std::string> expected = order;
    expected.push_back("ma1");
    EXPECT_EQ(visited, expected);
  });
}

TEST_F(Calificar3Test, LoadingShowsTheRowANullListAsZero) {
  store.answers[test::kNumero] = {{"ma11", "B"}, {"ma12", "10"}, {"cl11", "C"}, {"le31", "0,6"},
                                  {"le32", "0,5"}, {"le35", "1,9"}, {"le55", "1,5"}, {"le41", "A"}};
  Run([&](TFrmcalificar3& sheet) {
    const SheetEntries shown = sheet.Items().Entries();
    // A list can come out three ways: a stored entry is chosen (xx1), a value matching no entry
    // leaves it without a choice (xx2), and a Null field shows "0" (xx3). A box with a Null field
    // stays empty (ma3).
    struct Case {
      const char* control;
      const char* shown;
    } cases[] = {{"ma1", "B"},   {"ma2", "10"}, {"ma3", ""},   {"cl1", "C"},  {"le1", "A"},  {"xx1", "0,6"},
                 {"xx2", ""},    {"xx3", "0"},  {"xx5", "1,9"}, {"yy1", "0"}, {"yy5", "1,5"}};
    for (const Case& c : cases) EXPECT_EQ(shown.Entry(Item(c.control)), c.shown) << c.control;
    EXPECT_FALSE(sheet.Items().List(Item("xx2"))->HasChoice()) << "a stored value no entry equals";
    EXPECT_EQ(FocusName(), "ma1");
  });
  // Without a row at all the lists have no choice, unlike the Null fields of an existing row,
  // which show "0".
  store.answers.clear();
  Run([&](TFrmcalificar3& sheet) {
    for (const KeyItem& item : ThirdYearKey().items) {
      EXPECT_EQ(sheet.Items().Entries().Entry(item), "");
      if (ui::ScoreSelector* list = sheet.Items().List(item)) {
        EXPECT_FALSE(list->HasChoice());
      }
    }
  });
  EXPECT_EQ(store.loads, 2);
}

TEST_F(Calificar3Test, SaveWritesEveryFieldOfBothRowsWithoutAQuestion) {
  store.answers[test::kNumero] = {{"numero", test::kNumero}, {"ma13", "C"}, {"le55", "2"}};
  store.points[test::kNumero] = {{"numero", test::kNumero}, {"ma13", "1"}, {"le55", "2"}};
  Run([&](TFrmcalificar3& sheet) {
    const SheetItems& items = sheet.Items();
    items.Cell(Item("ma1"))->SetText("B");    // keyed, its key
    items.Cell(Item("ma3"))->SetText("");     // keyed, empty: stored before, Null now
    items.Cell(Item("ma2"))->SetText("X");    // open, X
    items.Cell(Item("ma5"))->SetText("1");    // open
    items.Cell(Item("ma6"))->SetText("C");    // keyed C
    items.Cell(Item("cl12"))->SetText(" 0 "); // open, trimmed
    items.List(Item("yy5"))->SetValue("1,5");
    items.List(Item("xx1"))->SetValue("");    // no choice: "0"
    sheet.BtnGrabar6->click();
  });
  EXPECT_TRUE(messages.Requests().empty());
  EXPECT_EQ(store.saves, 1);
  const FakeSheetStore::Row& answers = store.answers.at(test::kNumero);
  const FakeSheetStore::Row& points = store.points.at(test::kNumero);
  // Expected results by rule: a keyed box earns "1" for its key and "0" when empty; an open box
  // stores its 1 or 0 as the point, "0" for X and Null when empty; a list stores its value as
  // answer and point, "0" when nothing is chosen.
  struct Case {
    const char* field;
    const char* answer;  // nullptr: Null
    const char* point;
  } cases[] = {
      {"numero", test::kNumero, test::kNumero}, {"cie", test::kCie, test::kCie},
      {"ma11", "B", "1"},       {"ma13", nullptr, "0"},   {"ma12", "X", "0"},       {"ma15", "1", "1"},
      {"ma21", "C", "1"},       {"ma22", nullptr, nullptr}, {"ma14", nullptr, "0"}, {"cl24", "0", "0"},
      {"le55", "1,5", "1,5"},   {"le31", "0", "0"},       {"le51", "0", "0"},       {"le41", nullptr, "0"},
  };
  for (const Case& c : cases) {
    // A Null field is one missing from the fake store's row, so a leftover "C" in ma13 would be
    // noticed.
    auto text = [](const FakeSheetStore::Row& row, const char* field) {
      return row.contains(field) ? row.at(field) : std::string("(Null)");
    };
    EXPECT_EQ(text(answers, c.field), c.answer ? c.answer : "(Null)") << c.field;
    EXPECT_EQ(text(points, c.field), c.point ? c.point : "(Null)") << c.field;
  }
  // Every point field is written: a number, or Null for an empty open box.
  int written = 0;
  // Adds 0 or 1 per item. The open boxes filled above are ma2, ma5 and cl12; the 17 others have
  // Null points, while empty keyed boxes and unchosen lists still count, with "0".
  for (const KeyItem& item : ThirdYearKey().items) written += points.contains(item.field);
  EXPECT_EQ(written, 42) << "59 items less the 17 open boxes left empty";
}

TEST_F(Calificar3Test, AFailedSaveIsShownAndKeepsTheEntriesAndScreenshots) {
  // With this text set the fake store's save fails, and the sheet has to turn that into a single
  // error message.
  store.saveError = "Kenmora Engine Error # -2 Error updating record";
  Run([&](TFrmcalificar3& sheet) {
    EXPECT_TRUE(test::SaveScreenshot(sheet, "calificar3_empty"));
    const SheetItems& items = sheet.Items();
    for (const KeyItem& item : ThirdYearKey().items) {
      if (ui::AnswerCell* box = items.Cell(item)) {
        // Keyed boxes get their own key, open ones 1 and lists their second entry, so the picture
        // shows a full sheet and ma1 holds a "B" that must survive the failed save.
        box->SetText(item.kind == ItemKind::Keyed ? std::string(1, item.key) : "1");
      } else {
        items.List(item)->SetValue(ValueListEntries(item.values)[1]);
      }
    }
    items.Focus(Item("cl3"));
    EXPECT_TRUE(test::SaveScreenshot(sheet, "calificar3_filled"));
    sheet.BtnGrabar6->click();
    ASSERT_EQ(messages.Requests().size(), 1u);
    EXPECT_EQ(messages.Requests()[0].kind, ui::MessageKind::DefaultError);
    EXPECT_EQ(items.Cell(Item("ma1"))->Text(), "B");
    EXPECT_TRUE(sheet.isVisible());
  });
  EXPECT_TRUE(store.answers.empty());
  EXPECT_TRUE(store.points.empty());
}

}  // namespace
}  // namespace evaluation
