// Reaching modal windows from outside their loop, for tests and scripted runs: an action queued
// here runs inside the loop of the next modal window shown (a message box, a form, a preview),
// once that window is on screen. Actions run in the order queued, one per modal window.
#pragma once

#include <functional>

class QWidget;

namespace ui {

void WhenModal(std::function<void(QWidget& window)> action);
// Number of queued actions that have not run yet.
int PendingModalActions();

}  // namespace ui
