// The one place every message window of the program goes through. By default a modal Qt message
// box shows the request; tests and scripted runs install another presenter for a scope.
#pragma once

#include "platform/ui/Message.h"

namespace ui {

class MessagePresenter {
 public:
  virtual ~MessagePresenter() = default;
  // Shows the request and returns the user's answer (Ok for a window with the OK button only).
  virtual MessageResult Present(const MessageRequest& request) = 0;
};

// The presenter in use: the innermost one installed, else the Qt message box presenter.
MessagePresenter& CurrentPresenter();

// Installs a presenter for the lifetime of this object; scopes nest.
class ScopedPresenter {
 public:
  explicit ScopedPresenter(MessagePresenter& presenter);
  ~ScopedPresenter();
  ScopedPresenter(const ScopedPresenter&) = delete;
  ScopedPresenter& operator=(const ScopedPresenter&) = delete;

 private:
  MessagePresenter* previous_;
};

}  // namespace ui
