// The program's fixed Windows paths on this system. Drive "C:" is the folder named by the
// environment variable QUORVEL_DRIVE_C (default ~/.local/share/quorvel16/drive_c); backslashes
// become slashes. The program's own folder is the folder of the running executable.
// Paths are the file system's own bytes (UTF-8); no function here touches the file system
// except to read where the executable lies.
#pragma once

#include <string>
#include <string_view>

namespace os {

// The folder that stands for drive "C:", without a trailing slash. Read anew at each call.
std::string DriveCFolder();

// "C:\quorvelia16\qvel16.KMR" -> "<drive C folder>/quorvelia16/qvel16.KMR". A path without a
// drive only has its backslashes turned into slashes. A path on any other drive letter raises
// rtl::EOSError ("The drive of the path "..." does not exist").
std::string MapPath(std::string_view windowsPath);

// The full path of the running executable.
std::string ExecutablePath();

// The folder of the running executable, ending in "/".
std::string ProgramFolder();

}  // namespace os
