// Folders: the existence test, and deletion of a file, a folder with all its contents or the
// entries a mask picks, without asking anyone (the shell's delete operation). Paths are native
// (see Paths.h for the mapping of the program's Windows paths; File.h has the test for files).
#pragma once

#include <string>

namespace os {

// True when the path names a folder (a symbolic link to a folder counts).
bool FolderExists(const std::string& path);

// Deletes what the path names: a file, a folder with everything in it, or, when the last part
// of the path is a mask ("/tmp/scratch/*.*"), every file and folder of that folder whose name
// matches it. A path that names nothing is no error. Symbolic links are removed, never followed.
// Raises rtl::EOSError when something named cannot be removed.
void ShellDelete(const std::string& path);

}  // namespace os
