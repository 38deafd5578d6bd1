/*
 * Carries the line protocol between a peer and its test: the peer flushes each line as it is
 * printed, and the test collects them until an expected one.
 */
#include "tests/app/program/support/PeerTalk.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <optional>

#include "app/program/Principal.h"
#include "tests/platform/os/support/SpawnedProcess.h"

namespace program::test {

void PrintLine(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

ui::MessageResult PrintedMessages::Present(const ui::MessageRequest& request) {
  PrintLine("MESSAGE " + std::to_string(static_cast<int>(request.kind)) + " " + request.text);
  // Taken before the reset, so a requested Cancel answers one message and the next gets OK again.
  const ui::MessageResult answer = next_;
  next_ = ui::MessageResult::Ok;
  return answer;
}

void CloseMainWindowAtEndOfInput() {
  auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(input, &QSocketNotifier::activated, [input] {
    char buffer[256];
    // Bytes that arrive are discarded; only a read returning 0 or an error goes on to close the
    // window.
    if (read(STDIN_FILENO, buffer, sizeof buffer) > 0 || !FrmPrincipal) return;
    input->setEnabled(false);
    FrmPrincipal->Close();
  });
}

std::vector<std::string> LinesUntil(ostest::SpawnedProcess& peer, const std::string& last, int timeoutMs) {
  std::vector<std::string> lines;
  // A timeout or the end of output also stops here, so callers must check that the final line is
  // `last`.
  while (std::optional<std::string> line = peer.ReadLine(timeoutMs)) {
    lines.push_back(*line);
    if (*line == last) break;
  }
  return lines;
}

}  // namespace program::test
