// How a form is opened: created by its opener into the global variable named after it, shown
// modally, and freed when its modal loop returns or an error interrupts it (the global is null
// again afterwards). The form that was active before (the opener) is then activated again.
#pragma once

#include <QPointer>
#include <concepts>
#include <memory>
#include <utility>

#include "platform/ui/Form.h"

namespace ui {

// Creates T from args, points global at it, lets prepare configure it (captions, switches), runs
// it modally and frees it. Returns the modal result; an error from the constructor, prepare or
// the form's FormShow propagates to the caller after the form has been freed.
template <std::derived_from<Form> T, std::invocable<T&> Prepare, class... Args>
int RunModal(T*& global, Prepare&& prepare, Args&&... args) {
  struct Opened {
    T*& global;
    std::unique_ptr<T> form;
    QPointer<Form> opener;
    ~Opened() {
      global = nullptr;
      form.reset();
      if (opener) opener->Activate();
    }
  } opened{global, std::make_unique<T>(std::forward<Args>(args)...), Form::Active()};
  global = opened.form.get();
  std::forward<Prepare>(prepare)(*opened.form);
  return opened.form->ShowModal();
}

template <std::derived_from<Form> T>
int RunModal(T*& global) {
  return RunModal(global, [](T&) {});
}

}  // namespace ui
