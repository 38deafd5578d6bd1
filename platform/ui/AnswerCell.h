// AnswerCell: the one-character answer box of the answer sheets. Typing puts at most one
// character in it: a typed character that the box's filter accepts replaces the whole content
// (in the form the filter gives, a capital) and Entered is signalled, so the sheet can move on;
// any other character, Backspace and Enter included, is refused: the content stays, the box
// takes the focus with its caret at the start, and Refused is signalled. Delete is not filtered
// (it empties the box with the caret at the start). Pasting, dropping and input-method text are
// refused too, so nothing reaches the box around the filter.
//
// A text set by the program (a stored answer) is shown whole, whatever its length. The box never
// selects its content: Tab brings the caret to the start with nothing selected. Left and Right
// belong to the sheet (SheetKeys.h). Text is the program's Windows-1252.
#pragma once

#include <QLineEdit>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/SheetKeys.h"

namespace ui {

class AnswerCell : public QLineEdit {
  Q_OBJECT

 public:
  // What a typed character (Windows-1252) becomes in the box, or nullopt to refuse it.
  using Filter = std::function<std::optional<char>(char typed)>;

  explicit AnswerCell(QWidget* parent = nullptr);

  // The default filter takes every printable character, letters as capitals.
  void SetFilter(Filter filter) { filter_ = std::move(filter); }
  void SetArrowHandler(ArrowHandler handler) { arrows_ = std::move(handler); }

  std::string Text() const;
  void SetText(std::string_view text);

  // Caret at the start, nothing selected.
  void CaretToStart();

 signals:
  void Entered(char character);
  void Refused();
  void Clicked();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Refuse();

  Filter filter_;
  ArrowHandler arrows_;
};

}  // namespace ui
