// The base of the program's forms: a window without a close box that only its own code (the
// SALIR button's Close) closes, shown modally by its opener (RunModal.h) or as the main form
// (Application::Run). The hooks FormShow and FormActivate stand for the forms' show and
// activation handlers:
// - FormShow runs just before the form is shown; an error from it reaches the caller of
//   ShowModal and the form is never shown.
// - FormActivate runs, guarded, when the form becomes the active form: once its modal loop (or,
//   for the main form, the application's loop) has started, and again whenever a modal form it
//   opened has closed and been freed. It is never re-entered: an activation that arrives while
//   FormActivate runs (because FormActivate itself opened a modal form) is dropped.
#pragma once

#include <QDialog>

namespace ui {

class Application;

class Form : public QDialog {
  Q_OBJECT

 public:
  explicit Form(QWidget* parent = nullptr);
  ~Form() override;

  // Runs FormShow, then the form's modal loop until Close; returns the modal result given to
  // Close. A Close during FormShow returns at once without showing the form.
  int ShowModal();
  // The SALIR button: ends the form's modal loop with the given result, or, for the main form,
  // the application's loop.
  void Close(int modalResult = 0);

  // The active form: the innermost form in its modal loop, else the main form (null before the
  // application's loop has shown one).
  static Form* Active();
  // Runs FormActivate as described above.
  void Activate() noexcept;

 protected:
  virtual void FormShow() {}
  virtual void FormActivate() {}

  // A close asked for by anything but Close (the window system, Alt+F4) is refused.
  void closeEvent(QCloseEvent* event) override;
  // Escape does not close the form either.
  void reject() override;

 private:
  friend class Application;
  void ShowAsMain();

  bool closing_ = false;
  bool closeRequested_ = false;
  bool activating_ = false;
};

}  // namespace ui
