// The set-up of a school's database in a process killed (SIGKILL) at the k-th file event of the
// engine's files and of the final rename. Arguments: the database file, k (0: never killed). Ends
// with code 0 when the set-up ran to its end, printing "EVENTS <n>": the number of events seen.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/program/SchoolDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/storage/file/KMRDatabaseFile.h"
#include "platform/os/DurableReplace.h"

int main(int argc, char** argv) {
  if (argc < 3) return 3;
  const int killAt = std::atoi(argv[2]);
  int events = 0;
  auto count = [&] {
    if (++events == killAt) kill(getpid(), SIGKILL);
  };
  SetDatabaseFileObserver([&](TKMRFileEvent, int64_t, int64_t) { count(); });
  os::SetReplaceObserver([&](os::ReplaceEvent, const std::string&) { count(); });
  TKMRMainScope engine;
  if (!program::CreateSchoolDatabase(argv[1])) return 2;
  std::printf("EVENTS %d\n", events);
  return 0;
}
