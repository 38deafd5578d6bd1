// What a message window asks of the user and what the user answered. Texts are Windows-1252.
#pragma once

#include <string>

namespace ui {

// Which of the program's message windows: a message box with a caption naming the task, a plain
// message window (the application's title as caption, no icon), the error dialog, or the
// application's default error message for an error that reached the event loop.
enum class MessageKind { Box, Plain, ErrorDialog, DefaultError };
enum class MessageIcon { None, Information, Warning, Error };
enum class MessageButtons { Ok, OkCancel };
enum class MessageResult { Ok, Cancel };

struct MessageRequest {
  MessageKind kind = MessageKind::Box;
  std::string caption;
  std::string text;
  MessageIcon icon = MessageIcon::None;
  MessageButtons buttons = MessageButtons::Ok;

  bool operator==(const MessageRequest&) const = default;
};

}  // namespace ui
