// Durable file replacement: a new file takes an existing file's name so that, whatever happens
// to the process or the machine, the name holds either the complete old file or the complete new
// one. The new file's data is flushed (fdatasync) before rename(2) puts it over the name, and the
// folder is flushed (fsync) after, so that the new entry itself is durable. Also a durable copy
// (the backup taken before a file is rewritten) and the free-space query of a folder.
//
// Every function answers 0 or an errno; on failure the target name still holds what it held.
// Test hooks: an observer sees each step after it happened (a crash test may end the process
// there), and the free-space query can be replaced.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace os {

// `replacement` (flushed first) is renamed over `target` (which need not exist); then the
// folder of `target` is flushed. Both must lie in the same folder's file system.
int ReplaceFileDurably(const std::string& replacement, const std::string& target);

// `newFile` (flushed first) takes the name `target` without replacing anything: renamed with
// RENAME_NOREPLACE (or, where the file system has no such rename, hard-linked and then unlinked),
// then the folder is flushed once. Whatever happens to the process or the machine, `target` then
// names nothing or the complete new file. EEXIST when `target` exists (`newFile` stays as it is).
// Both must lie in the same folder.
int PlaceNewFileDurably(const std::string& newFile, const std::string& target);

// Copies `source` to `target` (created or emptied), flushes the copy and its folder.
int CopyFileDurably(const std::string& source, const std::string& target);

// Removes `path` and flushes its folder; a missing file is no error.
int RemoveFileDurably(const std::string& path);

// The bytes free to this process on the file system that holds the folder of `path` (statvfs),
// or -1 with errno set.
int64_t FreeDiskSpace(const std::string& path);

enum class ReplaceEvent { Copy, Flush, Rename, Unlink, FolderFlush };
using ReplaceObserver = std::function<void(ReplaceEvent event, const std::string& path)>;
// Process-wide; an empty function removes the observer.
void SetReplaceObserver(ReplaceObserver observer);

using FreeSpaceQuery = std::function<int64_t(const std::string& path)>;
// Process-wide; an empty function restores statvfs.
void SetFreeSpaceQuery(FreeSpaceQuery query);

}  // namespace os
