// DBEdit: the forms' edit box (EditBox.h: Windows-1252 only, a length limit, upper-case typing
// when asked) on one field of the current row. It shows the field's text (empty for Null), limits
// typing to a text field's size unless a limit is set, and raises OnChange every time its display is
// reloaded, that is on each change of the current row or of the field's value (also while the
// box is hidden). Typing puts the dataset into edit mode first (refused keys leave it alone when
// the field cannot be written); the typed text is written into the field when the box loses the
// focus or the dataset posts; Escape restores the field's value. An empty box writes Null.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/EditBox.h"
#include "platform/ui/data/FieldDataLink.h"

namespace ui {

class DBEdit : public EditBox, public DataBound {
  Q_OBJECT

 public:
  explicit DBEdit(QWidget* parent = nullptr);

  std::function<void()> OnChange;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void Load();

  bool loading_ = false;
};

}  // namespace ui
