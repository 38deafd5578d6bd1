// Runs one of the program's forms as its opener does (created into its global, configured by
// `prepare` when given, shown modally, freed) and drives it from inside its modal loop: `steps`
// runs once the form is on screen and active, then the form's SALIR button is clicked.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <functional>

#include "platform/ui/ModalProbe.h"
#include "platform/ui/RunModal.h"

namespace shell::test {

template <class T, class... Args>
void RunPreparedForm(T*& global, const std::function<void(T&)>& prepare, const std::function<void(T&)>& steps,
                     Args&&... args) {
  bool ran = false;
  ui::WhenModal([&](QWidget& window) {
    T& form = dynamic_cast<T&>(window);
    form.activateWindow();
    QApplication::processEvents();
    ran = true;
    steps(form);
    form.BtnSalir->click();
  });
  ui::RunModal(global, prepare, std::forward<Args>(args)...);
  EXPECT_TRUE(ran) << "the form was never shown";
  EXPECT_EQ(global, nullptr);
}

template <class T, class... Args>
void RunForm(T*& global, const std::function<void(T&)>& steps, Args&&... args) {
  RunPreparedForm<T>(global, [](T&) {}, steps, std::forward<Args>(args)...);
}

}  // namespace shell::test
