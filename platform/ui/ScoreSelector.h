// ScoreSelector: the drop-down list of a graded item on the answer sheets (a DropDownList: the
// user chooses, never types a value; it starts unchosen; only the user's choice signals Chosen).
// Left and Right belong to the sheet (SheetKeys.h) and never step the value; Enter is taken so
// that it never presses the form's default button.
#pragma once

#include "platform/ui/DropDownList.h"
#include "platform/ui/SheetKeys.h"

namespace ui {

class ScoreSelector : public DropDownList {
  Q_OBJECT

 public:
  explicit ScoreSelector(QWidget* parent = nullptr) : DropDownList(parent) {}

  void SetArrowHandler(ArrowHandler handler) { arrows_ = std::move(handler); }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ArrowHandler arrows_;
};

}  // namespace ui
