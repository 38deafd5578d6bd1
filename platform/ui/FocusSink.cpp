/*
 * Builds a zero-size widget that Tab and clicks pass by but setFocus still reaches.
 */
#include "platform/ui/FocusSink.h"

namespace ui {

FocusSink::FocusSink(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  setFixedSize(0, 0);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void FocusSink::Take() { setFocus(Qt::OtherFocusReason); }

}  // namespace ui
