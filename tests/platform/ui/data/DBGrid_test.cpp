// The data-aware grid in a real window under the offscreen platform, over an in-memory table:
// random moves, edits, filters, inserts and deletes against a plain reference of the rows (the
// grid's rows must be the slice of the table around the current row); keys and clicks; the
// selection as bookmarks; column events and the cell editor with its pick list; reading no more
// than the visible rows of a large table; the owner-draw hook checked on pixels; screenshots.
#include "platform/ui/data/DBGrid.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/ui/QtText.h"
#include "tests/platform/ui/data/support/PupilTable.h"
#include "tests/platform/ui/support/KeyInput.h"
#include "tests/platform/ui/support/TestApplication.h"

namespace ui {
namespace {


// Positions of the columns in the order SetUp adds them, the hidden numero included. They must
// change together with the AddColumn calls there.
constexpr int kNumero = 0, kCie = 1, kCurso = 2, kMedidas = 3, kNorden = 4;
const QColor kYellow(0xFF, 0xFF, 0x00);

// The class list's painting: selected cells yellow with black text.
void PaintSelectedYellow(DBGrid::DrawCell& cell) {
  if (cell.selected) {
    cell.background = kYellow;
    cell.text = Qt::black;
  }
}

// Builds a window holding the grid and a line edit, over a table that starts without rows; each
// test fills it as needed. The grid has five columns, the first hidden, and the last offers the
// numbers 1 to 35 as a pick list. Tests drive it by keys and clicks and then compare three things:
// what the grid shows, what the dataset holds and which state it is in.
class GridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::TheApplication();
    window = std::make_unique<QWidget>();
    window->resize(420, 260);
    grid = new DBGrid(window.get());
    grid->setGeometry(0, 0, 420, 220);
    // A second widget that can take the focus, for the handler that sends it away from the grid.
    sink = new QLineEdit(window.get());
    sink->setGeometry(0, 225, 100, 30);
    // Hidden from the user, but its cell text can still be read; Numero uses it to tell which
    // record a grid row shows.
    grid->AddColumn("numero", "", 60).Visible = false;
    grid->AddColumn("cie", "CIE", 140).ReadOnly = false;
    grid->AddColumn("curso", "Curso", 50).Alignment = Qt::AlignHCenter;
    grid->AddColumn("medidas", "M.A.", 45).Alignment = Qt::AlignHCenter;
    DBGridColumn& orden = grid->AddColumn("norden", "Orden", 60);
    orden.Alignment = Qt::AlignHCenter;
    for (int i = 1; i <= 35; ++i) orden.PickList.push_back(std::to_string(i));
    orden.AlwaysShowEditButton = true;
    // The columns were altered through references after being added, so the grid is told once when
    // they are complete.
    grid->ColumnsChanged();
    grid->SetEmptyText("NO HAY DATOS");
    grid->SetDataSource(&t.source);
    window->show();
    window->activateWindow();
    // The simulated keys depend on the grid having the keyboard focus.
    grid->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
  }
  // Destroys the grid and the line edit along with their window while the table they read from is
  // still alive.
  void TearDown() override { window.reset(); }

  // In the viewport's coordinates, which is why the clicks are aimed at the viewport and not at
  // the grid.
  QPoint CellPoint(int row, int column) const { return grid->CellRect(row, column).center(); }
  QImage Shot() { return grid->viewport()->grab().toImage(); }
  int Numero(int row) const { return std::stoi(grid->CellText(row, kNumero)); }

  // Declared before the window, so that by member order too it outlives the grid bound to its
  // source.
  test::PupilTable t;
  std::unique_ptr<QWidget> window;
  DBGrid* grid = nullptr;
  QLineEdit* sink = nullptr;
};

TEST_F(GridTest, ColumnsBindTheirFieldsAndHiddenOnesAreNeverCurrent) {
  // The upper bound is exclusive: Fill(1, 4) adds the numbers 1, 2 and 3, hence the three rows
  // expected below.
  t.Fill(1, 4);
  EXPECT_EQ(grid->Column(kCie).Field(), t.ds.FindField("CIE"));
  EXPECT_EQ(grid->CurrentColumn(), kCie) << "the first shown column";
  grid->SetCurrentColumn(kNumero);
  EXPECT_EQ(grid->CurrentColumn(), kCie);
  EXPECT_EQ(grid->RowCount(), 3);
  EXPECT_EQ(grid->CellText(1, kCie), "ALUMNO 2");
  // Closing the dataset takes away the rows and the column's field pointer, which would otherwise
  // dangle.
  t.ds.Close();
  EXPECT_EQ(grid->RowCount(), 0);
  EXPECT_EQ(grid->Column(kCie).Field(), nullptr);
}

// The reference: the rows in table order, the record filter (curso "6") and the current row.
struct Reference {
  struct Row {
    int numero;
    std::string cie;
    std::string curso;
  };
  std::vector<Row> rows;
  bool filtered = false;
  // An index into View(), not into rows, and -1 when the view is empty. With the filter on, the
  // two numberings differ.
  int cur = -1;

  // Built anew on every call, so it follows changes to rows and to the filter without any
  // bookkeeping.
  std::vector<Row> View() const {
    std::vector<Row> v;
    for (const Row& r : rows)
      if (!filtered || r.curso == "6") v.push_back(r);
    return v;
  }
  // Position among the rows that pass the filter, or -1 when the number is absent or filtered out.
  int IndexOf(int numero) const {
    const auto v = View();
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i].numero == numero) return static_cast<int>(i);
    return -1;
  }
  // Position among all rows, filtered out or not; inserting, editing and erasing need this one.
  int RowIndexOf(int numero) const {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].numero == numero) return static_cast<int>(i);
    return -1;
  }
  // The number and not the index, since a number still names the same record after the view has
  // changed. cur must be -1 or lie inside the view.
  int Current() const { return cur < 0 ? -1 : View()[static_cast<size_t>(cur)].numero; }
  // Brings cur back into the view after it has shrunk: with cur at 4 and four rows left it becomes
  // 3, with none left -1.
  void Clamp() {
    const int n = static_cast<int>(View().size());
    cur = n == 0 ? -1 : std::clamp(cur, 0, n - 1);
  }
};

TEST_F(GridTest, RandomMovesEditsFiltersInsertsAndDeletesMatchTheReference) {
  t.ds.SetOnFilterRecord([](db::TDataSet& d, bool& accept) { accept = d.FieldByName("curso").AsString() == "6"; });
  // Fixed seeds, so a failing run can be repeated; the trace names the seed, the step and the
  // action.
  for (unsigned seed : {11u, 12u, 13u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    t.ds.SetFiltered(false);
    t.ds.EmptyDataSet();
    Reference ref;
    int next = 1;
    // Odd numbers get curso "6", so 13 of the 25 rows pass the filter. The loop leaves next at 26
    // for the rows inserted later.
    for (; next <= 25; ++next) {
      t.Add(next, "ALUMNO " + std::to_string(next), next % 2 ? "6" : "3", "X");
      ref.rows.push_back({next, "ALUMNO " + std::to_string(next), next % 2 ? "6" : "3"});
    }
    t.ds.First();
    ref.cur = 0;
    grid->setFocus(Qt::OtherFocusReason);
    std::mt19937 rng(seed);
    // Takes the remainder directly, because the results of the standard distributions may differ
    // from one library to another and the sequence would change with them.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const int page = grid->VisibleRowCount();
    ASSERT_GE(page, 4);

    for (int step = 0; step < 250; ++step) {
      const int n = static_cast<int>(ref.View().size());
      std::string what;
      switch (pick(12)) {
        case 0: what = "down"; test::PressKey(Qt::Key_Down); if (n) ref.cur = std::min(ref.cur + 1, n - 1); break;
        case 1: what = "up"; test::PressKey(Qt::Key_Up); if (n) ref.cur = std::max(ref.cur - 1, 0); break;
        case 2: what = "page down"; test::PressKey(Qt::Key_PageDown); if (n) ref.cur = std::min(ref.cur + page, n - 1); break;
        case 3: what = "page up"; test::PressKey(Qt::Key_PageUp); if (n) ref.cur = std::max(ref.cur - page, 0); break;
        case 4: what = "ctrl+home"; test::PressKey(Qt::Key_Home, {}, Qt::ControlModifier); if (n) ref.cur = 0; break;
        case 5: what = "ctrl+end"; test::PressKey(Qt::Key_End, {}, Qt::ControlModifier); if (n) ref.cur = n - 1; break;
        case 6: {
          if (grid->RowCount() == 0) break;
          const int row = pick(grid->RowCount());
          what = "click row " + std::to_string(row);
          // Read before the click, while CurrentRow still gives the old place: with cur at 10
          // shown in row 3, a click on row 5 leads to 12.
          ref.cur += row - grid->CurrentRow();
          test::ClickAt(grid->viewport(), CellPoint(row, kCurso));
          break;
        }
        case 7: {  // type a new CIE into the current cell; half the time leave the row by key
          if (n == 0) break;
          what = "edit";
          grid->SetCurrentColumn(kCie);
          const std::string cie = "E" + std::to_string(step);
          // The first letter opens the editor and is already its text; the digits that follow go
          // to the editor, which must have the focus by now.
          test::PressKey(Qt::Key_E, "E");
          QWidget* editor = QApplication::focusWidget();
          ASSERT_EQ(editor, grid->Editor());
          for (char c : cie.substr(1)) test::PressKey(Qt::Key_0 + (c - '0'), QString(QChar(c)));
          test::PressKey(Qt::Key_Return);
          ASSERT_EQ(t.ds.State(), db::TDataSetState::dsEdit);
          // The reference changes at once although nothing is posted yet, since the grid shows the
          // pending value of the row being edited.
          ref.rows[static_cast<size_t>(ref.RowIndexOf(ref.Current()))].cie = cie;
          if (pick(2) == 0) {
            what += " and leave";
            test::PressKey(Qt::Key_Down);
            ref.cur = std::min(ref.cur + 1, n - 1);
            // Holds on the last row too, where the key has no row to move to.
            ASSERT_EQ(t.ds.State(), db::TDataSetState::dsBrowse) << "leaving the row posts it";
          }
          break;
        }
        case 8: {
          what = "filter";
          // The record's number is taken before the switch, because its position changes with the
          // view.
          const int at = ref.Current();
          ref.filtered = !ref.filtered;
          t.ds.SetFiltered(ref.filtered);
          // Switching the filter on goes to the first passing row; switching it off stays on the
          // same record. If the filtered view was empty, IndexOf gives -1 and Clamp turns that
          // into the first row.
          ref.cur = ref.filtered ? 0 : ref.IndexOf(at);
          ref.Clamp();
          break;
        }
        case 9: case 10: {
          const bool append = pick(2) == 0;
          what = append ? "append" : "insert";
          // Starts at 1026, so inserted numbers do not collide with the first 25, and next keeps
          // counting so they do not repeat.
          const int numero = 1000 + next++;
          const int before = ref.Current();
          if (append) t.ds.Append(); else t.ds.Insert();
          t.F("numero").SetAsInteger(numero);
          t.F("cie").SetAsString("NUEVO " + std::to_string(numero));
          t.F("curso").SetAsString("6");
          t.ds.Post();
          // An appended row goes after all rows, filtered out or not. An inserted one goes just
          // before the current record: with rows 1, 2, 3 filtered to 1 and 3 and the cursor on 3,
          // it lands between 2 and 3. Without a current record, inserting acts like appending.
          const int at = append || before < 0 ? static_cast<int>(ref.rows.size()) : ref.RowIndexOf(before);
          ref.rows.insert(ref.rows.begin() + at, {numero, "NUEVO " + std::to_string(numero), "6"});
          // The new row has curso "6", so it passes the filter and is found whether that is on or
          // off.
          ref.cur = ref.IndexOf(numero);
          break;
        }
        case 11: {
          if (n == 0) break;
          what = "delete";
          t.ds.Delete();
          // cur has not moved yet, so Current() still names the deleted record. After the erase
          // the same index means the next row, or the last one once clamped.
          ref.rows.erase(ref.rows.begin() + ref.RowIndexOf(ref.Current()));
          ref.Clamp();
          break;
        }
      }
      SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
      const auto view = ref.View();
      const int count = static_cast<int>(view.size());
      ASSERT_EQ(grid->RowCount(), std::min(count, grid->VisibleRowCount()));
      if (count == 0) {
        ASSERT_EQ(grid->CurrentRow(), -1);
        continue;
      }
      // Where the grid starts is its own affair, so it is derived: cur 12 shown in grid row 4
      // means that row 0 must be view row 8. The bounds below then require the whole slice to lie
      // inside the view.
      const int top = ref.cur - grid->CurrentRow();
      ASSERT_GE(top, 0);
      ASSERT_LE(top + grid->RowCount(), count);
      for (int r = 0; r < grid->RowCount(); ++r) {
        ASSERT_EQ(Numero(r), view[static_cast<size_t>(top + r)].numero) << "row " << r;
        ASSERT_EQ(grid->CellText(r, kCie), view[static_cast<size_t>(top + r)].cie) << "row " << r;
      }
      ASSERT_EQ(t.F("numero").AsInteger(), ref.Current());
      if (step % 25 == 0) Shot();  // painting reads the same rows
    }
  }
}

TEST_F(GridTest, CtrlClickSelectsRowsAsBookmarksInTheTablesOrder) {
  t.Fill(1, 8);
  grid->SetMultiSelect(true);
  // Rows 4, 1 and 6 hold the numbers 5, 2 and 7. The second click on row 6 takes 7 out again, and
  // the rest comes back as 2, 5 in table order, not in click order.
  test::ClickAt(grid->viewport(), CellPoint(4, kCie), Qt::ControlModifier);
  test::ClickAt(grid->viewport(), CellPoint(1, kCie), Qt::ControlModifier);
  test::ClickAt(grid->viewport(), CellPoint(6, kCie), Qt::ControlModifier);
  test::ClickAt(grid->viewport(), CellPoint(6, kCie), Qt::ControlModifier);  // off again
  auto selected = grid->SelectedRows();
  ASSERT_EQ(selected.size(), 2u);
  std::vector<int> numeros;
  for (const auto& b : selected) {
    // Reading the number this way moves the dataset's cursor, so the last selected row is the
    // current one afterwards.
    t.ds.GotoBookmark(b);
    numeros.push_back(t.F("numero").AsInteger());
  }
  EXPECT_EQ(numeros, (std::vector<int>{2, 5}));
  EXPECT_TRUE(grid->CurrentRowSelected()) << "GotoBookmark landed on a selected row";

  // A deleted or filtered-out row is no longer in the selection.
  t.ds.GotoBookmark(selected[0]);
  t.ds.Delete();
  EXPECT_EQ(grid->SelectedRows().size(), 1u);

  // A plain click keeps only the move.
  test::ClickAt(grid->viewport(), CellPoint(0, kCie));
  EXPECT_TRUE(grid->SelectedRows().empty());
  EXPECT_EQ(t.F("numero").AsInteger(), Numero(0));

  // Without MultiSelect a Ctrl-click only moves.
  grid->SetMultiSelect(false);
  test::ClickAt(grid->viewport(), CellPoint(2, kCie), Qt::ControlModifier);
  EXPECT_TRUE(grid->SelectedRows().empty());
  EXPECT_EQ(grid->CurrentRow(), 2);
}

TEST_F(GridTest, RowCheckBoxesSwitchedAtRunTimeSelectRows) {
  t.Fill(1, 6);
  grid->SetMultiSelect(true);
  // Measured without the boxes, to check both the shift they cause and the return to the old
  // place.
  const int firstLeft = grid->CellRect(0, kCie).left();
  grid->SetRowCheckBoxes(true);
  EXPECT_GT(grid->CellRect(0, kCie).left(), firstLeft) << "the boxes take room before the columns";
  // Boxes 3 and 1 tick the numbers 4 and 2; the click on row 4 makes number 5 current, and Space
  // ticks it. Hence 2, 4, 5.
  test::ClickAt(grid->viewport(), grid->CheckBoxRect(3).center());
  test::ClickAt(grid->viewport(), grid->CheckBoxRect(1).center());
  test::ClickAt(grid->viewport(), CellPoint(4, kCie));  // a plain click on a cell keeps the ticks
  test::PressKey(Qt::Key_Space);                  // Space ticks the current row
  std::vector<int> numeros;
  for (const auto& b : grid->SelectedRows()) {
    t.ds.GotoBookmark(b);
    numeros.push_back(t.F("numero").AsInteger());
  }
  EXPECT_EQ(numeros, (std::vector<int>{2, 4, 5}));
  // All six rows fit in the grid, so row 1 still holds number 2; this click unticks it and two
  // remain.
  test::ClickAt(grid->viewport(), grid->CheckBoxRect(1).center());
  EXPECT_EQ(grid->SelectedRows().size(), 2u);
  grid->SetRowCheckBoxes(false);
  EXPECT_EQ(grid->CellRect(0, kCie).left(), firstLeft);
}

TEST_F(GridTest, KeysMoveColumnsAndEscapeUndoes) {
  t.Fill(1, 5);
  int entered = 0;
  grid->OnColEnter = [&] { ++entered; };
  test::PressKey(Qt::Key_Right);
  EXPECT_EQ(grid->CurrentColumn(), kCurso);
  test::PressKey(Qt::Key_End);
  EXPECT_EQ(grid->CurrentColumn(), kNorden);
  test::PressKey(Qt::Key_Right);
  EXPECT_EQ(grid->CurrentColumn(), kNorden) << "no column after the last";
  test::PressKey(Qt::Key_Home);
  EXPECT_EQ(grid->CurrentColumn(), kCie) << "the hidden numero is skipped";
  test::PressKey(Qt::Key_Left);
  EXPECT_EQ(grid->CurrentColumn(), kCie);
  // Right, End and Home each changed the column; the two keys pressed at the edges did not and
  // must not raise the event.
  EXPECT_EQ(entered, 3);

  // Escape in the editor drops it; Escape in the grid cancels the row's edit.
  test::PressKey(Qt::Key_Z, "Z");
  ASSERT_NE(grid->Editor(), nullptr);
  test::PressKey(Qt::Key_Escape);
  EXPECT_EQ(grid->Editor(), nullptr);
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsBrowse);
  test::PressKey(Qt::Key_F2);
  // The field ends up as "Q" and not as "ALUMNO 1Q": typing after F2 replaces the old text.
  test::PressKey(Qt::Key_Q, "Q");
  test::PressKey(Qt::Key_Return);
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsEdit);
  EXPECT_EQ(t.F("cie").AsString(), "Q");
  test::PressKey(Qt::Key_Escape);
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(t.F("cie").AsString(), "ALUMNO 1");

  // Typed but not accepted: moving on accepts it, and leaving the row posts it.
  test::PressKey(Qt::Key_W, "W");
  test::PressKey(Qt::Key_Down);
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(t.F("numero").AsInteger(), 2);
  // Down has moved to the second row, so the posted value is read after going back to the first.
  t.ds.First();
  EXPECT_EQ(t.F("cie").AsString(), "W");

  // Read-only columns, grid or dataset open no editor.
  grid->Column(kCie).ReadOnly = true;
  test::PressKey(Qt::Key_F2);
  EXPECT_EQ(grid->Editor(), nullptr);
  grid->Column(kCie).ReadOnly = false;
  grid->SetReadOnly(true);
  test::PressKey(Qt::Key_F2);
  EXPECT_EQ(grid->Editor(), nullptr);
  grid->SetReadOnly(false);
  // Tried last, because the flag is not reset and the dataset stays read-only for the rest of the
  // test.
  t.ds.ReadOnly = true;
  test::PressKey(Qt::Key_F2);
  EXPECT_EQ(grid->Editor(), nullptr);
}

TEST_F(GridTest, CellClickColumnEnterAndThePickListsUpdateEvent) {
  t.Fill(1, 5);
  std::vector<std::string> clicked;
  grid->OnCellClick = [&](DBGridColumn& c) { clicked.push_back(c.FieldName); };
  // As the register does: entering curso or medidas sends the cursor back to CIE.
  grid->OnColEnter = [&] {
    // Setting the column raises this event again from within; the second call finds CIE, does
    // nothing and so ends the recursion.
    if (grid->CurrentColumn() == kCurso || grid->CurrentColumn() == kMedidas) grid->SetCurrentColumn(kCie);
  };
  test::ClickAt(grid->viewport(), CellPoint(2, kMedidas));
  // The click event names the column that was clicked, even though the enter handler had sent the
  // cursor back to CIE.
  EXPECT_EQ(clicked, (std::vector<std::string>{"medidas"}));
  EXPECT_EQ(grid->CurrentColumn(), kCie);
  EXPECT_EQ(t.F("numero").AsInteger(), 3);

  std::vector<std::string> accepted;
  grid->Column(kNorden).OnUpdateData = [&](DBGridColumn&, std::string& text, bool&) {
    accepted.push_back(text);
    // The handler changes column and focus while the grid is still taking over the value, so the
    // grid has to cope with its editor ending in the middle of that.
    grid->SetCurrentColumn(kCie);
    sink->setFocus(Qt::OtherFocusReason);  // ends the in-place editing
  };
  // The pick button is on every row: a click on it opens the list at once, and the click's
  // release, which the open list receives, leaves it open.
  const QRect cell = grid->CellRect(1, kNorden);
  test::WindowClickAt(grid->viewport(), QPoint(cell.right() - 4, cell.center().y()));
  EXPECT_EQ(t.F("numero").AsInteger(), 2);
  auto* list = qobject_cast<QComboBox*>(grid->Editor());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 35);
  EXPECT_TRUE(list->view()->isVisible());
  list->hidePopup();
  // Setting the index in code does not emit activated, the signal for a user's choice, so it is
  // emitted by hand. Index 6 is the seventh entry, "7".
  list->setCurrentIndex(6);
  emit list->activated(6);
  QApplication::processEvents();
  EXPECT_EQ(accepted, (std::vector<std::string>{"7"}));
  EXPECT_EQ(grid->Editor(), nullptr);
  EXPECT_EQ(grid->CurrentColumn(), kCie);
  EXPECT_TRUE(sink->hasFocus());
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsEdit);
  EXPECT_EQ(t.F("norden").AsInteger(), 7);
  grid->setFocus(Qt::OtherFocusReason);
  test::PressKey(Qt::Key_Down);
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsBrowse) << "the order number is posted on leaving the row";
  // Down went on to the next record; Locate returns to number 2 to read what was posted.
  t.ds.Locate("numero", rtl::OleVariant::FromInteger(2), 0);
  EXPECT_EQ(t.F("norden").AsInteger(), 7);

  // A handler may take the value over.
  grid->Column(kNorden).OnUpdateData = [&](DBGridColumn&, std::string&, bool& handled) { handled = true; };
  grid->SetCurrentColumn(kNorden);
  test::PressKey(Qt::Key_F2);
  list = qobject_cast<QComboBox*>(grid->Editor());
  ASSERT_NE(list, nullptr);
  list->setCurrentIndex(0);
  emit list->activated(0);
  EXPECT_EQ(t.ds.State(), db::TDataSetState::dsBrowse);
  EXPECT_EQ(t.F("norden").AsInteger(), 7);
}

TEST_F(GridTest, ReadsOnlyTheVisibleRowsOfALargeTable) {
  // Detached while the table is filled, so that the fetch counter covers only what the grid does
  // after being attached again.
  grid->SetDataSource(nullptr);
  t.Fill(1, 1001);
  t.ds.recordsFetched = 0;
  grid->SetDataSource(&t.source);
  const int page = grid->VisibleRowCount();
  // A page far smaller than the 1000 rows gives the fetch limit its meaning.
  ASSERT_LT(page, 30);
  Shot();
  test::PressKey(Qt::Key_End, {}, Qt::ControlModifier);
  Shot();
  test::PressKey(Qt::Key_PageUp);
  test::PressKey(Qt::Key_Up);
  Shot();
  // Ctrl+End goes to 1000, Page Up to 1000 - page, and Up one further. With a page of 10 that is
  // 989.
  EXPECT_EQ(Numero(grid->CurrentRow()), 1000 - page - 1);
  // Six pages are allowed for attaching, jumping to the end and moving back. With a page of 10
  // that is 60 of the 1000 records.
  EXPECT_LE(t.ds.recordsFetched, 6 * page) << "fetched " << t.ds.recordsFetched << " records for pages of " << page;

  t.ds.fieldReads = 0;
  Shot();
  EXPECT_GT(t.ds.fieldReads, 0);
  // Four of the five columns are shown, so a full repaint may read at most four fields per visible
  // row.
  EXPECT_LE(t.ds.fieldReads, page * 4) << "one read per shown cell";
}

TEST_F(GridTest, OwnerDrawHookPaintsSelectedRowsAndHidesTheX) {
  t.Fill(1, 8);  // medidas: "X" unless numero is a multiple of 3
  grid->SetMultiSelect(true);
  grid->SetRowSelect(true);
  grid->OnDrawColumnCell = [](DBGrid::DrawCell& cell) {
    // Must run first: it sets the final background, which the next line copies into the text
    // colour. The other way round, it would turn the text black again on selected rows and the X
    // would show.
    PaintSelectedYellow(cell);
    if (cell.Column.FieldName == "medidas" && cell.Column.Field()->AsString() == "X") cell.text = cell.background;
  };
  test::ClickAt(grid->viewport(), CellPoint(1, kCie), Qt::ControlModifier);
  test::ClickAt(grid->viewport(), CellPoint(4, kCie), Qt::ControlModifier);
  // This plain click also clears both selections, so rows 1 and 4 are selected again below. That
  // leaves row 4 current as well as selected.
  test::ClickAt(grid->viewport(), CellPoint(6, kCie));  // current row, not selected
  test::ClickAt(grid->viewport(), CellPoint(1, kCie), Qt::ControlModifier);
  test::ClickAt(grid->viewport(), CellPoint(4, kCie), Qt::ControlModifier);
  ASSERT_EQ(grid->SelectedRows().size(), 2u);
  const QImage image = Shot();
  auto background = [&](int row, int column) {
    const QRect r = grid->CellRect(row, column);
    // Sampled near the top right corner, away from the letters and inside the cell's right-hand
    // grid line.
    return image.pixelColor(r.right() - 3, r.top() + 2);
  };
  auto inked = [&](int row, int column) {  // any pixel of the cell, grid lines aside, unlike its background
    const QRect r = grid->CellRect(row, column);
    const QColor bg = background(row, column);
    // QRect's right and bottom are the last pixels inside the cell; stopping before them leaves
    // out the grid lines.
    for (int y = r.top(); y < r.bottom(); ++y)
      for (int x = r.left(); x < r.right(); ++x)
        if (image.pixelColor(x, y) != bg) return true;
    return false;
  };
  EXPECT_EQ(background(1, kCie), kYellow);
  EXPECT_EQ(background(4, kMedidas), kYellow);
  EXPECT_EQ(background(4, kCie), kYellow);  // the current row (whole-row selection) too
  EXPECT_EQ(background(0, kCie), grid->palette().base().color());
  EXPECT_EQ(background(2, kCie), grid->palette().base().color());
  EXPECT_TRUE(inked(1, kCie));
  EXPECT_FALSE(inked(1, kMedidas)) << "\"X\" drawn in the background's colour";   // numero 2: X, selected
  EXPECT_FALSE(inked(0, kMedidas)) << "\"X\" drawn in the background's colour";   // numero 1: X
  EXPECT_TRUE(inked(2, kMedidas)) << "\"ACS\" is drawn";                           // numero 3: ACS
  image.save(test::ArtifactPath("grid_selected_rows"));

  // A hook that draws the cell itself turns the default drawing off.
  grid->OnDrawColumnCell = [](DBGrid::DrawCell& cell) {
    cell.painter.fillRect(cell.rect, Qt::red);
    cell.DefaultDrawing = false;
  };
  EXPECT_EQ(Shot().pixelColor(grid->CellRect(2, kCie).center()), QColor(Qt::red));
}

TEST_F(GridTest, EmptyDataSetShowsItsText) {
  // Counts the pixels of exactly this grey, which the text of the empty grid is expected to use.
  auto grey = [](const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixelColor(x, y) == QColor(0x80, 0x80, 0x80)) ++count;
    return count;
  };
  const int empty = grey(Shot());
  grid->grab().save(test::ArtifactPath("grid_empty"));
  t.Fill(1, 3);
  const int filled = grey(Shot());  // only the edges of black letters
  // The first bound shows that the text is there at all; the second, that the grey comes from it
  // and not from the smoothed edges of other letters.
  EXPECT_GT(empty, 100);
  EXPECT_GT(empty, 10 * filled);
}

TEST_F(GridTest, ScreenshotsOfTheModes) {
  t.Fill(1, 12);
  t.ds.First();
  t.ds.MoveBy(2);
  grid->grab().save(test::ArtifactPath("grid_register"));
  grid->SetRowSelect(true);
  grid->SetMultiSelect(true);
  // Selects rows from here on with the class list's colours, so the picture shows yellow rows next
  // to plain ones.
  grid->OnDrawColumnCell = PaintSelectedYellow;
  test::ClickAt(grid->viewport(), CellPoint(4, kCie), Qt::ControlModifier);
  grid->grab().save(test::ArtifactPath("grid_class_list"));
  grid->SetRowCheckBoxes(true);
  test::ClickAt(grid->viewport(), grid->CheckBoxRect(6).center());
  grid->grab().save(test::ArtifactPath("grid_class_list_report"));
  EXPECT_TRUE(QFile::exists(test::ArtifactPath("grid_class_list_report")));
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// A title wider than its column widens the column: its text between the grid's two-pixel margins
// and the column's grid line. Narrow columns in the register's bold 13-pixel font; a column wide
// enough keeps its width; the columns stay side by side, and clicks find the widened column.
TEST(GridTitles, ColumnsGrowToTheirTitles) {
  // This test does not use the fixture, so it has to create the application object itself before
  // the first widget.
  test::TheApplication();
  test::PupilTable t;
  t.Fill(1, 3);
  QWidget window;
  window.resize(600, 200);
  window.setFont(QFont(QStringLiteral("Arial")));
  auto* grid = new DBGrid(&window);
  grid->setGeometry(0, 0, 600, 200);
  QFont bold13(QStringLiteral("Arial"));
  bold13.setPixelSize(13);
  bold13.setBold(true);
  grid->setFont(bold13);
  const struct {
    const char* field;
    const char* title;
    int width;
  } columns[] = {{"cie", "CIE", 140}, {"curso", "Curso", 38}, {"medidas", "M.A.", 35}, {"norden", "Orden", 20}};
  for (const auto& c : columns) grid->AddColumn(c.field, c.title, c.width);
  // Added after the four others, so it is column 4 in the checks below, and it is visible here.
  DBGridColumn& small = grid->AddColumn("numero", "Sexo", 30);
  QFont title8 = bold13;
  title8.setPixelSize(8);
  small.TitleFont = title8;  // a title font of its own, small enough for the column
  grid->ColumnsChanged();
  grid->SetDataSource(&t.source);
  window.show();
  QApplication::processEvents();

  for (int i = 0; i < grid->ColumnCount(); ++i) {
    const DBGridColumn& column = grid->Column(i);
    // A column without a title font of its own is measured in the grid's font, bold at 13 pixels.
    const int title = QFontMetrics(column.TitleFont.value_or(bold13)).horizontalAdvance(ToQString(column.Title));
    const QRect cell = grid->CellRect(0, i);
    SCOPED_TRACE(column.Title);
    EXPECT_GE(cell.width(), title + 2 * 2 + 1);
    // Two margins of two pixels and one pixel of grid line come on top of the title: a title of 40
    // pixels needs 45, so a column set to 38 grows to 45, while one set to 140 stays.
    EXPECT_EQ(cell.width(), std::max(column.Width, title + 2 * 2 + 1));
    if (i > 0) {
      // QRect's right is the last pixel inside the cell, so the next column begins one further;
      // neither gap nor overlap is allowed.
      EXPECT_EQ(cell.left(), grid->CellRect(0, i - 1).right() + 1);
    }
  }
  EXPECT_EQ(grid->CellRect(0, 0).width(), 140);
  // At 8 pixels the title fits into 30, which shows that the column's own title font is the one
  // measured.
  EXPECT_EQ(grid->CellRect(0, 4).width(), 30);
  // The last pixel of a widened column still belongs to it.
  const QRect curso = grid->CellRect(0, 1);
  test::ClickAt(grid->viewport(), QPoint(curso.right(), curso.center().y()));
  EXPECT_EQ(grid->CurrentColumn(), 1);

  // Without titles the columns keep their widths.
  grid->SetShowTitles(false);
  // The set width was kept beside the widened one, so it comes back exactly.
  EXPECT_EQ(grid->CellRect(0, 1).width(), 38);
}

}  // namespace
}  // namespace ui
