// Statements run by the SQL peer (a second process) on a database file, optionally killed at its
// k-th file event, and the kill points a crash matrix takes over a run of n events.
#pragma once

#include <string>
#include <vector>

namespace sqltest {

// What a peer's run of statements gave.
struct PeerRun {
  bool killed = false;               // the peer ended before answering every statement
  int events = 0;                    // the file events its statements made (0 when killed)
  std::vector<std::string> answers;  // "ok <rows affected>" or "err ..." of each statement it answered
};

// Opens `path` with `password` ("" for a plain file) in the peer `program` and runs each
// statement through its query component; killAt > 0 ends the peer at its killAt-th file event
// counted from the first statement; singleUser opens the file for the peer alone.
PeerRun RunStatementsInPeer(const std::string& program, const std::string& path, const std::string& password,
                            const std::vector<std::string>& statements, int killAt, bool singleUser = false);

// The kill points of a run of `events` file events: every one when QUORVEL_LONG_TESTS is set,
// else the first, the last and a dozen spread between.
std::vector<int> KillPoints(int events);

}  // namespace sqltest
