// Message windows as modal Qt message boxes, and the means to read and answer such a box from
// outside (tests and scripted runs reach the box through ui::WhenModal).
#pragma once

#include "platform/ui/MessagePresenter.h"

class QWidget;

namespace ui {

// A box is as wide as its longest line (lines break only where the text breaks them) and as its
// caption with room beside it for the title bar's icon and buttons.
class QtMessagePresenter : public MessagePresenter {
 public:
  MessageResult Present(const MessageRequest& request) override;
};

// True when the widget is a message box shown by QtMessagePresenter.
bool IsMessageBox(const QWidget& widget);
// Kind, caption, text, icon and buttons of a box shown by QtMessagePresenter. The text reads back
// as shown: carriage returns have become line feeds.
MessageRequest ReadMessageBox(const QWidget& box);
// Presses the box's button for the answer (Cancel on a box without one is an error).
void AnswerMessageBox(QWidget& box, MessageResult answer);

}  // namespace ui
