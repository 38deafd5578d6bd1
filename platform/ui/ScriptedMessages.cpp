#include "platform/ui/ScriptedMessages.h"

namespace ui {

MessageResult ScriptedMessages::Present(const MessageRequest& request) {
  requests_.push_back(request);
  // An OK-only window has no other answer to give and leaves the queue alone.
  if (request.buttons == MessageButtons::Ok || answers_.empty()) return MessageResult::Ok;
  MessageResult answer = answers_.front();
  answers_.pop_front();
  return answer;
}

}  // namespace ui
