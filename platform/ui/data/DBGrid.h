// DBGrid: a data-aware grid over the dataset of a data source. It shows the rows of its data
// link's buffer window, and only those: the link holds as many buffers as rows fit in the
// window, and painting reads the fields of those rows through the dataset's buffers, so a grid
// over a large table reads no more than a screenful. Nothing is copied out of the dataset.
//
// Columns (DBGridColumn) name fields; a title row, a row indicator (current row, with its edit
// or insert state), and a check box per row can be shown. The current row is the dataset's:
// clicks and the navigation keys (Up, Down, Page Up, Page Down, Ctrl+Home, Ctrl+End, the mouse
// wheel and the scroll bar) move the dataset, which posts an edited row it leaves. Left, Right,
// Tab, Home and End move the current column among the shown ones.
//
// Selection: with MultiSelect, Ctrl-click adds or removes the clicked row, a plain click keeps
// only the current row's movement (it clears the selection unless row check boxes are shown);
// with RowCheckBoxes (switchable at any time), clicking a row's box (or Space) turns its
// selection on or off. The selection is a list of the dataset's bookmarks, read in the dataset's
// bookmark order; rows that are no longer in the dataset (deleted, or filtered out) are not in
// it. Closing the dataset clears it.
//
// Editing: a cell of an editable column (grid, column and field not read-only, dataset
// modifiable, not RowSelect) opens an editor on Enter, F2, a typed character or a click on the
// current cell: a line edit, or a list for a column with a pick list; one click on a pick-list
// cell's drop-down button opens the editor with its list open (the list opens as the click ends,
// so that the button's release does not close it again). An accepted value (Enter,
// a picked entry, leaving the editor, or the dataset asking before a post) goes through the
// column's OnUpdateData and is written into the field, the dataset entering edit mode first.
// Escape drops the editor; a second Escape cancels the row's edit.
//
// Painting: for every data cell OnDrawColumnCell runs first with the cell's colours; it may
// change them (the default drawing then uses them) or draw the cell itself and turn
// DefaultDrawing off. A dataset without rows shows EmptyText in large grey letters.
#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/data/DataLink.h"
#include "platform/data/DataSetTypes.h"
#include "platform/ui/data/DBGridColumn.h"



namespace db {
class TDataSource;
class TDataSet;
}  // namespace db

namespace ui {

class DBGrid : public QAbstractScrollArea {
  Q_OBJECT

 public:
  struct DrawCell {
    QPainter& painter;
    QRect rect;
    int row;        // among the shown rows, 0 at the top
    int column;     // index in Columns
    DBGridColumn& Column;
    bool selected;  // in the selection, or the current cell (the current row with RowSelect)
    bool focused;   // the current cell and the grid has the focus
    bool current;   // on the dataset's current row
    QColor background;
    QColor text;
    QFont font;
    bool DefaultDrawing = true;
  };

  explicit DBGrid(QWidget* parent = nullptr);
  ~DBGrid() override;

  void SetDataSource(db::TDataSource* source);
  db::TDataSource* DataSource() const;
  db::TDataSet* DataSet() const;

  // --- columns; call ColumnsChanged after changing a column's settings. A column takes its
  // Width, or more where its title (in its title font, titles shown) needs more.
  DBGridColumn& AddColumn(std::string fieldName, std::string title = {}, int width = 64);
  int ColumnCount() const { return static_cast<int>(columns_.size()); }
  DBGridColumn& Column(int index) const { return *columns_.at(static_cast<size_t>(index)); }
  void ColumnsChanged();
  // The current column (an index in Columns, always a shown one; -1 with none shown). Setting it
  // to a hidden or unknown column does nothing; a change runs OnColEnter.
  int CurrentColumn() const { return currentColumn_; }
  void SetCurrentColumn(int index);
  // The width the column takes on the grid (see above).
  int ShownWidth(int column) const;

  // --- options
  void SetShowTitles(bool value);
  void SetShowIndicator(bool value);
  void SetRowSelect(bool value);
  void SetMultiSelect(bool value);
  void SetRowCheckBoxes(bool value);
  void SetReadOnly(bool value);
  void SetEmptyText(std::string text);
  bool RowCheckBoxes() const { return checkBoxes_; }
  bool ReadOnly() const { return readOnly_; }

  // --- selection
  std::vector<db::TBookmark> SelectedRows() const;
  bool CurrentRowSelected() const;
  void SetCurrentRowSelected(bool value);
  void ClearSelection();

  // --- what is shown (the link's buffer window)
  int RowCount() const;         // rows holding records
  int VisibleRowCount() const;  // rows that fit
  int CurrentRow() const;       // the current row among the shown ones, -1 with none
  std::string CellText(int row, int column) const;
  QRect CellRect(int row, int column) const;  // in viewport coordinates
  QRect CheckBoxRect(int row) const;
  QWidget* Editor() const { return editor_; }

  // --- events
  std::function<void(DrawCell&)> OnDrawColumnCell;
  std::function<void(DBGridColumn&)> OnCellClick;
  std::function<void()> OnColEnter;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class Link;
  friend class Link;

  // Link events.
  void LinkActiveChanged();
  void LinkDataChanged();
  void LinkRecordChanged();
  void LinkUpdateData();

  bool Active() const;
  void BindFields();
  void UpdateShownWidths();
  void UpdateBufferCount();
  void UpdateScrollBars();
  void ScrollToCurrentColumn();
  void MoveRows(int distance);
  void MoveColumn(int step);
  int FirstShownColumn() const;
  int LastShownColumn() const;
  int TitleHeight() const;
  int RowHeight() const;
  int DataLeft() const;  // where the first column starts (after indicator and check box)
  int ColumnLeft(int column) const;
  int RowAt(int y) const;
  int ColumnAt(int x) const;
  bool CanEdit(int column) const;
  bool IsSelected(const db::TBookmark& bookmark) const;
  void ToggleSelected(const db::TBookmark& bookmark);
  db::TBookmark RowBookmark(int row) const;

  void PaintTitles(QPainter& painter);
  void PaintRow(QPainter& painter, int row);
  void PaintCell(QPainter& painter, DrawCell& cell, const QString& text);
  void PaintIndicator(QPainter& painter, int row, bool current);
  void PaintEmptyText(QPainter& painter);

  void ShowEditor(std::optional<QString> typed);
  bool AcceptEditor();
  void HideEditor();

  std::unique_ptr<Link> link_;
  std::vector<std::unique_ptr<DBGridColumn>> columns_;
  std::vector<int> shownWidths_;  // per column, from UpdateShownWidths
  std::vector<db::TBookmark> selection_;  // in the dataset's bookmark order
  int currentColumn_ = -1;
  bool showTitles_ = true;
  bool showIndicator_ = true;
  bool rowSelect_ = false;
  bool multiSelect_ = false;
  bool checkBoxes_ = false;
  bool readOnly_ = false;
  std::string emptyText_;
  QPointer<QWidget> editor_;
  int editorColumn_ = -1;
  bool accepting_ = false;
  bool listOnRelease_ = false;  // a press on a drop-down button opened the editor: its list opens on the release
  bool syncingScroll_ = false;
};

}  // namespace ui
