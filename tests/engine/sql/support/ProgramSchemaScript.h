// The text of the program's schema script, tools/qvel16-schema.sql (for tests, which know the
// source folder).
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string ProgramSchemaScript() {
  std::ifstream in(std::string(QUORVEL_SOURCE_DIR) + "/tools/qvel16-schema.sql", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
