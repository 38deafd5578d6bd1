/*
 * Keeps a pointer to the installed presenter; each scope saves the previous one and puts it back,
 * so scopes must end in reverse order.
 */
#include "platform/ui/MessagePresenter.h"

#include "platform/ui/QtMessageBox.h"

namespace ui {
namespace {

MessagePresenter* installed = nullptr;

}  // namespace

MessagePresenter& CurrentPresenter() {
  if (installed) return *installed;
  static QtMessagePresenter qtPresenter;
  return qtPresenter;
}

ScopedPresenter::ScopedPresenter(MessagePresenter& presenter) : previous_(installed) {
  installed = &presenter;
}

ScopedPresenter::~ScopedPresenter() { installed = previous_; }

}  // namespace ui
