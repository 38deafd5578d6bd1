// A sixth-year sheet saved through the data module in a process that is killed (SIGKILL) right
// after the answer row's post, before the point row is written: the drive is argument 1, the
// pupil's number argument 2. Ends with code 2 when the save was not killed.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "app/evaluation/SheetStore.h"
#include "app/program/Datos.h"
#include "engine/sql/components/KMRMain.h"
#include "engine/sql/components/KMRTable.h"

int main(int argc, char** argv) {
  if (argc < 3) return 3;
  setenv("QUORVEL_DRIVE_C", argv[1], 1);
  TKMRMainScope engine;
  program::TDMdatos module;
  module.RESPU2().AfterPost = [](db::TDataSet&) { kill(getpid(), SIGKILL); };
  const std::string numero = argv[2];
  module.SixthYearSheets().SaveRows({numero, "CIE" + numero, {{"ct11", "D"}}, {{"ct11", "0"}}});
  return 2;
}
