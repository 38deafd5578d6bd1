/*
 * Turns each kind of message into a MessageRequest for the presenter in use at that moment. Only
 * MessageBox hands back the answer; the other windows have just an OK button.
 */
#include "platform/ui/Messages.h"

#include "platform/data/DatabaseError.h"
#include "platform/ui/Application.h"
#include "platform/ui/MessagePresenter.h"

namespace ui {
namespace {

void ShowDefaultError(std::string text) {
  // The empty check must come first, as back() needs a character. The cast keeps accented letters,
  // negative where char is signed, above '.'. "Error 5" becomes "Error 5.", while "Done." and
  // "Stop!" stay as they are.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text.push_back('.');
  CurrentPresenter().Present(
      {MessageKind::DefaultError, ApplicationTitle(), std::move(text), MessageIcon::Error, MessageButtons::Ok});
}

}  // namespace

MessageResult MessageBox(const std::string& text, const std::string& caption, MessageIcon icon,
                         MessageButtons buttons) {
  return CurrentPresenter().Present({MessageKind::Box, caption, text, icon, buttons});
}

void ShowMessage(const std::string& text) {
  CurrentPresenter().Present({MessageKind::Plain, ApplicationTitle(), text, MessageIcon::None, MessageButtons::Ok});
}

void ErrorDialog(const std::string& text) {
  CurrentPresenter().Present({MessageKind::ErrorDialog, "Error", text, MessageIcon::Error, MessageButtons::Ok});
}

void ShowException(const std::exception& error) {
  // The framework's abort is silent: whoever raised it has told the user already.
  if (dynamic_cast<const db::EAbort*>(&error) != nullptr) return;
  ShowDefaultError(error.what());
}

void ShowUnknownException() { ShowDefaultError("Unknown error"); }

}  // namespace ui
