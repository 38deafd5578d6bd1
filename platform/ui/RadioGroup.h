// RadioGroup: a framed group of radio items, laid out in columns (filled column by column), at
// most one chosen. It starts with none chosen, and the program can choose none again
// (SetItemIndex(-1)). A choice by the user (mouse, Space, arrow keys) first asks the changing
// handler, which may refuse it: then the chosen item stays as it was. A choice the handler lets
// through signals Changed; a choice by the program signals nothing. Each item may have a text
// colour of its own. Item texts are the program's Windows-1252.
#pragma once

#include <QColor>
#include <QGroupBox>
#include <functional>
#include <string>
#include <vector>

class QGridLayout;
class QRadioButton;

namespace ui {

class RadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  // Called with the item the user is choosing; false refuses the choice.
  using ChangingHandler = std::function<bool(int newIndex)>;

  explicit RadioGroup(QWidget* parent = nullptr);

  void SetCaption(const std::string& caption);
  // Replaces the items; none is chosen afterwards.
  void SetItems(const std::vector<std::string>& items);
  void SetColumns(int columns);
  int Columns() const { return columns_; }
  int Count() const { return int(buttons_.size()); }

  // The chosen item, -1 for none.
  int ItemIndex() const { return index_; }
  void SetItemIndex(int index);

  void SetChangingHandler(ChangingHandler handler) { changing_ = std::move(handler); }
  void SetItemColor(int index, const QColor& color);
  QColor ItemColor(int index) const;

  // The item's button, for layout and tests.
  QRadioButton* Item(int index) const { return buttons_.at(size_t(index)); }

 signals:
  void Changed(int index);

 private:
  friend class RadioItem;
  void UserChoose(int index);
  void Relayout();
  void ShowIndex();

  QGridLayout* grid_;
  std::vector<QRadioButton*> buttons_;
  int columns_ = 1;
  int index_ = -1;
  ChangingHandler changing_;
};

}  // namespace ui
