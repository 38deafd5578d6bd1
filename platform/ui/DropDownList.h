// DropDownList: a list the user chooses from and never types into. It starts, and stays after
// being filled, with no entry chosen (Qt's combo box would choose the first entry as it is
// filled). Only a choice by the user, with the mouse, the wheel or the keyboard, signals Chosen;
// setting the value from the program signals nothing and moves no focus. ClosedUp is signalled
// each time the drop-down part closes, chosen or not (before Chosen). Entered and Exited follow
// the focus within the window, as the user sees it: opening the drop-down part, or another window
// taking the focus for a while, keeps the list focused. Text is the program's Windows-1252.
#pragma once

#include <QColor>
#include <QComboBox>
#include <string>
#include <string_view>
#include <vector>

namespace ui {

class DropDownList : public QComboBox {
  Q_OBJECT

 public:
  explicit DropDownList(QWidget* parent = nullptr);

  // Replaces the entries; none is chosen afterwards.
  void SetEntries(const std::vector<std::string>& entries);
  // Chooses the first entry equal to `text` (in capitals on both sides with ignoreCase); none for
  // an empty text or one no entry equals.
  void SetValue(std::string_view text, bool ignoreCase = false);
  // The chosen entry's text, "" when none is chosen.
  std::string Value() const;
  bool HasChoice() const { return currentIndex() >= 0; }

  // The list's background, the drop-down part's included, and its frame.
  void SetColor(const QColor& color);
  QColor Color() const { return color_; }
  void SetFrameColor(const QColor& color);

  void hidePopup() override;

 signals:
  void Chosen();
  void ClosedUp();
  void Entered();
  void Exited();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Restyle();

  QColor color_ = Qt::white;
  QColor frame_ = Qt::darkGray;
  bool entered_ = false;
};

}  // namespace ui
