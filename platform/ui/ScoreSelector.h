// ScoreSelector: the drop-down list of a graded item on the answer sheets. The user chooses,
// never types a value. It starts, and stays after being filled, with no entry chosen (Qt's combo
// box would choose the first entry as it is filled). Only a choice by the user, with the mouse,
// the wheel or the keyboard, signals Chosen; setting the value from the program (loading a stored
// answer) signals nothing and moves no focus. Left and Right belong to the sheet (SheetKeys.h) and
// never step the value; Enter is taken so that it never presses the form's default button. Text
// is the program's Windows-1252.
#pragma once

#include <QComboBox>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/SheetKeys.h"

namespace ui {

class ScoreSelector : public QComboBox {
  Q_OBJECT

 public:
  explicit ScoreSelector(QWidget* parent = nullptr);

  // Replaces the entries; none is chosen afterwards.
  void SetEntries(const std::vector<std::string>& entries);
  // Chooses the entry equal to `text`; none for an empty text or one no entry equals.
  void SetValue(std::string_view text);
  // The chosen entry's text, "" when none is chosen.
  std::string Value() const;
  bool HasChoice() const { return currentIndex() >= 0; }

  void SetArrowHandler(ArrowHandler handler) { arrows_ = std::move(handler); }

 signals:
  void Chosen();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ArrowHandler arrows_;
};

}  // namespace ui
