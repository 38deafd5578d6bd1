/*
 * Hands queued actions to modal windows through an event filter on the application object, which
 * must exist before an action is added. The filter is installed when the queue stops being empty
 * and removed when the last action is taken.
 */
#include "platform/ui/ModalProbe.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <deque>

#include "platform/ui/Guard.h"

namespace ui {
namespace {

class Probe : public QObject {
 public:
  void Add(std::function<void(QWidget&)> action) {
    if (actions_.empty()) qApp->installEventFilter(this);
    actions_.push_back(std::move(action));
  }
  int Pending() const { return int(actions_.size()); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || actions_.empty()) return false;
    auto* window = qobject_cast<QWidget*>(watched);
    // Child widgets get Show events too; only a modal top-level window may use up an action.
    if (!window || !window->isWindow() || !window->isModal()) return false;
    // Taken off the queue before it runs, so a modal window opened by this action gets the next
    // one.
    std::function<void(QWidget&)> action = std::move(actions_.front());
    actions_.pop_front();
    if (actions_.empty()) qApp->removeEventFilter(this);
    // Queued, so that it runs from the window's own loop once the window is shown.
    QPointer<QWidget> target(window);
    QMetaObject::invokeMethod(
        window, [target, action = std::move(action)] {
          if (target) RunGuarded([&] { action(*target); });
        },
        Qt::QueuedConnection);
    return false;
  }

 private:
  std::deque<std::function<void(QWidget&)>> actions_;
};

Probe& TheProbe() {
  static Probe probe;
  return probe;
}

}  // namespace

void WhenModal(std::function<void(QWidget&)> action) { TheProbe().Add(std::move(action)); }

int PendingModalActions() { return TheProbe().Pending(); }

}  // namespace ui
