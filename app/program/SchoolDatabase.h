// The set-up of a school's database file, for a machine that has none (the program itself
// creates no table): the file, encrypted under the configured password, made by running the
// schema script built into the program (its eleven tables, their indexes and the school report's
// observation rows "3" and "6") through the query component, then given what SQL cannot carry:
// one coat of arms. The file is built under a temporary name and takes its own name only when
// complete, so that a set-up that is interrupted leaves no database behind.
#pragma once

#include <string>

namespace program {

// Creates the database at `file` (a file system path); an existing file is left alone and
// answers false. Raises the engine's errors (the temporary file is removed first).
bool CreateSchoolDatabase(const std::string& file);

}  // namespace program
