// EditBox: the forms' one-line text box. What the user types (or pastes, or drops) is held to a
// length limit and, when asked, to capitals:
// - the limit counts characters; an insertion that would pass it is cut to the room left, and a
//   box already holding a longer text (set by the program) takes no more characters, but is never
//   cut itself;
// - in upper case every inserted letter becomes its Windows-1252 capital ("ñ" becomes "Ñ", "ÿ"
//   "Ÿ"); a text set by the program is shown in capitals too;
// - characters that Windows-1252 cannot hold are refused, so what the box shows is what Text()
//   gives back.
// Text is the program's Windows-1252.
#pragma once

#include <QLineEdit>
#include <string>
#include <string_view>

namespace ui {

class EditBox : public QLineEdit {
  Q_OBJECT

 public:
  explicit EditBox(QWidget* parent = nullptr);

  // 0: no limit.
  void SetLimit(int characters) { limit_ = characters; }
  int Limit() const { return limit_; }
  void SetUpperCase(bool upper);
  bool UpperCase() const { return upper_; }

  std::string Text() const;
  void SetText(std::string_view text);

  // Caret at the start, nothing selected.
  void CaretToStart();

 private:
  friend class EditBoxValidator;
  int limit_ = 0;
  bool upper_ = false;
  qsizetype shownLength_ = 0;
  bool settingText_ = false;  // length of the text shown before the change being validated
};

}  // namespace ui
