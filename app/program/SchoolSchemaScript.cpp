/*
 * Embeds the schema script in the program as a constant string.
 */
#include "app/program/SchoolSchemaScript.h"

namespace program {

std::string_view SchoolSchemaScript() {
  static constexpr char kScript[] =
#include "app/program/SchoolSchemaScript.inc"
      ;
  // Minus 1 leaves out the literal's terminating NUL.
  return {kScript, sizeof kScript - 1};
}

}  // namespace program
