/*
 * Runs statements in a second process through text commands; a run with killAt 0 counts file
 * events, KillPoints picks positions from that count, and each can be passed back as killAt.
 */
#include "tests/engine/sql/support/KilledPeerRun.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "tests/engine/storage/support/PeerProcess.h"

namespace sqltest {

PeerRun RunStatementsInPeer(const std::string& program, const std::string& path, const std::string& password,
                            const std::vector<std::string>& statements, int killAt, bool singleUser) {
  storagetest::PeerProcess peer(program);
  if (password.empty() && singleUser) throw std::invalid_argument("the peer cannot open a plain file single-user: the mode would be read as its password");
  const std::string opened =
      peer.Ask("open " + path + (password.empty() ? "" : " " + password) + (singleUser ? " single" : ""));
  if (opened != "ok") throw std::runtime_error("the peer does not open the file: " + opened);
  peer.Ask(killAt > 0 ? "crashat " + std::to_string(killAt) : "countevents");
  PeerRun run;
  for (const std::string& text : statements) {
    const std::string answer = peer.Ask("exec " + text);
    // An empty answer is taken as the end of the peer, so answers stops at the last statement it
    // answered.
    if (answer.empty()) {
      run.killed = true;
      return run;
    }
    run.answers.push_back(answer);
  }
  const std::string events = peer.Ask("events");
  if (events.empty()) {
    run.killed = true;
    return run;
  }
  // The count starts after a three-character prefix.
  run.events = std::stoi(events.substr(3));
  peer.Ask("exit");
  return run;
}

std::vector<int> KillPoints(int events) {
  const bool every = std::getenv("QUORVEL_LONG_TESTS") != nullptr;
  std::vector<int> points;
  // 100 events give a step of 8: 1, 8, 16 and so on to 96, then 100; below 24 the step is 1, so
  // every event is taken.
  for (int k = 1; k <= events; ++k)
    if (every || k == 1 || k == events || k % std::max(1, events / 12) == 0) points.push_back(k);
  return points;
}

}  // namespace sqltest
