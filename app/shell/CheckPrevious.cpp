#include "app/shell/CheckPrevious.h"

#include <QSocketNotifier>
#include <QWidget>

#include "platform/os/ForegroundRequest.h"
#include "platform/os/Paths.h"
#include "platform/os/SingleInstance.h"
#include "platform/ui/Guard.h"

namespace {

// The unit's process-wide state; its destruction at the end of the process is the release.
os::SingleInstance& Instance() {
  static os::SingleInstance instance;
  return instance;
}

}  // namespace

bool CheckPreviousInstance(uint32_t windowHandle, int maxInstances) {
  uint32_t windowToRaise = 0;
  bool mustEnd = Instance().Check(os::InstanceBlockName(os::ExecutablePath()), windowHandle, maxInstances, windowToRaise);
  // The running instance restores and raises its own window when asked; if it cannot be
  // reached any more there is nothing to bring forward.
  if (mustEnd && windowToRaise != 0) os::RequestForeground(windowToRaise);
  return mustEnd;
}

void ReleasePreviousInstance() { Instance().Release(); }

struct TApplicationWindow::Impl {
  os::ForegroundListener listener;
  QSocketNotifier notifier{static_cast<qintptr>(listener.Descriptor()), QSocketNotifier::Read};
  std::function<void()> onBringForward;
};

TApplicationWindow::TApplicationWindow() : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  QObject::connect(&impl->notifier, &QSocketNotifier::activated, ui::Guarded([impl] {
    if (impl->listener.TakeRequests() > 0 && impl->onBringForward) impl->onBringForward();
  }));
}

TApplicationWindow::~TApplicationWindow() = default;

uint32_t TApplicationWindow::Handle() const { return impl_->listener.Handle(); }

void TApplicationWindow::SetOnBringForward(std::function<void()> handler) { impl_->onBringForward = std::move(handler); }

void BringWindowForward(QWidget& window) {
  if (window.isMinimized()) window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
  window.show();
  window.raise();
  window.activateWindow();
}
