// The benchmarks' school: the engine started, drive C: mapped onto the benchmark's scratch folder
// and the school's database made there by the program's own set-up, as on a fresh machine.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "app/program/SchoolDatabase.h"
#include "bench/TempFolder.h"
#include "engine/sql/components/KMRMain.h"
#include "platform/os/Paths.h"

namespace bench {

// Answers the database file's path.
inline std::string CreateSchoolDrive() {
  KMRMainStart();
  setenv("QUORVEL_DRIVE_C", TempFolder().c_str(), 1);
  const std::string file = os::MapPath("C:\\quorvelia16\\qvel16.KMR");
  std::filesystem::create_directories(std::filesystem::path(file).parent_path());
  program::CreateSchoolDatabase(file);
  return file;
}

}  // namespace bench
