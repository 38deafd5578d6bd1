// A message presenter for tests and scripted runs: it shows nothing, records every request in
// order and answers OK/Cancel boxes from a queue of prepared answers (Ok once the queue is
// empty); a window with the OK button alone is answered Ok without using the queue. Install it
// with ScopedPresenter, or let it install itself for its lifetime with the Installed variant.
#pragma once

#include <deque>
#include <vector>

#include "platform/ui/MessagePresenter.h"

namespace ui {

class ScriptedMessages : public MessagePresenter {
 public:
  MessageResult Present(const MessageRequest& request) override;

  // Queues the answer to a later request, first queued first used.
  void Answer(MessageResult answer) { answers_.push_back(answer); }
  const std::vector<MessageRequest>& Requests() const { return requests_; }
  void Clear() { requests_.clear(); answers_.clear(); }

 private:
  std::vector<MessageRequest> requests_;
  std::deque<MessageResult> answers_;
};

// A ScriptedMessages installed as the current presenter while it lives.
class InstalledScriptedMessages : public ScriptedMessages {
 public:
  InstalledScriptedMessages() : scope_(*this) {}

 private:
  ScopedPresenter scope_;
};

}  // namespace ui
