/*
 * An event filter on the application object drops user input whose top-level window is in a list
 * taken when the filter is built.
 */
#include "app/shell/InputBlock.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/ui/UserInput.h"

namespace shell {

class InputBlock::Filter : public QObject {
 public:
  Filter() {
    for (QWidget* window : QApplication::topLevelWidgets()) windows_.emplace_back(window);
    qApp->installEventFilter(this);
  }
  ~Filter() override {
    if (qApp) qApp->removeEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!ui::IsUserInput(event->type())) return false;
    // A child widget is judged by its top-level window, so a button in a listed window is held
    // back too.
    if (watched->isWidgetType()) return IsBlocked(static_cast<QWidget*>(watched)->window());
    // A shortcut of an action reaches the action itself: held back while a blocked window is
    // the active one.
    return event->type() == QEvent::Shortcut && IsBlocked(QApplication::activeWindow());
  }

 private:
  bool IsBlocked(const QWidget* window) const {
    // Without this test, no active window would equal the cleared pointer of a destroyed window
    // and count as blocked.
    if (!window) return false;
    for (const QPointer<QWidget>& blocked : windows_)
      if (blocked == window) return true;
    return false;
  }

  std::vector<QPointer<QWidget>> windows_;
};

InputBlock::InputBlock() {
  // The cast also gives null for a QCoreApplication without widgets; filter_ then stays empty.
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) filter_ = std::make_unique<Filter>();
}

// Defaulted here because unique_ptr needs the complete Filter to delete it.
InputBlock::~InputBlock() = default;

}  // namespace shell
