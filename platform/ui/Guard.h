// The boundary between Qt and the program's handlers. No error may cross Qt's event loop: every
// handler Qt calls runs guarded, so that an error ends the handler at that point and is shown as
// the application's default error message, once.
#pragma once

#include <concepts>
#include <functional>
#include <utility>

class QAbstractButton;

namespace ui {

// Runs fn; an error escaping it is shown as the default error message and goes no further.
// Returns true when fn ended normally.
bool RunGuarded(const std::function<void()>& fn) noexcept;

// Wraps a handler for QObject::connect: the wrapped handler takes as many of the signal's
// arguments as fn accepts and runs guarded.
template <class Fn>
auto Guarded(Fn fn) {
  return [fn = std::move(fn)](auto&&... args) -> void
    requires std::invocable<const Fn&, decltype(args)...>
  { RunGuarded([&] { fn(std::forward<decltype(args)>(args)...); }); };
}

// Runs handler, guarded, each time the button is clicked.
void OnClick(QAbstractButton* button, std::function<void()> handler);

}  // namespace ui
