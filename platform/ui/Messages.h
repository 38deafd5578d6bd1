// The program's message windows. Every one is modal and goes through the current presenter
// (MessagePresenter.h). Texts are Windows-1252; lines are separated by CR or CR LF.
#pragma once

#include <exception>
#include <string>

#include "platform/ui/Message.h"

namespace ui {

// A message box with a caption naming the task, an icon and OK or OK/Cancel.
MessageResult MessageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                         MessageButtons buttons = MessageButtons::Ok);
// A plain message window: the application's title as caption, no icon, OK.
void ShowMessage(const std::string& text);
// The error dialog: caption "Error", error icon, OK.
void ErrorDialog(const std::string& text);
// The application's default error message for an error nobody handled: the application's title
// as caption, error icon, OK, and the error's message ending in a full stop (one is added when
// the message ends in a letter, digit or other character above '.'). The framework's silent abort
// (db::EAbort) shows nothing.
void ShowException(const std::exception& error);
// The same for an error object that is not an exception of the system.
void ShowUnknownException();

}  // namespace ui
