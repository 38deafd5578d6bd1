// The schema script of the school's database file, tools/qvel16-schema.sql, as it was when the
// program was built: the tables, their indexes and the seed rows SQL can carry, statements
// separated by ";". The set-up runs this text; nothing reads the script's file at run time.
#pragma once

#include <string_view>

namespace program {

std::string_view SchoolSchemaScript();

}  // namespace program
