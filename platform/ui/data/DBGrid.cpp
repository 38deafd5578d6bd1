/*
 * Paints the rows that a data link buffers and turns keys, clicks and scrolling into moves, marks
 * and edits on the data set. Moves go to the data set, and its link events come back to refresh
 * the scroll bars and the viewport, so the grid keeps no copy of the rows. Rows other than the
 * current one are read by switching the active record for a moment. One editor at most is open:
 * ShowEditor creates it, AcceptEditor writes its text to the field, and HideEditor drops it
 * without writing. Shown widths and bound fields are cached, so column changes must be followed by
 * ColumnsChanged.
 */
#include "platform/ui/data/DBGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <utility>

#include "platform/data/DataSet.h"
#include "platform/data/DataSource.h"
#include "platform/data/Field.h"
#include "platform/ui/Guard.h"
#include "platform/ui/QtText.h"

namespace ui {
namespace {

// Widths in pixels. With the indicator and the check boxes both on, the columns start at 12 + 18 =
// 30.
constexpr int kIndicatorWidth = 12;
constexpr int kCheckBoxWidth = 18;
// Used both to paint the drop-down button and to test clicks on it, so the two agree.
constexpr int kButtonWidth = 16;
constexpr int kTextMargin = 2;
const QColor kGridLine(0xC0, 0xC0, 0xC0);
const QColor kEmptyTextColor(0x80, 0x80, 0x80);

// Makes one row of the link's window the dataset's active buffer while it lives.
class ActiveRow {
 public:
  // The index counts in the data set's buffers, not in the grid's rows: with FirstRecord 3, row 2
  // is index 5. The former index is kept for the destructor, which puts it back even when reading
  // a field throws.
  ActiveRow(db::TDataSet& ds, int index) : ds_(ds), old_(ds.SetActiveRecordIndex(index)) {}
  ~ActiveRow() { ds_.SetActiveRecordIndex(old_); }
  ActiveRow(const ActiveRow&) = delete;
  ActiveRow& operator=(const ActiveRow&) = delete;

 private:
  db::TDataSet& ds_;
  int32_t old_;
};

}  // namespace

// Passes the link's events on to the grid that owns it. It holds a plain reference, so the grid
// must outlive it or detach it first.
class DBGrid::Link : public db::TDataLink {
 public:
  explicit Link(DBGrid& grid) : grid_(grid) {}

 protected:
  void ActiveChanged() override { grid_.LinkActiveChanged(); }
  void DataSetChanged() override { grid_.LinkDataChanged(); }
  // The distance is not needed, because the whole viewport is repainted rather than shifted.
  void DataSetScrolled(int32_t /*distance*/) override { grid_.LinkDataChanged(); }
  void LayoutChanged() override {
    // Fields are looked up again before anything is painted, since the pointers cached in the
    // columns may no longer be the right ones.
    grid_.BindFields();
    grid_.LinkDataChanged();
  }
  void RecordChanged(db::TField* /*field*/) override { grid_.LinkRecordChanged(); }
  // The edit state shows only in the indicator's mark, so a repaint is enough.
  void EditingChanged() override { grid_.viewport()->update(); }
  void UpdateData() override { grid_.LinkUpdateData(); }

 private:
  DBGrid& grid_;
};

DBGrid::DBGrid(QWidget* parent) : QAbstractScrollArea(parent), link_(std::make_unique<Link>(*this)) {
  setFocusPolicy(Qt::StrongFocus);
  viewport()->setAutoFillBackground(true);
  viewport()->setBackgroundRole(QPalette::Base);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The signal comes before the bar takes its new value, so the action is turned into a data set
  // move instead of a scroll of pixels.
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int action) {
    RunGuarded([this, action] {
      db::TDataSet* ds = DataSet();
      if (!Active()) return;
      switch (action) {
        case QAbstractSlider::SliderSingleStepAdd: MoveRows(1); break;
        case QAbstractSlider::SliderSingleStepSub: MoveRows(-1); break;
        case QAbstractSlider::SliderPageStepAdd: MoveRows(VisibleRowCount()); break;
        case QAbstractSlider::SliderPageStepSub: MoveRows(-VisibleRowCount()); break;
        case QAbstractSlider::SliderToMinimum: ds->First(); break;
        case QAbstractSlider::SliderToMaximum: ds->Last(); break;
        // The bar counts from 0 and records from 1: slider position 4 asks for record 5.
        case QAbstractSlider::SliderMove: ds->SetRecNo(verticalScrollBar()->sliderPosition() + 1); break;
        default: break;
      }
    });
    // Runs after a failed or shortened move too, and sets the bar to where the data set really
    // stands.
    UpdateScrollBars();
  });
}

DBGrid::~DBGrid() {
  // The link must not call back into a half-destroyed widget.
  link_->SetDataSource(nullptr);
}

void DBGrid::SetDataSource(db::TDataSource* source) {
  // Text still in the editor is dropped, not written, before the link changes hands.
  HideEditor();
  link_->SetDataSource(source);
  UpdateBufferCount();
}

db::TDataSource* DBGrid::DataSource() const { return link_->DataSource(); }
db::TDataSet* DBGrid::DataSet() const { return link_->DataSet(); }
bool DBGrid::Active() const { return link_->Active(); }

// --- columns -----------------------------------------------------------------------------

DBGridColumn& DBGrid::AddColumn(std::string fieldName, std::string title, int width) {
  // Columns are held by pointer, so the reference returned here stays valid when more columns are
  // added.
  auto column = std::make_unique<DBGridColumn>();
  column->FieldName = std::move(fieldName);
  column->Title = std::move(title);
  column->Width = width;
  columns_.push_back(std::move(column));
  ColumnsChanged();
  return *columns_.back();
}

void DBGrid::ColumnsChanged() {
  // Widths come first, because the scroll range below is computed from them.
  UpdateShownWidths();
  BindFields();
  // A current column that has gone or become hidden gives way to the first visible one, or to -1
  // when none is visible.
  if (currentColumn_ < 0 || currentColumn_ >= ColumnCount() || !Column(currentColumn_).Visible)
    currentColumn_ = FirstShownColumn();
  UpdateScrollBars();
  viewport()->update();
}

void DBGrid::UpdateShownWidths() {
  // Hidden columns get an entry too, so that an index into columns_ fits this list as well.
  shownWidths_.clear();
  for (const auto& column : columns_) {
    int width = column->Width;
    if (showTitles_ && !column->Title.empty()) {
      // The title's text between its margins, and the grid line at the column's right edge.
      const QFontMetrics metrics(column->TitleFont.value_or(font()));
      // A title 40 pixels wide needs 40 + 2 * 2 + 1 = 45, so a Width of 30 becomes 45 and a Width
      // of 60 stays. Column.Width itself is not changed.
      width = std::max(width, metrics.horizontalAdvance(ToQString(column->Title)) + 2 * kTextMargin + 1);
    }
    shownWidths_.push_back(width);
  }
}

// The checked access throws if columns were added without ColumnsChanged.
int DBGrid::ShownWidth(int column) const { return shownWidths_.at(static_cast<size_t>(column)); }

// Caches each column's field. The pointer is null while the data set is inactive or the column has
// no field name, so users of Field() must test it.
void DBGrid::BindFields() {
  for (auto& column : columns_)
    column->field_ = Active() && !column->FieldName.empty() ? DataSet()->FindField(column->FieldName) : nullptr;
}

int DBGrid::FirstShownColumn() const {
  for (int i = 0; i < ColumnCount(); ++i)
    if (Column(i).Visible) return i;
  return -1;
}

int DBGrid::LastShownColumn() const {
  for (int i = ColumnCount() - 1; i >= 0; --i)
    if (Column(i).Visible) return i;
  return -1;
}

void DBGrid::SetCurrentColumn(int index) {
  if (index < 0 || index >= ColumnCount() || !Column(index).Visible || index == currentColumn_) return;
  // If the open edit is refused, the current column stays where it is.
  if (editor_ && !AcceptEditor()) return;
  currentColumn_ = index;
  ScrollToCurrentColumn();
  viewport()->update();
  // Raised last, when the handler can already see the new current column.
  if (OnColEnter) RunGuarded(OnColEnter);
}

// Steps over hidden columns: from column 1 with column 2 hidden, a step of 1 lands on 3. With
// nothing visible in that direction the column stays. The step must not be 0.
void DBGrid::MoveColumn(int step) {
  for (int i = currentColumn_ + step; i >= 0 && i < ColumnCount(); i += step)
    if (Column(i).Visible) {
      SetCurrentColumn(i);
      return;
    }
}

// --- options ------------------------------------------------------------------------------

void DBGrid::SetShowTitles(bool value) {
  showTitles_ = value;
  UpdateShownWidths();
  UpdateScrollBars();
  // The title row takes height from the data rows, so the number of buffered rows changes with it.
  UpdateBufferCount();
  viewport()->update();
}

void DBGrid::SetShowIndicator(bool value) {
  showIndicator_ = value;
  // The strip moves the columns sideways and so changes the horizontal range.
  UpdateScrollBars();
  viewport()->update();
}

void DBGrid::SetRowSelect(bool value) {
  rowSelect_ = value;
  // CanEdit refuses every cell in this mode, so an open editor is dropped.
  if (value) HideEditor();
  viewport()->update();
}

void DBGrid::SetMultiSelect(bool value) {
  multiSelect_ = value;
  // Check boxes keep their marks in the same list, so those are cleared too.
  if (!value) ClearSelection();
  viewport()->update();
}

void DBGrid::SetRowCheckBoxes(bool value) {
  checkBoxes_ = value;
  // The columns move by the width of the check boxes, and an open editor would be left at the old
  // place.
  HideEditor();
  UpdateScrollBars();
  viewport()->update();
}

void DBGrid::SetReadOnly(bool value) {
  readOnly_ = value;
  if (value) HideEditor();
}

void DBGrid::SetEmptyText(std::string text) {
  emptyText_ = std::move(text);
  viewport()->update();
}

// --- selection ----------------------------------------------------------------------------

namespace {

// Orders bookmarks by the data set's own comparison. selection_ is kept sorted this way, and the
// binary searches below rely on it.
struct BookmarkLess {
  db::TDataSet* ds;
  bool operator()(const db::TBookmark& a, const db::TBookmark& b) const {
    return ds->CompareBookmarks(a.data(), b.data()) < 0;
  }
};

}  // namespace

std::vector<db::TBookmark> DBGrid::SelectedRows() const {
  std::vector<db::TBookmark> rows;
  if (!Active()) return rows;
  // Marks whose record can no longer be found are left out of the result but stay in selection_.
  // The rows come in the order of BookmarkLess, not in the order of marking.
  for (const db::TBookmark& b : selection_)
    if (DataSet()->BookmarkValid(b.data())) rows.push_back(b);
  return rows;
}

bool DBGrid::IsSelected(const db::TBookmark& bookmark) const {
  // An empty bookmark names no row and counts as unmarked.
  if (bookmark.empty() || selection_.empty()) return false;
  return std::binary_search(selection_.begin(), selection_.end(), bookmark, BookmarkLess{DataSet()});
}

void DBGrid::ToggleSelected(const db::TBookmark& bookmark) {
  if (bookmark.empty()) return;
  // Finds the place where the bookmark is or belongs. With marks at 2, 5 and 9, toggling 5 removes
  // it and toggling 7 inserts it before 9, so the list stays sorted and free of duplicates.
  auto at = std::lower_bound(selection_.begin(), selection_.end(), bookmark, BookmarkLess{DataSet()});
  if (at != selection_.end() && DataSet()->CompareBookmarks(at->data(), bookmark.data()) == 0)
    selection_.erase(at);
  else
    selection_.insert(at, bookmark);
  viewport()->update();
}

bool DBGrid::CurrentRowSelected() const { return Active() && IsSelected(DataSet()->GetBookmark()); }

void DBGrid::SetCurrentRowSelected(bool value) {
  // Toggles only when the state differs, so setting the same value twice changes nothing.
  if (Active() && CurrentRowSelected() != value) ToggleSelected(DataSet()->GetBookmark());
}

void DBGrid::ClearSelection() {
  selection_.clear();
  viewport()->update();
}

db::TBookmark DBGrid::RowBookmark(int row) const {
  // The row counts from the top of the grid. The bookmark is taken before the active record is put
  // back at the end of the scope.
  ActiveRow at(*DataSet(), link_->FirstRecord() + row);
  return DataSet()->GetBookmark();
}

// --- what is shown -----------------------------------------------------------------------

int DBGrid::TitleHeight() const { return showTitles_ ? fontMetrics().height() + 6 : 0; }
// With a font 16 pixels high, rows are 20 high and the title row is 22.
int DBGrid::RowHeight() const { return fontMetrics().height() + 4; }

int DBGrid::DataLeft() const {
  return (showIndicator_ ? kIndicatorWidth : 0) + (checkBoxes_ ? kCheckBoxWidth : 0);
}

// The result can be negative or lie under the left strip when the grid is scrolled. With DataLeft
// 30, a scroll of 50 and a first column 80 wide, column 1 starts at 30 - 50 + 80 = 60.
int DBGrid::ColumnLeft(int column) const {
  int x = DataLeft() - horizontalScrollBar()->value();
  for (int i = 0; i < column; ++i)
    if (Column(i).Visible) x += ShownWidth(i);
  return x;
}

int DBGrid::RowCount() const { return link_->RecordCount(); }

int DBGrid::VisibleRowCount() const {
  // Counts whole rows: a height of 200 with a title of 22 and rows of 20 gives 178 / 20 = 8. The
  // minimum of 1 keeps a row buffered even in a tiny viewport.
  return std::max(1, (viewport()->height() - TitleHeight()) / RowHeight());
}

// Gives -1 when there are no rows, which ShowEditor tests for.
int DBGrid::CurrentRow() const { return RowCount() > 0 ? link_->ActiveRecord() : -1; }

std::string DBGrid::CellText(int row, int column) const {
  if (row < 0 || row >= RowCount()) return {};
  db::TField* field = Column(column).Field();
  if (field == nullptr) return {};
  // The field reads from the active record, so the row is made active just for this read.
  ActiveRow at(*DataSet(), link_->FirstRecord() + row);
  return field->AsString();
}

QRect DBGrid::CellRect(int row, int column) const {
  return QRect(ColumnLeft(column), TitleHeight() + row * RowHeight(), ShownWidth(column), RowHeight());
}

QRect DBGrid::CheckBoxRect(int row) const {
  return QRect(showIndicator_ ? kIndicatorWidth : 0, TitleHeight() + row * RowHeight(), kCheckBoxWidth, RowHeight());
}

int DBGrid::RowAt(int y) const {
  if (y < TitleHeight()) return -1;
  // With a title of 22 and rows of 20, y = 65 gives 43 / 20 = row 2. The space below the last row
  // gives -1, like the title.
  const int row = (y - TitleHeight()) / RowHeight();
  return row < RowCount() ? row : -1;
}

int DBGrid::ColumnAt(int x) const {
  for (int i = 0; i < ColumnCount(); ++i) {
    if (!Column(i).Visible) continue;
    const int left = ColumnLeft(i);
    // The left edge belongs to the column and the right limit to the next one, so no position
    // matches two columns.
    if (x >= left && x < left + ShownWidth(i)) return i;
  }
  return -1;
}

void DBGrid::UpdateBufferCount() { link_->SetBufferCount(VisibleRowCount()); }

void DBGrid::UpdateScrollBars() {
  syncingScroll_ = true;
  int total = 0;
  for (int i = 0; i < ColumnCount(); ++i)
    if (Column(i).Visible) total += ShownWidth(i);
  QScrollBar* h = horizontalScrollBar();
  // The range is what does not fit: 30 + 400 pixels in a viewport of 350 can scroll by 80, and 0
  // lets the bar disappear.
  h->setRange(0, std::max(0, DataLeft() + total - viewport()->width()));
  h->setPageStep(viewport()->width());
  QScrollBar* v = verticalScrollBar();
  db::TDataSet* ds = DataSet();
  if (!Active() || ds->IsEmpty()) {
    v->setRange(0, 0);
  } else {
    const int count = ds->RecordCount();
    // A row being inserted has no record number yet; -1 sends it to the three-position bar below.
    const int recNo = ds->State() == db::TDataSetState::dsInsert ? -1 : ds->RecNo();
    if (count > 0 && recNo > 0) {
      // With 50 records and record 5 current, the range is 0 to 49 and the value 4.
      v->setRange(0, std::max(0, count - 1));
      v->setPageStep(VisibleRowCount());
      v->setValue(recNo - 1);
    } else {
      // Without record numbers the bar says only whether the row is at an end.
      v->setRange(0, 2);
      v->setValue(ds->Bof() ? 0 : ds->Eof() ? 2 : 1);
    }
  }
  syncingScroll_ = false;
}

void DBGrid::ScrollToCurrentColumn() {
  if (currentColumn_ < 0) return;
  QScrollBar* h = horizontalScrollBar();
  // Adding the scroll value back gives a position that does not depend on scrolling. With DataLeft
  // 30 and a viewport of 300, a column at 230 scrolled by 250 sets the bar to 200; one ending at
  // 480 scrolled by 100 sets it to 180.
  const int left = ColumnLeft(currentColumn_) + h->value();
  const int right = left + ShownWidth(currentColumn_);
  if (left - DataLeft() < h->value())
    h->setValue(left - DataLeft());
  else if (right > h->value() + viewport()->width())
    h->setValue(right - viewport()->width());
}

void DBGrid::scrollContentsBy(int /*dx*/, int /*dy*/) {
  // The editor was placed for the old scroll position, so it is dropped without writing its text.
  if (editor_) HideEditor();
  // Everything is repainted, because the titles and the left strip must not move with the cells.
  viewport()->update();
}

// --- link events ---------------------------------------------------------------------------

void DBGrid::LinkActiveChanged() {
  HideEditor();
  // The marks belong to the rows of the data set as it was before.
  selection_.clear();
  BindFields();
  if (currentColumn_ < 0) currentColumn_ = FirstShownColumn();
  UpdateBufferCount();
  UpdateScrollBars();
  viewport()->update();
}

void DBGrid::LinkDataChanged() {
  // The editor may now stand over another row's cell, so it is dropped; MoveRows accepts its text
  // before it moves.
  if (editor_ && !accepting_) HideEditor();
  UpdateScrollBars();
  viewport()->update();
}

void DBGrid::LinkRecordChanged() { viewport()->update(); }

void DBGrid::LinkUpdateData() {
  // The data set is asking for pending input, so the text being edited is written now.
  if (editor_) AcceptEditor();
}

// --- moving -------------------------------------------------------------------------------

void DBGrid::MoveRows(int distance) {
  if (!Active() || distance == 0) return;
  // A refused edit stops the move, so the row being edited stays current.
  if (editor_ && !AcceptEditor()) return;
  DataSet()->MoveBy(distance);
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
  if (!Active()) {
    QAbstractScrollArea::keyPressEvent(event);
    return;
  }
  db::TDataSet* ds = DataSet();
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool ok = RunGuarded([&] {
    switch (event->key()) {
      case Qt::Key_Up: MoveRows(-1); break;
      case Qt::Key_Down: MoveRows(1); break;
      case Qt::Key_PageUp: MoveRows(-VisibleRowCount()); break;
      case Qt::Key_PageDown: MoveRows(VisibleRowCount()); break;
      case Qt::Key_Home:
        // Home and End work on records with Ctrl or in row selection, otherwise on the columns of
        // the current row.
        if (ctrl || rowSelect_) ds->First(); else SetCurrentColumn(FirstShownColumn());
        break;
      case Qt::Key_End:
        if (ctrl || rowSelect_) ds->Last(); else SetCurrentColumn(LastShownColumn());
        break;
      case Qt::Key_Left: MoveColumn(-1); break;
      case Qt::Key_Right: MoveColumn(1); break;
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_F2:
        // Without typed text the editor opens with the field's present value.
        if (CanEdit(currentColumn_)) ShowEditor(std::nullopt);
        break;
      case Qt::Key_Escape:
        if (ds->State() == db::TDataSetState::dsEdit || ds->State() == db::TDataSetState::dsInsert) ds->Cancel();
        break;
      case Qt::Key_Space:
        // Where Space does not mark rows, it falls through and opens the editor like another
        // printable character.
        if (checkBoxes_ || (multiSelect_ && ctrl)) {
          SetCurrentRowSelected(!CurrentRowSelected());
          break;
        }
        [[fallthrough]];
      default: {
        const QString text = event->text();
        // The typed character replaces the cell's value in the new editor. Ctrl combinations and
        // keys without printable text are ignored here so that they reach the base class.
        if (!ctrl && !text.isEmpty() && text.at(0).isPrint() && CanEdit(currentColumn_))
          ShowEditor(text);
        else
          event->ignore();
      }
    }
  });
  // A key event starts out accepted, so it is unaccepted here only if the branch above ignored it.
  if (ok && event->isAccepted()) return;
  // After a failure the key is not offered to the base class as well.
  if (!ok) return;
  QAbstractScrollArea::keyPressEvent(event);
}

void DBGrid::mousePressEvent(QMouseEvent* event) {
  listOnRelease_ = false;
  setFocus(Qt::MouseFocusReason);
  if (!Active() || event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const int row = RowAt(at.y());
  if (row < 0) return;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const bool onCheckBox = checkBoxes_ && CheckBoxRect(row).contains(at);
  const int column = ColumnAt(at.x());
  RunGuarded([&] {
    // Taken before the move, because the click itself makes the row current and would hide the
    // difference.
    const bool sameRow = row == link_->ActiveRecord();
    const bool sameCell = sameRow && column == currentColumn_;
    // The row difference becomes the distance: with row 2 current, a click on row 5 moves by 3.
    if (!sameRow) MoveRows(row - link_->ActiveRecord());
    if (link_->ActiveRecord() != row && !sameRow) return;  // the move was refused or stopped short
    // Without check boxes, a plain click in multiple selection clears the marks and a Ctrl click
    // toggles the one row. With check boxes, a plain click elsewhere leaves the marks alone.
    if (onCheckBox || (multiSelect_ && ctrl)) {
      SetCurrentRowSelected(!CurrentRowSelected());
    } else if (multiSelect_ && !checkBoxes_) {
      ClearSelection();
    }
    // Beside the columns, the click has done its work once the row is current.
    if (column < 0) return;
    SetCurrentColumn(column);
    if (OnCellClick) OnCellClick(Column(column));
    // A click on the cell that was already current opens the editor; the first click just moves
    // there. The column and CanEdit are tested after OnCellClick, which may have changed both.
    if (sameCell && column == currentColumn_ && CanEdit(column) && !onCheckBox) {
      const QRect cell = CellRect(row, column);
      // For a cell from x = 100 to 199 the button begins at 199 - 16 = 183.
      const bool onButton = !Column(column).PickList.empty() && at.x() >= cell.right() - kButtonWidth;
      ShowEditor(std::nullopt);
      listOnRelease_ = onButton;
    } else if (column == currentColumn_ && CanEdit(column) && !Column(column).PickList.empty() &&
               Column(column).AlwaysShowEditButton && at.x() >= CellRect(row, column).right() - kButtonWidth) {
      // A button that is shown all the time works on the first click, without the cell being
      // current beforehand.
      ShowEditor(std::nullopt);
      listOnRelease_ = true;
    }
  });
}

void DBGrid::mouseReleaseEvent(QMouseEvent* event) {
  // The release of the press that opened the editor comes here (the press's widget keeps the
  // mouse). A list opened during the press would take this release as a click beside it, and
  // close at once.
  const bool open = std::exchange(listOnRelease_, false);
  // Null when the editor has closed since the press or is a plain line edit.
  auto* list = qobject_cast<QComboBox*>(editor_);
  if (open && list != nullptr && event->button() == Qt::LeftButton) list->showPopup();
  QAbstractScrollArea::mouseReleaseEvent(event);
}

void DBGrid::wheelEvent(QWheelEvent* event) {
  const int steps = event->angleDelta().y() / 120;
  // Turning the wheel up gives a positive delta and moves towards the start: 240 moves two rows
  // up, -120 one row down.
  if (steps != 0) RunGuarded([this, steps] { MoveRows(-steps); });
  // Accepted even when nothing moved, so that a parent widget does not scroll instead.
  event->accept();
}

void DBGrid::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // Dropped because its geometry was computed once, when it was opened.
  HideEditor();
  UpdateBufferCount();
  UpdateScrollBars();
}

void DBGrid::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The current cell is drawn differently with the focus, for instance with its drop-down button.
  viewport()->update();
}

void DBGrid::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

void DBGrid::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() != QEvent::FontChange) return;
  // Columns without their own title font are measured with the grid's font.
  UpdateShownWidths();
  UpdateScrollBars();
  viewport()->update();
}

// --- editing ------------------------------------------------------------------------------

bool DBGrid::CanEdit(int column) const {
  if (readOnly_ || rowSelect_ || !Active() || column < 0 || column >= ColumnCount()) return false;
  const DBGridColumn& c = Column(column);
  // The field is tested for null before its own flags are read.
  if (c.ReadOnly || !c.Visible || c.Field() == nullptr || c.Field()->ReadOnly || c.Field()->Calculated()) return false;
  // An empty data set has no row to put an editor on.
  return RowCount() > 0 && DataSet()->CanModify();
}

void DBGrid::ShowEditor(std::optional<QString> typed) {
  // Clears away an earlier editor, so that two are never open together.
  HideEditor();
  const int row = CurrentRow();
  if (row < 0 || !CanEdit(currentColumn_)) return;
  DBGridColumn& column = Column(currentColumn_);
  const QString value = ToQString(column.Field()->AsString());
  QWidget* editor = nullptr;
  if (!column.PickList.empty()) {
    auto* list = new QComboBox(viewport());
    // An editable list also takes text that is not in the pick list.
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& item : column.PickList) list->addItem(ToQString(item));
    // The match is on the whole text with its case. A value not in the list gives index -1, and
    // the line below still shows it.
    list->setCurrentIndex(list->findText(value, Qt::MatchFixedString | Qt::MatchCaseSensitive));
    // Set after the index, since choosing an index replaces the text.
    list->setEditText(typed.value_or(value));
    // Picking an entry accepts it at once, without waiting for Enter or a loss of focus.
    connect(list, &QComboBox::activated, this, [this] { RunGuarded([this] { AcceptEditor(); }); });
    editor = list;
  } else {
    auto* line = new QLineEdit(viewport());
    line->setFrame(false);
    line->setAlignment(column.Alignment);
    line->setText(typed.value_or(value));
    if (column.Field()->DataType() == db::ftString && column.Field()->Size() > 0)
      line->setMaxLength(column.Field()->Size());
    // With the old value selected, the first key replaces it; after a typed character nothing is
    // selected, so further keys append.
    if (!typed) line->selectAll();
    editor = line;
  }
  // Keeps the field's value rather than the typed text, so a character that opened the editor
  // counts as a change.
  editor->setProperty("quorvelOriginal", value);
  editor->setGeometry(CellRect(row, currentColumn_));
  editor->installEventFilter(this);
  // Set before the editor is shown and focused, because eventFilter recognises the editor by this
  // pointer.
  editor_ = editor;
  // Kept apart from currentColumn_, so that the text goes to the column the editor was opened on.
  editorColumn_ = currentColumn_;
  editor->show();
  editor->setFocus(Qt::OtherFocusReason);
}

// Closes the editor and writes its text if it changed. True means that the caller may go on, also
// when there was nothing to accept; false means that the data set refused to be edited.
bool DBGrid::AcceptEditor() {
  // A nested call, for instance from a handler that moves the focus, returns here instead of
  // writing twice.
  if (!editor_ || accepting_) return true;
  accepting_ = true;
  // Clears the flag on each way out, also when a handler or the field throws.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{accepting_};
  QWidget* editor = editor_;
  // The text is read now, because HideEditor below gives the editor up.
  const QString shown = qobject_cast<QComboBox*>(editor) != nullptr ? static_cast<QComboBox*>(editor)->currentText()
                                                                   : static_cast<QLineEdit*>(editor)->text();
  const bool changed = shown != editor->property("quorvelOriginal").toString();
  DBGridColumn& column = Column(editorColumn_);
  // Once accepted the editor goes, whatever the handlers do next (they may move the focus).
  HideEditor();
  // An unchanged cell does not put the data set into edit mode.
  if (!changed) return true;
  std::string text = FromQString(shown);
  bool handled = false;
  // The column's handler comes first; if it sets handled, the grid writes nothing itself.
  if (column.OnUpdateData) column.OnUpdateData(column, text, handled);
  if (handled || column.Field() == nullptr) return true;
  // The data set must be in edit mode before the field is written.
  if (!link_->Edit()) return false;
  column.Field()->SetAsString(text);
  return true;
}

void DBGrid::HideEditor() {
  if (!editor_) return;
  QWidget* editor = editor_;
  // Cleared first, so that events raised while the editor is being hidden find no editor.
  editor_ = nullptr;
  editorColumn_ = editorColumn_ < 0 ? -1 : editorColumn_;
  // Removed before hiding; otherwise the loss of focus would be taken as accepting the text.
  editor->removeEventFilter(this);
  // Read before hide, which takes the focus away from the editor.
  const bool hadFocus = editor->hasFocus();
  editor->hide();
  // Deletion waits for the event loop, because this call may come from one of the editor's own
  // events or signals.
  editor->deleteLater();
  // The grid takes the focus back only from its editor, not from another widget the user has moved
  // to.
  if (hadFocus) setFocus(Qt::OtherFocusReason);
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched != editor_) return QAbstractScrollArea::eventFilter(watched, event);
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
      case Qt::Key_Escape:
        // Just the text is dropped; the key ends here, so the grid's own Escape does not cancel
        // the record as well.
        HideEditor();
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        RunGuarded([this] { AcceptEditor(); });
        return true;
      case Qt::Key_Up:
      case Qt::Key_Down:
        // In a list these keys step through its entries, so they stay with the list.
        if (qobject_cast<QComboBox*>(editor_) != nullptr) break;
        [[fallthrough]];
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Tab:
      case Qt::Key_Backtab:
        // Moving on accepts the value; the grid then handles the key.
        if (RunGuarded([this] { AcceptEditor(); })) QApplication::sendEvent(this, key);
        // The grid has been given the key already, so the editor must not act on it too.
        return true;
      default:
        break;
    }
  } else if (event->type() == QEvent::FocusOut) {
    auto* focus = static_cast<QFocusEvent*>(event);
    auto* list = qobject_cast<QComboBox*>(editor_);
    // The list's own popup takes the focus while it is open.
    if (focus->reason() != Qt::PopupFocusReason && !(list != nullptr && list->view()->isVisible()))
      RunGuarded([this] { AcceptEditor(); });
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}

// --- painting -----------------------------------------------------------------------------

void DBGrid::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  painter.fillRect(viewport()->rect(), palette().base());
  if (Active()) {
    const int rows = RowCount();
    for (int row = 0; row < rows; ++row) PaintRow(painter, row);
  }
  PaintTitles(painter);
  // Shown for an open data set without rows, not for a closed one.
  if (Active() && DataSet()->IsEmpty()) PaintEmptyText(painter);
}

void DBGrid::PaintTitles(QPainter& painter) {
  if (!showTitles_) return;
  const int h = TitleHeight();
  painter.fillRect(QRect(0, 0, viewport()->width(), h), palette().button());
  painter.setPen(kGridLine);
  painter.drawLine(0, h - 1, viewport()->width(), h - 1);
  for (int i = 0; i < ColumnCount(); ++i) {
    const DBGridColumn& column = Column(i);
    if (!column.Visible) continue;
    const QRect rect(ColumnLeft(i), 0, ShownWidth(i), h);
    // Titles scrolled wholly under the left strip are skipped.
    if (rect.right() < DataLeft()) continue;
    painter.setPen(kGridLine);
    painter.drawLine(rect.right(), 0, rect.right(), h - 1);
    painter.setPen(palette().buttonText().color());
    painter.setFont(column.TitleFont.value_or(font()));
    painter.drawText(rect.adjusted(kTextMargin, 0, -kTextMargin, 0), column.TitleAlignment | Qt::AlignVCenter,
                     ToQString(column.Title));
  }
  painter.setFont(font());
  // Painted after the titles to cover one that is scrolled partly under the strip.
  if (DataLeft() > 0) painter.fillRect(QRect(0, 0, DataLeft(), h), palette().button());
}

void DBGrid::PaintRow(QPainter& painter, int row) {
  db::TDataSet& ds = *DataSet();
  // Read before ActiveRow below switches the active record.
  const bool current = row == link_->ActiveRecord();
  // Stays in force for the whole row, so the fields give this row's values to the cells and to the
  // drawing handler.
  ActiveRow at(ds, link_->FirstRecord() + row);
  // The bookmark is fetched only in the modes that can mark rows.
  const bool selected = multiSelect_ || checkBoxes_ ? IsSelected(ds.GetBookmark()) : false;
  for (int i = 0; i < ColumnCount(); ++i) {
    DBGridColumn& column = Column(i);
    if (!column.Visible) continue;
    const QRect rect = CellRect(row, i);
    if (rect.right() < DataLeft() || rect.left() > viewport()->width()) continue;
    const bool currentCell = current && (rowSelect_ || i == currentColumn_);
    // The handler below receives this cell and can change its colours and font before PaintCell
    // uses them.
    DrawCell cell{painter, rect, row, i, column, selected || currentCell, currentCell && hasFocus(), current,
                  palette().base().color(), palette().text().color(), font()};
    if (cell.selected) {
      cell.background = palette().highlight().color();
      cell.text = palette().highlightedText().color();
    }
    if (OnDrawColumnCell) {
      // Saved and restored so that a handler's pen, font or clipping does not carry over to the
      // next cells.
      painter.save();
      RunGuarded([&] { OnDrawColumnCell(cell); });
      painter.restore();
    }
    // A handler that has drawn the whole cell clears this to skip the standard drawing.
    if (cell.DefaultDrawing) {
      db::TField* field = column.Field();
      PaintCell(painter, cell, field != nullptr ? ToQString(field->AsString()) : QString());
    }
    // Drawn after the content, whoever drew it, so that the grid lines stay visible.
    painter.setPen(kGridLine);
    painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
    painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
  }
  // Indicator and check box stay put when the columns scroll.
  if (checkBoxes_) {
    const QRect box = CheckBoxRect(row);
    // Covers the parts of cells that have scrolled under the check box.
    painter.fillRect(box, palette().base());
    QStyleOptionButton option;
    option.initFrom(this);
    option.rect = QRect(0, 0, 13, 13);
    option.rect.moveCenter(box.center());
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_On : QStyle::State_Off);
    style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter, this);
  }
  PaintIndicator(painter, row, current);
}

void DBGrid::PaintCell(QPainter& painter, DrawCell& cell, const QString& text) {
  painter.fillRect(cell.rect, cell.background);
  // Keeps clear of the margins and the grid lines: in a cell 100 pixels wide the text gets 100 - 2
  // - 3 = 95.
  QRect textRect = cell.rect.adjusted(kTextMargin, 0, -kTextMargin - 1, -1);
  const DBGridColumn& column = cell.Column;
  // CanEdit keeps the button off cells where a click would open no editor.
  if (!column.PickList.empty() && (column.AlwaysShowEditButton || cell.focused) && CanEdit(cell.column)) {
    QStyleOptionButton button;
    button.initFrom(this);
    // Begins where mousePressEvent starts to count a click as on the button, and leaves the grid
    // line free.
    button.rect = QRect(cell.rect.right() - kButtonWidth, cell.rect.top(), kButtonWidth, cell.rect.height() - 1);
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &painter, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = button.rect.adjusted(3, 3, -3, -3);
    arrow.palette.setColor(QPalette::ButtonText, Qt::black);
    style()->drawPrimitive(QStyle::PE_IndicatorArrowDown, &arrow, &painter, this);
    // The text ends before the button instead of running under it.
    textRect.setRight(button.rect.left() - kTextMargin);
  }
  painter.setFont(cell.font);
  painter.setPen(cell.text);
  painter.save();
  // Long text is cut at the cell's edge; the restore below lifts the clipping again.
  painter.setClipRect(cell.rect);
  painter.drawText(textRect, column.Alignment | Qt::AlignVCenter, text);
  painter.restore();
  painter.setFont(font());
}

void DBGrid::PaintIndicator(QPainter& painter, int row, bool current) {
  if (!showIndicator_) return;
  const QRect rect(0, TitleHeight() + row * RowHeight(), kIndicatorWidth, RowHeight());
  painter.fillRect(rect, palette().button());
  painter.setPen(kGridLine);
  painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
  painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
  // Other rows get the empty strip without a mark.
  if (!current) return;
  painter.setPen(palette().buttonText().color());
  painter.setBrush(palette().buttonText());
  const db::TDataSetState state = DataSet()->State();
  const QPoint c = rect.center();
  if (state == db::TDataSetState::dsInsert) {
    painter.drawText(rect, Qt::AlignCenter, QStringLiteral("*"));
  } else if (state == db::TDataSetState::dsEdit) {
    painter.drawText(rect, Qt::AlignCenter, QStringLiteral("I"));
  } else {
    // A small triangle pointing right: around the centre (6, 10) its corners are (4, 6), (8, 10)
    // and (4, 14).
    const QPoint triangle[3] = {{c.x() - 2, c.y() - 4}, {c.x() + 2, c.y()}, {c.x() - 2, c.y() + 4}};
    painter.drawPolygon(triangle, 3);
  }
  painter.setBrush(Qt::NoBrush);
}

void DBGrid::PaintEmptyText(QPainter& painter) {
  if (emptyText_.empty()) return;
  QFont big = font();
  // Twice the grid's font size but at least 24 pixels: 15 gives 30, and 10 gives 24.
  big.setPixelSize(std::max(24, 2 * QFontInfo(font()).pixelSize()));
  big.setBold(true);
  painter.setFont(big);
  painter.setPen(kEmptyTextColor);
  // Centred in the data area alone, without the titles and the left strip.
  const QRect area(DataLeft(), TitleHeight(), viewport()->width() - DataLeft(), viewport()->height() - TitleHeight());
  painter.drawText(area, Qt::AlignCenter, ToQString(emptyText_));
  painter.setFont(font());
}

}  // namespace ui
