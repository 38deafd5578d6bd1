#include "platform/ui/Guard.h"

#include <QAbstractButton>
#include <cstdio>

#include "platform/ui/Messages.h"

namespace ui {

bool RunGuarded(const std::function<void()>& fn) noexcept {
  try {
    try {
      fn();
      return true;
    } catch (const std::exception& error) {
      ShowException(error);
    } catch (...) {
      ShowUnknownException();
    }
  } catch (const std::exception& error) {
    // Showing the message failed as well; there is no window left to tell the user in.
    std::fprintf(stderr, "Error while showing an error: %s\n", error.what());
  } catch (...) {
    std::fprintf(stderr, "Error while showing an error\n");
  }
  return false;
}

void OnClick(QAbstractButton* button, std::function<void()> handler) {
  QObject::connect(button, &QAbstractButton::clicked, button, Guarded(std::move(handler)));
}

}  // namespace ui
