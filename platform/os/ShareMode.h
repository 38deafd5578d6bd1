// os::ClaimShareMode: Windows share modes emulated between every open of a file, in this process
// and in other processes. Each open marks what it does and what it forbids with shared
// open-file-description locks on four bytes far beyond any data of the file:
//   reads, writes, forbids reading, forbids writing.
// An open is refused (EBUSY, the sharing violation) when it would read while another open forbids
// reading, write while another forbids writing, forbid reading while another reads, or forbid
// writing while another writes. The marks live as long as the descriptor: closing it (or the
// death of its process) withdraws them. Byte locks of the engine never reach these offsets.
#pragma once

#include <cstdint>

namespace os {

// First of the four share-mode bytes.
inline constexpr int64_t kShareModeBase = INT64_C(0x4000000000000000);

// Claims the share mode for a freshly opened descriptor (every descriptor can read). Answers 0,
// EBUSY when another open forbids this one or this one forbids another, or another errno.
int ClaimShareMode(int fd, bool write, bool shareRead, bool shareWrite);

}  // namespace os
