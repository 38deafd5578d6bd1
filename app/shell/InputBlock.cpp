#include "app/shell/InputBlock.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <vector>

class TInputBlock::Filter : public QObject {
 public:
  Filter() {
    for (QWidget* window : QApplication::topLevelWidgets()) windows_.emplace_back(window);
    qApp->installEventFilter(this);
  }
  ~Filter() override {
    if (qApp) qApp->removeEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!IsInput(event->type())) return false;
    if (watched->isWidgetType()) return IsBlocked(static_cast<QWidget*>(watched)->window());
    // A shortcut of an action reaches the action itself: held back while a blocked window is
    // the active one.
    return event->type() == QEvent::Shortcut && IsBlocked(QApplication::activeWindow());
  }

 private:
  static bool IsInput(QEvent::Type type) {
    switch (type) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::Shortcut:
      case QEvent::ShortcutOverride:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
        return true;
      default:
        return false;
    }
  }

  bool IsBlocked(const QWidget* window) const {
    if (!window) return false;
    for (const QPointer<QWidget>& blocked : windows_)
      if (blocked == window) return true;
    return false;
  }

  std::vector<QPointer<QWidget>> windows_;
};

TInputBlock::TInputBlock() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) filter_ = std::make_unique<Filter>();
}

TInputBlock::~TInputBlock() = default;
