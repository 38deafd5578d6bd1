// The class list, real, under the offscreen platform, over in-memory lists shaped as the third-
// and sixth-year queries and an observation table linked to the sixth-year list on `numero`: the
// three modes (caption, course, shown controls, check boxes, grid width), the group list and
// filter (an empty choice shows no pupil, "B" brings the course back), the selection as bookmarks
// painted yellow, the answer sheets opened for the current pupil, and the observation: stored in
// the pupil's one row, first typed or edited, posted when moving to another pupil, never a
// second row or one without `numero`, at most 400 characters; the report date shown whole.
#include "app/evaluation/Cali00.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <set>

#include "app/evaluation/Calificar3.h"
#include "app/evaluation/Calificar6.h"
#include "app/shell/DataSetFilter.h"
#include "platform/data/ClientDataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/DropDownList.h"
#include "platform/ui/ModalProbe.h"
#include "platform/ui/QtText.h"
#include "platform/ui/RunModal.h"
#include "platform/ui/ScriptedMessages.h"
#include "platform/ui/data/DBGrid.h"
#include "platform/ui/data/DBMemo.h"
#include "tests/app/shell/support/Statements.h"
#include "tests/app/evaluation/support/FakeSheetStore.h"
#include "tests/app/evaluation/support/SheetRun.h"
#include "tests/app/shell/support/RunForm.h"
#include "tests/platform/ui/support/KeyInput.h"
#include "tests/platform/ui/support/TestApplication.h"
#include "tests/platform/ui/support/Typing.h"

namespace evaluation {
namespace {

// One row of test data. curso picks the list the row goes into and is not stored as a field.
// 200002 stands before 200001 here, so a list shown as 200001, 200002 proves the norden index and
// not the order of insertion.
struct Pupil {
  const char* numero;
  const char* cie;
  int norden;
  const char* grupo;  // "" for Null
  const char* curso;
};

// Sixth year: 200001 (A, 1), 200002 (B, 2), 200003 (A, 3); third year: 200004 (A), 200005 (Null group).
const Pupil kPupils[] = {{"200002", "CIE6B00000000002", 2, "B", "6"}, {"200001", "CIE6A00000000001", 1, "A", "6"},
                         {"200003", "CIE6A00000000003", 3, "A", "6"}, {"200004", "CIE3A00000000004", 1, "A", "3"},
                         {"200005", "CIE3000000000005", 2, "", "3"}};

// Keeps both class lists and the observation table open in memory from construction on. Open and
// Close just write to the log, so the tables stay readable after the form has gone, and the log
// shows which calls the form made and in what order.
class MemoryClassList : public ClassListStore {
 public:
  MemoryClassList() {
    for (db::TClientDataSet* list : {&q3, &q6}) {
      list->FieldDefs().Add("cie", db::ftString, 16);
      list->FieldDefs().Add("numero", db::ftString, 6);
      list->FieldDefs().Add("norden", db::ftSmallint);
      list->FieldDefs().Add("grupo", db::ftString, 1);
    }
    q3.SetName("Q3");
    q6.SetName("Q6");
    q6.FieldDefs().Add("sexo", db::ftString, 1);
    q6.FieldDefs().Add("alumno", db::ftString, 92);
    // A second pass, because CreateDataSet builds the table from the field definitions present at
    // that moment: sexo and alumno have to be in q6 first.
    for (db::TClientDataSet* list : {&q3, &q6}) {
      list->SetIndexFieldNames("norden");
      list->CreateDataSet();
    }
    for (const Pupil& p : kPupils) {
      db::TClientDataSet& list = std::string(p.curso) == "3" ? q3 : q6;
      list.Append();
      list.FieldByName("cie").SetAsString(p.cie);
      list.FieldByName("numero").SetAsString(p.numero);
      list.FieldByName("norden").SetAsInteger(p.norden);
      list.FieldByName("grupo").SetAsString(p.grupo);
      list.Post();
    }
    q3.First();
    q6.First();
    // Set after the rows are in, since a read-only dataset refuses Append.
    q6.ReadOnly = true;
    dsq3.SetDataSet(&q3);
    dsq6.SetDataSet(&q6);
    observa.SetName("Observaciones6");
    observa.FieldDefs().Add("numero", db::ftString, 6);
    observa.FieldDefs().Add("observa", db::ftMemo);
    // The index has to cover the field named in MasterFields. With q6 on 200001 the table then
    // offers the rows whose numero is 200001, and a move in q6 changes which rows are seen.
    observa.SetIndexFieldNames("numero");
    observa.CreateDataSet();
    observa.SetMasterSource(&dsq6);
    observa.SetMasterFields("numero");
    dsobserva.SetDataSet(&observa);
  }
  db::TDataSource& Third() override { return dsq3; }
  db::TDataSource& Sixth() override { return dsq6; }
  db::TDataSource& Observations() override { return dsobserva; }
  void Open(db::TDataSet& ds) override { log.push_back("open " + ds.Name()); }
  void Close(db::TDataSet& ds) override { log.push_back("close " + ds.Name()); }
  void CloseReportTables() override { log.push_back("close reports"); }
  shell::DataSetFilter& Filter() override { return filter; }
  // Answers as a distinct, sorted query would: the set drops duplicates and orders the rest, so
  // "6" gives A and B from three pupils and "3" gives A alone. curso is a std::string, so ==
  // compares text and not addresses.
  std::vector<std::string> Groups(const std::string& curso) override {
    groupCourses.push_back(curso);
    std::set<std::string> groups;
    for (const Pupil& p : kPupils)
      if (p.curso == curso && *p.grupo) groups.insert(p.grupo);
    return {groups.begin(), groups.end()};
  }
  SheetStore& ThirdYearSheets() override { return sheets3; }
  SheetStore& SixthYearSheets() override { return sheets6; }

  // Every observation row, unlinked: numero ("~" for Null) -> text.
  std::vector<std::pair<std::string, std::string>> Observations6() {
    std::vector<std::pair<std::string, std::string>> rows;
    // The walk needs the master link cut, so the list's place is kept and the controls are
    // silenced, or the form's memo would follow other pupils' rows. The link is restored before
    // the controls wake up, and q6 returns to its pupil unless there was no row to mark.
    const db::TBookmark here = q6.GetBookmark();
    observa.DisableControls();
    observa.SetMasterSource(nullptr);
    for (observa.First(); !observa.Eof(); observa.Next())
      rows.emplace_back(observa.FieldByName("numero").IsNull() ? "~" : observa.FieldByName("numero").AsString(),
                        observa.FieldByName("observa").AsString());
    observa.SetMasterSource(&dsq6);
    observa.SetMasterFields("numero");
    observa.EnableControls();
    if (!here.empty()) q6.GotoBookmark(here);
    return rows;
  }

  db::TClientDataSet q3, q6, observa;
  db::TDataSource dsq3, dsq6, dsobserva;
  shell::RecordFilter filter;
  test::FakeSheetStore sheets3, sheets6;
  std::vector<std::string> log, groupCourses;
};

// Reads the grid cell by cell instead of the dataset, so the result reflects filter and order as
// displayed. The numero column is hidden, yet CellText still gives its text.
std::vector<std::string> Shown(TFrmCali00& form) {
  std::vector<std::string> numbers;
  for (int row = 0; row < form.Galu->RowCount(); ++row) numbers.push_back(form.Galu->CellText(row, TFrmCali00::kNumero));
  return numbers;
}

// setCurrentIndex opens no popup, so nothing closes either, and the close-up handler that applies
// the filter is called by hand. Index -1 stands for a list closed without a choice. Pending events
// are processed so that the grid has caught up before a test reads it.
void ChooseGroup(TFrmCali00& form, int index) {
  form.Cbgruposx->setCurrentIndex(index);
  form.CbgruposxCloseUp();
  QApplication::processEvents();
}

class Cali00Test : public ::testing::Test {
 protected:
  void SetUp() override { ui::test::TheApplication(); }
  void Run(ClassListMode mode, const std::function<void(TFrmCali00&)>& steps) {
    shell::test::RunPreparedForm<TFrmCali00>(FrmCali00, [mode](TFrmCali00& form) { form.SetMode(mode); }, steps,
                                             store);
  }
  // CellRect is in viewport coordinates, so the click goes to the viewport. Rows count from 0 in
  // the list as filtered at that moment: row 1 is 200002 in the whole sixth year but 200003 in
  // group A.
  void ClickRow(TFrmCali00& form, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    ui::test::ClickAt(form.Galu->viewport(), form.Galu->CellRect(row, TFrmCali00::kCie).center(), modifiers);
  }
  ui::InstalledScriptedMessages messages;
  MemoryClassList store;
};

TEST_F(Cali00Test, ThreeModes) {
  // What each mode must show. In the captions \xBA is the Latin-1 byte for the ordinal sign,
  // matching the one-byte text that FromQString returns; the space after it ends the hex escape.
  struct Mode {
    ClassListMode mode;
    const char* caption;
    const char* course;
    bool calificar, observa, reports, checkBoxes;
    int gridWidth;
    const char* shot;
  } const modes[] = {
      {ClassListMode::Grading3, "ALUMNADO DE 3\xBA DE PRIMARIA", "3", true, true, true, false, 456, "cali00-grading3"},
      {ClassListMode::Grading6, "ALUMNADO DE 6\xBA DE PRIMARIA", "6", true, true, false, false, 456, "cali00-grading6"},
      {ClassListMode::Reports6, "ALUMNADO DE 6\xBA DE PRIMARIA", "6", false, false, true, true, 470, "cali00-reports6"},
  };
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.shot);
    Run(m.mode, [&](TFrmCali00& form) {
      EXPECT_EQ(ui::FromQString(form.windowTitle()), m.caption);
      EXPECT_EQ(ui::FromQString(form.Lcurso->text()), m.course);
      EXPECT_FALSE(form.Lcurso->isVisible());
      EXPECT_EQ(form.size(), QSize(1023, 734));
      EXPECT_EQ(form.palette().color(QPalette::Window), QColor(0xEF, 0xDD, 0xF2));
      EXPECT_EQ(form.BtnCalificar->isVisible(), m.calificar);
      EXPECT_EQ(form.BtnCalificar->isEnabled(), m.calificar);
      EXPECT_EQ(form.RGobserva->isVisible(), m.observa);
      for (QWidget* w : {static_cast<QWidget*>(form.BtnInforme), static_cast<QWidget*>(form.BtnActa),
                         static_cast<QWidget*>(form.DTPFechaB)}) {
        EXPECT_EQ(w->isVisible(), m.reports) << w->objectName().toStdString();
        EXPECT_EQ(w->isEnabled(), m.reports) << w->objectName().toStdString();
      }
      EXPECT_EQ(form.Label4->isVisible(), m.reports);
      EXPECT_EQ(form.Galu->RowCheckBoxes(), m.checkBoxes);
      EXPECT_EQ(form.Galu->width(), m.gridWidth);
      EXPECT_EQ(form.DTPFechaB->date(), QDate::currentDate());
      EXPECT_EQ(form.MEMO6->MaxLength(), 400);
      ASSERT_EQ(form.Galu->ColumnCount(), 4);
      EXPECT_FALSE(form.Galu->Column(TFrmCali00::kNumero).Visible);
      EXPECT_EQ(form.Galu->Column(TFrmCali00::kNorden).Title, "N\xBA. Orden");
      EXPECT_EQ(form.Galu->Column(TFrmCali00::kCie).Title, "CIE  alumnado");
      EXPECT_EQ(form.Galu->Column(TFrmCali00::kCie).Width, 300);
      EXPECT_EQ(form.Galu->Column(TFrmCali00::kGrupo).Title, "Grupo");
      // The course's list, whole, in order numbers.
      if (*m.course == '3')
        EXPECT_EQ(Shown(form), (std::vector<std::string>{"200004", "200005"}));
      else
        EXPECT_EQ(Shown(form), (std::vector<std::string>{"200001", "200002", "200003"}));
      EXPECT_FALSE(form.Cbgruposx->HasChoice());
      ClickRow(form, 1, Qt::ControlModifier);
      ui::test::ClickAt(form.Galu->viewport(), QPoint(5, 5));  // no move: the title row
      QApplication::processEvents();
      evaluation::test::SaveScreenshot(form, m.shot);
    });
  }
  EXPECT_EQ(store.groupCourses, (std::vector<std::string>{"3", "6", "6"}));
  // Three runs in a row on one store. Entering closes both lists before opening the one needed;
  // the sixth-year modes also close and reopen the observations, which the third-year mode does
  // not open. Leaving makes the same four calls in the same order each time, whatever was opened.
  EXPECT_EQ(store.log, (std::vector<std::string>{
                           "close Q6", "close Q3", "open Q3",  // third year shown
                           "close Q3", "close Q6", "close reports", "close Observaciones6",  // and left
                           "close Q3", "close Q6", "open Q6", "close Observaciones6", "open Observaciones6",
                           "close Q3", "close Q6", "close reports", "close Observaciones6",
                           "close Q3", "close Q6", "open Q6", "close Observaciones6", "open Observaciones6",
                           "close Q3", "close Q6", "close reports", "close Observaciones6"}));
  EXPECT_TRUE(messages.Requests().empty());
}

TEST_F(Cali00Test, GroupFilterAndTheSheetOfTheCurrentPupil) {
  Run(ClassListMode::Grading6, [&](TFrmCali00& form) {
    ASSERT_EQ(form.Cbgruposx->count(), 2);
    ChooseGroup(form, 0);  // A
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"200001", "200003"}));
    // The second row of group A is 200003, whose norden is 3 although it stands at row 1. A sheet
    // opened by position in the whole course would show 200002.
    ClickRow(form, 1);
    // Registered ahead of the click, because the modal sheet holds click() until it is closed. The
    // callback has to press SALIR, or the test would not get past that click. The cast to a
    // reference throws if another kind of window opened.
    ui::WhenModal([&](QWidget& window) {
      auto& sheet = dynamic_cast<TFrmcalificar6&>(window);
      EXPECT_EQ(ui::FromQString(sheet.Lalu6->text()), "CIE6A00000000003");
      EXPECT_EQ(ui::FromQString(sheet.Lorden6->text()), "3");
      EXPECT_EQ(ui::FromQString(sheet.Lnumero6->text()), "200003");
      sheet.BtnSalir->click();
    });
    form.BtnCalificar->click();
    EXPECT_EQ(store.sheets6.loads, 1);
    EXPECT_EQ(store.q6.FieldByName("numero").AsString(), "200003") << "the list keeps its cursor";

    // "B": the whole course, where the list stands.
    form.BtnBorrargrupo->click();
    EXPECT_FALSE(form.Cbgruposx->HasChoice());
    EXPECT_EQ(Shown(form), (std::vector<std::string>{"200001", "200002", "200003"}));
    EXPECT_EQ(store.q6.FieldByName("numero").AsString(), "200003");

    // Closing the list without a choice: no pupil, and CALIFICAR does nothing.
    ChooseGroup(form, -1);
    EXPECT_TRUE(Shown(form).empty());
    // With no row shown there is neither a pupil to grade nor one to attach an observation to:
    // loads stays at 1 and no row appears.
    form.BtnCalificar->click();
    form.RzButton1->click();
    EXPECT_EQ(store.sheets6.loads, 1);
    EXPECT_TRUE(store.Observations6().empty());
  });
  Run(ClassListMode::Grading3, [&](TFrmCali00& form) {
    ASSERT_EQ(form.Cbgruposx->count(), 1) << "a Null group is no entry";
    ClickRow(form, 1);
    ui::WhenModal([&](QWidget& window) {
      auto& sheet = dynamic_cast<TFrmcalificar3&>(window);
      EXPECT_EQ(ui::FromQString(sheet.Lalu3->text()), "CIE3000000000005");
      EXPECT_EQ(ui::FromQString(sheet.Lorden3->text()), "2");
      EXPECT_EQ(ui::FromQString(sheet.Lnumero3->text()), "200005");
      sheet.BtnSalir->click();
    });
    form.BtnCalificar->click();
    EXPECT_EQ(store.sheets3.loads, 1);
    // "GRABAR" of the third year does nothing.
    form.activateWindow();
    QApplication::processEvents();
    form.MEMO6->setFocus();
    ui::test::Type(QStringLiteral("nada"));
    form.RzButton1->click();
  });
  EXPECT_TRUE(store.Observations6().empty());
  EXPECT_FALSE(store.q6.Filtered()) << "leaving removes the filter";
  EXPECT_TRUE(messages.Requests().empty());
}

TEST_F(Cali00Test, SelectedRowsAreBookmarksPaintedYellow) {
  Run(ClassListMode::Reports6, [&](TFrmCali00& form) {
    ui::test::ClickAt(form.Galu->viewport(), form.Galu->CheckBoxRect(0).center());
    ui::test::ClickAt(form.Galu->viewport(), form.Galu->CheckBoxRect(2).center());
    // The selection comes as bookmarks, so each is resolved by moving q6 there. That moves the
    // current pupil too, so the cursor goes back to row 0 before the picture is taken; neither
    // sampled row, 1 or 2, is then the current one.
    const std::vector<db::TBookmark> selected = form.Galu->SelectedRows();
    ASSERT_EQ(selected.size(), 2u);
    std::vector<std::string> numbers;
    for (const db::TBookmark& b : selected) {
      store.q6.GotoBookmark(b);
      numbers.push_back(store.q6.FieldByName("numero").AsString());
    }
    EXPECT_EQ(numbers, (std::vector<std::string>{"200001", "200003"}));
    store.q6.First();
    QApplication::processEvents();
    const QImage image = form.Galu->viewport()->grab().toImage();
    // Samples three pixels in from the right edge and two below the top of the cell. The rectangle
    // is in widget units and the image in device pixels, which agree at a pixel ratio of 1.
    auto background = [&](int row) {
      const QRect r = form.Galu->CellRect(row, TFrmCali00::kCie);
      return image.pixelColor(r.right() - 3, r.top() + 2);
    };
    EXPECT_EQ(background(2), QColor(0xFF, 0xFF, 0x00));
    EXPECT_NE(background(1), QColor(0xFF, 0xFF, 0x00));
    evaluation::test::SaveScreenshot(form, "cali00-reports6-selected");
  });
}

// The report date shows the dates it is given whole, with the font in use, and stays clear of
// the button beside it.
TEST_F(Cali00Test, ReportDateShowsEveryDateWhole) {
  Run(ClassListMode::Reports6, [&](TFrmCali00& form) {
    // The date edit shows its text in an inner line edit, so the font and contents rectangle of
    // that one decide whether a date is cut off.
    auto* edit = form.DTPFechaB->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    const QFontMetrics metrics(edit->font());
    EXPECT_EQ(QFontInfo(edit->font()).pixelSize(), 12);
    EXPECT_TRUE(edit->font().bold());
    for (const QDate& date : {QDate::currentDate(), QDate(2016, 5, 16), QDate(2016, 5, 6), QDate(2088, 8, 28)}) {
      form.DTPFechaB->setDate(date);
      QApplication::processEvents();
      // The line edit keeps two pixels on each side of its text and one for the cursor.
      EXPECT_LE(metrics.horizontalAdvance(edit->text()) + 5, edit->contentsRect().width())
          << edit->text().toStdString();
    }
    // The corner is fixed while the width may grow from 89 upwards; the limit is the left edge of
    // BtnActa, which the date may not overlap.
    EXPECT_EQ(form.DTPFechaB->geometry().topLeft(), QPoint(107, 118));
    EXPECT_GE(form.DTPFechaB->width(), 89);
    EXPECT_LT(form.DTPFechaB->geometry().right(), form.BtnActa->geometry().left());
    EXPECT_EQ(form.DTPFechaB->calendarWidget()->locale().language(), QLocale::Spanish);
  });
}

TEST_F(Cali00Test, ObservationIsThePupilsOneRow) {
  using Rows = std::vector<std::pair<std::string, std::string>>;
  Run(ClassListMode::Grading6, [&](TFrmCali00& form) {
    // The first observation of a pupil, typed and saved.
    form.MEMO6->setFocus();
    QApplication::processEvents();
    ui::test::Type(QStringLiteral("Lee bien"));
    form.RzButton1->click();
    EXPECT_EQ(store.Observations6(), (Rows{{"200001", "Lee bien"}}));
    // Saved again after a change: the same row.
    form.MEMO6->setFocus();
    // Typed at the caret, which stayed behind the saved text, so the row becomes "Lee bien." The
    // second click on the button finds nothing new and must add no row.
    ui::test::Type(QStringLiteral("."));
    form.RzButton1->click();
    form.RzButton1->click();
    EXPECT_EQ(store.Observations6(), (Rows{{"200001", "Lee bien."}}));

    // Typed for the next pupil, who has none, and posted by moving on.
    ClickRow(form, 1);
    EXPECT_EQ(form.MEMO6->toPlainText(), QString());
    form.MEMO6->setFocus();
    ui::test::Type(QStringLiteral("Escribe"));
    // No button is pressed here: moving the list to 200003 has to post the pending row under
    // 200002, the pupil it was typed for.
    ClickRow(form, 2);
    EXPECT_EQ(store.Observations6(), (Rows{{"200001", "Lee bien."}, {"200002", "Escribe"}}));
    // Back on the first pupil: the row shown is the pupil's.
    ClickRow(form, 0);
    EXPECT_EQ(form.MEMO6->toPlainText(), QStringLiteral("Lee bien."));

    // Focus in the memo without typing and moving on leaves nothing behind.
    ClickRow(form, 2);
    form.MEMO6->setFocus();
    ClickRow(form, 1);
    EXPECT_EQ(store.Observations6().size(), 2u);

    // At most 400 characters, a line end counting two.
    ClickRow(form, 2);
    form.MEMO6->setFocus();
    ui::test::Type(QString(398, QChar('a')));
    // 398 letters and a line end stored as \r\n make exactly 400, so the "bb" after it is refused.
    // Backspace takes the line end away as a whole, back to 398, and then "bb" fits.
    ui::test::Key(Qt::Key_Return);
    ui::test::Type(QStringLiteral("bb"));
    EXPECT_EQ(form.MEMO6->StoredText(), std::string(398, 'a') + "\r\n");
    ui::test::Key(Qt::Key_Backspace);
    ui::test::Type(QStringLiteral("bb"));
    form.RzButton1->click();
    evaluation::test::SaveScreenshot(form, "cali00-observation");
  });
  // The form has gone, but the table can still be read since the store merely logs Close. Rows
  // come in numero order, so the last of the three belongs to 200003.
  const Rows rows = store.Observations6();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"200003", std::string(398, 'a') + "bb"}));
  EXPECT_TRUE(messages.Requests().empty());
}

}  // namespace
}  // namespace evaluation
