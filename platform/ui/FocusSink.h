// FocusSink: a widget that only takes the focus away from the others. Qt gives no focus to a
// hidden widget, so the sink is shown, but has no size and paints nothing; Tab never reaches it.
// A form moves the focus here when no visible control should keep it (a list that should show
// its choice unfocused).
#pragma once

#include <QWidget>

namespace ui {

class FocusSink : public QWidget {
  Q_OBJECT

 public:
  explicit FocusSink(QWidget* parent = nullptr);

  // Takes the focus (when the window is active).
  void Take();
};

}  // namespace ui
