/*
 * Turns each command line into exactly one answer line, even when the handler throws, so that a
 * failed command does not end the peer.
 */
#include "tests/engine/storage/support/PeerLines.h"

#include <iostream>

#include "engine/foundation/KMRExcept.h"

namespace storagetest {

void ServePeerLines(const std::function<std::string(const std::string& line)>& run) {
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line == "exit") {
      std::cout << "ok" << std::endl;
      break;
    }
    std::string answer;
    try {
      answer = run(line);
    } catch (const EKMRException& e) {
      answer = "err " + std::to_string(e.NativeError());
    } catch (const std::exception& e) {
      answer = std::string("err 1 ") + e.what();
    }
    // std::endl also flushes; the asking side waits for this newline.
    std::cout << answer << std::endl;
  }
}

}  // namespace storagetest
