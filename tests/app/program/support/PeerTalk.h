// What the program's peer processes and the tests that start them say to each other. A peer
// prints one line per event on its standard output ("MESSAGE <kind> <text>" for each message
// window, which it answers) and ends its program when its standard input ends; the test reads
// those lines.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/MessagePresenter.h"

namespace ostest {
class SpawnedProcess;
}

namespace program::test {

// In a peer: prints the line on standard output at once.
void PrintLine(const std::string& line);

// In a peer: every message window printed as "MESSAGE <kind> <text>" and answered OK, or Cancel
// when that was asked for the next one.
class PrintedMessages : public ui::MessagePresenter {
 public:
  ui::MessageResult Present(const ui::MessageRequest& request) override;
  void AnswerNextCancel() { next_ = ui::MessageResult::Cancel; }

 private:
  ui::MessageResult next_ = ui::MessageResult::Ok;
};

// In a peer, once the application object exists: the end of standard input closes the main
// window (which ends the program).
void CloseMainWindowAtEndOfInput();

// In a test: the lines the peer prints until `last` (included) or the end of its output; a line
// that takes longer than `timeoutMs` ends the list.
std::vector<std::string> LinesUntil(ostest::SpawnedProcess& peer, const std::string& last, int timeoutMs);

}  // namespace program::test
