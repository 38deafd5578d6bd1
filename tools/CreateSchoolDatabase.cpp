// Creates the school's database "C:\quorvelia16\qvel16.KMR" (on the drive QUORVEL_DRIVE_C stands
// for) with its tables and seed rows, when it is not there; an existing file is left alone.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "app/program/SchoolDatabase.h"
#include "engine/sql/components/KMRMain.h"
#include "platform/os/Paths.h"

int main() {
  try {
    TKMRMainScope engine;
    const std::string file = os::MapPath("C:\\quorvelia16\\qvel16.KMR");
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    if (program::CreateSchoolDatabase(file))
      std::printf("Created %s\n", file.c_str());
    else
      std::printf("%s is there already; left as it is\n", file.c_str());
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "CreateSchoolDatabase: %s\n", error.what());
    return 1;
  }
}
